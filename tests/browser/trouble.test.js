// The page when something goes wrong, with a test bridge: explained failures with the raw text
// folded away, TVs that answered but are not ready (their screens and the watch that moves on
// when they are), a way out of the sign-in wait, events that a reconnecting stream hands again, a
// tab from an earlier run, and a progress bar that never runs back through the TV step's retry.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  GUIDE_CLASSIC, GUIDE_SMART, REFUSED_TITLE, SAMPLE_TV, TITLES, back, bridgeCalls, buttonLabels, deliver, expectScreen,
  press, stageText, staticPageTests, title, walk,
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
    'Developer mode kapalı olabilir ya da TV açıldıktan sonra yeniden başlatılmamış olabilir.'],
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
        // A device at the address answered and refused: the title says so, not that it is
        // unreachable.
        const refused = family === 'connect_refused' || family === 'connect_handshake';
        assert.equal(await title(page), refused ? REFUSED_TITLE : TITLES.connectfailed, family);
      } else {
        await deliver(page, event, { stage: 'failed', message, family, explanation });
        await expectScreen(page, 'failed');
      }
      assert.equal(await stageText(page), explanation, family);
      // Every failure screen saves the log, to attach when asking for help.
      await press(page, 'Günlüğü kaydet');
      assert.deepEqual((await bridgeCalls(page)).at(-1), ['saveLog'], family);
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
    assert.deepEqual(await buttonLabels(page), ['‹ Geri', 'Tekrar dene', "TV'nin IP adresini gir", 'Günlüğü kaydet']);

    await walk(page, [["TV'nin IP adresini gir", 'manual']]);
    await page.locator('#manualIp').fill('192.168.1.5');
    await walk(page, [['Bağlan', 'connecting']]);
    await deliver(page, 'tvConnected', { ok: false, ip: '192.168.1.5', error: 'Connection refused', family: 'connect_refused', explanation: 'Reddetti.' });
    assert.deepEqual(await buttonLabels(page), ['‹ Geri', 'Tekrar dene', 'Adımları tekrarla', 'Günlüğü kaydet']);
    await back(page);
    await expectScreen(page, 'manual');
    await walk(page, [['Bağlan', 'connecting']]);
    await deliver(page, 'tvConnected', { ok: false, ip: '192.168.1.5', error: 'x', family: 'connect_other', explanation: 'Olmadı.' });
    await walk(page, [['Adımları tekrarla', 'apps']]);
  });

  test('an older bridge without saveLog offers no "Günlüğü kaydet"', async () => {
    const page = await open({ omit: ['saveLog'] });
    await deliver(page, 'installError', { stage: 'failed', message: 'x', family: 'generic', explanation: 'Olmadı.' });
    await expectScreen(page, 'failed');
    assert.deepEqual(await buttonLabels(page), ['Tekrar dene']);
  });
});

// ---- TVs that answered but are not ready --------------------------------------------------
const RESTART = "Kumandadaki güç tuşunu TV kapanıp yeniden açılana kadar basılı tutun ya da TV'nin fişini çekip 10 saniye sonra yeniden takın";
const OPEN_APP_SETTINGS = "TV'de App Settings / Uygulama Ayarları sayfasını açın (Apps / Uygulamalar sayfasının en altındaki " +
  'Settings / Ayarlar satırında), sonra “Adımları göster” düğmesine basın.';
const WAITING = 'TV hazır olduğunda bu sayfa kendiliğinden devam eder.';
const NOT_ANSWERING = 'TV şu anda yanıt vermiyor. Açılıp hazır olduğunda bu sayfa kendiliğinden devam eder.';
const notReadyTv = (fields) => ({
  ip: '192.168.1.47', localIp: '192.168.1.20', name: '', modelName: '', modelYear: '', developerIP: '',
  reason: 'unknown', ...fields,
});
const notReadyScan = (...tvs) => ({ localIp: '192.168.1.20', tvs: [], unidentified: [], notReady: tvs.map(notReadyTv) });
const tvState = (state, fields = {}) => ({
  ip: '192.168.1.47', state, name: '', modelName: '', localIp: '192.168.1.20', developerIP: '', ...fields,
});
const watchCalls = async (page) => (await bridgeCalls(page)).filter((c) => c[0] === 'watchTv');

