// The page when something goes wrong, with a test bridge: explained failures with the raw text
// folded away, a way out of the sign-in wait, events that a reconnecting stream hands again, a
// tab from an earlier run, and a progress bar that never runs back through the TV step's retry.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  GUIDE_CLASSIC, SAMPLE_TV, back, bridgeCalls, buttonLabels, deliver, expectScreen, press,
  stageText, staticPageTests, walk,
} from './support.js';

const pages = staticPageTests();
const { open } = pages;
const TV = SAMPLE_TV;
const SUCCESS = { ip: TV.ip, duid: TV.duid, appId: 'KivanoSgTV.KivanoSamsung' };

async function toFound(page) {
  await walk(page, GUIDE_CLASSIC);
  await press(page, 'Yazıyı gördüm');
  await deliver(page, 'scanResult', { localIp: '192.168.1.20', tvs: [TV] });
  await expectScreen(page, 'found');
}
async function toInstalling(page) {
  await toFound(page);
  await walk(page, [['Giriş yap ve kur', 'installing']]);
}
const progressText = (page) => page.locator('#progressText').textContent();
const installCalls = async (page) =>
  (await bridgeCalls(page)).filter((c) => c[0] === 'startSamsungLoginAndInstall').length;

// What each kind of failure looks like: the event, the raw text the TV or the transport gave
// (markup characters included, which must stay text) and the explanation the server sent.
const FAILURES = [
  ['tvConnected', 'connect_refused', 'Connection refused',
    'TV bağlantıyı reddetti. Developer mode kapalı olabilir ya da TV açıldıktan sonra yeniden başlatılmamış olabilir.'],
  ['tvConnected', 'connect_timeout', 'The socket was closed due to a timeout',
    'Bu adreste zamanında cevap veren bir TV yok. Adresi, TV\'nin açık ve aynı ağda olduğunu kontrol edin.'],
  ['tvConnected', 'connect_handshake', 'End of file',
    'TV bağlantıyı kesti. Developer mode\'daki Host PC IP büyük olasılıkla bu bilgisayarın adresi değil: 192.168.1.20.'],
  ['tvConnected', 'connect_other', 'No route to host',
    'TV\'ye ulaşılamadı. TV\'nin açık ve bu bilgisayarla aynı ağda olduğunu kontrol edin.'],
  ['installError', 'certificate_chain',
    'install failed[118, -12]\nCheck certificate error : :Invalid certificate chain with certificate in signature.:<-3>',
    'TV, Samsung izin belgesini kabul etmedi. Tarayıcıda TV\'nin kullandığı Samsung hesabıyla giriş yapın ve bulunan TV\'nin önünüzdeki TV olduğunu kontrol edin.'],
  ['installError', 'clock_behind',
    'install failed[118, -12]\nCheck certificate error : :The certificate in signature is not valid yet.:<-3>',
    'TV\'nin saati geride. TV\'nin tarih ve saatini otomatik olarak ayarlayın, sonra tekrar deneyin.'],
  ['installError', 'author_mismatch',
    'install failed[118, -13]\nAuthor certificate not match : <b>author</b>',
    'TV\'de Kivano\'nun başka biri tarafından imzalanmış bir kopyası var. Uygulamayı TV\'den kaldırın ve tekrar deneyin.'],
  ['installError', 'storage_full', 'install failed[118, -15]\nNot enough space',
    'TV\'de yer kalmamış. TV\'den kullanmadığınız bir uygulamayı kaldırın ve tekrar deneyin.'],
  ['installError', 'certificate', 'install failed[118, -9]\nCheck signature error',
    'TV, uygulamanın imzasını kabul etmedi. Tekrar deneyin; yine olmazsa ayrıntıları bize gönderin.'],
  // Failures before the TV step: the service's page and the system's words stay folded.
  ['installError', 'service_error', 'Samsung sertifika sunucusu hatası (HTTP 503): <html><body>Bakım</body></html>',
    'Samsung\'un sunucusu şu anda kurulum izni vermedi. Birkaç dakika sonra tekrar deneyin.'],
  ['installError', 'signin_port', 'giriş dönüş adresi açılamadı (port 4794 başka bir uygulamada olabilir): Address already in use',
    'Samsung girişi başlatılamadı, çünkü bu bilgisayarda başka bir program gereken bağlantıyı tutuyor.'],
  ['installError', 'generic', 'processing\n<img src=x onerror="window.__owned=1">',
    'TV kurulumu tamamlayamadı. TV\'yi yeniden başlatıp tekrar deneyin.'],
];

