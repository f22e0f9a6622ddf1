// The real program for the page tests: the built executable serving the wizard on
// 127.0.0.1:47940 with a browser stand-in that only notes the addresses it is asked to open, the
// stand-in certificate service, and the fake TV program when a test starts it.
//
// Used only inside a network namespace that has nothing but a loopback device (run-isolated.sh
// makes one): the search screen starts a scan of the host's network.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { networkInterfaces } from 'node:os';
import path from 'node:path';
import { startFakeCertService } from './fake_cert_service.js';
import { ROOT, freshDir, removeDir, screen } from './support.js';

export const WIZARD_URL = 'http://127.0.0.1:47940/';
const EXECUTABLE = process.env.KIVANO_EXECUTABLE || path.join(ROOT, 'build/kivano-tv-kurulum');
export const FAKE_TV = process.env.KIVANO_FAKE_TV || path.join(ROOT, 'build/tests/kivano-fake-tv');
// The address the fake TV listens on.
export const FAKE_TV_IP = '127.0.0.2';

const onlyLoopback = Object.keys(networkInterfaces()).every((name) =>
  networkInterfaces()[name].every((a) => a.internal));
// Why the tests of the real program cannot run here, or false.
export const wizardSkip = !onlyLoopback
  ? 'needs a network namespace with only a loopback device (run-isolated.sh)'
  : !existsSync(EXECUTABLE) ? `no executable at ${EXECUTABLE}` : false;
export const fakeTVSkip = !existsSync(FAKE_TV) && `no fake TV program at ${FAKE_TV}`;

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Starts a program and keeps what it writes; `stop` ends it (and only it).
export function startProgram(program, args, env) {
  const child = spawn(program, args, { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
  const output = [];
  child.stdout.on('data', (d) => output.push(d.toString()));
  child.stderr.on('data', (d) => output.push(d.toString()));
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  return {
    child,
    output: () => output.join(''),
    exited,
    stop: async () => {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      await Promise.race([exited, sleep(3000)]);
    },
  };
}

export async function waitFor(what, check, limitMs) {
  const end = Date.now() + limitMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) assert.fail(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

export async function waitForScreen(page, name, limitMs = 15000) {
  let shown;
  try {
    await waitFor(`screen ${name}`, async () => (shown = await screen(page)) === name, limitMs);
  } catch (e) {
    e.message += ` (the page shows ${shown})`;
    throw e;
  }
}

// Starts the certificate service and the wizard in a fresh folder. `close` ends all of it.
export async function startWizardFixture() {
  const dir = freshDir('kivano-page-');
  const fixture = { dir, wizard: null, fakeTV: null };
  // A browser stand-in that only notes the address it was asked to open.
  mkdirSync(path.join(dir, 'bin'));
  const xdgOpen = path.join(dir, 'bin/xdg-open');
  const openedFile = path.join(dir, 'opened.txt');
  writeFileSync(xdgOpen, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${openedFile}'\n`);
  chmodSync(xdgOpen, 0o755);
  mkdirSync(path.join(dir, 'tmp'));
  mkdirSync(path.join(dir, 'certs'));
  fixture.certService = await startFakeCertService(path.join(dir, 'certs'));

  // The addresses the wizard asked the browser to open, and those of them that are sign-in pages.
  fixture.opened = () => (existsSync(openedFile)
    ? readFileSync(openedFile, 'utf8').split('\n').filter(Boolean) : []);
  fixture.signInPages = () => fixture.opened().filter((u) => u.includes('check.do'));
  fixture.wizardLog = () => {
    const file = path.join(dir, 'tmp/kivano-tv-kurulum.log');
    return existsSync(file) ? readFileSync(file, 'utf8') : '';
  };

  fixture.startWizard = async () => {
    fixture.wizard = startProgram(EXECUTABLE, [], {
      PATH: `${path.join(dir, 'bin')}:${process.env.PATH}`,
      TMPDIR: path.join(dir, 'tmp'),
      // The sign-in page only goes to the browser stand-in; nothing listens on port 9.
      KIVANO_ACCOUNT_HOST: '127.0.0.1:9',
      KIVANO_CERT_HOST: fixture.certService.host,
      SSL_CERT_FILE: fixture.certService.caFile,
    });
    await waitFor('the wizard server', async () => {
      try {
        return (await fetch(WIZARD_URL)).ok;
      } catch {
        return false;
      }
    }, 10000);
  };

  // (Re)starts the fake TV on its address with these flags.
  fixture.startFakeTV = async (flags = []) => {
    await fixture.fakeTV?.stop();
    fixture.fakeTV = startProgram(FAKE_TV, ['--address', FAKE_TV_IP, ...flags], {});
    await waitFor('the fake TV', async () => fixture.fakeTV.output().includes('ready '), 5000);
  };

  // What the Samsung sign-in page sends back to the wizard's listener once the user signed in.
  fixture.signInDone = async () => {
    const callback = await fetch('http://127.0.0.1:4794/signin/callback?access_token=page-test-token&userId=page-user&inputEmailID=user%40example.com');
    assert.equal(callback.status, 200);
    return callback.text();
  };

  fixture.close = async () => {
    await fixture.fakeTV?.stop();
    await fixture.wizard?.stop();
    await fixture.certService?.close();
    removeDir(dir);
  };

  try {
    await fixture.startWizard();
  } catch (e) {
    await fixture.close();
    throw e;
  }
  return fixture;
}