// Each reason: what the TV tells, its screen and text (with the watch's note), its buttons, and
// the screen its main button leads to after the guide's classic remote was chosen.
const NOT_READY = [
  ['devModeOff', { name: 'Salon TV', modelName: 'UE55AU7000UXTK' }, 'devmodeoff',
    "Salon TV'de Developer mode kapalı görünüyor; Kivano'yu kurabilmek için açmanız gerekiyor." +
    `Önce ${OPEN_APP_SETTINGS}${WAITING}`,
    ['‹ Geri', 'Adımları göster', 'Tekrar ara', 'Yine de bağlan'], 'digits'],
  ['wrongHost', { name: 'Oturma Odası', developerIP: '192.168.1.99' }, 'wronghost',
    "“Oturma Odası” adlı TV'de Host PC IP olarak 192.168.1.99 yazılı görünüyor; bu bilgisayarın adresi ise " +
    '192.168.1.20. Developer mode penceresini yeniden açıp Host PC IP kutularına 192.168.1.20 yazın ve ' +
    `OK'e basın. Ardından TV'yi yeniden başlatın: ${RESTART}.Pencereyi açmak için önce ${OPEN_APP_SETTINGS}${WAITING}`,
    ['‹ Geri', 'Adımları göster', 'Tekrar ara', 'Yine de bağlan'], 'digits'],
  ['notActive', { modelName: 'QE65QN95BATXTK', developerIP: '192.168.1.20' }, 'notactive',
    "QE65QN95BATXTK modelli TV'de Developer mode bu bilgisayar için açık görünüyor, ama TV henüz bağlantı " +
    "kabul etmiyor. Bazı TV'ler bu ayarı ancak fişi çekilip yeniden takıldığında uygular. TV'nin fişini çekin, " +
    `10 saniye sonra yeniden takın ve TV'yi açın.${WAITING}`,
    ['‹ Geri', 'Tekrar ara', 'Yine de bağlan'], 'search'],
  ['unknown', {}, 'notaccepted',
    '192.168.1.47 adresindeki TV yanıt verdi ama bu bilgisayarın bağlantısını kabul etmedi. TV\'de Developer ' +
    `mode açık mı, Host PC IP'ye 192 · 168 · 1 · 20 yazıldı mı? Öyleyse TV'yi yeniden başlatın: ${RESTART}. ` +
    'Değilse “Adımları tekrarla” ile adımları baştan izleyin.' +
    "Bazı TV'ler Developer mode penceresine yazılan sayıları ancak fişi çekilip yeniden takıldığında kaydeder." +
    WAITING,
    ['‹ Geri', 'Tekrar ara', 'Yine de bağlan', 'Adımları tekrarla'], 'search'],
];

async function toSearch(page) {
  await walk(page, GUIDE_CLASSIC);
  await walk(page, [['Yazıyı gördüm', 'search']]);
}

