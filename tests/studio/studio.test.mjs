// The studio page in headless chromium against velmora-player on a copy of the showcase.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import {
  copyShowcase, fetchJson, launchBrowser, nextMessage, openStudio, sheetPoint, startPlayer,
} from './harness.mjs';

// Status of a raw HTTP request: 101 when a WebSocket upgrade is accepted.
function requestStatus(url, headers = {}) {
  return new Promise((resolve, reject) => {
    const request = http.request(url, { headers, agent: false });
    request.on('response', (response) => { response.resume(); resolve(response.statusCode); });
    request.on('upgrade', (response, socket) => { socket.destroy(); resolve(response.statusCode); });
    request.on('error', reject);
    request.end();
  });
}

function upgradeHeaders(origin) {
  return { Connection: 'Upgrade', Upgrade: 'websocket', 'Sec-WebSocket-Version': '13',
    'Sec-WebSocket-Key': 'dGhlIHNhbXBsZSBub25jZQ==', Origin: origin };
}

// Mean red, green and blue of the preview picture, and the count of pictures so far.
function previewPixels(page) {
  return page.evaluate(async () => {
    const img = await createImageBitmap(window.studio.preview.lastPicture);
    const canvas = document.createElement('canvas');
    canvas.width = img.width;
    canvas.height = img.height;
    const ctx = canvas.getContext('2d');
    ctx.drawImage(img, 0, 0);
    const data = ctx.getImageData(0, 0, canvas.width, canvas.height).data;
    const sum = [0, 0, 0];
    for (let i = 0; i < data.length; i += 4) for (let c = 0; c < 3; c++) sum[c] += data[i + c];
    const n = data.length / 4;
    return { mean: sum.map((s) => s / n), width: canvas.width, pictures: window.studio.preview.pictures };
  });
}

async function pictureAfter(page, count) {
  await page.waitForFunction((n) => window.studio.preview.pictures > n, count, { timeout: 10000 });
  return previewPixels(page);
}

async function save(page) {
  const answer = nextMessage(page, (m) => m.type === 'saved' || m.type === 'rejected');
  await page.click('#save');
  const saved = await answer;
  assert.equal(saved.type, 'saved', saved.error);
  return Object.fromEntries(saved.files.map((file) => [file, fs.readFileSync(file)]));
}

async function pause(page) {
  if (!(await page.evaluate(() => window.studio.transport.paused))) {
    const paused = nextMessage(page, (m) => m.type === 'state' && m.paused);
    await page.keyboard.press('Space');
    await paused;
  }
}