describe('explained failures', () => {
  test('each failure shows its own explanation and folds the raw text under "Ayrıntılar"', async () => {
    const page = await open();
    await pages.session.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: pages.web.url });
    await toFound(page);
    await back(page);
    await press(page, 'Yazıyı gördüm');
    await deliver(page, 'scanResult', { localIp: '', tvs: [] });
    await walk(page, [["TV'nin IP adresini gir", 'manual']]);
    await page.locator('#manualIp').fill('192.168.1.47');
    await walk(page, [['Bağlan', 'connecting']]);

    const raw = page.locator('#rawText');
    for (const [event, family, message, explanation] of FAILURES) {
      if (event === 'tvConnected') {
        await deliver(page, event, { ok: false, ip: TV.ip, error: message, family, explanation });
        await expectScreen(page, 'connectfailed');
      } else {
        await deliver(page, event, { stage: 'failed', message, family, explanation });
        await expectScreen(page, 'failed');
      }
      assert.equal(await stageText(page), explanation, family);
      assert.equal(await page.locator('#stage details').getAttribute('open'), null, `${family}: folded`);
      assert.equal(await raw.isVisible(), false);
      await page.getByText('Ayrıntılar', { exact: true }).click();
      assert.equal(await raw.isVisible(), true);
      assert.equal(await raw.textContent(), message, `${family}: raw text as it came`);
      assert.equal(await page.locator('#stage details *:not(summary, pre, button)').count(), 0, 'no markup from outside');

      if (event === 'tvConnected') {
        // "Tekrar dene" tries the same address again.
        await walk(page, [['Tekrar dene', 'connecting']]);
        assert.deepEqual((await bridgeCalls(page)).at(-1), ['connectTv', TV.ip]);
      }
    }
    assert.equal(await page.evaluate(() => window.__owned), undefined);

    // "Kopyala" puts the raw text on the clipboard.
    await press(page, 'Kopyala');
    await page.getByRole('button', { name: 'Kopyalandı' }).waitFor();
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), FAILURES.at(-1)[2]);

    // A long output scrolls inside a box of bounded height.
    const long = Array.from({ length: 200 }, (_, i) => `line ${i} of the installer's output`).join('\n');
    await deliver(page, 'installError', { stage: 'failed', message: long, family: 'generic', explanation: 'Olmadı.' });
    await page.getByText('Ayrıntılar', { exact: true }).click();
    const box = await raw.evaluate((el) => ({ height: el.getBoundingClientRect().height, scroll: el.scrollHeight }));
    assert.ok(box.height <= 220 && box.scroll > 4 * box.height, JSON.stringify(box));
    // It and its scrollbar are dark in every browser: Firefox follows the properties on the box.
    assert.deepEqual(await raw.evaluate((el) => [getComputedStyle(el).colorScheme, getComputedStyle(el).scrollbarColor]),
      ['dark', 'rgba(255, 122, 194, 0.55) rgba(14, 5, 36, 0.78)']);

    // The same text as explanation and message is not shown twice; a payload without an
    // explanation shows the message as before, without a fold.
    for (const payload of [
      { stage: 'validation', family: 'validation', message: "Önce TV'ye bağlanıp DUID okunmalı.", explanation: "Önce TV'ye bağlanıp DUID okunmalı." },
      { stage: 'failed', message: 'TV kurulumu başarısız oldu: <b>-12</b>' },
    ]) {
      await deliver(page, 'installError', payload);
      assert.equal(await stageText(page), payload.message);
      assert.equal(await page.locator('#stage details').count(), 0);
    }
  });

  test('a connect failure without an explanation still leads to "TV bulunamadı"; the buttons of an explained one', async () => {
    const page = await open();
    await walk(page, GUIDE_CLASSIC);
    await press(page, 'Yazıyı gördüm');
    await deliver(page, 'scanResult', { localIp: '', tvs: [] });
    await walk(page, [["TV'nin IP adresini gir", 'manual']]);
    await page.locator('#manualIp').fill('192.168.1.5');
    await walk(page, [['Bağlan', 'connecting']]);
    await deliver(page, 'tvConnected', { ok: false, ip: '192.168.1.5', error: 'Connection refused' });
    await expectScreen(page, 'notfound');

    await walk(page, [["TV'nin IP adresini gir", 'manual']]);
    await page.locator('#manualIp').fill('192.168.1.5');
    await walk(page, [['Bağlan', 'connecting']]);
    await deliver(page, 'tvConnected', { ok: false, ip: '192.168.1.5', error: 'Connection refused', family: 'connect_refused', explanation: 'Reddetti.' });
    assert.deepEqual(await buttonLabels(page), ['‹ Geri', 'Tekrar dene', 'Adımları tekrarla']);
    await back(page);
    await expectScreen(page, 'manual');
    await walk(page, [['Bağlan', 'connecting']]);
    await deliver(page, 'tvConnected', { ok: false, ip: '192.168.1.5', error: 'x', family: 'connect_other', explanation: 'Olmadı.' });
    await walk(page, [['Adımları tekrarla', 'apps']]);
  });
});

