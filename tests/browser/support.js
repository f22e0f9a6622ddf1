// Shared pieces of the page tests: a static server for the asset folder, Debian's Chromium
// started through playwright-core and Debian's Firefox ESR through puppeteer-core, a page opened
// with a recording test bridge and the shapes of the server's events, an accessibility audit, the
// titles and labels the page keeps, and small steps (press a button after the tap guard, read the
// screen, deliver an event as the server could send it). The steps that read the screen work on
// a page of either library.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, mkdirSync, existsSync, statSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { after, afterEach, before } from 'node:test';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import puppeteer from 'puppeteer-core';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const ASSETS = path.join(ROOT, 'assets');
export const SCREENSHOTS = path.join(ROOT, 'tests/browser/screenshots');

// The page's words that it keeps as data below its script (it reads them from there too): the
// labels of the buttons the server's sentences name, and every screen's title.
const PAGE = readFileSync(path.join(ASSETS, 'guide.html'), 'utf8');
export function pageData(id) {
  const block = new RegExp(`<script type="application/json" id="${id}">([\\s\\S]*?)</script>`).exec(PAGE);
  assert.ok(block, `the page keeps ${id}`);
  return JSON.parse(block[1]);
}
export const LABELS = pageData('kivano-labels');
// By screen; a screen with more than one title names the others after it ("ip.noAddress"), and
// "{tv}" in one stands for a TV's name.
export const TITLES = pageData('kivano-titles');
// The Host PC IP step says so when this computer has no address to enter there.
export const NO_ADDRESS_TITLE = TITLES['ip.noAddress'];
// A connect that a device at the address refused or dropped says so.
export const REFUSED_TITLE = TITLES['connectfailed.refused'];

function titleOf(name, title) {
  return Object.entries(TITLES).some(([key, pattern]) => {
    if (key !== name && !key.startsWith(`${name}.`)) return false;
    const [head, tail] = pattern.split('{tv}');
    if (tail === undefined) return title === pattern;
    return title.length > head.length + tail.length && title.startsWith(head) && title.endsWith(tail);
  });
}

// The members of every event the server sends (the C++ tests check the file against the
// server's events). The page is handed them as it opens: reading a member outside an event's
// shape is then an error of the page.
export const EVENT_SHAPES = JSON.parse(readFileSync(path.join(ROOT, 'tests/browser/event-shapes.json'), 'utf8'));
export function handEventShapes(shapes) {
  window.__kivanoEventShapes = shapes;
}

// What of an event, as a test makes it, the server never sends: a name that is no event of it,
// members outside the event's shape ("scanResult.tvs[].nmae"), an object where a text belongs
// or something else where objects do. Empty for an event the server could send.
export function unsentParts(event, payload) {
  if (!Object.hasOwn(EVENT_SHAPES, event)) return [`event ${event}`];
  const unsent = [];
  const visit = (object, shape, where) => {
    for (const [name, value] of Object.entries(object)) {
      const at = `${where}.${name}`;
      if (!Object.hasOwn(shape, name)) {
        unsent.push(at);
        continue;
      }
      const inner = shape[name];
      const list = Array.isArray(value);
      for (const item of list ? value : [value]) {
        const isObject = item !== null && typeof item === 'object' && !Array.isArray(item);
        if (Object.keys(inner).length === 0) {
          if (item !== null && typeof item === 'object') unsent.push(`${at}: an object, not a text`);
        } else if (isObject) {
          visit(item, inner, list ? `${at}[]` : at);
        } else {
          unsent.push(`${at}: ${JSON.stringify(item)}, not an object`);
        }
      }
    }
  };
  if (payload === null || typeof payload !== 'object' || Array.isArray(payload)) return [`${event}: no object`];
  visit(payload, EVENT_SHAPES[event], event);
  return unsent;
}

const CONTENT_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.ttf': 'font/ttf',
  '.webp': 'image/webp',
  '.txt': 'text/plain; charset=utf-8',
};

