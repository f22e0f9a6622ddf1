// Contrast of the body and note text against the background as it is drawn behind them, at the
// desktop and the phone size, on every screen that has text. The text is made invisible, the
// window is photographed, and every pixel under a line of text is compared with the text's colour
// laid over that pixel (WCAG relative luminance). Shadows around the letters are left out, so the
// figures are the lower bound of what the reader sees.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import {
  GUIDE_CLASSIC, deliver, expectScreen, launchBrowser, openPage, press, startStaticServer,
} from './support.js';

const SIZES = [
  { width: 1280, height: 800 },
  { width: 390, height: 844 },
];
const AA = 4.5;
// Other addresses of this computer and a VPN, for the notes of the Host PC IP step.
const NETWORKS = {
  addresses: [
    { ip: '192.168.1.20', adapter: 'Ethernet', kind: 'wired' },
    { ip: '172.25.240.1', adapter: 'vEthernet (WSL)', kind: 'virtual' },
    { ip: '10.8.0.2', adapter: 'WireGuard', kind: 'tunnel' },
  ],
  vpnHoldsDefaultRoute: true,
};

// Rectangles of the lines of text in #stage p.text: "body" is the paragraph's own text (its
// emphasised words too, measured in the paragraph's paler colour), "note" the smaller line.
function textRects(kind) {
  const out = [];
  for (const p of document.querySelectorAll('#stage p.text')) {
    const walker = document.createTreeWalker(p, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const inNote = !!node.parentElement.closest('.note');
      if ((kind === 'note') !== inNote || !node.textContent.trim()) continue;
      const colour = getComputedStyle(inNote ? node.parentElement.closest('.note') : p).color;
      const range = document.createRange();
      range.selectNodeContents(node);
      for (const r of range.getClientRects()) {
        out.push({ x: r.x, y: r.y, width: r.width, height: r.height, colour });
      }
    }
  }
  return out;
}

// In the page: decodes the screenshot and returns the lowest contrast and the contrast that
// 99 % of the pixels under the text reach.
async function measureInPage({ png, rects }) {
  const img = new Image();
  img.src = `data:image/png;base64,${png}`;
  await img.decode();
  const canvas = document.createElement('canvas');
  canvas.width = img.width;
  canvas.height = img.height;
  const ctx = canvas.getContext('2d');
  ctx.drawImage(img, 0, 0);
  const scale = img.width / window.innerWidth;
  const channel = (v) => { const c = v / 255; return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4; };
  const luminance = (r, g, b) => 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
  const ratios = [];
  for (const rect of rects) {
    const [r, g, b, a = 1] = rect.colour.match(/[\d.]+/g).map(Number);
    const x0 = Math.max(0, Math.floor(rect.x * scale));
    const y0 = Math.max(0, Math.floor(rect.y * scale));
    const x1 = Math.min(img.width, Math.ceil((rect.x + rect.width) * scale));
    const y1 = Math.min(img.height, Math.ceil((rect.y + rect.height) * scale));
    if (x1 <= x0 || y1 <= y0) continue;
    const data = ctx.getImageData(x0, y0, x1 - x0, y1 - y0).data;
    for (let i = 0; i < data.length; i += 4) {
      const bg = luminance(data[i], data[i + 1], data[i + 2]);
      const fg = luminance(a * r + (1 - a) * data[i], a * g + (1 - a) * data[i + 1], a * b + (1 - a) * data[i + 2]);
      ratios.push((Math.max(fg, bg) + 0.05) / (Math.min(fg, bg) + 0.05));
    }
  }
  if (!ratios.length) return null;
  ratios.sort((p, q) => p - q);
  return { lowest: ratios[0], p1: ratios[Math.floor(ratios.length * 0.01)], pixels: ratios.length };
}

async function contrastOf(page, kind) {
  await page.locator('#stage h1').scrollIntoViewIfNeeded();
  const rects = await page.evaluate(textRects, kind);
  if (!rects.length) return null;
  const hide = await page.addStyleTag({
    content: '#stage p.text, #stage p.text * { color: transparent !important; text-shadow: none !important; }',
  });
  const png = (await page.screenshot({ animations: 'disabled' })).toString('base64');
  await hide.evaluate((el) => el.remove());
  return page.evaluate(measureInPage, { png, rects });
}

