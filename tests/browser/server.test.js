// The wizard page as the real program serves it: the built executable on 127.0.0.1:47940 with
// its injected bridge, the desktop wording, the real scan (in this test's own network namespace,
// where it finds nothing), a manual address answered by the server, and, with the fake TV
// program, the TV found and installed on.
//
// Runs only inside a network namespace that has nothing but a loopback device (run-isolated.sh
// makes one): the search screen starts a scan of the host's network.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  EVENT_SHAPES, GUIDE_CLASSIC, NO_ADDRESS_TITLE, ROOT, accessibilityViolations, buttonLabels,
  expectScreen, handEventShapes, keepRealTimers, launchBrowser, press, screen, stageText, title,
  unsentParts, walk,
} from './support.js';
import {
  FAKE_TV, WIZARD_URL, fakeTVSkip, sleep, startProgram, startWizardFixture, waitFor, waitForScreen,
  wizardSkip as skip,
} from './wizard_fixture.js';

const needsFakeTV = fakeTVSkip;

// The README's two pictures of what the Windows user sees: the page as the program serves it, the
// column alone of a desktop window.
const README_SHOTS = path.join(ROOT, 'docs/screenshots');
async function readmeShot(page, file) {
  mkdirSync(README_SHOTS, { recursive: true });
  const { width, height } = page.viewportSize();
  await page.screenshot({
    path: path.join(README_SHOTS, file), animations: 'disabled',
    clip: { x: (width - 600) / 2, y: 0, width: 600, height },
  });
}

// Whether something accepts connections on this loopback port.
function listening(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    socket.on('connect', () => { socket.destroy(); resolve(true); });
    socket.on('error', () => resolve(false));
  });
}
// Whether this loopback port can be taken, that is nobody holds it any more.
function free(port) {
  return new Promise((resolve) => {
    const server = net.createServer();
    server.once('error', () => resolve(false));
    server.listen(port, '127.0.0.1', () => server.close(() => resolve(true)));
  });
}

