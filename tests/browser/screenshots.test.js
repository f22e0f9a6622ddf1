// Walks every screen at a desktop and a phone size and writes a screenshot of each to
// tests/browser/screenshots/, for a person to look at. Also checks that every drawing is drawn
// (no part of a screen is cut off sideways), that the page loads nothing from elsewhere, and that
// axe-core finds no accessibility violation on any screen.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import {
  GUIDE_CLASSIC, accessibilityViolations, deliver, expectScreen, launchBrowser, openPage, press,
  screenshotPath, startStaticServer,
} from './support.js';

// A computer with Ethernet, Wi-Fi, a virtual adapter and a VPN that holds the default route.
const NETWORKS = {
  addresses: [
    { ip: '192.168.1.20', adapter: 'Ethernet', kind: 'wired' },
    { ip: '192.168.0.20', adapter: 'Wi-Fi', kind: 'wireless' },
    { ip: '172.25.240.1', adapter: 'vEthernet (WSL)', kind: 'virtual' },
    { ip: '10.8.0.2', adapter: 'WireGuard', kind: 'tunnel' },
  ],
  vpnHoldsDefaultRoute: true,
};

// Every screen and state photographed is audited too; the names of those audited, for the figure.
const audited = new Set();
async function audit(page, name) {
  assert.deepEqual(await accessibilityViolations(page), [], `${name}: accessibility violations`);
  audited.add(name);
}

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
    console.log(`accessibility audit: ${audited.size} screens and states, each at ${SIZES.length} sizes, no violations`);
  });

  for (const viewport of SIZES) {
    test(`${viewport.width}x${viewport.height}`, async () => {
      const { page, problems, requests, close } = await openPage(browser, web.url, { viewport, networks: NETWORKS });
      let n = 0;
      const shot = async (name) => {
        n += 1;
        await expectScreen(page, name.replace(/-.*/, ''));
        // Nothing may stick out sideways at either size.
        const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
        assert.ok(overflow <= 0, `${name} is ${overflow} px too wide`);
        const file = `${viewport.width}x${viewport.height}-${String(n).padStart(2, '0')}-${name}.png`;
        await page.screenshot({ path: screenshotPath(file), fullPage: true, animations: 'disabled' });
        await audit(page, name);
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
      // An older server's device that dropped the handshake.
      await deliver(page, 'scanResult', {
        localIp: '192.168.1.20', tvs: [], unidentified: [{ ip: '192.168.0.50', localIp: '192.168.0.20' }],
      });
      await shot('wronghost-older');
      await press(page, 'Tekrar ara');
      await deliver(page, 'scanResult', { localIp: '192.168.1.20', tvs: [], unidentified: [] });
      await shot('notfound');
      await press(page, "TV'nin IP adresini gir");
      await shot('manual');
      await page.locator('#manualIp').fill('192.168.1.47');
      await press(page, 'Bağlan');
      await shot('connecting');
      await deliver(page, 'tvConnected', {
        ok: false, ip: '192.168.1.47', error: 'The socket was closed due to a timeout', family: 'connect_handshake',
        explanation: "TV bağlantıyı açtı ama hemen kesti. Bunun nedeni genellikle Developer mode penceresindeki Host PC IP'nin " +
          "bu bilgisayarın adresi olmamasıdır. TV'de App Settings / Uygulama Ayarları sayfasını açıp kumandayla 1 2 3 4 5 " +
          'yazarak Developer mode penceresini yeniden açın (nasıl yapıldığını “Adımları tekrarla” düğmesiyle yeniden ' +
          "görebilirsiniz), Host PC IP kutularına bu bilgisayarın adresini (192.168.1.20) yazın ve OK'e basın. Ardından " +
          "TV'yi yeniden başlatın: Kumandadaki güç tuşunu TV kapanıp yeniden açılana kadar basılı tutun ya da TV'nin fişini " +
          'çekip 10 saniye sonra yeniden takın. Sonra tekrar deneyin.',
      });
      await shot('connectfailed');
      await page.getByText('Ayrıntılar', { exact: true }).click();
      await shot('connectfailed-details');
      await press(page, 'Tekrar dene');
      await deliver(page, 'tvConnected', {
        ok: true, ip: '192.168.1.47', banner: 'UE55', duid: 'DUID1', localIp: '192.168.1.20',
      });
      await shot('found');
      await press(page, 'Giriş yap ve kur');
      await shot('installing-start');
      await deliver(page, 'installProgress', { stage: 'auth', percent: 5, message: '' });
      await shot('installing-auth');
      await deliver(page, 'installProgress', { stage: 'push', percent: 61, message: '' });
      await shot('installing-push');
      for (const [stage, percent] of [['install', 84], ['connect', 45], ['push', 58]]) {
        await deliver(page, 'installProgress', { stage, percent, message: '' });
      }
      await shot('installing-retry');
      await deliver(page, 'installSuccess', { ip: '192.168.1.47', duid: 'DUID1', appId: 'KivanoSgTV.KivanoSamsung' });
      await shot('done');
      // A browser that keeps the tab open when "Kapat" asks it to close.
      await page.evaluate(() => { window.close = () => {}; });
      await press(page, 'Kapat');
      await page.clock.runFor(400);
      await shot('done-rest');
      await deliver(page, 'installError', {
        stage: 'failed',
        message: 'TV kurulumu reddetti: <b>install failed</b> (-12). Lütfen Developer mode ayarını kontrol edin.',
      });
      await shot('failed');
      await deliver(page, 'installError', {
        stage: 'failed', family: 'certificate_chain',
        message: `${'install failed[118, -12]\n'.repeat(6)}Check certificate error : :Invalid certificate chain with certificate in signature.:<-3>\n${'processing 100%\n'.repeat(20)}`,
        explanation: "TV, Samsung'dan alınan kurulum iznini kabul etmedi. Bunun nedeni genellikle TV'de, tarayıcıda giriş " +
          'yaptığınızdan farklı bir Samsung hesabının açık olması ya da iznin başka bir TV için alınmış olmasıdır. ' +
          "Tarayıcıda, TV'de açık olan Samsung hesabıyla giriş yapın; bulunan TV'nin adının ve adresinin önünüzdeki " +
          "TV'ye ait olduğundan emin olun, sonra tekrar deneyin.",
      });
      await shot('failed-explained');
      await page.getByText('Ayrıntılar', { exact: true }).click();
      await shot('failed-details');
      // A failure before the TV step: the service's page is folded away like the TV's output.
      await deliver(page, 'installError', {
        stage: 'failed', family: 'service_error',
        message: 'Samsung sertifika sunucusu hatası (HTTP 503): <html><body><h1>Service Unavailable</h1></body></html>',
        explanation: "Samsung'un sunucusu şu anda kurulum izni veremiyor. Birkaç dakika sonra tekrar deneyin. Sorun sürerse " +
          '“Günlüğü kaydet” düğmesiyle günlük dosyasını kaydedin ve yardım isterken bu dosyayı mesajınıza ekleyin.',
      });
      await shot('failed-service');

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
      await shot('tryagain');
      await press(page, 'Yine açılmadı');
      await shot('keypadhelp');
      await press(page, 'Pencere açıldı');
      await shot('devmode-smart');
      await press(page, 'İleri');
      await shot('ip-smart');
      // Two TVs on two networks; the first seen through the Wi-Fi address.
      await press(page, 'İleri');
      await press(page, 'TV açıldı');
      await press(page, 'Yazıyı gördüm');
      await deliver(page, 'scanResult', {
        localIp: '192.168.0.20',
        tvs: [
          { ip: '192.168.0.50', banner: 'Samsung QE55Q80T', duid: 'DUID2', localIp: '192.168.0.20' },
          { ip: '192.168.1.47', banner: 'UE55NU7400', duid: 'DUID1', localIp: '192.168.1.20' },
        ],
        unidentified: [],
      });
      await shot('found-other-network');
      await press(page, 'Başka bir TV');
      await shot('choose');
      await deliver(page, 'sessionExpired', {});
      await shot('expired');

      assert.deepEqual(problems, []);
      const foreign = requests.filter((url) => !url.startsWith(`${web.url}/`));
      assert.deepEqual(foreign, [], 'the page loads only its own files');
      await close();
    });

    test(`${viewport.width}x${viewport.height} a returning user, and TVs that are not ready`, async () => {
      const { page, problems, close } = await openPage(browser, web.url, { viewport, networks: NETWORKS });
      let n = 0;
      const shot = async (name) => {
        n += 1;
        await expectScreen(page, name.replace(/-.*/, ''));
        const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
        assert.ok(overflow <= 0, `${name} is ${overflow} px too wide`);
        const file = `${viewport.width}x${viewport.height}-tv-${String(n).padStart(2, '0')}-${name}.png`;
        await page.screenshot({ path: screenshotPath(file), fullPage: true, animations: 'disabled' });
        await audit(page, name);
      };
      // Samsung's own default name, and a long one without a blank to break at.
      const ready = {
        ip: '192.168.1.47', banner: 'UE55AU7000', duid: 'DUID1', localIp: '192.168.1.20',
        name: '[TV] Samsung 7 Series (55)', modelName: 'UE55AU7000UXTK', modelYear: '2021',
      };
      await deliver(page, 'scanResult', { localIp: '192.168.1.20', tvs: [ready], notReady: [] });
      await shot('welcome-ready');
      await press(page, "[TV] Samsung 7 Series (55) hazır · Kivano'yu kur");
      await shot('found-ready');
      await page.evaluate(() => window.kivanoBack());
      await press(page, 'Adım adım kurulum');
      for (const [label, next] of GUIDE_CLASSIC.slice(1)) {
        await press(page, label);
        await expectScreen(page, next);
      }
      await press(page, 'Yazıyı gördüm');
      const notReady = [
        ['devmodeoff', { name: 'Salon TV', modelName: 'UE55AU7000UXTK', reason: 'devModeOff' }],
        ['wronghost', { name: 'Çocuk Odasındaki Büyük Televizyon', modelName: 'QE65QN95BATXTK', reason: 'wrongHost', developerIP: '192.168.1.99' }],
        ['wronghost-dropped', { name: 'Mutfak TV', reason: 'wrongHost' }],
        ['notactive', { modelName: 'QE65QN95BATXTK', reason: 'notActive', developerIP: '192.168.1.20' }],
        ['notaccepted', { reason: 'unknown' }],
      ];
      for (const [name, tv] of notReady) {
        await deliver(page, 'scanResult', {
          localIp: '192.168.1.20', tvs: [], unidentified: [],
          notReady: [{ ip: '192.168.1.47', localIp: '192.168.1.20', name: '', modelName: '', modelYear: '', developerIP: '', ...tv }],
        });
        await shot(name);
        await press(page, 'Tekrar ara');
      }
      // The TV is being restarted: it does not answer for a while.
      await deliver(page, 'scanResult', {
        localIp: '192.168.1.20', tvs: [], unidentified: [],
        notReady: [
          { ip: '192.168.1.47', localIp: '192.168.1.20', name: 'Salon TV', reason: 'notActive', developerIP: '192.168.1.20' },
          { ip: '192.168.1.48', localIp: '192.168.1.20', name: 'SalonTelevizyonuBüyükEkranQE65QN95BATXTK', reason: 'devModeOff' },
        ],
      });
      await deliver(page, 'tvState', { ip: '192.168.1.47', state: 'absent', name: '', modelName: '', localIp: '', developerIP: '' });
      await shot('notactive-absent');
      await press(page, 'Başka bir TV');
      await shot('choose-notready');
      await press(page, 'SalonTelevizyonuBüyükEkranQE65QN95BATXTK · 192.168.1.48 · hazır değil');
      await shot('devmodeoff-longname');
      await deliver(page, 'tvState', {
        ip: '192.168.1.48', state: 'ready', name: 'SalonTelevizyonuBüyükEkranQE65QN95BATXTK', modelName: '',
        localIp: '192.168.1.20', developerIP: '192.168.1.20', banner: 'QE65', duid: 'DUID2',
      });
      await shot('found-ready-longname');
      // The guide's last steps wait for the TV too.
      while ((await page.locator('#stage h1').textContent()) !== "OK'e basın ve TV'yi yeniden başlatın") {
        assert.equal(await page.evaluate(() => window.kivanoBack()), true);
      }
      await shot('restart-watching');
      assert.deepEqual(problems, []);
      await close();

      // Several ready TVs.
      const second = await openPage(browser, web.url, { viewport, networks: NETWORKS });
      await deliver(second.page, 'scanResult', {
        localIp: '192.168.1.20', tvs: [ready, { ...ready, ip: '192.168.1.48', duid: 'DUID2', name: 'Mutfak TV' }], notReady: [],
      });
      await expectScreen(second.page, 'welcome');
      await second.page.screenshot({
        path: screenshotPath(`${viewport.width}x${viewport.height}-tv-${String(n + 1).padStart(2, '0')}-welcome-ready-several.png`),
        fullPage: true, animations: 'disabled',
      });
      assert.deepEqual(second.problems, []);
      await second.close();
    });

    test(`${viewport.width}x${viewport.height} without an address for this computer`, async () => {
      const { page, problems, close } = await openPage(browser, web.url, { viewport, hostIp: '' });
      for (const [label, next] of GUIDE_CLASSIC.slice(0, 6)) {
        await press(page, label);
        await expectScreen(page, next);
      }
      const file = (name) => screenshotPath(`${viewport.width}x${viewport.height}-noaddress-${name}.png`);
      await page.screenshot({ path: file('ip'), fullPage: true, animations: 'disabled' });
      await audit(page, 'ip-noaddress');
      for (const [label, next] of [['İleri', 'restart'], ['TV açıldı', 'verify'], ['Yazıyı gördüm', 'search']]) {
        await press(page, label);
        await expectScreen(page, next);
      }
      await deliver(page, 'scanResult', { localIp: '', tvs: [] });
      await expectScreen(page, 'notfound');
      await page.screenshot({ path: file('notfound'), fullPage: true, animations: 'disabled' });
      await audit(page, 'notfound-noaddress');
      assert.deepEqual(problems, []);
      await close();
    });
  }

  // A TV too old for Kivano, the wait for a TV's clock and the old copy deleted with the remote,
  // at a phone's size, a desktop's and a laptop's.
  for (const viewport of [...SIZES, { width: 1366, height: 643 }]) {
    test(`${viewport.width}x${viewport.height} what the TV says: too old, its clock, an old copy`, async () => {
      const { page, problems, close } = await openPage(browser, web.url, { viewport, networks: NETWORKS });
      let n = 0;
      const shot = async (name) => {
        n += 1;
        await expectScreen(page, name.replace(/-.*/, ''));
        const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
        assert.ok(overflow <= 0, `${name} is ${overflow} px too wide`);
        const file = `${viewport.width}x${viewport.height}-verdict-${String(n).padStart(2, '0')}-${name}.png`;
        await page.screenshot({ path: screenshotPath(file), fullPage: true, animations: 'disabled' });
        await audit(page, name);
      };
      const old = {
        ip: '192.168.1.48', banner: 'UE43NU7100', duid: 'DUID-OLD', localIp: '192.168.1.20', name: 'Yatak odası',
        modelName: 'UE43NU7100', modelYear: '2018', platformVersion: '4.0', tooOld: true,
      };
      const ready = { ...old, ip: '192.168.1.47', duid: 'DUID1', name: 'Salon TV', modelName: 'UE55AU7000UXTK',
                      modelYear: '2021', platformVersion: '6.0', tooOld: false };
      for (const [label, next] of GUIDE_CLASSIC) {
        await press(page, label);
        await expectScreen(page, next);
      }
      await press(page, 'Yazıyı gördüm');
      await deliver(page, 'scanResult', { localIp: '192.168.1.20', tvs: [old], notReady: [] });
      await shot('tooold');
      await press(page, 'Başka bir TV\'ye kur');
      for (const [label, next] of GUIDE_CLASSIC) {
        await press(page, label);
        await expectScreen(page, next);
      }
      await press(page, 'Yazıyı gördüm');
      await deliver(page, 'scanResult', {
        localIp: '192.168.1.20', tvs: [old, ready],
        notReady: [{ ip: '192.168.1.49', localIp: '192.168.1.20', name: 'Oda', modelName: 'UE49MU6400', modelYear: '2017',
                     reason: 'devModeOff', developerIP: '', platformVersion: '3.0', tooOld: true }],
      });
      await press(page, 'Başka bir TV');
      await shot('choose-tooold');
      await press(page, 'Salon TV · UE55AU7000UXTK · 192.168.1.47');
      await press(page, 'Giriş yap ve kur');
      for (const [stage, percent] of [['auth', 5], ['cert_csr', 15], ['connect', 45], ['push', 72], ['install', 84]]) {
        await deliver(page, 'installProgress', { stage, percent, message: '' });
      }
      await deliver(page, 'installWaiting', { reason: 'clock_behind', seconds: 40, attempt: 3 });
      await page.clock.runFor(6000);
      await shot('installing-clock');
      await deliver(page, 'installError', {
        stage: 'failed', family: 'author_mismatch',
        message: 'TV kurulumu başarısız oldu:\ninstall failed[118, -11], reason: Author certificate not match',
        explanation: "TV'de Kivano'nun başka bir yolla kurulmuş bir kopyası var ve TV onun otomatik olarak " +
          "kaldırılmasına izin vermedi. Kivano'yu kumandayla TV'den silin (App Settings / Uygulama Ayarları " +
          "sayfasında Kivano'yu seçip Delete), sonra “Tekrar dene” düğmesine basın.",
      });
      await shot('failed-oldcopy');
      await deliver(page, 'installError', {
        stage: 'failed', family: 'too_old', message: "TV'nin platform sürümü 4.0; Kivano paketi en az 5.0 istiyor.",
        explanation: "Bu TV (Salon TV · UE55AU7000UXTK) Tizen 4.0 ile çalışan bir Samsung TV; Kivano ise yalnızca " +
          "2019 ya da daha yeni model Samsung TV'lerde çalışıyor. Bu yüzden Kivano bu TV'ye kurulamaz. Evinizde " +
          "daha yeni bir Samsung TV varsa Kivano'yu ona kurabilirsiniz.",
      });
      await shot('failed-tooold');
      assert.deepEqual(problems, []);
      await close();
    });
  }
});
