// The events as the page tests know them (event-shapes.json): the file in the one form that the
// C++ tests write it in, the check of every event a test hands the page, and the page's reading
// of members against it (a member the server never sends is an error, where the page is told the
// shapes; without them, as the program serves the page, every member is optional).
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import {
  EVENT_SHAPES, GUIDE_CLASSIC, ROOT, deliver, deliverUnchecked, expectScreen, press,
  staticPageTests, unsentParts, walk,
} from './support.js';

const pages = staticPageTests();
const { open } = pages;

// The shapes less one member, or one event.
function without(event, member) {
  const shapes = structuredClone(EVENT_SHAPES);
  if (member) delete shapes[event][member];
  else delete shapes[event];
  return shapes;
}

describe('event shapes', () => {
  test('the file holds its keys sorted, two blanks of indentation and a final line feed', () => {
    const text = readFileSync(path.join(ROOT, 'tests/browser/event-shapes.json'), 'utf8');
    const sorted = (shape) => Object.fromEntries(Object.keys(shape).sort().map((k) => [k, sorted(shape[k])]));
    assert.equal(text, `${JSON.stringify(sorted(JSON.parse(text)), null, 2)}\n`);
  });

  test('an event a test makes is checked against them, into its lists', () => {
    const tv = { ip: '192.168.1.47', banner: 'UE55', duid: 'D', localIp: '192.168.1.20' };
    for (const [event, payload, unsent] of [
      ['scanResult', { localIp: '', tvs: [tv], notReady: [], addresses: [{ ip: '1', adapter: 'a', kind: 'wired' }] }, []],
      ['scanResult', { localIp: '', tvs: [tv, { ...tv, nmae: 'Salon TV' }] }, ['scanResult.tvs[].nmae']],
      ['scanResult', { tvs: ['192.168.1.47'] }, ['scanResult.tvs: "192.168.1.47", not an object']],
      ['tvConnected', { ok: true, ...tv, name: { text: 'Salon TV' } }, ['tvConnected.name: an object, not a text']],
      ['tvState', { ip: tv.ip, state: 'ready', reason: 'ready' }, ['tvState.reason']],
      ['installDone', {}, ['event installDone']],
    ]) {
      assert.deepEqual(unsentParts(event, payload), unsent, JSON.stringify(payload));
    }
  });

  test('a member the page reads but the event does not carry is an error; the page as served reads on', async () => {
    const connect = async (page) => {
      await walk(page, GUIDE_CLASSIC);
      await press(page, 'Yazıyı gördüm');
      await deliver(page, 'scanResult', { localIp: '', tvs: [] });
      await walk(page, [["TV'nin IP adresini gir", 'manual']]);
      await page.locator('#manualIp').fill('192.168.1.47');
      await walk(page, [['Bağlan', 'connecting']]);
    };
    const found = { ok: true, ip: '192.168.1.47', banner: 'UE55', duid: 'D' };
    let page = await open({ eventShapes: without('tvConnected', 'duid') });
    await connect(page);
    await assert.rejects(deliverUnchecked(page, 'tvConnected', found), /tvConnected has no member duid/);
    await pages.session.close();
    pages.session = undefined;

    page = await open({ eventShapes: null });
    await connect(page);
    await deliver(page, 'tvConnected', found);
    await expectScreen(page, 'found');
  });

  test('a page that handles an event the server never sends does not start', async () => {
    await open({ eventShapes: without('installCancelled') });
    assert.deepEqual(pages.session.problems, ['pageerror: no event installCancelled is sent']);
    pages.session.problems.length = 0;
  });
});