describe('TVs that answered but are not ready', () => {
  test('after a scan: each state\'s screen, its buttons and where its main button leads', async () => {
    const page = await open();
    await toSearch(page);
    for (const [reason, told, name, text, buttons, leads] of NOT_READY) {
      await deliver(page, 'scanResult', notReadyScan({ reason, ...told }));
      await expectScreen(page, name);
      assert.equal(await stageText(page), text, reason);
      assert.deepEqual(await buttonLabels(page), buttons, reason);
      await walk(page, [[buttons[1], leads]]);
      if (leads !== 'search') {
        // The result was passed over: "‹ Geri" from the guide goes below it.
        await back(page);
        await walk(page, [['Yazıyı gördüm', 'search']]);
      }
    }
    // A reason this page does not know is read as "unknown"; several TVs: the one closest to
    // ready first, the others one tap away.
    await deliver(page, 'scanResult', notReadyScan(
      { ip: '192.168.1.50', name: 'Mutfak TV', reason: 'sleepy' },
      { ip: '192.168.1.51', name: 'Yatak Odası TV', reason: 'devModeOff' },
      { ip: '192.168.1.52', name: 'Salon TV', reason: 'notActive' },
    ));
    await expectScreen(page, 'notactive');
    assert.match(await stageText(page), /^Salon TV'de Developer mode bu bilgisayar için açık/);
    await walk(page, [['Başka bir TV', 'choose']]);
    assert.deepEqual(await buttonLabels(page), [
      'Salon TV · 192.168.1.52 · hazır değil', 'Yatak Odası TV · 192.168.1.51 · hazır değil',
      'Mutfak TV · 192.168.1.50 · hazır değil', '‹ Geri',
    ]);
    await walk(page, [['Mutfak TV · 192.168.1.50 · hazır değil', 'notaccepted']]);
    await walk(page, [['Yine de bağlan', 'connecting']]);
    assert.deepEqual((await bridgeCalls(page)).at(-1), ['connectTv', '192.168.1.50']);
    await walk(page, [['‹ Geri', 'choose'], ['‹ Geri', 'verify']]);
  });

  test('the guide is entered where the Developer mode window is opened, for the remote chosen', async () => {
    // No remote chosen yet (a failed install's "Tekrar dene" searches at once), the smart remote.
    const page = await open();
    await deliver(page, 'installError', {});
    await walk(page, [['Tekrar dene', 'search']]);
    await deliver(page, 'scanResult', notReadyScan({ reason: 'devModeOff' }));
    await walk(page, [['Adımları göster', 'remote']]);
    await walk(page, GUIDE_SMART.slice(3));
    await walk(page, [['Yazıyı gördüm', 'search']]);
    await deliver(page, 'scanResult', notReadyScan({ reason: 'wrongHost', localIp: '192.168.0.20', developerIP: '192.168.1.99' }));
    await walk(page, [['Adımları göster', 'k123'], ['İleri', 'keypad'], ['Pencere açıldı', 'devmode'], ['İleri', 'ip']]);
    // The Host PC IP step shows the address this TV sees.
    assert.deepEqual(await page.locator('.pop-box').allTextContents(), ['192', '168', '0', '20']);
  });

  test('the TV is named with the right endings, whatever its name', async () => {
    const page = await open();
    await toSearch(page);
    for (const [reason, told, start] of [
      ['devModeOff', { name: 'Salon TV', modelName: 'UE55' }, "Salon TV'de Developer mode kapalı"],
      ['devModeOff', { name: ' salon tv ' }, "salon tv'de Developer mode"],
      ['devModeOff', { name: 'ATV', modelName: 'UE55' }, "“ATV” adlı TV'de Developer mode"],
      ['devModeOff', { modelName: 'QE65Q80T' }, "QE65Q80T modelli TV'de Developer mode"],
      ['devModeOff', {}, "TV'nizde Developer mode"],
      ['notActive', { name: 'Çalışma Odası' }, "“Çalışma Odası” adlı TV'de Developer mode bu bilgisayar"],
      ['wrongHost', { name: 'Mutfak TV' }, 'Mutfak TV bu bilgisayarı kabul etmedi; Host PC IP olarak büyük olasılıkla başka bir adres yazılı. Bu bilgisayarın adresi 192.168.1.20.'],
      ['wrongHost', { name: 'Oturma Odası' }, '“Oturma Odası” adlı TV bu bilgisayarı kabul etmedi'],
      ['unknown', { name: 'Mutfak TV' }, '192.168.1.47 adresindeki Mutfak TV yanıt verdi'],
      ['unknown', { modelName: 'QE65Q80T' }, '192.168.1.47 adresindeki QE65Q80T modelli TV yanıt verdi'],
    ]) {
      await deliver(page, 'scanResult', notReadyScan({ reason, ...told }));
      const text = await stageText(page);
      assert.ok(text.startsWith(start), `${JSON.stringify(told)}: ${text}`);
      await press(page, 'Tekrar ara');
    }
  });

  test('after a failed connect that says why: the state\'s screen; without a reason as before', async () => {
    const page = await open();
    await toSearch(page);
    await deliver(page, 'scanResult', { localIp: '192.168.1.20', tvs: [], notReady: [] });
    await walk(page, [["TV'nin IP adresini gir", 'manual']]);
    await page.locator('#manualIp').fill('192.168.1.47');
    for (const [reason, told, name, text, buttons] of NOT_READY) {
      await walk(page, [['Bağlan', 'connecting']]);
      await deliver(page, 'tvConnected', {
        ok: false, ip: '192.168.1.47', error: 'End of file', family: 'connect_handshake',
        explanation: 'Sunucunun metni.', localIp: '192.168.1.20', name: '', modelName: '', developerIP: '',
        reason, ...told,
      });
      await expectScreen(page, name);
      assert.equal(await stageText(page), text, reason);
      assert.deepEqual(await buttonLabels(page), buttons, reason);
      // Connect anyway tries the same address; "‹ Geri" passes over the result.
      await walk(page, [['Yine de bağlan', 'connecting']]);
      assert.deepEqual((await bridgeCalls(page)).at(-1), ['connectTv', '192.168.1.47']);
      await back(page);
      await expectScreen(page, 'manual');
    }
    await walk(page, [['Bağlan', 'connecting']]);
    await deliver(page, 'tvConnected', {
      ok: false, ip: '192.168.1.47', error: 'Connection refused', family: 'connect_refused',
      explanation: 'TV bağlantıyı reddetti.', reason: '', name: '', modelName: '', developerIP: '',
    });
    await expectScreen(page, 'connectfailed');
    assert.equal(await stageText(page), 'TV bağlantıyı reddetti.');
  });
});

describe('waiting for a TV to become ready', () => {
  test('a not-ready screen watches its TV, follows its state and moves on when it is ready', async () => {
    const page = await open();
    await toSearch(page);
    await deliver(page, 'scanResult', notReadyScan({ reason: 'wrongHost', name: 'Salon TV', developerIP: '192.168.1.99' }));
    await expectScreen(page, 'wronghost');
    assert.deepEqual(await watchCalls(page), [['watchTv', '192.168.1.47']]);

    // Another TV's state, and a state this page does not know, change nothing.
    await deliver(page, 'tvState', tvState('ready', { ip: '192.168.1.99', banner: 'b', duid: 'OTHER' }));
    await deliver(page, 'tvState', tvState('sleepy'));
    await expectScreen(page, 'wronghost');
    // The first state after the watch began is the one shown: the screen stays as it is.
    await deliver(page, 'tvState', tvState('wrongHost', { developerIP: '192.168.1.99' }));
    assert.match(await stageText(page), /^Salon TV'de Host PC IP olarak 192\.168\.1\.99 yazılı/);
    // The user typed this computer's address: only the restart is missing. The name the scan
    // told is kept when the watch does not repeat it.
    await deliver(page, 'tvState', tvState('notActive', { developerIP: '192.168.1.20' }));
    await expectScreen(page, 'notactive');
    assert.match(await stageText(page), /^Salon TV'de Developer mode bu bilgisayar için açık görünüyor/);
    // The TV is unplugged: the note says so, the screen stays.
    await deliver(page, 'tvState', tvState('absent'));
    await expectScreen(page, 'notactive');
    assert.equal(await page.locator('#watchNote').textContent(), NOT_ANSWERING);
    await deliver(page, 'tvState', tvState('notActive', { developerIP: '192.168.1.20' }));
    assert.equal(await page.locator('#watchNote').textContent(), WAITING);
    await deliver(page, 'tvState', tvState('ready', {
      name: 'Salon TV', modelName: 'UE55AU7000UXTK', banner: 'UE55AU7000', duid: 'DUID-SALON',
    }));
    await expectScreen(page, 'found');
    assert.equal(await title(page), 'Salon TV hazır');
    assert.match(await stageText(page), /^Salon TV · UE55AU7000UXTK · 192\.168\.1\.47Samsung, uygulamayı/);
    // One watch all along; the server ends it itself once the TV is ready.
    assert.deepEqual(await watchCalls(page), [['watchTv', '192.168.1.47']]);
    // The states replaced one another: "‹ Geri" goes below them.
    await back(page);
    await expectScreen(page, 'verify');
    await walk(page, [['Yazıyı gördüm', 'search']]);
    await deliver(page, 'scanResult', { localIp: '192.168.1.20', tvs: [{ ...SAMPLE_TV, ip: '192.168.1.47', duid: 'DUID-SALON' }] });
    await walk(page, [['Giriş yap ve kur', 'installing']]);
    assert.deepEqual((await bridgeCalls(page)).at(-1), ['startSamsungLoginAndInstall', '192.168.1.47', 'DUID-SALON']);
  });

  test('the guide\'s last steps wait for a known TV; leaving stops the watch', async () => {
    const page = await open();
    await toSearch(page);
    await deliver(page, 'scanResult', notReadyScan({ reason: 'devModeOff', name: 'Salon TV' }));
    await walk(page, [['Adımları göster', 'digits']]);
    await walk(page, [['Pencere açıldı', 'devmode'], ['İleri', 'ip']]);
    assert.deepEqual(await watchCalls(page), [['watchTv', '192.168.1.47'], ['watchTv', '']]);
    assert.equal(await page.locator('#watchNote').count(), 0);
    await walk(page, [['İleri', 'restart']]);
    assert.equal(await page.locator('#watchNote').textContent(), WAITING);
    await walk(page, [['TV açıldı', 'verify']]);
    assert.equal(await page.locator('#watchNote').textContent(), WAITING);
    assert.deepEqual((await watchCalls(page)).slice(2), [['watchTv', '192.168.1.47']], 'one watch for both steps');
    // On the guide's steps a not-ready state only leaves the note as it is.
    await deliver(page, 'tvState', tvState('devModeOff', { name: 'Salon TV' }));
    await expectScreen(page, 'verify');
    // A new search stops the watch before it scans.
    await walk(page, [['Yazıyı gördüm', 'search']]);
    assert.deepEqual((await bridgeCalls(page)).slice(-2), [['watchTv', ''], ['scanForTvs']]);
    // Not watching: a state changes nothing.
    await deliver(page, 'tvState', tvState('ready', { banner: 'b', duid: 'D' }));
    await expectScreen(page, 'search');
    await deliver(page, 'scanResult', notReadyScan({ reason: 'notActive', name: 'Salon TV' }));
    await walk(page, [['‹ Geri', 'verify']]);
    await deliver(page, 'tvState', tvState('ready', { name: 'Salon TV', banner: 'b', duid: 'D' }));
    await expectScreen(page, 'found');
    assert.equal(await title(page), 'Salon TV hazır');
    // Back on the guide from "found": the TV was ready, so its being ready does not bounce the
    // page forward again; once it went away (a restart) and came back, it does.
    await back(page);
    await expectScreen(page, 'verify');
    await deliver(page, 'tvState', tvState('ready', { name: 'Salon TV', banner: 'b', duid: 'D' }));
    await expectScreen(page, 'verify');
    await deliver(page, 'tvState', tvState('absent'));
    assert.equal(await page.locator('#watchNote').textContent(), NOT_ANSWERING);
    await deliver(page, 'tvState', tvState('ready', { banner: 'b', duid: 'D' }));
    await expectScreen(page, 'found');
    assert.equal(await title(page), "TV'niz hazır");
  });

  test('an older bridge without watchTv: no watch and no note', async () => {
    const page = await open({ omit: ['watchTv'] });
    await toSearch(page);
    await deliver(page, 'scanResult', notReadyScan({ reason: 'notActive' }));
    await expectScreen(page, 'notactive');
    assert.equal(await page.locator('#watchNote').count(), 0);
    await deliver(page, 'tvState', tvState('ready', { banner: 'b', duid: 'D' }));
    await expectScreen(page, 'notactive');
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
    assert.equal(await progressText(page), 'Kurulum durduruluyor');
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
      'Kivano TV Kurulum yeniden başlatıldığı için bu sayfa artık güncel değil. Devam etmek için sayfayı yenileyin.');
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
  test('the bar never gets shorter; the second try is said in words, each text announced in place', async () => {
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
    // Screen readers announce a change of the live text only; a new element would go unheard.
    const line = await page.evaluateHandle(() => document.getElementById('progressText'));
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
      "Kivano TV'ye kuruluyor", "TV'ye bağlanılıyor (ikinci deneme)", "Uygulama TV'ye gönderiliyor (ikinci deneme)",
      "Uygulama TV'ye gönderiliyor (ikinci deneme)", "Uygulama TV'ye gönderiliyor (ikinci deneme)",
      "Kivano TV'ye kuruluyor (ikinci deneme)", "Kivano TV'ye kuruluyor (ikinci deneme)", "Kivano TV'de açılıyor (ikinci deneme)",
      'Tamamlanıyor',
    ]);
    assert.ok(texts.slice(0, 9).every((t) => !t.includes('ikinci')));
    assert.equal(await page.locator('[role=progressbar]').getAttribute('aria-label'), 'Kurulum ilerlemesi');
    assert.equal(await line.evaluate((el) => el === document.getElementById('progressText')), true,
      'the progress text changed in place');
    const live = await page.evaluate(() => [...document.querySelectorAll('[aria-live]')]
      .map((el) => `${el.id} ${el.getAttribute('aria-live')}`));
    assert.deepEqual(live, ['progressText polite'], 'the live region is the progress text alone');
  });
});
