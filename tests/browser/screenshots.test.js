// Walks every screen at a desktop and a phone size and writes a screenshot of each to
// tests/browser/screenshots/, for a person to look at. Also checks that every drawing is drawn
// (no part of a screen is cut off sideways) and that the page loads nothing from elsewhere.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import {
  GUIDE_CLASSIC, deliver, expectScreen, launchBrowser, openPage, press, screenshotPath,
  startStaticServer,
} from './support.js';

const SIZES = [
  { width: 1280, height: 800 },
  { width: 390, height: 844 },
];

describe('screenshots of every screen', () => {
  let browser;
  let web;
  before(async () => {
    web = await startStaticServer();
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    web?.server.close();
  });

  for (const viewport of SIZES) {
    test(`${viewport.width}x${viewport.height}`, async () => {
      const { page, problems, requests, close } = await openPage(browser, web.url, { viewport });
      let n = 0;
      const shot = async (name) => {
        n += 1;
        await expectScreen(page, name.replace(/-.*/, ''));
        // Nothing may stick out sideways at either size.
        const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
        assert.ok(overflow <= 0, `${name} is ${overflow} px too wide`);
        const file = `${viewport.width}x${viewport.height}-${String(n).padStart(2, '0')}-${name}.png`;
        await page.screenshot({ path: screenshotPath(file), fullPage: true, animations: 'disabled' });
      };

      await shot('welcome');
      for (const [label, next] of GUIDE_CLASSIC) {
        await press(page, label);
        await shot(next);
      }
      await press(page, 'Yazı görünmüyor');
      await shot('noverify');
      await press(page, 'Tekrar baktım, yazıyor');
      await shot('search');
      await deliver(page, 'scanResult', { localIp: '192.168.1.20', tvs: [] });
      await shot('notfound');
      await press(page, "TV'nin IP adresini gir");
      await shot('manual');
      await page.locator('#manualIp').fill('192.168.1.47');
      await press(page, 'Bağlan');
      await shot('connecting');
      await deliver(page, 'tvConnected', { ok: true, ip: '192.168.1.47', banner: 'UE55', duid: 'DUID1' });
      await shot('found');
      await press(page, 'Giriş yap ve kur');
      await shot('installing-start');
      await deliver(page, 'installProgress', { stage: 'push', percent: 61, message: '' });
      await shot('installing-push');
      await deliver(page, 'installSuccess', { ip: '192.168.1.47', duid: 'DUID1', appId: 'KivanoSgTV.KivanoSamsung' });
      await shot('done');
      await deliver(page, 'installError', {
        stage: 'failed',
        message: 'TV kurulumu reddetti: <b>install failed</b> (-12). Lütfen Developer mode ayarını kontrol edin.',
      });
      await shot('failed');

      // Back to the choice of remote for the smart remote's own screens.
      await press(page, 'Tekrar dene');
      await expectScreen(page, 'found');
      while ((await page.locator('#stage h1').textContent()) !== 'Kumandanız hangisi?') {
        assert.equal(await page.evaluate(() => window.kivanoBack()), true);
      }
      await press(page, 'Akıllı kumanda');
      await shot('k123');
      await press(page, 'İleri');
      await shot('keypad');
      await press(page, 'Pencere açılmadı');
      await shot('keypadhelp');
      await press(page, 'Pencere açıldı');
      await shot('devmode-smart');
      await press(page, 'İleri');
      await shot('ip-smart');

      assert.deepEqual(problems, []);
      const foreign = requests.filter((url) => !url.startsWith(`${web.url}/`));
      assert.deepEqual(foreign, [], 'the page loads only its own files');
      await close();
    });
  }
});
