// The page for a TV that cannot take Kivano and for what the TV says of an install. With a test
// bridge: a TV too old for the package is told so with its facts wherever it is met (found,
// choose, the not-ready screens, the welcome, the watch) and is never offered the sign-in; the
// installing screen counts down while the TV's clock catches up, the bar standing still; a copy
// the TV would not let go of is deleted with the remote, step by step, and the install starts
// again from there. With the real program and the fake TV program (in a network namespace of
// its own, as run-isolated.sh makes): every verdict of the TV through the real install.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import {
  EVENT_SHAPES, GUIDE_CLASSIC, NAMED_TV, TITLES, bridgeCalls, buttonLabels, deliver, expectScreen,
  handEventShapes, keepRealTimers, launchBrowser, press, stageText, unsentParts,
  staticPageTests, title, walk,
} from './support.js';
import {
  FAKE_TV_IP, WIZARD_URL, fakeTVSkip, startWizardFixture, waitFor, waitForScreen, wizardSkip,
} from './wizard_fixture.js';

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

// Every verdict of the TV through the real program's install against the fake TV program: the
// family the server judged, the sentence the page shows first (the TV's words folded under
// "Ayrıntılar"), how many installer runs the TV saw (two in each try: the install and, after the
// uninstall, the second install; a verdict that another try helps gets a second try), and the
// screen the page ends on.
const NOT_VALID_YET = 'install failed[118, -12], reason: Check certificate error : :Certificate in signature is not valid yet.:<-7>';
const VERDICTS = [
  { name: 'the clock catches up', flags: ['--verdict', NOT_VALID_YET, '--verdict-for-seconds', '15'],
    screen: 'done', runs: 3, waited: true },
  { name: 'no room', flags: ['--verdict', 'download failed[116]'],
    family: 'storage_full', runs: 2, says: /yaklaşık 100 MB gerekiyor/ },
  { name: 'another copy, the newer sets\' words',
    flags: ['--verdict', 'Package with the same id and different certificate has been already installed'],
    family: 'author_mismatch', runs: 2, says: /Kivano'yu kumandayla TV'den silin/, titled: 'failed.oldCopy' },
  { name: 'another copy the uninstall left in place',
    flags: ['--verdict', 'install failed[118, -11], reason: Author certificate not match',
      '--uninstall-output', 'uninstall failed[-1]\n'],
    family: 'author_mismatch', runs: 2, says: /izin vermedi/, titled: 'failed.oldCopy' },
  { name: 'a damaged permission',
    flags: ['--verdict', 'install failed[118, -2], reason: Check certificate error : :Invalid format of certificate in signature.:<-2>'],
    family: 'certificate_damaged', runs: 2, says: /yeni bir kurulum izni alınır/ },
  { name: 'more than a public permission gives', flags: ['--verdict', 'install failed[118, -14], reason: Signature error'],
    family: 'privilege_level', runs: 2, says: /yayımlayanlar tarafından düzeltilmesi gerekiyor/ },
  { name: 'more than a public permission gives, in other words', flags: ['--verdict', '[MISMATCHED_PRIVILEGE_LEVEL]'],
    family: 'privilege_level', runs: 2, says: /yetkiler istiyor/ },
  { name: 'a half-installed copy',
    flags: ['--verdict', 'install failed[118, -22], reason: Security error : :Invalid function parameter was given:<2>'],
    family: 'half_installed', runs: 4, says: /yarım kalmış bir kurulumu var/ },
  { name: 'a distributor the TV does not permit', flags: ['--verdict', 'install failed[118012]'],
    family: 'too_old', runs: 2, says: /^Bu TV Kivano'nun kurulduğu yolu kabul etmiyor; bunu eski Samsung TV'ler yapar\. Kivano yalnızca 2019/,
    titled: 'failed.tooOld' },
  // The capability list the connect read was lost; the install's own says 4.0.
  { name: 'a bare refusal from a TV below the package\'s platform',
    flags: ['--verdict', 'install failed[118]', '--platform-version', '4.0', '--close-on-open', 'capability:',
      '--close-on-open-times', '2'],
    family: 'too_old', runs: 2, says: /^Bu TV Tizen 4\.0 ile çalışan bir Samsung TV; Kivano ise yalnızca 2019/,
    titled: 'failed.tooOld' },
  { name: 'a bare refusal from a TV new enough', flags: ['--verdict', 'install failed[118]', '--platform-version', '6.0'],
    family: 'certificate', runs: 4, says: /TV'de açık olan Samsung hesabıyla/ },
  // The uninstall of a copy that was not there is no failure: the second run installs.
  { name: 'nothing to uninstall', flags: ['--no-success', 'first', '--uninstall-output', 'uninstall failed[132]\n'],
    screen: 'done', runs: 2 },
  // A TV that closed its first DUID stream before accepting it is identified on the second read.
  { name: 'a stream closed before it was accepted', flags: ['--close-on-open', 'shell:0 getduid', '--close-on-open-times', '1'],
    screen: 'done', runs: 1 },
];

describe('every verdict through the real install', { skip: wizardSkip || fakeTVSkip }, () => {
  let fixture;
  let browser;
  before(async () => {
    fixture = await startWizardFixture();
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await fixture?.close();
  });

  for (const verdict of VERDICTS) {
    test(verdict.name, async () => {
      // A program of its own for each verdict: nothing it learnt of the TV before, and no install
      // of the row before replayed to the new page.
      await fixture.wizard.stop();
      await fixture.startWizard();
      await fixture.startFakeTV(verdict.flags);
      const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
      const problems = [];
      const page = await context.newPage();
      page.on('pageerror', (e) => problems.push(e.message));
      await context.addInitScript(keepRealTimers);
      await context.addInitScript(handEventShapes, EVENT_SHAPES);
      await page.clock.install();
      await page.goto(WIZARD_URL);
      // Keep every event the page is handed.
      await page.evaluate(() => {
        const pageHandler = window.onKivanoInstallerEvent;
        window.__events = [];
        window.onKivanoInstallerEvent = (event, payload) => {
          window.__events.push([event, payload]);
          pageHandler(event, payload);
        };
      });
      await walk(page, GUIDE_CLASSIC);
      await press(page, 'Yazıyı gördüm');
      await waitForScreen(page, 'notfound');
      await walk(page, [["TV'nin IP adresini gir", 'manual']]);
      await page.locator('#manualIp').fill(FAKE_TV_IP);
      await press(page, 'Bağlan');
      await waitForScreen(page, 'found');
      const signIns = fixture.signInPages().length;
      await walk(page, [['Giriş yap ve kur', 'installing']]);
      await waitFor('the sign-in page', async () => fixture.signInPages().length > signIns, 10000);
      await fixture.signInDone();
      if (verdict.waited) {
        await waitFor('the countdown', async () => (await page.locator('#waitCountdown').count()) > 0, 30000);
        assert.equal(await page.locator('#progressText').textContent(), "TV'nin saatinin düzelmesi bekleniyor");
      }
      await waitForScreen(page, verdict.screen || 'failed', 90000);

      const events = await page.evaluate(() => window.__events);
      for (const [event, payload] of events) assert.deepEqual(unsentParts(event, payload), [], event);
      const runs = (fixture.fakeTV.output().match(/^open shell:0 vd_appinstall /gm) || []).length;
      assert.equal(runs, verdict.runs, 'installer runs');
      assert.equal(events.some(([e]) => e === 'installWaiting'), Boolean(verdict.waited));
      if (verdict.family) {
        const [, failure] = events.filter(([e]) => e === 'installError').at(-1);
        assert.equal(failure.family, verdict.family);
        assert.match(failure.explanation, verdict.says);
        assert.equal(await stageText(page), failure.explanation);
        assert.equal(await title(page), TITLES[verdict.titled || 'failed']);
        const said = verdict.flags[verdict.flags.indexOf('--verdict') + 1];
        assert.ok((await page.locator('#rawText').textContent()).includes(said), 'the TV\'s words under "Ayrıntılar"');
        assert.equal(await page.locator('#stage ol.steps').count(), verdict.family === 'author_mismatch' ? 1 : 0);
      }
      assert.deepEqual(problems, []);
      await context.close();
    });
  }

  test('a TV too old for the package is told so by the program\'s own page, with no sign-in', async () => {
    await fixture.wizard.stop();
    await fixture.startWizard();
    await fixture.startFakeTV(['--platform-version', '4.0']);
    const signIns = fixture.signInPages().length;
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    await context.addInitScript(keepRealTimers);
    await page.clock.install();
    await page.goto(WIZARD_URL);
    await walk(page, GUIDE_CLASSIC);
    await press(page, 'Yazıyı gördüm');
    await waitForScreen(page, 'notfound');
    await walk(page, [["TV'nin IP adresini gir", 'manual']]);
    await page.locator('#manualIp').fill(FAKE_TV_IP);
    await press(page, 'Bağlan');
    await waitForScreen(page, 'tooold');
    // The year the page names is the one the program read from its package.
    assert.match(await stageText(page),
      /^Samsung QE55Q80T · 127\.0\.0\.2Bu TV Tizen 4\.0 ile çalışan bir Samsung TV; Kivano ise yalnızca 2019 ya da daha yeni model Samsung TV'lerde çalışıyor\./);
    assert.equal((await buttonLabels(page)).includes('Giriş yap ve kur'), false);
    assert.equal(fixture.signInPages().length, signIns, 'no sign-in page opened');
    await context.close();
  });
});
