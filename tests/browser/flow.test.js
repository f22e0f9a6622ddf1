// The wizard page's behaviour with a test bridge: the guided flow for both remotes, back
// navigation and history resets, the tap guard, scan/connect/install events (late ones too), the
// returning user's welcome, TV names and models, and the page without a bridge.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import {
  ASSETS, GUIDE_CLASSIC, GUIDE_SMART, NAMED_TV, NO_ADDRESS_TITLE, SAMPLE_TV, back, bridgeCalls,
  buttonLabels, deliver, deliverUnchecked, dotState, expectScreen, press, screen, stageText, staticPageTests, title,
  walk,
} from './support.js';

const pages = staticPageTests();
// The phone wording of the sentence for a device without a network address (the server serves
// the computer's).
const NO_ADDRESS_SENTENCE = "Bu cihaz bir ağa bağlı görünmüyor\\. Cihazı TV'nin bağlı olduğu Wi-Fi ağına bağlayın, sonra sayfayı yenileyin\\.";
// The found screen's sign-in sentences, in the phone's wording.
const SIGN_IN = "Samsung, uygulamayı TV'nize kurabilmek için Samsung hesabınızla giriş yapmanızı istiyor. " +
  '“Giriş yap ve kur” düğmesine bastığınızda giriş sayfası açılır.';
const RESTART = "Kumandadaki güç tuşunu TV kapanıp yeniden açılana kadar basılı tutun ya da TV'nin fişini " +
  'çekip 10 saniye sonra yeniden takın';
const { open } = pages;
const TV = SAMPLE_TV;

describe('page file', () => {
  const html = readFileSync(path.join(ASSETS, 'guide.html'), 'utf8');

  test('the first script tag is the page\'s own "<script>", with nothing that looks like one before it', () => {
    const first = html.indexOf('<script>');
    assert.ok(first > 0);
    assert.equal(html.toLowerCase().indexOf('<script'), first);
  });

  test('the sentences the server rewrites stand in the page as they are', () => {
    for (const sentence of [
      'Bu cihaz ve TV aynı Wi-Fi ağında olsun',
      "TV açık ve bu cihazla aynı Wi-Fi'da mı?",
      SIGN_IN,
      'Samsung giriş sayfası açıldı; orada Samsung hesabınızla giriş yapın',
      "Bu cihaz bir ağa bağlı görünmüyor. Cihazı TV'nin bağlı olduğu Wi-Fi ağına bağlayın, sonra sayfayı yenileyin.",
      'Bu sayılar, bu cihazın ev ağındaki adresidir.',
      'Kivano bir gün açılmazsa bu uygulamayı yeniden açmanız yeterli.',
    ]) {
      assert.ok(html.includes(sentence), sentence);
    }
  });

  test('refers to no other site', () => {
    assert.doesNotMatch(html, /https?:|\/\/[a-z]/i);
  });
});