describe('the studio on the showcase', () => {
  let copy, player, browser, page, origin, info;

  before(async () => {
    copy = copyShowcase();
    player = await startPlayer(copy.project);
    origin = new URL(player.url).origin;
    browser = await launchBrowser();
    page = await openStudio(browser, player.url);
    info = await fetchJson(player.url + 'api/project');
  });

  after(async () => {
    await browser?.close();
    await player?.stop();
    if (copy) fs.rmSync(copy.dir, { recursive: true, force: true });
  });

  test('one row per operator with its name, type and target', async () => {
    const rows = await page.$$eval('.op-row', (divs) => divs.map((d) =>
      [...d.querySelectorAll('.name, .type, .target')].map((s) => s.textContent)));
    const expected = info.project.operators.map((op, i) => [op.name || `#${i}`, op.type_name, `→${op.target}`]);
    assert.ok(expected.length > 1);
    assert.deepEqual(rows, expected);
  });

  test('requests without the token and sockets from another origin are refused', async () => {
    const token = new URL(player.url).pathname;
    assert.equal(await requestStatus(`${origin}${token}api/project`), 200);
    assert.equal(await requestStatus(`${origin}/api/project`), 403);
    assert.equal(await requestStatus(`${origin}/${'0'.repeat(32)}/api/project`), 403);
    assert.equal(await requestStatus(`${origin}${token}api/project`, { Host: 'elsewhere.example' }), 403);
    assert.equal(await requestStatus(`${origin}${token}ws`, upgradeHeaders(origin)), 101);
    assert.equal(await requestStatus(`${origin}${token}ws`, upgradeHeaders('http://elsewhere.example')), 403);
    assert.equal(await requestStatus(`${origin}/ws`, upgradeHeaders(origin)), 403);
  });

  test('space pauses, and a click on the ruler seeks the player', async () => {
    await pause(page);
    const target = Math.round(info.lengthMs * 0.4);
    const x = await page.evaluate((ms) => window.studio.scale.msToX(ms), target);
    const box = await page.locator('#ruler').boundingBox();
    const seeked = nextMessage(page, (m) => m.type === 'state' && Math.abs(m.ms - target) < 100);
    await page.mouse.click(box.x + x, box.y + 10);
    const state = await seeked;
    assert.ok(state.paused);
    // The player stays there while paused.
    const later = await nextMessage(page, (m) => m.type === 'state');
    assert.ok(Math.abs(later.ms - state.ms) < 1, `${later.ms} vs ${state.ms}`);
  });

  test('shift-drag on the ruler sets a loop snapped to beats, and No loop clears it', async () => {
    const { beatMs, fromX, toX } = await page.evaluate(() => {
      const { scale } = window.studio;
      return { beatMs: scale.beatMs, fromX: scale.msToX(10 * scale.beatMs + 40), toX: scale.msToX(18 * scale.beatMs - 40) };
    });
    const box = await page.locator('#ruler').boundingBox();
    const looped = nextMessage(page, (m) => m.type === 'state' && m.loop);
    await page.keyboard.down('Shift');
    await page.mouse.move(box.x + fromX, box.y + 10);
    await page.mouse.down();
    await page.mouse.move(box.x + toX, box.y + 10, { steps: 4 });
    await page.mouse.up();
    await page.keyboard.up('Shift');
    assert.deepEqual((await looped).loop, { from: Math.round(10 * beatMs), to: Math.round(18 * beatMs) });
    const cleared = nextMessage(page, (m) => m.type === 'state' && m.loop === null);
    await page.click('#loop-clear');
    await cleared;
  });

  test('a click on a track lane adds a key at the snapped row, and Delete removes it', async () => {
    const lane = await page.evaluate(() => {
      const { sheet, model, scale } = window.studio;
      const index = model.operators.findIndex((op) => op.type_name === 'clear');
      sheet.expanded.add(index);
      sheet.rebuild();
      const row = sheet.rows.find((r) => r.kind === 'lane' && r.index === index && r.track.name.endsWith('.red'));
      document.getElementById('rows-scroll').scrollTop = row.y - 40;
      return { name: row.track.name, x: scale.msToX(3 * scale.beatMs + 60), y: row.y + row.h / 2, rowsPerBeat: scale.rowsPerBeat };
    });
    const tracksOf = async () => (await fetchJson(player.url + 'api/project')).tracks.tracks;
    const keysOf = (tracks) => tracks.find((t) => t.name === lane.name)?.keys ?? [];
    assert.deepEqual(keysOf(await tracksOf()), []);
    let applied = nextMessage(page, (m) => m.type === 'applied');
    const at = await sheetPoint(page, lane.x, lane.y);
    await page.mouse.click(at.x, at.y);
    await applied;
    assert.deepEqual(keysOf(await tracksOf()).map((k) => k.row), [3 * lane.rowsPerBeat]);
    // Project edits leave out the unchanged tracks; the player keeps the unsaved key.
    for (const suffix of [' renamed', '']) {
      applied = nextMessage(page, (m) => m.type === 'applied');
      await page.evaluate((name) => window.studio.model.commit((p) => { p.operators.at(-1).name = name; }),
        info.project.operators.at(-1).name + suffix);
      await applied;
      assert.deepEqual(keysOf(await tracksOf()).map((k) => k.row), [3 * lane.rowsPerBeat]);
    }
    applied = nextMessage(page, (m) => m.type === 'applied');
    await page.keyboard.press('Delete');
    await applied;
    assert.deepEqual(keysOf(await tracksOf()), []);
  });

  test('a track key dragged up and one beat right saves its new value and row, undone in one step', async () => {
    const before = await save(page);
    const trackFile = Object.keys(before).find((f) => f.endsWith('.rocket'));
    const keysIn = (files) => [...files[trackFile].toString().matchAll(/<key row="(\d+)" value="([^"]+)"/g)]
      .map((m) => ({ row: Number(m[1]), value: Number(m[2]) }));
    const lane = await page.evaluate(() => {
      const { sheet, model, scale } = window.studio;
      const index = model.operators.findIndex((op) => op.type_name === 'clear');
      sheet.expanded.add(index);
      sheet.rebuild();
      const row = sheet.rows.find((r) => r.kind === 'lane' && r.index === index && r.track.name.endsWith('.green'));
      const beat = scale.rowsPerBeat;
      model.commit((p, tracks) => {
        tracks.tracks.find((t) => t.name === row.track.name).keys.push(
          { row: 0, value: 0, interpolation: 1 }, { row: 2 * beat, value: 100, interpolation: 1 });
      });
      sheet.rebuild();
      const lane = sheet.rows.find((r) => r.kind === 'lane' && r.track.name === row.track.name);
      document.getElementById('rows-scroll').scrollTop = lane.y - 40;
      return { name: lane.track.name, beat, x: scale.msToX(scale.rowToMs(2 * beat)), y: sheet.laneY(lane, 100),
        beatPx: scale.beatMs / scale.msPerPx, perPx: 100 / (lane.h - 8) };
    });
    const added = await save(page);
    assert.deepEqual(keysIn(added).filter((k) => k.value === 100), [{ row: 2 * lane.beat, value: 100 }]);

    const from = await sheetPoint(page, lane.x, lane.y);
    const applied = nextMessage(page, (m) => m.type === 'applied');
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(from.x + lane.beatPx / 2, from.y - 10, { steps: 3 });
    await page.mouse.move(from.x + lane.beatPx, from.y - 20, { steps: 3 });
    await page.mouse.up();
    await applied;
    const moved = keysIn(await save(page));
    const key = moved.find((k) => k.row === 3 * lane.beat);
    assert.ok(key, `a key one beat later: ${JSON.stringify(moved)}`);
    assert.ok(Math.abs(key.value - (100 + 20 * lane.perPx)) <= lane.perPx + 0.5, `value ${key.value}`);
    assert.equal(moved.filter((k) => k.row === 2 * lane.beat).length, 0);
    assert.equal(moved.length, keysIn(added).length);
    assert.deepEqual(await page.evaluate(() => window.studio.selection.trackRow), 3 * lane.beat);

    let undone = nextMessage(page, (m) => m.type === 'applied');
    await page.click('#undo');
    await undone;
    assert.ok((await save(page))[trackFile].equals(added[trackFile]), 'the drag is undone in one step');
    undone = nextMessage(page, (m) => m.type === 'applied');
    await page.click('#undo');   // the two keys added above
    await undone;
    assert.deepEqual(keysIn(await save(page)), keysIn(before));
    await page.evaluate(() => window.studio.sheet.select({ op: null, key: null, track: null, trackRow: null }));
  });

  test('keys and operators are added, reordered and deleted in the panel, and undone', async () => {
    const projectOf = async () => (await fetchJson(player.url + 'api/project')).project;
    const original = await projectOf();
    const click = async (selector) => {
      const applied = nextMessage(page, (m) => m.type === 'applied');
      await page.click(selector);
      await applied;
    };
    await page.locator('.op-row[data-index="0"]').click();
    await click('#add-key');
    let now = await projectOf();
    assert.equal(now.operators[0].keys.length, original.operators[0].keys.length + 1);
    assert.deepEqual(now.operators[0].keys.slice(0, -1), original.operators[0].keys);
    await click('#op-down');
    now = await projectOf();
    assert.equal(now.operators[1].name, original.operators[0].name);
    assert.equal(now.operators[0].name, original.operators[1].name);
    await click('#delete-operator');
    now = await projectOf();
    assert.equal(now.operators.length, original.operators.length - 1);
    assert.equal(now.operators[1].name, original.operators[2].name);
    for (let i = 0; i < 3; i++) await click('#undo');
    assert.deepEqual(await projectOf(), original);
  });

  test("the waveform is drawn from the player's peaks of the music", async () => {
    const peaks = await fetchJson(player.url + 'api/waveform');
    assert.ok(peaks.peaks.length > 100, 'the showcase has music');
    const drawn = await page.evaluate(() => {
      const canvas = document.getElementById('waveform');
      const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      const columns = [];
      for (let x = 0; x < canvas.width; x++) {
        let top = -1, bottom = -1;
        for (let y = 0; y < canvas.height; y++) {
          const i = (y * canvas.width + x) * 4;
          if (data[i + 2] > 150 && data[i] < 120) { if (top < 0) top = y; bottom = y; }
        }
        columns.push(top < 0 ? 0 : bottom - top + 1);
      }
      const { startMs, msPerPx } = window.studio.scale;
      return { columns, startMs, msPerPx, height: canvas.height };
    });
    // Expected height of each column from the peaks it covers.
    const expected = drawn.columns.map((_, x) => {
      const from = Math.floor((drawn.startMs + x * drawn.msPerPx) / peaks.msPerPeak);
      const to = Math.ceil((drawn.startMs + (x + 1) * drawn.msPerPx) / peaks.msPerPeak);
      const covered = peaks.peaks.slice(from, Math.max(to, from + 1));
      if (covered.length === 0) return 0;
      const low = Math.min(...covered.map((p) => p[0])), high = Math.max(...covered.map((p) => p[1]));
      return Math.max(1, Math.round(drawn.height / 2 * (high - low)));
    });
    const loud = expected.indexOf(Math.max(...expected));
    const quiet = expected.indexOf(Math.min(...expected.filter((h) => h > 0)));
    assert.ok(expected[loud] - expected[quiet] > 8, 'the music has loud and quiet parts');
    assert.ok(drawn.columns[loud] - drawn.columns[quiet] > 8);
    const off = drawn.columns.filter((h, x) => Math.abs(h - expected[x]) > 2).length;
    assert.ok(off <= drawn.columns.length / 100, `${off} of ${drawn.columns.length} columns differ from the peaks`);
  });

  test('a key dragged by one beat saves one beat later, and undo restores the saved bytes', async () => {
    const before = await save(page);
    const projectFile = Object.keys(before).find((f) => f.endsWith('.json'));
    const saved = JSON.parse(before[projectFile]);
    const target = await page.evaluate(() => {
      const { model, scale, sheet } = window.studio;
      const beat = scale.beatMs;
      for (const [index, op] of model.operators.entries()) {
        const k = op.keys.findIndex((key) => key.start % beat === 0 && (key.end - key.start) / scale.msPerPx > 30);
        if (k < 0) continue;
        const row = sheet.rows.find((r) => r.kind === 'op' && r.index === index);
        document.getElementById('rows-scroll').scrollTop = row.y;
        const box = sheet.keyBox(index, k);
        return { index, k, x: (box.x0 + box.x1) / 2, y: (box.y0 + box.y1) / 2, beatPx: beat / scale.msPerPx, beat };
      }
      return null;
    });
    assert.ok(target, 'a key on a beat, wide enough to drag');
    const from = await sheetPoint(page, target.x, target.y);
    let applied = nextMessage(page, (m) => m.type === 'applied');
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(from.x + target.beatPx / 2, from.y, { steps: 3 });
    await page.mouse.move(from.x + target.beatPx, from.y, { steps: 3 });
    await page.mouse.up();
    await applied;

    const moved = await save(page);
    const expected = structuredClone(saved);
    const key = expected.operators[target.index].keys[target.k];
    key.start += Math.round(target.beat);
    key.end += Math.round(target.beat);
    assert.deepEqual(JSON.parse(moved[projectFile]), expected);

    applied = nextMessage(page, (m) => m.type === 'applied');
    await page.keyboard.press('Control+z');
    await applied;
    const undone = await save(page);
    for (const file of Object.keys(before)) assert.ok(undone[file].equals(before[file]), `${file} is back as saved`);
  });

  test('editing a clear colour in the panel changes the preview', async () => {
    await page.check('#preview-on');
    const index = info.project.operators.findIndex((op) => op.type_name === 'clear');
    assert.ok(index >= 0);
    const key = info.project.operators[index].keys[0];
    const seeked = nextMessage(page, (m) => m.type === 'state' && Math.abs(m.ms - (key.start + key.end) / 2) < 2);
    await page.evaluate((ms) => window.studio.transport.seek(ms), Math.round((key.start + key.end) / 2));
    await seeked;
    const first = await pictureAfter(page, await page.evaluate(() => window.studio.preview.pictures));
    const steady = await pictureAfter(page, first.pictures);
    assert.equal(steady.width, 320);

    await page.locator(`.op-row[data-index="${index}"]`).click();
    const colour = steady.mean[0] > 128 ? [0, 0, 0] : [255, 255, 255];
    for (const [c, value] of colour.entries()) {
      const applied = nextMessage(page, (m) => m.type === 'applied');
      await page.fill(`[name="param-colour-${c}"]`, String(value));
      await page.press(`[name="param-colour-${c}"]`, 'Enter');
      await applied;
    }
    const edited = await pictureAfter(page, await page.evaluate(() => window.studio.preview.pictures));
    const change = (a, b) => Math.max(...a.mean.map((v, c) => Math.abs(v - b.mean[c])));
    assert.ok(change(first, steady) < 2, `the preview is steady while paused (${change(first, steady)})`);
    assert.ok(change(steady, edited) > 10, `the clear colour shows (${change(steady, edited)})`);
  });

  test('an edit the player refuses shows why, and the page returns to what the player plays', async () => {
    const index = info.project.operators.findIndex((op) => op.keys.length > 0);
    const key = await page.evaluate((i) => {
      window.studio.sheet.select({ op: i, key: 0, track: null, trackRow: null });
      return window.studio.model.operators[i].keys[0];
    }, index);
    const refused = nextMessage(page, (m) => m.type === 'rejected');
    await page.fill('[name="key-end"]', String(key.start - 10));
    await page.press('[name="key-end"]', 'Enter');
    await refused;
    await page.locator('#error').waitFor({ state: 'visible' });
    await page.waitForFunction(([i, end]) => window.studio.model.operators[i].keys[0].end === end, [index, key.end]);
    assert.equal(await page.inputValue('[name="key-end"]'), String(key.end));

    const applied = nextMessage(page, (m) => m.type === 'applied');
    await page.fill('[name="key-from"]', String(key.from + 1));
    await page.press('[name="key-from"]', 'Enter');
    await applied;
    await page.locator('#error').waitFor({ state: 'hidden' });
  });

  test('the random box gives a key from = -303, shown as random in the panel', async () => {
    const index = info.project.operators.findIndex((op) => op.keys.length > 0 && op.keys[0].from !== -303);
    await page.evaluate((i) => window.studio.sheet.select({ op: i, key: 0, track: null, trackRow: null }), index);
    let applied = nextMessage(page, (m) => m.type === 'applied');
    await page.check('[name="key-random"]');
    await applied;
    const project = (await fetchJson(player.url + 'api/project')).project;
    assert.equal(project.operators[index].keys[0].from, -303);
    await page.locator('[name="key-mid"][disabled]').waitFor();
    assert.equal(await page.inputValue('[name="key-from"]'), '');
    applied = nextMessage(page, (m) => m.type === 'applied');
    await page.click('#undo');
    await applied;
    await page.locator('[name="key-random"]:not(:checked)').waitFor();
  });

  test('a reload from disk in the middle of a drag ends the drag and keeps what was loaded', async () => {
    const target = await page.evaluate(() => {
      const { model, scale, sheet } = window.studio;
      const wide = (op) => op.keys.length > 0 && (op.keys[0].end - op.keys[0].start) / scale.msPerPx > 30;
      const index = model.operators.findIndex(wide);
      const row = sheet.rows.find((r) => r.kind === 'op' && r.index === index);
      document.getElementById('rows-scroll').scrollTop = row.y;
      const box = sheet.keyBox(index, 0);
      return { index, x: (box.x0 + box.x1) / 2, y: (box.y0 + box.y1) / 2, beatPx: scale.beatMs / scale.msPerPx };
    });
    const from = await sheetPoint(page, target.x, target.y);
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(from.x + target.beatPx, from.y, { steps: 3 });
    const onDisk = JSON.parse(fs.readFileSync(copy.project, 'utf8'));
    const key = onDisk.operators[target.index].keys[0];
    key.from += 7;
    const reloaded = nextMessage(page, (m) => m.type === 'reloaded', 15000);
    fs.writeFileSync(copy.project, JSON.stringify(onDisk, null, 2));
    await reloaded;
    await page.mouse.move(from.x + 2 * target.beatPx, from.y, { steps: 3 });
    await page.mouse.up();
    assert.equal(await page.evaluate(() => window.studio.model.undoStack.length), 0, 'no edit after the reload');
    const played = (await fetchJson(player.url + 'api/project')).project.operators[target.index].keys[0];
    assert.deepEqual([played.start, played.end, played.from], [key.start, key.end, key.from]);
    const shown = await page.evaluate((i) => window.studio.model.operators[i].keys[0], target.index);
    assert.deepEqual([shown.start, shown.from], [key.start, key.from]);
    assert.deepEqual(page.studioErrors ?? [], []);
  });

  test('a broken project file written behind the page shows its error there', async () => {
    assert.equal(await page.locator('#error').isVisible(), false);
    fs.writeFileSync(copy.project, '{\n  "name": "showcase",\n  "operators": [ broken\n');
    await page.locator('#error').waitFor({ state: 'visible', timeout: 15000 });
    const text = await page.locator('#error').textContent();
    assert.match(text, new RegExp(`${path.basename(copy.project)}:3`));
    // The last good version plays on.
    await nextMessage(page, (m) => m.type === 'state');
    assert.deepEqual(page.studioErrors ?? [], []);
  });
});