// Serves the asset folder as stored ("/" is the page), on a free loopback port.
export async function startStaticServer() {
  const server = http.createServer((req, res) => {
    const urlPath = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const rel = urlPath === '/' ? 'guide.html' : urlPath.replace(/^\/+/, '');
    const file = path.resolve(ASSETS, rel);
    if (!file.startsWith(ASSETS + path.sep) || !existsSync(file) || !statSync(file).isFile()) {
      res.writeHead(404, { 'Content-Type': 'text/plain' }).end('404 page not found\n');
      return;
    }
    const type = CONTENT_TYPES[path.extname(file)] || 'application/octet-stream';
    res.writeHead(200, { 'Content-Type': type }).end(readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, url: `http://127.0.0.1:${server.address().port}` };
}

// The accessibility rules every screen is held to: WCAG 2.1 A and AA, and axe's best practices.
const AXE_TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'best-practice'];
const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

// The timers axe waits on. The page tests pause the page's clock, which would hold axe too: this
// script, added before the clock is installed, keeps the browser's own timers for it.
export function keepRealTimers() {
  const timers = {};
  for (const name of ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval',
                      'requestAnimationFrame', 'cancelAnimationFrame']) {
    timers[name] = window[name].bind(window);
  }
  Object.defineProperty(window, '__realTimers', { value: timers });
}
const TIMER_NAMES = 'setTimeout, clearTimeout, setInterval, clearInterval, requestAnimationFrame, cancelAnimationFrame';
// axe's source run with those timers in its scope. The page's content policy admits only its own
// inline scripts, so axe is not added as a script element: the source is evaluated through the
// browser's debugging protocol, which that policy does not govern, on the real server's page as
// on the static one.
const AXE_LOADER = `(function (${TIMER_NAMES}) {\n${AXE_SOURCE}\n}).apply(window, ` +
  `(function (t) { return [${TIMER_NAMES.split(', ').map((n) => `t.${n}`).join(', ')}]; })(window.__realTimers || window))`;

// Audits the screen shown with axe-core and returns its violations as "rule: element (help)" lines.
export async function accessibilityViolations(page) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.evaluate(AXE_LOADER);
  return page.evaluate(async (tags) => {
    const { violations } = await window.axe.run(document, {
      runOnly: { type: 'tag', values: tags }, resultTypes: ['violations'],
    });
    return violations.flatMap((v) => v.nodes.map((n) => `${v.id}: ${n.target.join(' ')} (${v.help})`));
  }, AXE_TAGS);
}

// Debian's Chromium, headless, with a fresh profile that playwright-core makes and removes.
export async function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox', '--disable-gpu', '--disable-quic', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--no-first-run',
    ],
  });
}

// Debian's Firefox ESR, headless, driven over WebDriver BiDi. Its profile is a fresh one that
// puppeteer-core makes and removes; the preferences keep it from reaching out on its own.
export async function launchFirefox() {
  return puppeteer.launch({
    browser: 'firefox',
    protocol: 'webDriverBiDi',
    executablePath: process.env.FIREFOX || '/usr/bin/firefox-esr',
    headless: true,
    extraPrefsFirefox: {
      'intl.accept_languages': 'tr-TR, tr',
      'app.update.enabled': false,
      'browser.safebrowsing.malware.enabled': false,
      'browser.safebrowsing.phishing.enabled': false,
      'datareporting.policy.dataSubmissionEnabled': false,
      'network.captive-portal-service.enabled': false,
      'network.connectivity-service.enabled': false,
    },
  });
}