describe('waiting for the sign-in', () => {
  test('the sign-in page can be opened again, and "Vazgeç" returns to "found" for a new install', async () => {
    const page = await open();
    await toInstalling(page);
    assert.deepEqual(await buttonLabels(page), [], 'nothing to press before the sign-in wait');
    await deliver(page, 'installProgress', { stage: 'auth', percent: 5, message: 'Samsung hesabı açılıyor' });
    assert.deepEqual(await buttonLabels(page), ['Giriş sayfasını tekrar aç', 'Vazgeç']);
    assert.equal(await back(page), false);

    await press(page, 'Giriş sayfasını tekrar aç');
    assert.deepEqual((await bridgeCalls(page)).at(-1), ['reopenSignIn']);
    await expectScreen(page, 'installing');

    await press(page, 'Vazgeç');
    assert.deepEqual((await bridgeCalls(page)).at(-1), ['cancelInstall']);
    assert.deepEqual(await buttonLabels(page), [], 'pressed once only');
    assert.equal(await progressText(page), 'Vazgeçiliyor');
    await deliver(page, 'installCancelled', {});
    await expectScreen(page, 'found');
    assert.deepEqual(await buttonLabels(page), ['‹ Geri', 'Giriş yap ve kur', "TV'nin IP adresini gir"]);

    // A new install starts at once, from nothing.
    await walk(page, [['Giriş yap ve kur', 'installing']]);
    assert.equal(await installCalls(page), 2);
    assert.deepEqual([await progressText(page), await page.locator('#progressFill').evaluate((e) => e.style.width)],
      ['Hazırlanıyor', '0%']);
    await deliver(page, 'installProgress', { stage: 'auth', percent: 5, message: '' });
    // "Vazgeç" too late: the sign-in had already arrived and the install goes on.
    await press(page, 'Vazgeç');
    await deliver(page, 'installProgress', { stage: 'cert_csr', percent: 15, message: '' });
    assert.equal(await progressText(page), "TV'ye özel kurulum izni hazırlanıyor");
    assert.deepEqual(await buttonLabels(page), []);
  });

  test('an older bridge without the two functions offers neither button', async () => {
    const page = await open({ omit: ['cancelInstall', 'reopenSignIn'] });
    await toInstalling(page);
    await deliver(page, 'installProgress', { stage: 'auth', percent: 5, message: '' });
    assert.deepEqual(await buttonLabels(page), []);
  });
});