describe('guided flow', () => {
  test('classic remote: every step to a found TV, installed, and the page left at rest', async () => {
    const page = await open();
    await expectScreen(page, 'welcome');
    assert.match(await stageText(page),
      /^Kurulum birkaç dakika sürer\. Bu cihaz ve TV aynı Wi-Fi ağında olsun.*Samsung hesabınız \(e-posta adresi ve şifresi\) gerekecek\.$/);
    assert.deepEqual(await buttonLabels(page), ['Başla'], 'no back button on the first screen');
    assert.equal(await dotState(page), '');

    const expectedDots = ['x.......', 'xx......', 'xxx.....', 'xxxx....', 'xxxxx...', 'xxxxxx..',
                          'xxxxxxx.', 'xxxxxxxx'];
    for (const [i, [label, next]] of GUIDE_CLASSIC.entries()) {
      await press(page, label);
      await expectScreen(page, next);
      assert.equal(await dotState(page), expectedDots[i], next);
    }
    // Shorter note on "ip" for the remote with number keys; the address as four words.
    await back(page); await back(page);
    await expectScreen(page, 'ip');
    const ipText = await stageText(page);
    assert.match(ipText, /Dört kutuya sırayla: 192 · 168 · 1 · 20\. Bu sayılar, bu cihazın ev ağındaki adresidir\. Kutuya gelin/);
    assert.match(ipText, /tuşuyla sonraki kutuya geçin\.Yanlış yazdıysanız/);
    assert.doesNotMatch(ipText, /123 tuşuyla/);
    assert.deepEqual(await page.locator('#stage p em').allTextContents(), ['192', '168', '1', '20', 'Seç', 'Seç']);
    assert.deepEqual(await page.locator('.pop-box').allTextContents(), ['192', '168', '1', '20']);
    await walk(page, [['İleri', 'restart'], ['TV açıldı', 'verify'], ['Yazıyı gördüm', 'search']]);
    // The quiet scan at opening, then the search's own.
    assert.deepEqual(await bridgeCalls(page), [['scanForTvs'], ['scanForTvs']]);
    assert.equal(await dotState(page), '');

    await deliver(page, 'scanResult', {
      localIp: '192.168.1.20',
      tvs: [{ ip: '192.168.1.30', banner: 'x', duid: '' }, TV, { ip: '192.168.1.99', banner: 'y', duid: 'OTHER' }],
    });
    await expectScreen(page, 'found');
    assert.match(await stageText(page),
      /^UE55NU7400 · 192\.168\.1\.47Samsung, uygulamayı TV'nize kurabilmek için .*giriş sayfası açılır\.Samsung hesabınız yoksa giriş sayfasında ücretsiz açabilirsiniz\.$/);
    // Going back from "found" passes over the spinner.
    await back(page);
    await expectScreen(page, 'verify');
    await press(page, 'Yazıyı gördüm');
    await deliver(page, 'scanResult', { localIp: '192.168.1.20', tvs: [TV] });

    await press(page, 'Giriş yap ve kur');
    await expectScreen(page, 'installing');
    assert.deepEqual((await bridgeCalls(page)).at(-1), ['startSamsungLoginAndInstall', TV.ip, TV.duid]);
    assert.deepEqual(await buttonLabels(page), [], 'no way back while installing');
    assert.equal(await back(page), false);

    await deliver(page, 'installSuccess', { ip: TV.ip, duid: TV.duid, appId: 'KivanoSgTV.KivanoSamsung' });
    await expectScreen(page, 'done');
    assert.equal(await stageText(page),
      "Kivano TV'nizde açıldı. Daha sonra Kivano'yu TV'de Apps / Uygulamalar sayfasında bulabilirsiniz. Bu sekmeyi artık kapatabilirsiniz." +
      'Kivano bir gün açılmazsa bu uygulamayı yeniden açmanız yeterli.' +
      "Developer mode'u kapatmayın; kapatırsanız TV, Kivano'yu siler.");
    assert.deepEqual(await buttonLabels(page), ['Kapat', "Başka bir TV'ye kur"]);
    assert.equal(await back(page), false);

    // "Kapat" asks the browser to close the tab and does not start again; where the browser keeps
    // the tab, the page says how to close it and rests.
    await page.evaluate(() => { window.__closeCalls = 0; window.close = () => { window.__closeCalls += 1; }; });
    await press(page, 'Kapat');
    assert.equal(await page.evaluate(() => window.__closeCalls), 1);
    await page.clock.runFor(400);
    await expectScreen(page, 'done');
    assert.deepEqual(await buttonLabels(page), ["Başka bir TV'ye kur"]);
    assert.match(await stageText(page), /Bu sekmeyi tarayıcının sekme çubuğundaki × işaretiyle kapatabilirsiniz\./);
    assert.deepEqual((await bridgeCalls(page)).filter((c) => c[0] === 'startSamsungLoginAndInstall').length, 1);

    // Another TV starts from the first screen, and the TV just installed on is forgotten: a late
    // failure offers a new search, not that TV.
    await press(page, "Başka bir TV'ye kur");
    await expectScreen(page, 'welcome');
    assert.equal(await back(page), false, 'the history starts again');
    await deliver(page, 'installError', { stage: 'failed', message: 'Olmadı.' });
    await press(page, 'Tekrar dene');
    await expectScreen(page, 'search');
  });

  test('smart remote: nine dots, the 123 key screens and the longer note', async () => {
    const page = await open();
    // Eight dots until the smart remote is chosen, nine from then on.
    const expectedDots = ['x.......', 'xx......', 'xxx.....', 'xxxx.....', 'xxxxx....',
                          'xxxxxx...', 'xxxxxxx..', 'xxxxxxxx.', 'xxxxxxxxx'];
    for (const [i, [label, next]] of GUIDE_SMART.entries()) {
      await press(page, label);
      await expectScreen(page, next);
      assert.equal(await dotState(page), expectedDots[i], next);
    }
    await back(page); await back(page);
    await expectScreen(page, 'ip');
    assert.match(await stageText(page), /geçin\.Rakamları yazmak için kumandadaki 123 tuşuyla sayı tuş takımını açın; sayıyı seçtikten sonra Done'a basın\. Yanlış yazdıysanız/);

    // Back at the choice, the last choice holds until another is made.
    while (await screen(page) !== 'remote') assert.equal(await back(page), true);
    assert.equal((await dotState(page)).length, 9);
    await press(page, 'Rakamlı kumanda');
    await expectScreen(page, 'digits');
    assert.equal(await dotState(page), 'xxxx....');
  });

  test('side paths: window did not open (a second try, then other ways), writing not shown, repeat the steps', async () => {
    const page = await open();
    await walk(page, GUIDE_CLASSIC.slice(0, 4));
    // First the same keys once more, said exactly for this remote.
    await walk(page, [['Pencere açılmadı', 'tryagain']]);
    assert.equal(await dotState(page), '');
    assert.match(await stageText(page),
      /^Kumandadaki ev simgeli Ana Sayfa tuşuna basın ve yeniden App Settings \/ Uygulama Ayarları sayfasını açın \(Apps \/ Uygulamalar sayfasının en altındaki Settings \/ Ayarlar satırında\)\. Sayfa açılınca hiçbir uygulamayı seçmeden rakam tuşlarına arka arkaya basın: 1 2 3 4 5\./);
    assert.deepEqual(await buttonLabels(page), ['‹ Geri', 'Pencere açıldı', 'Yine açılmadı']);
    await back(page);
    await expectScreen(page, 'digits');
    // Then the other ways, and from there still a way on.
    await walk(page, [['Pencere açılmadı', 'tryagain'], ['Yine açılmadı', 'keypadhelp']]);
    assert.match(await stageText(page), /^Kumandayla olmuyorsa iki yol daha var: .*SmartThings.*USB klavye.*Her ikisinde de App Settings \/ Uygulama Ayarları sayfası açık olmalı\.$/);
    assert.deepEqual(await buttonLabels(page), ['‹ Geri', 'Pencere açıldı', 'Adımları tekrarla']);
    await walk(page, [['Pencere açıldı', 'devmode'], ['İleri', 'ip'], ['İleri', 'restart'],
                      ['TV açıldı', 'verify'], ['Yazı görünmüyor', 'noverify']]);
    await walk(page, [['Adımları tekrarla', 'apps']]);
    await back(page);
    await expectScreen(page, 'welcome');
    assert.equal(await back(page), false);

    await walk(page, GUIDE_SMART.slice(0, 5));
    await walk(page, [['Pencere açılmadı', 'tryagain']]);
    assert.match(await stageText(page), /satırında\)\. Kumandadaki 123 tuşuna basın; sanal kumandada 123 simgesine gelip Seç'e basın\. Sayı tuş takımında 1, 2, 3, 4, 5'e sırayla gelin/);
    await walk(page, [['Yine açılmadı', 'keypadhelp']]);
    assert.match(await stageText(page), /^Bazı TV'ler ekrandan girilen rakamları kabul etmiyor\. Kumandayla olmuyorsa/);
    await walk(page, [['Adımları tekrarla', 'apps']]);
    await walk(page, GUIDE_SMART.slice(1, 5));
    await walk(page, [['Pencere açılmadı', 'tryagain'], ['Pencere açıldı', 'devmode']]);
    await walk(page, [['İleri', 'ip'], ['İleri', 'restart'], ['TV açıldı', 'verify'],
                      ['Yazı görünmüyor', 'noverify'], ['Tekrar baktım, yazıyor', 'search']]);
    await back(page);
    await expectScreen(page, 'noverify');
  });
});

describe('Developer mode drawing', () => {
  test('"On", then the first box, then "OK" are drawn selected', async () => {
    const page = await open();
    await walk(page, GUIDE_CLASSIC.slice(0, 5));
    const selected = (selector) => page.locator(selector).evaluate((el) => {
      const s = getComputedStyle(el);
      return `${s.backgroundColor} ${s.color} ${s.fontWeight}`;
    });
    const SELECTED = 'rgb(255, 255, 255) rgb(17, 17, 17) 700';
    for (const [screenName, chosen, others] of [
      ['devmode', ['.pop-row .pop-btn:text-is("On")'], ['.pop-box >> nth=0', '.pop-btn:text-is("OK")']],
      ['ip', ['.pop-row .pop-btn:text-is("On")', '.pop-box >> nth=0'], ['.pop-btn:text-is("OK")']],
      ['restart', ['.pop-row .pop-btn:text-is("On")', '.pop-btn:text-is("OK")'], ['.pop-box >> nth=0']],
    ]) {
      await expectScreen(page, screenName);
      // The window reads "On" once the user has switched it on.
      assert.equal(await page.locator('.pop-row .label').first().textContent(),
        screenName === 'devmode' ? 'Developer mode: Off' : 'Developer mode: On');
      for (const selector of chosen) assert.equal(await selected(selector), SELECTED, `${screenName} ${selector}`);
      for (const selector of others) assert.notEqual(await selected(selector), SELECTED, `${screenName} ${selector}`);
      assert.notEqual(await selected('.pop-btn:text-is("Off")'), SELECTED);
      if (screenName !== 'restart') await press(page, 'İleri');
    }
  });
});

describe('key sequences and addresses', () => {
  test('never break across lines, even in a narrow window', async () => {
    const page = await open({ viewport: { width: 320, height: 640 }, hostIp: '192.168.100.200' });
    // Every marked sequence lies on one line; the titles hold theirs with non-breaking blanks.
    const unbroken = () => page.evaluate(() => {
      const lines = (rects) => new Set([...rects].map((r) => Math.round(r.top))).size;
      const broken = [...document.querySelectorAll('#stage .nobr')]
        .filter((el) => lines(el.getClientRects()) !== 1).map((el) => el.textContent);
      const title = document.querySelector('#stage h1');
      const text = title.firstChild.textContent;
      const at = text.indexOf('1\u00a02\u00a03');
      if (at !== -1) {
        const range = document.createRange();
        range.setStart(title.firstChild, at);
        range.setEnd(title.firstChild, at + 9);
        if (lines(range.getClientRects()) !== 1) broken.push(text);
      }
      return [document.querySelectorAll('#stage .nobr').length, broken];
    });
    const seen = {};
    for (const [label, next] of [...GUIDE_CLASSIC.slice(0, 4), ['Pencere açılmadı', 'tryagain'],
      ['Yine açılmadı', 'keypadhelp'], ['Pencere açıldı', 'devmode'], ['İleri', 'ip']]) {
      await press(page, label);
      await expectScreen(page, next);
      seen[next] = await unbroken();
    }
    await back(page); await back(page); await back(page); await back(page);
    await walk(page, [['‹ Geri', 'remote'], ['Akıllı kumanda', 'k123'], ['İleri', 'keypad']]);
    seen.keypad = await unbroken();
    assert.deepEqual(seen, {
      apps: [0, []], menu: [0, []], remote: [0, []], digits: [1, []], tryagain: [1, []],
      keypadhelp: [2, []], devmode: [0, []], ip: [1, []], keypad: [1, []],
    });
    assert.equal(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth), true);
  });
});

describe('tap guard', () => {
  test('a tap within 500 ms of a new screen or of the last tap does nothing', async () => {
    const page = await open();
    await walk(page, [['Başla', 'apps']]);
    await page.clock.fastForward(499);
    await page.getByRole('button', { name: 'İleri' }).click();
    await expectScreen(page, 'apps');
    await page.clock.fastForward(2);
    await page.getByRole('button', { name: 'İleri' }).click();
    await expectScreen(page, 'menu');
    // A double tap: the second lands on the new screen's button and is ignored.
    await page.getByRole('button', { name: '‹ Geri' }).click();
    await expectScreen(page, 'menu');
    await page.clock.fastForward(200);
    await page.getByRole('button', { name: '‹ Geri' }).click();
    await expectScreen(page, 'menu');
    await page.clock.fastForward(300);
    await page.getByRole('button', { name: '‹ Geri' }).click();
    await expectScreen(page, 'apps');
  });
});

describe('finding the TV', () => {
  test('scan results: none with a DUID, nothing, and results after leaving the search', async () => {
    const page = await open();
    await walk(page, GUIDE_CLASSIC);
    for (const tvs of [[{ ip: '192.168.1.30', banner: 'x', duid: '' }], [], undefined]) {
      await press(page, 'Yazıyı gördüm');
      await expectScreen(page, 'search');
      if (tvs === undefined) await deliverUnchecked(page, 'scanResult', null);
      else await deliver(page, 'scanResult', { localIp: '', tvs });
      await expectScreen(page, 'notfound');
      await back(page);
      await expectScreen(page, 'verify');
    }
    // A scan result for a search the user has left changes nothing.
    await press(page, 'Yazıyı gördüm');
    await back(page);
    await deliver(page, 'scanResult', { localIp: '', tvs: [TV] });
    await expectScreen(page, 'verify');
    // "Tekrar dene" starts a new scan in place of "notfound".
    await press(page, 'Yazıyı gördüm');
    await deliver(page, 'scanResult', { localIp: '', tvs: [] });
    await press(page, 'Tekrar dene');
    await expectScreen(page, 'search');
    assert.deepEqual((await bridgeCalls(page)).filter((c) => c[0] === 'scanForTvs').length, 1 + 6);
    await back(page);
    await expectScreen(page, 'verify');
    assert.equal(await page.locator('.dots').getAttribute('aria-label'), 'Adım 8 / 8');
  });

  test('manual address: prefix, empty field, connect results and late results', async () => {
    const page = await open();
    await walk(page, GUIDE_CLASSIC);
    await press(page, 'Yazıyı gördüm');
    await deliver(page, 'scanResult', { localIp: '', tvs: [] });
    assert.match(await stageText(page), /^TV açık ve bu cihazla aynı Wi-Fi'da mı\? Host PC IP'ye 192 · 168 · 1 · 20 yazıldı mı\?/);
    await walk(page, [["TV'nin IP adresini gir", 'manual']]);
    const field = page.locator('#manualIp');
    assert.equal(await field.inputValue(), '192.168.1.');
    assert.equal(await field.getAttribute('inputmode'), 'decimal');

    await field.fill('   ');
    await press(page, 'Bağlan');
    await expectScreen(page, 'manual');
    assert.deepEqual((await bridgeCalls(page)).filter((c) => c[0] === 'connectTv'), []);

    // Failed, DUID-less and late results.
    for (const result of [{ ok: false, ip: '192.168.1.5', error: 'dial tcp: i/o timeout' },
                          { ok: true, ip: '192.168.1.5', banner: 'b', duid: '' }]) {
      await field.fill(' 192.168.1.5 ');
      await press(page, 'Bağlan');
      await expectScreen(page, 'connecting');
      await deliver(page, 'tvConnected', result);
      await expectScreen(page, 'notfound');
      assert.doesNotMatch(await stageText(page), /timeout/);
      await back(page);
      await expectScreen(page, 'manual');
    }
    await field.fill('192.168.1.47');
    await press(page, 'Bağlan');
    await back(page);
    await deliver(page, 'tvConnected', { ok: true, ...TV });
    await expectScreen(page, 'manual');

    assert.equal(await field.inputValue(), '192.168.1.', 'the field starts again from the prefix');
    await field.fill('192.168.1.47');
    await press(page, 'Bağlan');
    await deliver(page, 'tvConnected', { ok: true, ...TV });
    await expectScreen(page, 'found');
    assert.deepEqual((await bridgeCalls(page)).filter((c) => c[0] === 'connectTv'),
      [['connectTv', '192.168.1.5'], ['connectTv', '192.168.1.5'], ['connectTv', '192.168.1.47'],
       ['connectTv', '192.168.1.47']]);
    await back(page);
    await expectScreen(page, 'manual');
    await field.fill('192.168.1.48');
    await press(page, 'Bağlan');
    await deliver(page, 'tvConnected', { ok: true, ip: '192.168.1.48', banner: 'b', duid: 'SECOND' });
    await press(page, 'Giriş yap ve kur');
    assert.deepEqual((await bridgeCalls(page)).at(-1), ['startSamsungLoginAndInstall', '192.168.1.48', 'SECOND']);
  });

  test('without a host address: the Host PC IP step says what to do, empty boxes and an empty field', async () => {
    const page = await open({ hostIp: '  ' });
    await walk(page, GUIDE_CLASSIC.slice(0, 6));
    assert.equal(await page.locator('#stage h1').textContent(), NO_ADDRESS_TITLE);
    assert.match(await stageText(page), new RegExp(`^${NO_ADDRESS_SENTENCE}`));
    assert.doesNotMatch(await stageText(page), /—/);
    assert.deepEqual(await page.locator('.pop-box').allTextContents(), ['', '', '', '']);
    // Its main button loads the page again (the address is read when the page opens).
    assert.deepEqual(await buttonLabels(page), ['‹ Geri', 'Sayfayı yenile', 'İleri']);
    await walk(page, [['İleri', 'restart'], ['TV açıldı', 'verify'], ['Yazıyı gördüm', 'search']]);
    await deliver(page, 'scanResult', { localIp: '', tvs: [] });
    assert.match(await stageText(page), new RegExp(`^TV açık ve bu cihazla aynı Wi-Fi'da mı\\? ${NO_ADDRESS_SENTENCE}`));
    assert.deepEqual(await buttonLabels(page),
      ['‹ Geri', 'Tekrar dene', "TV'nin IP adresini gir", 'Sayfayı yenile', 'Günlüğü kaydet']);
    await walk(page, [["TV'nin IP adresini gir", 'manual']]);
    assert.equal(await page.locator('#manualIp').inputValue(), '');
  });

  test('a host address from the bridge is shown as text, never as markup', async () => {
    const page = await open({ hostIp: '<i>1</i>.2.3.<img src=x>' });
    await walk(page, GUIDE_CLASSIC.slice(0, 6));
    assert.equal(await page.locator('#stage img, #stage em *, #stage .pop-box *').count(), 0);
    assert.match(await stageText(page), /<i>1<\/i> · 2 · 3 · <img src=x>/);
  });
});

describe('several networks', () => {
  const NETWORKS = {
    addresses: [
      { ip: '192.168.1.20', adapter: 'Ethernet', kind: 'wired' },
      { ip: '192.168.0.20', adapter: 'Wi-Fi', kind: 'wireless' },
      { ip: '172.25.240.1', adapter: 'vEthernet (<b>WSL</b>)', kind: 'virtual' },
      { ip: '10.8.0.2', adapter: 'WireGuard', kind: 'tunnel' },
    ],
    vpnHoldsDefaultRoute: true,
  };
  const IP_NOTE = 'Yanlış yazdıysanız kutuya tekrar girip sayıyı baştan yazın. Penceredeki OK düğmesine henüz basmayın.';
  const VPN = "Bu bilgisayarda bir VPN açık. VPN, TV'nin bulunmasını engelleyebilir; TV bulunamazsa VPN'i kapatıp tekrar deneyin.";
  const hostPcStep = [
    ['four addresses, a VPN holding the route', NETWORKS,
      [IP_NOTE, 'Bu bilgisayarın diğer adresleri (yalnızca yukarıdaki sayılarla olmazsa gerekir):Wi-Fi · 192.168.0.20vEthernet (<b>WSL</b>) · 172.25.240.1sanalWireGuard · 10.8.0.2VPN', VPN]],
    ['one address', { addresses: [NETWORKS.addresses[0]], vpnHoldsDefaultRoute: false }, [IP_NOTE]],
    ['one address, a VPN outside the listed ones holding the route',
      { addresses: [NETWORKS.addresses[0]], vpnHoldsDefaultRoute: true }, [IP_NOTE, VPN]],
  ];
  for (const [name, networks, notes] of hostPcStep) {
    test(`Host PC IP step: the first address large, the others small (${name})`, async () => {
      const page = await open({ networks });
      await walk(page, GUIDE_CLASSIC.slice(0, 6));
      assert.deepEqual(await page.locator('.pop-box').allTextContents(), ['192', '168', '1', '20']);
      assert.match(await stageText(page),
        /^Dört kutuya sırayla: 192 · 168 · 1 · 20\. Bu sayılar, bu cihazın ev ağındaki adresidir\. Kutuya/);
      assert.deepEqual(await page.locator('#stage p .note').allTextContents(), notes);
      assert.equal(await page.locator('#stage b').count(), 0, 'adapter names are text');
    });
  }

  test('found: the TV, the Host PC IP it needs (marked when new), another TV, or an address', async () => {
    const page = await open({ networks: NETWORKS });
    await walk(page, GUIDE_CLASSIC);
    await press(page, 'Yazıyı gördüm');
    await deliver(page, 'scanResult', {
      addresses: NETWORKS.addresses,
      localIp: '192.168.0.20',
      tvs: [
        { ip: '192.168.0.50', banner: 'Salon <i>TV</i>', duid: 'DUID-A', localIp: '192.168.0.20' },
        { ip: '192.168.1.60', banner: 'Mutfak', duid: '', localIp: '192.168.1.20' },
        { ip: '192.168.1.50', banner: 'Yatak odası', duid: 'DUID-B', localIp: '192.168.1.20' },
      ],
      unidentified: [],
    });
    await expectScreen(page, 'found');
    assert.equal(await stageText(page),
      `Salon <i>TV</i> · 192.168.0.50${SIGN_IN}Samsung hesabınız yoksa giriş sayfasında ücretsiz açabilirsiniz.` +
      'Bu TV için Host PC IP: 192.168.0.20Dikkat: Bu adres, Host PC IP adımında gösterilen adresten ' +
      '(192.168.1.20) farklı; TV bu bilgisayarı 192.168.0.20 adresiyle görüyor. TV\'deki Host PC IP ' +
      'kutularında 192.168.0.20 yazmıyorsa TV\'de App Settings / Uygulama Ayarları sayfasını açıp ' +
      'kumandayla 1 2 3 4 5 yazarak Developer mode penceresini yeniden açın, kutulara 192.168.0.20 ' +
      `yazıp OK'e basın. Ardından TV'yi yeniden başlatın: ${RESTART}.`);
    assert.equal(await page.locator('#stage i').count(), 0, 'the banner is text');
    assert.deepEqual(await buttonLabels(page),
      ['‹ Geri', 'Giriş yap ve kur', 'Başka bir TV', "TV'nin IP adresini gir"]);

    // The TVs that can be installed on, to choose from; the other one is then the TV.
    await walk(page, [['Başka bir TV', 'choose']]);
    assert.deepEqual(await buttonLabels(page),
      ['Salon <i>TV</i> · 192.168.0.50', 'Yatak odası · 192.168.1.50', '‹ Geri']);
    await walk(page, [['Yatak odası · 192.168.1.50', 'found']]);
    assert.match(await stageText(page), /^Yatak odası · 192\.168\.1\.50Samsung, .*Bu TV için Host PC IP: 192\.168\.1\.20$/);
    assert.equal(await page.locator('#stage .changed').count(), 0, 'the address shown before');
    await walk(page, [["TV'nin IP adresini gir", 'manual']]);
    await back(page);
    await walk(page, [['Giriş yap ve kur', 'installing']]);
    assert.deepEqual((await bridgeCalls(page)).at(-1), ['startSamsungLoginAndInstall', '192.168.1.50', 'DUID-B']);

    // A TV reached by its address is the only one: no other TV to choose.
    await deliver(page, 'installError', { stage: 'failed', message: 'x' });
    await walk(page, [['Tekrar dene', 'found']]);
    await walk(page, [["TV'nin IP adresini gir", 'manual']]);
    await page.locator('#manualIp').fill('192.168.1.47');
    await walk(page, [['Bağlan', 'connecting']]);
    await deliver(page, 'tvConnected', { ok: true, ...TV, localIp: '192.168.1.20' });
    assert.deepEqual(await buttonLabels(page), ['‹ Geri', 'Giriş yap ve kur', "TV'nin IP adresini gir"]);
  });

  test('an older server\'s device that answered but would not talk to this computer: change the Host PC IP', async () => {
    const page = await open({ networks: NETWORKS });
    await walk(page, GUIDE_CLASSIC);
    await press(page, 'Yazıyı gördüm');
    await deliverUnchecked(page, 'scanResult', {
      addresses: NETWORKS.addresses,
      localIp: '192.168.1.20',
      tvs: [],
      unidentified: [{ ip: '192.168.0.50', localIp: '192.168.0.20' }, null, { ip: '' }],
    });
    await expectScreen(page, 'wronghost');
    assert.match(await stageText(page), new RegExp(
      "^TV'niz bu bilgisayarı kabul etmedi; Host PC IP olarak büyük olasılıkla başka bir adres yazılı\\. " +
      'Bu bilgisayarın adresi 192\\.168\\.0\\.20\\. Developer mode penceresini yeniden açıp Host PC IP kutularına ' +
      "192\\.168\\.0\\.20 yazın ve OK'e basın\\. Ardından TV'yi yeniden başlatın: Kumandadaki güç tuşunu"));
    assert.deepEqual(await buttonLabels(page), ['‹ Geri', 'Adımları göster', 'Tekrar ara', 'Yine de bağlan']);

    // Into the guide at the window's step for the remote chosen before; on the Host PC IP step
    // that address is the one to type, and the first is among the others.
    await walk(page, [['Adımları göster', 'digits'], ['Pencere açıldı', 'devmode'], ['İleri', 'ip']]);
    assert.deepEqual(await page.locator('.pop-box').allTextContents(), ['192', '168', '0', '20']);
    assert.match(await stageText(page), /^Dört kutuya sırayla: 192 · 168 · 0 · 20\./);
    assert.match(await stageText(page), /diğer adresleri \(yalnızca yukarıdaki sayılarla olmazsa gerekir\):Ethernet · 192\.168\.1\.20vEthernet/);
    await walk(page, [['İleri', 'restart'], ['TV açıldı', 'verify'], ['Yazıyı gördüm', 'search']]);
    // Without such a device the screen is as before, with the address now shown.
    await deliver(page, 'scanResult', { localIp: '192.168.0.20', tvs: [], unidentified: [] });
    assert.match(await stageText(page), /^TV açık ve bu cihazla aynı Wi-Fi'da mı\? Host PC IP'ye 192 · 168 · 0 · 20 yazıldı mı\?/);
    assert.deepEqual(await buttonLabels(page), ['‹ Geri', 'Tekrar dene', "TV'nin IP adresini gir", 'Günlüğü kaydet']);
  });
});

describe('a returning user', () => {
  const KITCHEN = { ...NAMED_TV, ip: '192.168.1.48', duid: 'DUID-MUTFAK', name: 'Mutfak TV', modelName: 'UE43' };
  const HINT = { ip: '192.168.1.60', localIp: '192.168.1.20', name: 'Yatak Odası TV', modelName: '', modelYear: '', reason: 'devModeOff', developerIP: '' };
  const scan = (tvs, notReady = []) => ({ localIp: '192.168.1.20', tvs, unidentified: [], notReady });

  test('the quiet scan at opening offers a ready TV on the welcome; the guide stays one tap away', async () => {
    const page = await open();
    assert.deepEqual(await bridgeCalls(page), [['scanForTvs']], 'scanned as the page opened');
    await deliver(page, 'scanResult', scan([NAMED_TV], [HINT]));
    await expectScreen(page, 'welcome');
    assert.equal(await stageText(page),
      "Salon TV kuruluma hazır: Kivano'yu adımları atlayıp hemen kurabilirsiniz. Samsung hesabınız " +
      "(e-posta adresi ve şifresi) gerekecek.Başka bir TV'ye kuracaksanız “Adım adım kurulum” ile başlayın.");
    assert.deepEqual(await buttonLabels(page), ["Salon TV hazır · Kivano'yu kur", 'Adım adım kurulum']);
    await walk(page, [["Salon TV hazır · Kivano'yu kur", 'found']]);
    assert.equal(await title(page), 'Salon TV hazır');
    assert.match(await stageText(page), /^Salon TV · UE55AU7000UXTK · 192\.168\.1\.47Samsung, uygulamayı/);
    assert.deepEqual(await buttonLabels(page), ['‹ Geri', 'Giriş yap ve kur', "TV'nin IP adresini gir"]);
    await walk(page, [['‹ Geri', 'welcome'], ['Adım adım kurulum', 'apps'], ['‹ Geri', 'welcome']]);
    await walk(page, [["Salon TV hazır · Kivano'yu kur", 'found'], ['Giriş yap ve kur', 'installing']]);
    assert.deepEqual((await bridgeCalls(page)).at(-1), ['startSamsungLoginAndInstall', NAMED_TV.ip, NAMED_TV.duid]);
  });

  test('several ready TVs lead to the choice', async () => {
    const page = await open();
    await deliver(page, 'scanResult', scan([NAMED_TV, KITCHEN, { ...SAMPLE_TV, ip: '192.168.1.70', duid: '' }]));
    assert.match(await stageText(page), /^Bu ağda kuruluma hazır 2 TV var: Kivano'yu adımları atlayıp/);
    await walk(page, [["2 TV hazır · Kivano'yu kur", 'choose']]);
    assert.deepEqual(await buttonLabels(page),
      ['Salon TV · UE55AU7000UXTK · 192.168.1.47', 'Mutfak TV · UE43 · 192.168.1.48', '‹ Geri']);
    await walk(page, [['Mutfak TV · UE43 · 192.168.1.48', 'found']]);
    assert.equal(await title(page), 'Mutfak TV hazır');
  });

  for (const [name, before, result] of [
    ['hints only', [], scan([{ ...SAMPLE_TV, duid: '' }], [HINT])],
    ['an answer from another page after the quiet scan answered', [scan([])], scan([NAMED_TV])],
    ['an answer after "Başla"', [['Başla'], ['‹ Geri']], scan([NAMED_TV])],
  ]) {
    test(`the welcome stays as it is: ${name}`, async () => {
      const page = await open();
      for (const step of before) {
        if (Array.isArray(step)) await press(page, step[0]);
        else await deliver(page, 'scanResult', step);
      }
      await expectScreen(page, 'welcome');
      await deliver(page, 'scanResult', result);
      assert.deepEqual(await buttonLabels(page), ['Başla']);
      assert.match(await stageText(page), /^Kurulum birkaç dakika sürer\./);
    });
  }

  test('a quiet scan\'s answer moves no other screen', async () => {
    const page = await open();
    await walk(page, GUIDE_CLASSIC.slice(0, 2));
    await deliver(page, 'scanResult', scan([NAMED_TV]));
    await expectScreen(page, 'menu');
  });

  test('another TV starts without the TV just installed on', async () => {
    const page = await open();
    await deliver(page, 'scanResult', scan([NAMED_TV]));
    await walk(page, [["Salon TV hazır · Kivano'yu kur", 'found'], ['Giriş yap ve kur', 'installing']]);
    await deliver(page, 'installSuccess', { ip: NAMED_TV.ip, duid: NAMED_TV.duid, appId: 'KivanoSgTV.KivanoSamsung' });
    await walk(page, [["Başka bir TV'ye kur", 'welcome']]);
    assert.deepEqual(await buttonLabels(page), ['Başla']);
  });
});

describe('TV names and models', () => {
  test('found and choose show name · model where known, else the banner, and the address', async () => {
    const page = await open();
    await walk(page, GUIDE_CLASSIC);
    await press(page, 'Yazıyı gördüm');
    const tv = (ip, fields) => ({ ip, banner: 'UE40', duid: `D${ip}`, localIp: '192.168.1.20', ...fields });
    await deliver(page, 'scanResult', {
      localIp: '192.168.1.20', notReady: [],
      tvs: [
        tv('192.168.1.41', { name: 'Salon TV', modelName: 'UE55AU7000UXTK', modelYear: '2021' }),
        tv('192.168.1.42', { name: 'Mutfak TV', modelName: '' }),
        tv('192.168.1.43', { name: '', modelName: 'QE65Q80T' }),
        tv('192.168.1.44', { name: 'UE50', modelName: 'UE50' }),
        tv('192.168.1.45', { name: '', modelName: '' }),
        tv('192.168.1.46', {}),
        tv('192.168.1.47', { banner: '' }),
      ],
    });
    await expectScreen(page, 'found');
    assert.equal(await title(page), "TV'niz bulundu", 'found by a search');
    assert.match(await stageText(page), /^Salon TV · UE55AU7000UXTK · 192\.168\.1\.41Samsung, uygulamayı/);
    await walk(page, [['Başka bir TV', 'choose']]);
    assert.deepEqual(await buttonLabels(page), [
      'Salon TV · UE55AU7000UXTK · 192.168.1.41', 'Mutfak TV · 192.168.1.42', 'QE65Q80T · 192.168.1.43',
      'UE50 · 192.168.1.44', 'UE40 · 192.168.1.45', 'UE40 · 192.168.1.46', 'Samsung TV · 192.168.1.47', '‹ Geri',
    ]);
    await walk(page, [['QE65Q80T · 192.168.1.43', 'found']]);
    assert.match(await stageText(page), /^QE65Q80T · 192\.168\.1\.43Samsung, uygulamayı/);
    // A TV reached by its address tells the same.
    await walk(page, [["TV'nin IP adresini gir", 'manual']]);
    await page.locator('#manualIp').fill('192.168.1.47');
    await walk(page, [['Bağlan', 'connecting']]);
    await deliver(page, 'tvConnected', { ok: true, ...NAMED_TV });
    assert.equal(await title(page), "TV'niz bulundu");
    assert.match(await stageText(page), /^Salon TV · UE55AU7000UXTK · 192\.168\.1\.47Samsung, uygulamayı/);
  });

  test('a name or model with markup is shown as text and runs nothing', async () => {
    const page = await open();
    const dialogs = [];
    page.on('dialog', (d) => { dialogs.push(d.message()); d.dismiss(); });
    const name = '<img src=x onerror=alert(1)>';
    const model = '<b onmouseover="window.__owned=1">"Q\'</b>';
    const hostile = { ...NAMED_TV, name, modelName: model };
    const noMarkup = async (where) => {
      assert.equal(await page.locator('main img:not(.logo img), #stage b, #actions b, #stage [onerror], #stage [onmouseover]').count(), 0, where);
    };
    await deliver(page, 'scanResult', { localIp: '192.168.1.20', tvs: [hostile], notReady: [] });
    assert.deepEqual(await buttonLabels(page), [`${name} hazır · Kivano'yu kur`, 'Adım adım kurulum']);
    assert.ok((await stageText(page)).startsWith(`“${name}” adlı TV kuruluma hazır`));
    await noMarkup('welcome');
    await press(page, `${name} hazır · Kivano'yu kur`);
    assert.equal(await title(page), `${name} hazır`);
    assert.ok((await stageText(page)).startsWith(`${name} · ${model} · 192.168.1.47`));
    await noMarkup('found');

    await walk(page, [['‹ Geri', 'welcome'], ['Adım adım kurulum', 'apps']]);
    await walk(page, GUIDE_CLASSIC.slice(1));
    await press(page, 'Yazıyı gördüm');
    await deliver(page, 'scanResult', {
      localIp: '192.168.1.20', tvs: [hostile],
      notReady: [{ ip: '192.168.1.60', localIp: '192.168.1.20', name: model, modelName: name, reason: 'devModeOff', developerIP: '<i>1</i>' }],
    });
    await walk(page, [['Başka bir TV', 'choose']]);
    assert.deepEqual(await buttonLabels(page), [`${name} · ${model} · 192.168.1.47`, `${model} · ${name} · 192.168.1.60 · hazır değil`, '‹ Geri']);
    await noMarkup('choose');
    await walk(page, [[`${model} · ${name} · 192.168.1.60 · hazır değil`, 'devmodeoff']]);
    assert.ok((await stageText(page)).startsWith(`“${model}” adlı TV'de Developer mode kapalı görünüyor`));
    await noMarkup('devmodeoff');
    await deliver(page, 'tvState', { ip: '192.168.1.60', state: 'wrongHost', name: '', modelName: '', localIp: '', developerIP: '<i>1</i>' });
    assert.match(await stageText(page), /Host PC IP olarak <i>1<\/i> yazılı görünüyor/);
    assert.equal(await page.locator('#stage i').count(), 0);
    await page.mouse.move(640, 400);
    assert.deepEqual(dialogs, []);
    assert.equal(await page.evaluate(() => window.__owned), undefined);
  });
});

describe('without a bridge', () => {
  for (const options of [{ bridge: false }, { omit: ['scanForTvs', 'connectTv', 'startSamsungLoginAndInstall', 'getDeviceWifiIp'] }]) {
    test(`search turns into notfound after 1200 ms (${options.bridge === false ? 'no bridge' : 'no functions'})`, async () => {
      const page = await open(options);
      await walk(page, GUIDE_CLASSIC);
      await press(page, 'Yazıyı gördüm');
      await page.clock.runFor(1150);
      await expectScreen(page, 'search');
      await page.clock.runFor(60);
      await expectScreen(page, 'notfound');
      assert.match(await stageText(page), new RegExp(NO_ADDRESS_SENTENCE));

      // A search left early does not later throw the user onto "notfound".
      await back(page);
      await press(page, 'Yazıyı gördüm');
      await page.clock.runFor(700);
      await back(page);
      await press(page, 'Yazıyı gördüm');
      await page.clock.runFor(700);
      await expectScreen(page, 'search');
      await page.clock.runFor(600);
      await expectScreen(page, 'notfound');

      // Connect and install do nothing: the status screens stay.
      await walk(page, [["TV'nin IP adresini gir", 'manual']]);
      await page.locator('#manualIp').fill('10.0.0.2');
      await press(page, 'Bağlan');
      await page.clock.runFor(5000);
      await expectScreen(page, 'connecting');
      await deliver(page, 'tvConnected', { ok: true, ...TV });
      await press(page, 'Giriş yap ve kur');
      await page.clock.runFor(5000);
      await expectScreen(page, 'installing');
    });
  }
});

describe('installing', () => {
  async function atInstalling(page) {
    await walk(page, GUIDE_CLASSIC);
    await press(page, 'Yazıyı gördüm');
    await deliver(page, 'scanResult', { localIp: '192.168.1.20', tvs: [TV] });
    await walk(page, [['Giriş yap ve kur', 'installing']]);
  }
  const progressState = (page) => page.evaluate(() => [
    document.getElementById('progressText').textContent,
    document.getElementById('progressFill').style.width,
  ]);

  test('progress with known and unknown stages', async () => {
    const page = await open();
    await atInstalling(page);
    assert.deepEqual(await progressState(page), ['Hazırlanıyor', '0%']);
    await deliver(page, 'installProgress', { stage: 'mystery', percent: 3, message: 'x' });
    assert.deepEqual(await progressState(page), ['Kuruluyor', '3%']);
    const table = [
      ['auth', 5, 'Samsung giriş sayfası açıldı; orada Samsung hesabınızla giriş yapın'],
      ['cert_csr', 15, "TV'ye özel kurulum izni hazırlanıyor"],
      ['cert_request', 28, "Samsung'dan kurulum izni alınıyor"], ['sign_wgt', 40, 'Uygulama hazırlanıyor'],
      ['connect', 45, "TV'ye bağlanılıyor"], ['push', 61, "Uygulama TV'ye gönderiliyor"],
      ['install', 80, "Kivano TV'ye kuruluyor"], ['launch', 95, "Kivano TV'de açılıyor"], ['done', 100, 'Tamamlanıyor'],
    ];
    for (const [stage, percent, text] of table) {
      await deliver(page, 'installProgress', { stage, percent, message: 'ignored <b>' });
      assert.deepEqual(await progressState(page), [text, `${percent}%`]);
    }
    // The bar never runs back, not even for a stage without a figure.
    await deliver(page, 'installProgress', { stage: 'constructor' });
    assert.deepEqual(await progressState(page), ['Tamamlanıyor', '100%']);
    assert.equal(await page.locator('#progressFill').count(), 1, 'updated in place');
  });

  test('progress before the installing screen is shown when it appears', async () => {
    const page = await open();
    await deliver(page, 'installProgress', { stage: 'push', percent: 52 });
    await expectScreen(page, 'welcome');
    // Starting an install resets the progress.
    await atInstalling(page);
    assert.deepEqual(await progressState(page), ['Hazırlanıyor', '0%']);
    await deliver(page, 'installProgress', { stage: 'push', percent: 52 });
    assert.deepEqual(await progressState(page), ["Uygulama TV'ye gönderiliyor", '52%']);
  });

  test('failure shows the server message as text, and "Tekrar dene" goes back to the TV', async () => {
    const page = await open();
    await atInstalling(page);
    const message = 'Sertifika alınamadı: <img src=x onerror="window.__owned=1"><b>403</b> & "izin yok"';
    await deliver(page, 'installError', { stage: 'failed', message });
    await expectScreen(page, 'failed');
    assert.equal(await stageText(page), message);
    assert.equal(await page.locator('#stage img, #stage b').count(), 0);
    assert.equal(await page.evaluate(() => window.__owned), undefined);
    assert.deepEqual(await buttonLabels(page), ['‹ Geri', 'Tekrar dene', 'Günlüğü kaydet']);
    await back(page);
    await expectScreen(page, 'found');
    await press(page, 'Giriş yap ve kur');
    await deliver(page, 'installError', { stage: 'validation' });
    assert.equal(await stageText(page), 'Bir sorun oldu.');
    await press(page, 'Tekrar dene');
    await expectScreen(page, 'found');
    await back(page);
    await expectScreen(page, 'verify', 'one "found" in the history, not two');
  });

  test('without a known TV "Tekrar dene" scans again', async () => {
    const page = await open();
    await deliver(page, 'installError', {});
    await expectScreen(page, 'failed');
    assert.equal(await stageText(page), 'Bir sorun oldu.');
    assert.deepEqual(await buttonLabels(page), ['Tekrar dene', 'Günlüğü kaydet'], 'it replaced "welcome": nothing below');
    await press(page, 'Tekrar dene');
    await expectScreen(page, 'search');
  });

  // The year takes the dative ending of its last spoken word: yedi'ye, altı'ya, sekiz'e, otuz'a,
  // yüz'e, bin'e.
  test('the success screen says until when the permission holds, in a Turkish date', async () => {
    const page = await open();
    const dates = [
      ['2027-12-15', "15 Aralık 2027'ye"], ['2026-01-01', "1 Ocak 2026'ya"], ['2028-02-29', "29 Şubat 2028'e"],
      ['2029-03-09', "9 Mart 2029'a"], ['2030-04-30', "30 Nisan 2030'a"], ['2020-05-10', "10 Mayıs 2020'ye"],
      ['2050-06-20', "20 Haziran 2050'ye"], ['2060-07-31', "31 Temmuz 2060'a"], ['2070-08-08', "8 Ağustos 2070'e"],
      ['2100-09-01', "1 Eylül 2100'e"], ['2000-10-02', "2 Ekim 2000'e"], ['2031-11-11', "11 Kasım 2031'e"],
      ['2032-12-01', "1 Aralık 2032'ye"], ['2033-01-01', "1 Ocak 2033'e"], ['2034-01-01', "1 Ocak 2034'e"],
      ['2035-01-01', "1 Ocak 2035'e"], ['2010-01-01', "1 Ocak 2010'a"], ['2040-01-01', "1 Ocak 2040'a"],
      ['2080-01-01', "1 Ocak 2080'e"], ['2090-01-01', "1 Ocak 2090'a"], ['2200-01-01', "1 Ocak 2200'e"],
    ];
    const installAgain = 'Kivano bir gün açılmazsa bu uygulamayı yeniden açmanız yeterli.';
    for (const [validUntil, said] of dates) {
      await deliver(page, 'installSuccess', { ip: TV.ip, duid: TV.duid, appId: 'KivanoSgTV.KivanoSamsung', validUntil });
      await expectScreen(page, 'done');
      assert.ok((await stageText(page)).includes(
        `Bu TV için Samsung'dan alınan kurulum izni ${said} kadar geçerli. ${installAgain}`), validUntil);
    }
    // No date, or none that reads as one: only what to do when Kivano does not open.
    for (const validUntil of [undefined, '', '2027-13-01', '15.12.2027', '2027-12-15T00:00:00Z', '<b>2027</b>']) {
      await deliver(page, 'installSuccess', { ip: TV.ip, duid: TV.duid, appId: 'KivanoSgTV.KivanoSamsung', validUntil });
      const text = await stageText(page);
      assert.ok(text.includes(`Bu sekmeyi artık kapatabilirsiniz.${installAgain}`), String(validUntil));
      assert.ok(!text.includes('kurulum izni'), String(validUntil));
    }
  });

  test('install results move the page from any screen', async () => {
    const page = await open();
    await walk(page, GUIDE_CLASSIC.slice(0, 3));
    await deliver(page, 'installSuccess', { ip: TV.ip, duid: TV.duid, appId: 'KivanoSgTV.KivanoSamsung' });
    await expectScreen(page, 'done');
    await deliver(page, 'installError', { stage: 'failed', message: 'Hata.' });
    await expectScreen(page, 'failed');
    await back(page);
    await expectScreen(page, 'menu');
    // Unknown events and odd payloads are ignored without an error.
    await deliverUnchecked(page, 'somethingElse', { x: 1 });
    await deliverUnchecked(page, 'scanResult', 'not an object');
    await deliverUnchecked(page, 'toString', {});
    await expectScreen(page, 'menu');
  });
});

describe('keyboard', () => {
  test('Tab and Enter walk the wizard; focus is visible; every control is a button', async () => {
    const page = await open();
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Başla');
    const outline = await page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle);
    assert.equal(outline, 'solid');
    await page.clock.fastForward(501);
    await page.keyboard.press('Enter');
    await expectScreen(page, 'apps');
    // Focus follows to the new screen's main button.
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'İleri');
    await page.clock.fastForward(501);
    await page.keyboard.press('Enter');
    await expectScreen(page, 'menu');
    await page.keyboard.press('Shift+Tab');
    assert.equal(await page.evaluate(() => document.activeElement.textContent), '‹ Geri');
    await page.clock.fastForward(501);
    await page.keyboard.press(' ');
    await expectScreen(page, 'apps');

    await walk(page, GUIDE_CLASSIC.slice(1));
    await press(page, 'Yazıyı gördüm');
    await deliver(page, 'scanResult', { localIp: '', tvs: [] });
    await page.clock.fastForward(501);
    for (let i = 0; i < 6; i++) {
      await page.keyboard.press('Tab');
      if (await page.evaluate(() => document.activeElement.textContent) === "TV'nin IP adresini gir") break;
    }
    assert.equal(await page.evaluate(() => document.activeElement.textContent), "TV'nin IP adresini gir");
    await page.keyboard.press('Enter');
    await expectScreen(page, 'manual');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'manualIp');
    await page.keyboard.type('7');
    await page.clock.fastForward(501);
    await page.keyboard.press('Enter');
    await expectScreen(page, 'connecting');
    assert.deepEqual((await bridgeCalls(page)).at(-1), ['connectTv', '192.168.1.7']);

    const controls = await page.evaluate(() =>
      [...document.querySelectorAll('[onclick], a, [role=button], [tabindex]:not(h1)')].length);
    assert.equal(controls, 0);
  });
});
