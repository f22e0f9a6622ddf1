// The main path of the wizard in Firefox ESR, driven over WebDriver BiDi: the page as the real
// program serves it (its content policy, event stream and commands), the guide, the fake TV found
// by its address, the sign-in and the install, then a failure with its raw text under
// "Ayrıntılar". The other page tests run in Chromium.
//
// Runs only inside a network namespace that has nothing but a loopback device (run-isolated.sh
// makes one): the search screen starts a scan of the host's network.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import {
  EVENT_SHAPES, GUIDE_CLASSIC, expectScreen, handEventShapes, launchFirefox, press, stageText,
  walk,
} from './support.js';
import {
  FAKE_TV_IP, WIZARD_URL, fakeTVSkip, startWizardFixture, waitFor, waitForScreen, wizardSkip,
} from './wizard_fixture.js';

describe('in Firefox, through the real wizard server', { skip: wizardSkip || fakeTVSkip }, () => {
  let fixture;
  let browser;
  let page;
  const problems = [];

  before(async () => {
    fixture = await startWizardFixture();
    await fixture.startFakeTV();
    browser = await launchFirefox();
    page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 800 });
    await page.evaluateOnNewDocument(handEventShapes, EVENT_SHAPES);
    page.on('console', (m) => { if (m.type() === 'error') problems.push(m.text()); });
    page.on('pageerror', (e) => problems.push(e.message));
  });

  after(async () => {
    await browser?.close();
    await fixture?.close();
  });

  // From the first screen through the guide and the search to the fake TV, by its address.
  const findFakeTV = async () => {
    await walk(page, GUIDE_CLASSIC);
    await press(page, 'Yazıyı gördüm');
    await waitForScreen(page, 'notfound');
    await walk(page, [["TV'nin IP adresini gir", 'manual']]);
    await page.locator('#manualIp').fill(FAKE_TV_IP);
    await press(page, 'Bağlan');
    await waitForScreen(page, 'found');
  };
  const install = async () => {
    const signIns = fixture.signInPages().length;
    await walk(page, [['Giriş yap ve kur', 'installing']]);
    await waitFor('the sign-in page', async () => fixture.signInPages().length > signIns, 10000);
    await fixture.signInDone();
  };

  test('the guide, the TV found by its address, the sign-in and "Kivano kuruldu!"', async () => {
    await page.goto(WIZARD_URL);
    await expectScreen(page, 'welcome');
    // The computer's wording, put in by the server.
    assert.match(await stageText(page), /Bu bilgisayar ve TV aynı ağda olsun/);
    await findFakeTV();
    assert.match(await stageText(page), new RegExp(`^Samsung QE55Q80T · ${FAKE_TV_IP.replaceAll('.', '\\.')}`));
    await install();
    await waitForScreen(page, 'done', 90000);
    assert.match(await stageText(page), /^Kivano TV'nizde açıldı\./);
    assert.match(fixture.fakeTV.output(), /^push \S+\.wgt \d+$/m);
    assert.deepEqual(problems, []);
  });

  test('a failure is told in Turkish, the service\'s own text under "Ayrıntılar"', async () => {
    await walk(page, [["Başka bir TV'ye kur", 'welcome']]);
    await findFakeTV();
    const raw = 'Samsung sertifika sunucusu hatası (HTTP 503): <html><body>Bakım</body></html>';
    fixture.certService.failNext(503, '<html><body>Bakım</body></html>');
    await install();
    await waitForScreen(page, 'failed', 60000);
    const shown = await stageText(page);
    assert.ok(shown && !shown.includes('HTTP 503'), shown);
    const rawText = () => page.evaluate(() => {
      const pre = document.getElementById('rawText');
      return { visible: pre.checkVisibility(), text: pre.textContent };
    });
    assert.deepEqual(await rawText(), { visible: false, text: raw });
    await (await page.$('#stage details summary')).click();
    assert.deepEqual(await rawText(), { visible: true, text: raw });
    await walk(page, [['Tekrar dene', 'found']]);
    assert.deepEqual(problems, []);
  });
});