describe('through the real wizard server', { skip }, () => {
  let fixture;
  let wizard;
  let browser;
  let fakeTV;
  let certService;
  const opened = () => fixture.opened();

  before(async () => {
    fixture = await startWizardFixture();
    ({ wizard, certService } = fixture);
    browser = await launchBrowser();
  });

  const startWizard = async () => {
    await fixture.startWizard();
    wizard = fixture.wizard;
  };
  const wizardLog = () => fixture.wizardLog();
  const signInPages = () => fixture.signInPages();

  after(async () => {
    await context?.close();
    await browser?.close();
    await fakeTV?.stop();
    await fixture?.close();
  });

  // One page walks on through the tests below, in order.
  let page;
  let context;
  const problems = [];
  const posts = [];
  // Back to the first screen for the next install: from the success screen as for another TV,
  // elsewhere with the back key.
  const startOver = async () => {
    if ((await screen(page)) === 'done') await press(page, "Başka bir TV'ye kur");
    while (await page.evaluate(() => window.kivanoBack()));
    await expectScreen(page, 'welcome');
  };

  test('serves the page with its bridge and the desktop wording, and opened the browser at it', async () => {
    await waitFor('the browser to be opened', async () => opened().length > 0, 3000);
    assert.deepEqual(opened(), [WIZARD_URL]);

    context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    page = await context.newPage();
    page.on('console', (m) => { if (m.type() === 'error') problems.push(m.text()); });
    page.on('pageerror', (e) => problems.push(e.message));
    page.on('request', (r) => { if (r.method() === 'POST') posts.push([new URL(r.url()).pathname, r.postData()]); });
    page.on('response', (r) => {
      if (r.request().method() === 'POST' && r.status() !== 204) problems.push(`${r.url()}: ${r.status()}`);
    });
    // The event stream can be made to drop and come back, as when the connection breaks and the
    // browser reconnects, with the gap in between held open by the test.
    await context.addInitScript(() => {
      const BrowserEventSource = window.EventSource;
      window.__streams = [];
      window.EventSource = class {
        constructor(url) {
          this.url = url;
          this.onmessage = null;
          this.resume();
          window.__streams.push(this);
        }
        resume() {
          this.stream = new BrowserEventSource(this.url);
          this.stream.onmessage = (m) => this.onmessage?.(m);
        }
        drop() { this.stream.close(); }
        close() { this.stream.close(); }
      };
    });
    await context.addInitScript(keepRealTimers);
    // The page reads no member that the server's events do not carry.
    await context.addInitScript(handEventShapes, EVENT_SHAPES);
    await page.clock.install();
    await page.goto(WIZARD_URL);
    await page.evaluate(() => document.fonts.ready);

    await expectScreen(page, 'welcome');
    assert.match(await stageText(page), /Bu bilgisayar ve TV aynı ağda olsun \(Wi-Fi ya da kablo\), TV kumandası/);
    // The audit runs under the page's content policy too, and finds nothing in the computer's wording.
    assert.deepEqual(await accessibilityViolations(page), []);
    await readmeShot(page, 'welcome.png');
    for (const [label, next] of GUIDE_CLASSIC) {
      await press(page, label);
      await expectScreen(page, next);
      // Served by this program, no screen speaks of "this device": it is a computer.
      assert.doesNotMatch(await stageText(page), /cihaz/i, next);
      if (next === 'devmode') await readmeShot(page, 'developer-mode.png');
    }
    // This namespace has no network address: the Host PC IP step says what to do, for a computer.
    await page.evaluate(() => window.kivanoBack());
    await page.evaluate(() => window.kivanoBack());
    assert.equal(await page.locator('#stage h1').textContent(), NO_ADDRESS_TITLE);
    assert.match(await stageText(page),
      /^Bu bilgisayar bir ağa bağlı görünmüyor\. Bilgisayarı TV'nin bağlı olduğu ev ağına \(Wi-Fi ya da kablo\) bağlayın, sonra bu sayfayı yenileyin\./);
    await walk(page, [['İleri', 'restart'], ['TV açıldı', 'verify']]);
    assert.deepEqual(problems, []);
  });

  test('another site cannot lay the wizard into a frame of its own', async () => {
    const other = await context.newPage();
    const refusals = [];
    other.on('console', (m) => refusals.push(m.text()));
    await other.setContent(`<p>a site elsewhere</p><iframe src="${WIZARD_URL}"></iframe>`);
    await waitFor('the refusal on the console', async () => refusals.some((t) => /frame/i.test(t)), 5000);
    const framed = other.frames().find((f) => f !== other.mainFrame());
    const bridge = framed && await framed.evaluate(() => Boolean(window.KivanoInstallerBridge)).catch(() => false);
    assert.equal(bridge, false, 'the framed wizard never ran');
    await other.close();
  });

  test('the scan and a manual address are answered by the server', async () => {
    // Without an address of its own the server's scan dials nothing and answers at once.
    await press(page, 'Yazıyı gördüm');
    await waitForScreen(page, 'notfound');
    assert.match(await stageText(page), /^TV açık ve bu bilgisayarla aynı ağda mı\? Bu bilgisayar bir ağa bağlı görünmüyor\./);

    // Nothing listens on this address: the refusal is told as one and explained, the system's
    // words are folded.
    await walk(page, [["TV'nin IP adresini gir", 'manual']]);
    await page.locator('#manualIp').fill('127.0.0.3');
    await press(page, 'Bağlan');
    await waitForScreen(page, 'connectfailed');
    assert.equal(await title(page), 'TV bağlantıyı kabul etmedi');
    assert.match(await stageText(page), /^Bunun nedeni genellikle TV'de Developer mode'un kapalı olması/);
    assert.match(await page.locator('#rawText').textContent(), /refused/i);
    assert.equal(await page.locator('#rawText').isVisible(), false);
    await page.evaluate(() => window.kivanoBack());
    await expectScreen(page, 'manual');
    // The quiet scan of the page's opening, the search's own, the connect.
    assert.deepEqual(posts, [['/api/scan', '{}'], ['/api/scan', '{}'], ['/api/connect', '{"ip":"127.0.0.3"}']]);
    assert.deepEqual(problems, []);
  });

  test('the fake TV is found', { skip: needsFakeTV }, async () => {
    fakeTV = startProgram(FAKE_TV, ['--address', '127.0.0.2'], {});
    await waitFor('the fake TV', async () => fakeTV.output().includes('ready '), 5000);
    if ((await screen(page)) !== 'manual') await walk(page, [["TV'nin IP adresini gir", 'manual']]);
    await page.locator('#manualIp').fill('127.0.0.2');
    await press(page, 'Bağlan');
    await waitForScreen(page, 'found');
    // The TV by its banner and address, and the address it sees this computer by.
    assert.match(await stageText(page), /^Samsung QE55Q80T · 127\.0\.0\.2Samsung, uygulamayı TV'nize kurabilmek için Samsung hesabınızla giriş yapmanızı istiyor\. “Giriş yap ve kur” düğmesine bastığınızda Samsung giriş sayfası yeni bir sekmede açılır; giriş yaptıktan sonra bu sekmeye dönün\.Samsung hesabınız yoksa giriş sayfasında ücretsiz açabilirsiniz\.Bu TV için Host PC IP: 127\.0\.0\.1$/);
    assert.deepEqual(await buttonLabels(page), ['‹ Geri', 'Giriş yap ve kur', "TV'nin IP adresini gir"]);
    assert.deepEqual(problems, []);
  });

  const installTest = { skip: needsFakeTV };
  test('signs in, gets the certificate and installs on the fake TV: "Kivano kuruldu!"', installTest, async () => {
    // Keep every event the page is handed.
    await page.evaluate(() => {
      const pageHandler = window.onKivanoInstallerEvent;
      window.__events = [];
      window.onKivanoInstallerEvent = (event, payload) => {
        window.__events.push([event, payload]);
        pageHandler(event, payload);
      };
    });
    await walk(page, [['Giriş yap ve kur', 'installing']]);

    // The browser is sent to the sign-in page, whose redirect comes back to the listener.
    const signIn = await waitFor('the sign-in page', async () => opened().find((u) => u.includes('check.do')), 10000);
    assert.match(signIn, /^https:\/\/127\.0\.0\.1:9\/mobile\/account\/check\.do\?serviceID=[a-z0-9]{10}&actionID=StartOAuth2&accessToken=Y&redirect_uri=http:\/\/localhost:4794\/signin\/callback$/);
    assert.equal(await page.locator('#progressText').textContent(),
      'Samsung giriş sayfası yeni bir sekmede açıldı; orada Samsung hesabınızla giriş yapın');
    const callback = await fetch('http://127.0.0.1:4794/signin/callback?access_token=page-test-token&userId=page-user&inputEmailID=user%40example.com');
    assert.equal(callback.status, 200);
    assert.match(await callback.text(), /Samsung hesabınız doğrulandı.*Kurulum devam ediyor\. Bu sekmeyi kapatıp Kivano TV Kurulum sekmesine dönebilirsiniz\./);

    await waitForScreen(page, 'done', 90000);
    assert.match(await stageText(page), /^Kivano TV'nizde açıldı\./);
    // Until when the certificate the service issued holds, and the computer's way to install again.
    assert.match(await stageText(page),
      /Bu TV için Samsung'dan alınan kurulum izni \d{1,2} \p{L}+ \d{4}'y?[ae] kadar geçerli\. Kivano bir gün açılmazsa bu programı yeniden çalıştırmanız yeterli\./u);

    // What the other sides saw.
    assert.equal(certService.requests.length, 1);
    const { body } = certService.requests[0];
    assert.match(body, /name=access_token\r\n\r\npage-test-token\r\n/);
    assert.match(body, /name=user_id\r\n\r\npage-user\r\n/);
    assert.match(fakeTV.output(), /^push \S+\.wgt \d+$/m);
    const events = await page.evaluate(() => window.__events);
    // The server sent nothing that the page tests' events leave out.
    for (const [event, payload] of events) assert.deepEqual(unsentParts(event, payload), [], event);
    const stages = events.filter(([e]) => e === 'installProgress').map(([, p]) => p.stage);
    assert.deepEqual([...new Set(stages)],
      ['auth', 'cert_csr', 'cert_request', 'sign_wgt', 'connect', 'push', 'install', 'launch', 'done']);
    const validUntil = events.at(-1)[1].validUntil;
    assert.match(validUntil, /^\d{4}-\d{2}-\d{2}$/);
    assert.deepEqual(events.at(-1), ['installSuccess', { appId: 'KivanoSgTV.KivanoSamsung', duid: events.at(-1)[1].duid, ip: '127.0.0.2', validUntil }]);

    await startOver();
    assert.deepEqual(problems, []);
  });

  test('a failure before the TV step is told in Turkish, the service\'s page folded away', installTest, async () => {
    await findFakeTV();
    const signIns = signInPages().length;
    certService.failNext(503, '<html><body>Bakım</body></html>');
    await walk(page, [['Giriş yap ve kur', 'installing']]);
    await waitFor('the sign-in page', async () => signInPages().length > signIns, 10000);
    await signInDone();
    await waitForScreen(page, 'failed', 60000);
    assert.match(await stageText(page), /^Samsung'un sunucusu şu anda kurulum izni veremiyor\./);
    assert.equal(await page.locator('#rawText').isVisible(), false);
    assert.equal(await page.locator('#rawText').textContent(),
      'Samsung sertifika sunucusu hatası (HTTP 503): <html><body>Bakım</body></html>');
    // "Günlüğü kaydet" hands the browser this run's log as a file, with nothing of the sign-in.
    const [download] = await Promise.all([page.waitForEvent('download'), press(page, 'Günlüğü kaydet')]);
    assert.equal(download.suggestedFilename(), 'kivano-gunluk.txt');
    const saved = readFileSync(await download.path(), 'utf8');
    assert.match(saved, /certificate service answered HTTP 503/);
    assert.match(saved, /install failed: Samsung sertifika sunucusu hatası \(HTTP 503\)/);
    for (const secret of ['page-test-token', 'page-user', 'user@example.com']) {
      assert.equal(saved.includes(secret), false, secret);
    }
    // The log goes only to the page's token.
    assert.equal((await fetch(`${WIZARD_URL}api/log`)).status, 403);
    await walk(page, [['Tekrar dene', 'found']]);
    await startOver();
    assert.deepEqual(problems, []);
  });

  // From the first screen to the fake TV, by its address.
  const findFakeTV = async () => {
    await walk(page, GUIDE_CLASSIC);
    await press(page, 'Yazıyı gördüm');
    await waitForScreen(page, 'notfound');
    await walk(page, [["TV'nin IP adresini gir", 'manual']]);
    await page.locator('#manualIp').fill('127.0.0.2');
    await press(page, 'Bağlan');
    await waitForScreen(page, 'found');
  };
  const signInDone = () => fixture.signInDone();
  const pushes = () => (fakeTV.output().match(/^push /gm) || []).length;

  test('the TV step tried a second time: the bar never gets shorter and says "ikinci deneme"', installTest, async () => {
    // This TV reports no success for its first two installs: the first try fails after its own
    // uninstall and second install, and the second try succeeds.
    await fakeTV.stop();
    fakeTV = startProgram(FAKE_TV, ['--address', '127.0.0.2', '--no-success', 'both'], {});
    await waitFor('the fake TV', async () => fakeTV.output().includes('ready '), 5000);
    await findFakeTV();
    await page.evaluate(() => {
      window.__bar = [];
      const pageHandler = window.onKivanoInstallerEvent;
      window.onKivanoInstallerEvent = (event, payload) => {
        pageHandler(event, payload);
        const fill = document.getElementById('progressFill');
        if (fill) window.__bar.push([document.getElementById('progressText').textContent, parseFloat(fill.style.width)]);
      };
    });
    const signIns = signInPages().length;
    await walk(page, [['Giriş yap ve kur', 'installing']]);
    await waitFor('the sign-in page', async () => signInPages().length > signIns, 10000);
    await signInDone();
    await waitForScreen(page, 'done', 120000);

    const bar = await page.evaluate(() => window.__bar);
    const widths = bar.map(([, w]) => w);
    assert.deepEqual(widths, [...widths].sort((a, b) => a - b), 'the bar only grows');
    const second = bar.findIndex(([text]) => text.includes('(ikinci deneme)'));
    assert.ok(second > 0, JSON.stringify(bar));
    assert.equal(bar[second][0], "TV'ye bağlanılıyor (ikinci deneme)");
    assert.ok(bar.slice(0, second).some(([text]) => text === "Kivano TV'ye kuruluyor"));
    assert.equal(pushes(), 2, 'one push for each try');
    await startOver();
    assert.deepEqual(problems, []);
  });

  test('"Vazgeç" during the sign-in frees port 4794 and returns to "found"; a new install starts at once', { skip: needsFakeTV }, async () => {
    await findFakeTV();
    const signIns = signInPages().length;
    await walk(page, [['Giriş yap ve kur', 'installing']]);
    await waitFor('the sign-in page', async () => signInPages().length === signIns + 1, 10000);
    assert.equal(await listening(4794), true);
    await page.getByRole('button', { name: 'Vazgeç' }).waitFor();

    await press(page, 'Giriş sayfasını tekrar aç');
    await waitFor('the sign-in page again', async () => signInPages().length === signIns + 2, 5000);
    assert.equal(signInPages().at(-1), signInPages().at(-2));

    await press(page, 'Vazgeç');
    await waitForScreen(page, 'found', 5000);
    assert.equal(await free(4794), true, 'the sign-in port is free again');

    await walk(page, [['Giriş yap ve kur', 'installing']]);
    await waitFor('a new sign-in page', async () => signInPages().length === signIns + 3, 10000);
    await waitFor('the sign-in listener', () => listening(4794), 5000);
    assert.deepEqual(problems, []);
  });

  test('an event stream that drops during the install and comes back after its end still shows "Kivano kuruldu!"', { skip: needsFakeTV }, async () => {
    // Goes on with the install of the test before, which waits for its sign-in.
    await expectScreen(page, 'installing');
    const before = pushes();
    const ended = () => (wizardLog().match(/event installSuccess/g) || []).length;
    const endedBefore = ended();
    await page.evaluate(() => window.__streams.forEach((s) => s.drop()));
    await signInDone();
    await waitFor('the install to end', async () => ended() > endedBefore, 90000);
    await sleep(300);
    assert.equal(await screen(page), 'installing', 'the page missed the end');

    await page.evaluate(() => window.__streams.forEach((s) => s.resume()));
    // The replay comes right after the new stream's greeting; a loaded machine may take a while.
    await waitForScreen(page, 'done', 30000);
    assert.equal(pushes(), before + 1, 'installed once');
    await startOver();
    assert.deepEqual(problems, []);
  });

  test('a TV with Developer mode off is told so by name, and the page moves on by itself once it is ready', { skip: needsFakeTV }, async () => {
    while (await page.evaluate(() => window.kivanoBack()));
    // The TV answers on its information service only: its SDB port is closed.
    await fakeTV.stop();
    fakeTV = startProgram(FAKE_TV, ['--address', '127.0.0.2', '--refuse', '--info', '--info-dev-mode', '0', '--info-dev-ip', ''], {});
    await waitFor('the fake TV', async () => fakeTV.output().includes('ready '), 5000);
    await walk(page, GUIDE_CLASSIC);
    await press(page, 'Yazıyı gördüm');
    await waitForScreen(page, 'notfound');
    await walk(page, [["TV'nin IP adresini gir", 'manual']]);
    await page.locator('#manualIp').fill('127.0.0.2');
    await press(page, 'Bağlan');
    await waitForScreen(page, 'devmodeoff');
    assert.match(await stageText(page), /^Salon TV'de Developer mode kapalı görünüyor/);
    await waitFor('the watch', async () => posts.some(([p, b]) => p === '/api/watch' && b === '{"ip":"127.0.0.2"}'), 5000);

    // Switched on, unplugged and back: SDB answers, and the page goes on without a tap.
    await fakeTV.stop();
    fakeTV = startProgram(FAKE_TV, ['--address', '127.0.0.2', '--info'], {});
    await waitFor('the fake TV', async () => fakeTV.output().includes('ready '), 5000);
    await waitForScreen(page, 'found', 15000);
    assert.equal(await page.locator('#stage h1').textContent(), 'Salon TV hazır');
    assert.match(await stageText(page), /^Salon TV · UE55AU7000UXTK · 127\.0\.0\.2/);
    assert.match(wizardLog(), /event tvState map\[.*state:ready/);
    await startOver();
    assert.deepEqual(problems, []);
  });

  test('a tab from an earlier run asks to be reloaded, and works again after the reload', { skip: needsFakeTV }, async () => {
    while (await page.evaluate(() => window.kivanoBack()));
    await expectScreen(page, 'welcome');
    await wizard.stop();
    await startWizard();
    // The restart step watches the TV this page knows: the new server refuses the old tab.
    await walk(page, GUIDE_CLASSIC.slice(0, -2));
    await press(page, 'İleri');
    await waitForScreen(page, 'expired');
    assert.deepEqual(await buttonLabels(page), ['Sayfayı yenile']);
    // The refused watch, and the old event stream cut off by the restart, are the only complaints.
    assert.ok(problems.includes('http://127.0.0.1:47940/api/watch: 403'), problems.join('\n'));
    assert.deepEqual(problems.filter((p) => !/403|ERR_INCOMPLETE_CHUNKED_ENCODING/.test(p)), []);
    problems.length = 0;

    await Promise.all([page.waitForEvent('load'), press(page, 'Sayfayı yenile')]);
    await expectScreen(page, 'welcome');
    await walk(page, GUIDE_CLASSIC);
    await press(page, 'Yazıyı gördüm');
    await waitForScreen(page, 'notfound');
    assert.deepEqual(problems, []);
  });
});