// A test bridge that records every call in window.__bridgeCalls. `omit` names functions to leave
// out; `bridge: false` leaves the bridge out entirely. `platformNeeded` is what the package
// requires of a TV, as getPlatformNeeded gives it. `networks`, when given, is what
// getDeviceAddresses returns ({ addresses, vpnHoldsDefaultRoute }); without it the bridge has no
// such function, as an older host.
function installTestBridge({ hostIp, omit, networks, platformNeeded }) {
  window.__bridgeCalls = [];
  const record = (name) => (...args) => { window.__bridgeCalls.push([name, ...args]); };
  const bridge = {
    getDeviceWifiIp: () => { window.__bridgeCalls.push(['getDeviceWifiIp']); return hostIp; },
    getDeviceFormFactor: () => 'desktop',
    scanForTvs: record('scanForTvs'),
    connectTv: record('connectTv'),
    startSamsungLoginAndInstall: record('startSamsungLoginAndInstall'),
    cancelInstall: record('cancelInstall'),
    reopenSignIn: record('reopenSignIn'),
    watchTv: record('watchTv'),
    saveLog: record('saveLog'),
    getPlatformNeeded: () => ({ ...platformNeeded }),
  };
  if (networks !== undefined) {
    bridge.getDeviceAddresses = () => {
      window.__bridgeCalls.push(['getDeviceAddresses']);
      return JSON.parse(JSON.stringify(networks));
    };
  }
  for (const name of omit) delete bridge[name];
  window.KivanoInstallerBridge = bridge;
}

// Opens the page with a paused fake clock, so the tap guard and timers follow the test, and with
// the events' shapes handed over (`eventShapes`: another table, or null for none as the program
// serves the page).
export async function openPage(browser, baseUrl, options = {}) {
  const { hostIp = '192.168.1.20', networks, bridge = true, omit = [],
          platformNeeded = { version: '5.0', modelYear: 2019 },
          viewport = { width: 1280, height: 800 }, fakeClock = true, eventShapes = EVENT_SHAPES } = options;
  const context = await browser.newContext({ viewport, locale: 'tr-TR' });
  const page = await context.newPage();
  const problems = [];
  const requests = [];
  page.on('console', (msg) => {
    if (msg.type() === 'error' || msg.type() === 'warning') problems.push(`${msg.type()}: ${msg.text()}`);
  });
  page.on('pageerror', (err) => problems.push(`pageerror: ${err.message}`));
  page.on('request', (req) => requests.push(req.url()));
  await page.addInitScript(keepRealTimers);
  if (eventShapes) await page.addInitScript(handEventShapes, eventShapes);
  if (bridge) await page.addInitScript(installTestBridge, { hostIp, omit, networks, platformNeeded });
  if (fakeClock) await page.clock.install({ time: new Date('2026-01-05T10:00:00Z') });
  await page.goto(`${baseUrl}/`);
  await page.evaluate(() => document.fonts.ready);
  if (fakeClock) await page.clock.pauseAt(new Date('2026-01-05T10:01:00Z'));
  const session = { context, page, problems, requests };
  session.close = async () => {
    await context.close();
  };
  return session;
}

// The shared set-up of a file of page tests against the static page: one browser and one page
// server for the file, and after each test a check that its page logged no console errors or
// warnings. `open(options)` opens a page (see openPage); `session` is the open one, `web.url` the
// server's address.
export function staticPageTests() {
  const fixture = {};
  before(async () => {
    fixture.web = await startStaticServer();
    fixture.browser = await launchBrowser();
  });
  after(async () => {
    await fixture.browser?.close();
    fixture.web?.server.close();
  });
  afterEach(async () => {
    if (!fixture.session) return;
    const { problems, close } = fixture.session;
    fixture.session = undefined;
    await close();
    assert.deepEqual(problems, [], 'no console errors or warnings');
  });
  fixture.open = async (options) => {
    fixture.session = await openPage(fixture.browser, fixture.web.url, options);
    return fixture.session.page;
  };
  return fixture;
}

// A TV as the scan and connect events describe it (an older server, without name and model).
export const SAMPLE_TV = { ip: '192.168.1.47', banner: 'UE55NU7400', duid: 'DEADBEEF00' };
// A TV that tells its name and model.
export const NAMED_TV = {
  ip: '192.168.1.47', banner: 'UE55AU7000', duid: 'DEADBEEF00', localIp: '192.168.1.20',
  name: 'Salon TV', modelName: 'UE55AU7000UXTK', modelYear: '2021',
};

