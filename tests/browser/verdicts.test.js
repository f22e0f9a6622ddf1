// The page for a TV that cannot take Kivano and for what the TV says of an install, with a test
// bridge: a TV too old for the package is told so with its facts wherever it is met (found,
// choose, the not-ready screens, the welcome, the watch) and is never offered the sign-in; the
// installing screen counts down while the TV's clock catches up, the bar standing still; a copy
// the TV would not let go of is deleted with the remote, step by step, and the install starts
// again from there.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  GUIDE_CLASSIC, NAMED_TV, TITLES, bridgeCalls, buttonLabels, deliver, expectScreen, press, stageText,
  staticPageTests, title, walk,
} from './support.js';

const pages = staticPageTests();
const { open } = pages;

// A TV of 2018 that the server judged too old for the package (5.0), and one that is not.
const OLD_TV = {
  ...NAMED_TV, ip: '192.168.1.48', duid: 'DUID-OLD', name: 'Yatak odası', modelName: 'UE43NU7100',
  modelYear: '2018', platformVersion: '4.0', tooOld: true,
};
const NEW_TV = { ...NAMED_TV, platformVersion: '6.0', tooOld: false };
const NOT_READY = {
  ip: '192.168.1.49', localIp: '192.168.1.20', name: 'Oda', modelName: 'UE49MU6400', modelYear: '2017',
  reason: 'devModeOff', developerIP: '', platformVersion: '3.0', tooOld: true,
};

async function toSearch(page) {
  await walk(page, GUIDE_CLASSIC);
  await walk(page, [['Yazıyı gördüm', 'search']]);
}
const installCalls = async (page) =>
  (await bridgeCalls(page)).filter((c) => c[0] === 'startSamsungLoginAndInstall');
const progressText = (page) => page.locator('#progressText').textContent();
const countdown = (page) => page.locator('#waitCountdown').textContent();
const barWidth = (page) => page.locator('#progressFill').evaluate((el) => el.style.width);