describe('text contrast over the background', () => {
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
    test(`${viewport.width}x${viewport.height}: body and note text reach ${AA}:1`, async (t) => {
      const { page, close } = await openPage(browser, web.url, { viewport, networks: NETWORKS });
      const figures = [];
      const measure = async (name) => {
        await expectScreen(page, name);
        for (const kind of ['body', 'note']) {
          const result = await contrastOf(page, kind);
          if (result) figures.push({ screen: name, kind, ...result });
        }
      };

      await measure('welcome');
      // A returning user's welcome: the quiet scan found a ready TV.
      await deliver(page, 'scanResult', {
        localIp: '192.168.1.20', notReady: [],
        tvs: [{ ip: '192.168.1.47', banner: 'UE55', duid: 'DUID1', localIp: '192.168.1.20', name: 'Salon TV', modelName: 'UE55AU7000UXTK' }],
      });
      await measure('welcome');
      await press(page, 'Adım adım kurulum');
      await measure('apps');
      for (const [label, next] of GUIDE_CLASSIC.slice(1)) {
        await press(page, label);
        await measure(next);
      }
      await press(page, 'Yazı görünmüyor');
      await measure('noverify');
      await press(page, 'Tekrar baktım, yazıyor');
      await measure('search');
      // The TVs that answered but are not ready, each with the watch's note.
      for (const [reason, name] of [['devModeOff', 'devmodeoff'], ['wrongHost', 'wronghost'], ['notActive', 'notactive'], ['unknown', 'notaccepted']]) {
        await deliver(page, 'scanResult', {
          localIp: '192.168.1.20', tvs: [], unidentified: [],
          notReady: [{ ip: '192.168.0.50', localIp: '192.168.0.20', name: 'Salon TV', modelName: '', reason, developerIP: '192.168.0.99' }],
        });
        await measure(name);
        await press(page, 'Tekrar ara');
      }
      await deliver(page, 'scanResult', { localIp: '192.168.1.20', tvs: [] });
      await measure('notfound');
      await press(page, "TV'nin IP adresini gir");
      await measure('manual');
      await page.locator('#manualIp').fill('192.168.1.47');
      await press(page, 'Bağlan');
      await deliver(page, 'tvConnected', {
        ok: false, ip: '192.168.1.47', error: 'Connection refused', family: 'connect_refused',
        explanation: "TV bağlantıyı reddetti. Developer mode kapalı olabilir ya da TV, Developer mode açıldıktan sonra yeniden başlatılmamış olabilir. Adımları tekrarlayıp TV'yi yeniden başlatın, sonra tekrar deneyin.",
      });
      await measure('connectfailed');
      await press(page, 'Tekrar dene');
      // Seen through another address than the one shown: the marked line too.
      await deliver(page, 'tvConnected', { ok: true, ip: '192.168.1.47', banner: 'UE55', duid: 'DUID1', localIp: '192.168.0.20' });
      await measure('found');
      await press(page, 'Giriş yap ve kur');
      await deliver(page, 'installProgress', { stage: 'auth', percent: 5, message: '' });
      await measure('installing');
      await deliver(page, 'installSuccess', { ip: '192.168.1.47', duid: 'DUID1', appId: 'KivanoSgTV.KivanoSamsung' });
      await measure('done');
      await deliver(page, 'installError', {
        stage: 'failed', family: 'clock_behind', message: 'install failed[118, -12] not valid yet',
        explanation: "TV'nin saati geride. TV'nin Ayarlar › Genel › Sistem Yöneticisi › Saat bölümünde saati otomatik yapın, sonra tekrar deneyin.",
      });
      await measure('failed');
      await deliver(page, 'sessionExpired', {});
      await measure('expired');

      const table = figures.map((f) => `${f.screen.padEnd(14)} ${f.kind.padEnd(4)} lowest ${f.lowest.toFixed(2)}  99% of pixels ≥ ${f.p1.toFixed(2)}`);
      t.diagnostic(`contrast at ${viewport.width}x${viewport.height}:\n${table.join('\n')}`);
      console.log(`contrast at ${viewport.width}x${viewport.height}:\n${table.join('\n')}`);
      const below = figures.filter((f) => f.lowest < AA).map((f) => `${f.screen} ${f.kind} ${f.lowest.toFixed(2)}`);
      assert.deepEqual(below, [], 'text below 4.5:1');
      await close();
    });
  }
});