export async function title(page) {
  return page.evaluate(() => document.querySelector('#stage h1').textContent);
}

export const back = (page) => page.evaluate(() => window.kivanoBack());

// The screen shown, as the page names it, once its title is one that screen has.
export async function screen(page) {
  const [name, title] = await page.evaluate(() => [
    document.getElementById('stage').getAttribute('data-screen'),
    document.querySelector('#stage h1').textContent,
  ]);
  assert.ok(titleOf(name, title), `screen ${name} titled ${JSON.stringify(title)}`);
  return name;
}

export async function expectScreen(page, name) {
  assert.equal(await screen(page), name);
}

const TAP_GUARD_MS = 500;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Waits out the tap guard, then presses the button with this label: on a Playwright page by
// moving its paused clock, on a Puppeteer page (Firefox, with the browser's own clock) by waiting.
export async function press(page, label) {
  if (page.clock) {
    await page.clock.fastForward(TAP_GUARD_MS + 1);
    await page.getByRole('button', { name: label, exact: true }).click();
    return;
  }
  await sleep(TAP_GUARD_MS + 50);
  const found = await page.waitForFunction((text) => [...document.querySelectorAll('button')]
    .find((b) => b.textContent === text && b.checkVisibility()), { timeout: 5000 }, label);
  await found.asElement().click();
}

// Presses through a list of [button label, screen it leads to] pairs.
export async function walk(page, steps) {
  for (const [label, next] of steps) {
    await press(page, label);
    await expectScreen(page, next);
  }
}

// Hands the page an event as the server could send it.
export async function deliver(page, event, payload) {
  assert.deepEqual(unsentParts(event, payload), [], `${event} as the server sends it`);
  await deliverUnchecked(page, event, payload);
}
// Hands the page what the server never sends, to see that the page lets it pass.
export async function deliverUnchecked(page, event, payload) {
  await page.evaluate(([e, p]) => window.onKivanoInstallerEvent(e, p), [event, payload]);
}

export async function bridgeCalls(page) {
  return page.evaluate(() => window.__bridgeCalls.filter(
    (c) => c[0] !== 'getDeviceWifiIp' && c[0] !== 'getDeviceAddresses'));
}

export async function buttonLabels(page) {
  return page.evaluate(() => [...document.querySelectorAll('#actions button')].map((b) => b.textContent));
}

export async function dotState(page) {
  return page.locator('#dots span').evaluateAll((dots) =>
    dots.map((d) => (d.classList.contains('reached') ? 'x' : '.')).join(''));
}

export async function stageText(page) {
  return page.evaluate(() => document.querySelector('#stage p.text')?.textContent ?? '');
}

export function freshDir(prefix) {
  return mkdtempSync(path.join(tmpdir(), prefix));
}

export function removeDir(dir) {
  rmSync(dir, { recursive: true, force: true });
}

export function screenshotPath(name) {
  mkdirSync(SCREENSHOTS, { recursive: true });
  return path.join(SCREENSHOTS, name);
}

// The guided steps up to "verify" for both remote types: [button, next screen] pairs.
export const GUIDE_CLASSIC = [
  ['Başla', 'apps'], ['İleri', 'menu'], ['İleri', 'remote'], ['Rakamlı kumanda', 'digits'],
  ['Pencere açıldı', 'devmode'], ['İleri', 'ip'], ['İleri', 'restart'], ['TV açıldı', 'verify'],
];
export const GUIDE_SMART = [
  ['Başla', 'apps'], ['İleri', 'menu'], ['İleri', 'remote'], ['Akıllı kumanda', 'k123'],
  ['İleri', 'keypad'], ['Pencere açıldı', 'devmode'], ['İleri', 'ip'], ['İleri', 'restart'],
  ['TV açıldı', 'verify'],
];
