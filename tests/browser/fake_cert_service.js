// A stand-in for the TV distributor certificate service: HTTPS on 127.0.0.1 with a certificate
// from a test CA made here with the openssl command (the installer trusts it through
// SSL_CERT_FILE). It answers every POST to /apis/v3/distributors that carries a certificate
// request with a distributor certificate issued by the same test CA, and keeps every request.
// `failNext(status, body)` makes the next request get that answer instead.
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import https from 'node:https';
import path from 'node:path';

function openssl(dir, ...args) {
  execFileSync('openssl', args, { cwd: dir, stdio: ['ignore', 'ignore', 'pipe'] });
}

// Makes the test CA, the server's certificate for 127.0.0.1 and a distributor certificate.
function makeCertificates(dir) {
  const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];
  openssl(dir, 'req', '-x509', ...ec, '-keyout', 'ca.key', '-out', 'ca.pem', '-days', '2',
    '-subj', '/CN=Kivano page test CA', '-addext', 'basicConstraints=critical,CA:TRUE',
    '-addext', 'keyUsage=critical,keyCertSign,cRLSign');
  const issue = (name, subject, extensions) => {
    writeFileSync(path.join(dir, `${name}.ext`), extensions);
    openssl(dir, 'req', ...ec, '-keyout', `${name}.key`, '-out', `${name}.csr`, '-subj', subject);
    openssl(dir, 'x509', '-req', '-in', `${name}.csr`, '-CA', 'ca.pem', '-CAkey', 'ca.key',
      '-CAcreateserial', '-out', `${name}.pem`, '-days', '2', '-extfile', `${name}.ext`);
  };
  issue('server', '/CN=127.0.0.1', 'subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n');
  issue('distributor', '/CN=TizenPublicDistributor', 'keyUsage=critical,digitalSignature\n');
}

export async function startFakeCertService(dir) {
  makeCertificates(dir);
  const requests = [];
  let failure = null;
  const server = https.createServer({
    key: readFileSync(path.join(dir, 'server.key')),
    cert: readFileSync(path.join(dir, 'server.pem')),
  }, (req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      const body = Buffer.concat(chunks).toString('utf8');
      requests.push({ method: req.method, url: req.url, contentType: req.headers['content-type'], body });
      if (failure) {
        const { status, text } = failure;
        failure = null;
        res.writeHead(status, { 'Content-Type': 'text/html' }).end(text);
        return;
      }
      if (req.method !== 'POST' || req.url !== '/apis/v3/distributors'
          || !body.includes('BEGIN CERTIFICATE REQUEST')) {
        res.writeHead(400, { 'Content-Type': 'text/plain' }).end('bad request');
        return;
      }
      res.writeHead(200, { 'Content-Type': 'text/plain' })
        .end(readFileSync(path.join(dir, 'distributor.pem')));
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    host: `127.0.0.1:${server.address().port}`,
    caFile: path.join(dir, 'ca.pem'),
    requests,
    failNext: (status, text) => { failure = { status, text }; },
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