describe('a TV too old for Kivano', () => {
  test('is told so with its facts, and no sign-in is offered for it', async () => {
    const page = await open();
    await toSearch(page);
    await deliver(page, 'scanResult', { localIp: '192.168.1.20', tvs: [OLD_TV], notReady: [] });
    await expectScreen(page, 'tooold');
    assert.equal(await title(page), TITLES.tooold);
    assert.equal(await stageText(page),
      'Yatak odası · UE43NU7100 · 192.168.1.48' +
      "Bu TV 2018 model bir Samsung TV; Kivano ise yalnızca 2019 ya da daha yeni model Samsung TV'lerde " +
      "çalışıyor. Bu yüzden Kivano bu TV'ye kurulamaz; Samsung hesabınızla giriş yapmanıza da gerek yok." +
      "Evinizde daha yeni bir Samsung TV varsa Kivano'yu ona kurabilirsiniz.");
    assert.deepEqual(await buttonLabels(page), ['‹ Geri', "Başka bir TV'ye kur", "TV'nin IP adresini gir"]);
    // Another TV starts from the beginning, without this one.
    await walk(page, [["Başka bir TV'ye kur", 'welcome']]);
    assert.deepEqual(await installCalls(page), []);
  });

  test('beside other TVs: the one that can take Kivano comes first, the old one last, marked', async () => {
    const page = await open();
    await toSearch(page);
    // The server lists the old one first; the page offers the one that can take Kivano.
    await deliver(page, 'scanResult', { localIp: '192.168.1.20', tvs: [OLD_TV, NEW_TV], notReady: [NOT_READY] });
    await expectScreen(page, 'found');
    assert.match(await stageText(page), /^Salon TV · UE55AU7000UXTK · 192\.168\.1\.47/);
    await walk(page, [['Başka bir TV', 'choose']]);
    assert.deepEqual(await buttonLabels(page), [
      'Salon TV · UE55AU7000UXTK · 192.168.1.47',
      'Yatak odası · UE43NU7100 · 192.168.1.48 · Kivano için fazla eski',
      'Oda · UE49MU6400 · 192.168.1.49 · Kivano için fazla eski',
      '‹ Geri',
    ]);
    assert.match(await stageText(page), /“Kivano için fazla eski” yazan TV'lere Kivano kurulamaz\.$/);
    // The not-ready TV's age is told before its guide: no Developer mode steps, no watch for it.
    await walk(page, [['Oda · UE49MU6400 · 192.168.1.49 · Kivano için fazla eski', 'tooold']]);
    assert.match(await stageText(page), /^Oda · UE49MU6400 · 192\.168\.1\.49Bu TV 2017 model bir Samsung TV;/);
    assert.deepEqual(await buttonLabels(page), ['‹ Geri', 'Başka bir TV', "TV'nin IP adresini gir"]);
    assert.equal((await bridgeCalls(page)).some((c) => c[0] === 'watchTv' && c[1] === NOT_READY.ip), false);
    await walk(page, [['Başka bir TV', 'choose'], ['Salon TV · UE55AU7000UXTK · 192.168.1.47', 'found'],
      ['Giriş yap ve kur', 'installing']]);
    assert.deepEqual(await installCalls(page), [['startSamsungLoginAndInstall', NEW_TV.ip, NEW_TV.duid]]);
  });

  test('met by a connect or the watch alike', async () => {
    // Known by its platform alone; a package that names no model year names its version.
    const page = await open({ platformNeeded: { version: '5.5', modelYear: 0 } });
    await toSearch(page);
    await deliver(page, 'scanResult', { localIp: '192.168.1.20', tvs: [] });
    await walk(page, [["TV'nin IP adresini gir", 'manual']]);
    await page.locator('#manualIp').fill('192.168.1.48');
    await walk(page, [['Bağlan', 'connecting']]);
    await deliver(page, 'tvConnected', { ...OLD_TV, name: '', modelYear: '', ok: true });
    await expectScreen(page, 'tooold');
    assert.match(await stageText(page),
      /^UE43NU7100 · 192\.168\.1\.48Bu TV Tizen 4\.0 ile çalışan bir Samsung TV; Kivano ise yalnızca Tizen 5\.5 ya da daha yeni Samsung TV'lerde çalışıyor\./);

    // A not-ready TV whose platform was unknown becomes ready, and its capability list says 4.0.
    await walk(page, [["TV'nin IP adresini gir", 'manual']]);
    await page.locator('#manualIp').fill('192.168.1.49');
    await walk(page, [['Bağlan', 'connecting']]);
    await deliver(page, 'tvConnected', {
      ok: false, ip: '192.168.1.49', error: 'Connection refused', family: 'connect_refused', explanation: 'x',
      localIp: '192.168.1.20', reason: 'notActive', name: 'Oda', modelName: '', developerIP: '192.168.1.20',
      modelYear: '', platformVersion: '', tooOld: false,
    });
    await expectScreen(page, 'notactive');
    await deliver(page, 'tvState', {
      ip: '192.168.1.49', state: 'ready', name: 'Oda', modelName: '', localIp: '192.168.1.20',
      developerIP: '192.168.1.20', banner: 'UE49', duid: 'DUID-49', modelYear: '', platformVersion: '4.0', tooOld: true,
    });
    await expectScreen(page, 'tooold');
    assert.match(await stageText(page), /^Oda · 192\.168\.1\.49Bu TV Tizen 4\.0 ile çalışan bir Samsung TV;/);
  });

  test('the welcome offers only the TVs that can take Kivano', async () => {
    const page = await open();
    await deliver(page, 'scanResult', { localIp: '192.168.1.20', tvs: [OLD_TV, NEW_TV], notReady: [] });
    await expectScreen(page, 'welcome');
    assert.deepEqual(await buttonLabels(page), ["Salon TV hazır · Kivano'yu kur", 'Adım adım kurulum']);
  });

  test('without the package\'s word the page speaks of newer TVs; a TV of unknown platform goes on as before', async () => {
    const page = await open({ omit: ['getPlatformNeeded'] });
    await deliver(page, 'scanResult', { localIp: '192.168.1.20', tvs: [OLD_TV], notReady: [] });
    await expectScreen(page, 'welcome');
    assert.deepEqual(await buttonLabels(page), ['Başla'], 'nothing offered');
    await toSearch(page);
    await deliver(page, 'scanResult', { localIp: '192.168.1.20', tvs: [OLD_TV] });
    await expectScreen(page, 'tooold');
    assert.match(await stageText(page), /Kivano ise yalnızca daha yeni Samsung TV'lerde çalışıyor\./);
    await walk(page, [["Başka bir TV'ye kur", 'welcome']]);
    await toSearch(page);
    await deliver(page, 'scanResult', { localIp: '192.168.1.20', tvs: [{ ...NAMED_TV, platformVersion: '', tooOld: false }] });
    await expectScreen(page, 'found');
    assert.ok((await buttonLabels(page)).includes('Giriş yap ve kur'));
  });

  test('refused by the server all the same: another TV is offered, not a retry', async () => {
    const page = await open();
    await toSearch(page);
    await deliver(page, 'scanResult', { localIp: '192.168.1.20', tvs: [NEW_TV] });
    await walk(page, [['Giriş yap ve kur', 'installing']]);
    const explanation = "Bu TV (Salon TV · UE55AU7000UXTK) 2018 model bir Samsung TV; Kivano ise yalnızca 2019 ya da " +
      "daha yeni model Samsung TV'lerde çalışıyor. Bu yüzden Kivano bu TV'ye kurulamaz.";
    await deliver(page, 'installError', {
      stage: 'failed', family: 'too_old', explanation,
      message: "TV'nin platform sürümü 4.0; Kivano paketi en az 5.0 istiyor.",
    });
    await expectScreen(page, 'failed');
    assert.equal(await title(page), TITLES['failed.tooOld']);
    assert.equal(await stageText(page), explanation);
    assert.deepEqual(await buttonLabels(page), ['‹ Geri', "Başka bir TV'ye kur", 'Günlüğü kaydet']);
    await walk(page, [["Başka bir TV'ye kur", 'welcome']]);
  });
});

describe('what the TV says of the install', () => {
  test('while the TV\'s clock catches up the installing screen counts down, and the bar stands still', async () => {
    const page = await open();
    await toSearch(page);
    await deliver(page, 'scanResult', { localIp: '192.168.1.20', tvs: [NEW_TV] });
    await walk(page, [['Giriş yap ve kur', 'installing']]);
    for (const [stage, percent] of [['auth', 5], ['cert_csr', 15], ['connect', 45], ['push', 72], ['install', 84]]) {
      await deliver(page, 'installProgress', { stage, percent, message: '' });
    }
    await deliver(page, 'installWaiting', { reason: 'clock_behind', seconds: 20, attempt: 2 });
    assert.equal(await progressText(page), "TV'nin saatinin düzelmesi bekleniyor");
    assert.match(await stageText(page),
      /TV'nin saati geri kaldığı için Samsung'dan alınan kurulum izni TV'ye göre henüz geçerli değil\. TV saatini internetten alınca kurulum kendiliğinden sürer; bir şey yapmanız gerekmez\.Yeniden denemeye 0:20 kaldı\.$/);
    assert.equal(await barWidth(page), '84%');
    await page.clock.runFor(5000);
    assert.equal(await countdown(page), 'Yeniden denemeye 0:15 kaldı.');

    // The next try: named, the wait over, the bar where it stood.
    await deliver(page, 'installProgress', { stage: 'connect', percent: 45, message: '' });
    assert.equal(await progressText(page), "TV'ye bağlanılıyor (ikinci deneme)");
    assert.equal(await page.locator('#waitCountdown').count(), 0);
    assert.equal(await barWidth(page), '84%');
    await deliver(page, 'installProgress', { stage: 'install', percent: 80, message: '' });
    await deliver(page, 'installWaiting', { reason: 'clock_behind', seconds: 40, attempt: 3 });
    assert.equal(await countdown(page), 'Yeniden denemeye 0:40 kaldı.');
    await page.clock.runFor(41000);
    assert.equal(await countdown(page), 'Yeniden deneniyor…');
    await deliver(page, 'installProgress', { stage: 'connect', percent: 45, message: '' });
    assert.equal(await progressText(page), "TV'ye bağlanılıyor (üçüncü deneme)");
    await deliver(page, 'installProgress', { stage: 'push', percent: 60, message: '' });
    assert.equal(await barWidth(page), '84%');
    await deliver(page, 'installSuccess', { ip: NEW_TV.ip, duid: NEW_TV.duid, appId: 'KivanoSgTV.KivanoSamsung' });
    await expectScreen(page, 'done');
  });

  test('a copy the TV would not let go of: the steps with the remote, and "Tekrar dene" installs again at once', async () => {
    const page = await open();
    await toSearch(page);
    await deliver(page, 'scanResult', { localIp: '192.168.1.20', tvs: [NEW_TV] });
    await walk(page, [['Giriş yap ve kur', 'installing']]);
    const explanation = "TV'de Kivano'nun başka bir yolla kurulmuş bir kopyası var ve TV onun otomatik olarak " +
      'kaldırılmasına izin vermedi.';
    const message = 'TV kurulumu başarısız oldu:\ninstall failed[118, -11], reason: Author certificate not match';
    await deliver(page, 'installError', { stage: 'failed', family: 'author_mismatch', explanation, message });
    await expectScreen(page, 'failed');
    assert.equal(await title(page), TITLES['failed.oldCopy']);
    assert.equal(await stageText(page), explanation);
    const steps = await page.locator('#stage ol.steps li').allTextContents();
    assert.deepEqual(steps, [
      'Kumandadaki ev simgeli Ana Sayfa tuşuna basın ve App Settings / Uygulama Ayarları sayfasını açın ' +
        '(Apps / Uygulamalar sayfasının en altındaki Settings / Ayarlar satırında).',
      "Uygulamaların arasında yön tuşlarıyla Kivano'ya gelin ve Seç'e basın.",
      "Açılan seçeneklerden Delete'e gelip Seç'e basın; TV sorarsa silmeyi onaylayın.",
      'Kivano listeden kalkınca aşağıdaki “Tekrar dene” düğmesine basın; kurulum yeniden başlar.',
    ]);
    // The drawing shows App Settings with Kivano chosen and Delete highlighted.
    assert.equal(await page.locator('#stage .visual .al-app.chosen').textContent(), 'Kivano');
    assert.equal(await page.locator('#stage .visual .al-menu .hl').textContent(), 'Delete');
    assert.equal(await page.locator('#rawText').textContent(), message);
    assert.deepEqual(await buttonLabels(page), ['‹ Geri', 'Tekrar dene', 'Günlüğü kaydet']);
    await walk(page, [['Tekrar dene', 'installing']]);
    assert.equal((await installCalls(page)).length, 2);
  });
});