describe('events handed again by a reconnecting stream', () => {
  test('a repeated event shows no screen twice and starts nothing', async () => {
    const page = await open();
    await toInstalling(page);
    const push = { message: '', percent: 61, stage: 'push' };
    await deliver(page, 'installProgress', push);
    await deliver(page, 'installProgress', push);
    assert.equal(await progressText(page), "Uygulama TV'ye gönderiliyor");
    await deliver(page, 'installSuccess', SUCCESS);
    await deliver(page, 'installSuccess', SUCCESS);
    await expectScreen(page, 'done');
    await page.evaluate(() => { window.close = () => {}; });
    await press(page, 'Kapat');
    await page.clock.runFor(400);
    assert.deepEqual(await buttonLabels(page), ["Başka bir TV'ye kur"]);
    await deliver(page, 'installSuccess', SUCCESS);
    await expectScreen(page, 'done');
    assert.deepEqual(await buttonLabels(page), ["Başka bir TV'ye kur"], 'the page rests as the user left it');

    // The same for a failure, and for a cancel that has long been handled.
    const error = { stage: 'failed', message: 'install failed[118, -9]', family: 'certificate', explanation: 'İmza kabul edilmedi.' };
    await deliver(page, 'installError', error);
    await walk(page, [['Tekrar dene', 'found']]);
    await deliver(page, 'installError', error);
    await deliver(page, 'installCancelled', {});
    await deliver(page, 'installCancelled', {});
    await expectScreen(page, 'found');
    assert.equal(await installCalls(page), 1, 'nothing started twice');

    // A new install of this page may well end with the same words.
    await walk(page, [['Giriş yap ve kur', 'installing']]);
    await deliver(page, 'installError', error);
    await expectScreen(page, 'failed');
  });
});

describe('a tab from an earlier run', () => {
  test('says so and reloads instead of waiting', async () => {
    const page = await open();
    await walk(page, GUIDE_CLASSIC.slice(0, 3));
    await deliver(page, 'sessionExpired', {});
    await expectScreen(page, 'expired');
    assert.equal(await stageText(page),
      'Program yeniden başlatıldığı için bu sayfa eskidi. Devam etmek için sayfayı yenileyin.');
    assert.deepEqual(await buttonLabels(page), ['Sayfayı yenile']);
    assert.equal(await back(page), false);
    assert.equal(await page.locator('#dots span').count(), 0);
    // Events of the new run do not move it.
    await deliver(page, 'installSuccess', SUCCESS);
    await expectScreen(page, 'expired');

    await Promise.all([page.waitForEvent('load'), press(page, 'Sayfayı yenile')]);
    await expectScreen(page, 'welcome');
  });
});

describe('progress through the second try of the TV step', () => {
  test('the bar never gets shorter; the second try is said in words', async () => {
    const page = await open();
    await page.emulateMedia({ reducedMotion: 'reduce' }); // the bar is drawn at once, without easing
    await toInstalling(page);
    const run = [
      ['auth', 5], ['cert_csr', 15], ['cert_request', 28], ['sign_wgt', 40], ['connect', 45],
      ['push', 52], ['push', 72], ['install', 75], ['install', 84],
      // The first try failed; three seconds later the TV step starts again.
      ['connect', 45], ['push', 52], ['push', 64], ['push', 72], ['install', 75], ['install', 90],
      ['launch', 95], ['done', 100],
    ];
    const seen = [];
    for (const [stage, percent] of run) {
      await deliver(page, 'installProgress', { stage, percent, message: '' });
      seen.push(await page.evaluate(() => {
        const fill = document.getElementById('progressFill');
        return {
          text: document.getElementById('progressText').textContent,
          width: fill.getBoundingClientRect().width / fill.parentNode.getBoundingClientRect().width,
          now: Number(fill.parentNode.getAttribute('aria-valuenow')),
        };
      }));
    }
    let highest = 0;
    for (const [i, [stage, percent]] of run.entries()) {
      highest = Math.max(highest, percent);
      assert.equal(seen[i].now, highest, `${stage} ${percent}`);
      assert.ok(Math.abs(seen[i].width - highest / 100) < 0.01, `${stage} ${percent}: drawn ${seen[i].width}`);
    }
    const texts = seen.map((s) => s.text);
    assert.deepEqual(texts.slice(8), [
      "TV'ye kuruluyor", "TV'ye bağlanılıyor (ikinci deneme)", "Uygulama TV'ye gönderiliyor (ikinci deneme)",
      "Uygulama TV'ye gönderiliyor (ikinci deneme)", "Uygulama TV'ye gönderiliyor (ikinci deneme)",
      "TV'ye kuruluyor (ikinci deneme)", "TV'ye kuruluyor (ikinci deneme)", "TV'de açılıyor (ikinci deneme)",
      'Tamamlanıyor',
    ]);
    assert.ok(texts.slice(0, 9).every((t) => !t.includes('ikinci')));
    assert.equal(await page.locator('[role=progressbar]').getAttribute('aria-label'), 'Kurulum ilerlemesi');
  });
});
