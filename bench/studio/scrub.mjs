// Benchmark of the studio page on a large project: 101 operators of 101 keys each.
// Prints the page's frames per second while the ruler is scrubbed in headless chromium
// (animation frames counted by the page), and the time from sending an edit to the first
// preview picture after the player's "applied" (browser timestamps), and the page's own work
// before an edit is sent.
//
//   node bench/studio/scrub.mjs            (after building; paths as in tests/studio/harness.mjs)
//   node bench/studio/scrub.mjs showcase   the same on a copy of the showcase's project

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { copyShowcase, launchBrowser, openStudio, setting, startPlayer } from '../../tests/studio/harness.mjs';

const OPERATORS = 101;
const KEYS = 101;
const KEY_MS = 1000;
const SCRUB_SECONDS = 5;
const EDITS = 20;

function largeProject() {
  const operators = Array.from({ length: OPERATORS }, (_, i) => ({
    type_name: 'clear', target: 0, name: `clear ${i}`,
    params: { colour: [i * 2 % 256, 40, 90], buffers: { colour: 1, depth: 1, accum: 0, stencil: 0 } },
    keys: Array.from({ length: KEYS }, (_, k) => ({
      start: k * KEY_MS, end: k * KEY_MS + KEY_MS - 100, ease: k % 3, from: 0, mid: 1000, to: 500,
    })),
  }));
  return { name: 'scrub bench', scenes: [], layers: [], operators };
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function scrubFps(page) {
  const box = await page.locator('#ruler').boundingBox();
  const frames0 = await page.evaluate(() => window.studio.transport.frames);
  const t0 = Date.now();
  await page.mouse.move(box.x + 5, box.y + 10);
  await page.mouse.down();
  let moves = 0;
  while (Date.now() - t0 < SCRUB_SECONDS * 1000) {
    const phase = ((Date.now() - t0) / 2000) % 1;
    await page.mouse.move(box.x + 5 + phase * (box.width - 10), box.y + 10);
    moves++;
  }
  await page.mouse.up();
  const seconds = (Date.now() - t0) / 1000;
  const frames = (await page.evaluate(() => window.studio.transport.frames)) - frames0;
  return { fps: frames / seconds, movesPerSecond: moves / seconds };
}

// The same with pointer events made in the page, two per animation frame, so the input
// rate does not depend on the round trips of the browser driver.
async function scrubFpsInPage(page) {
  return page.evaluate((seconds) => new Promise((resolve) => {
    const ruler = document.getElementById('ruler');
    const box = ruler.getBoundingClientRect();
    const event = (type, x) => ruler.dispatchEvent(new PointerEvent(type, {
      clientX: box.left + x, clientY: box.top + 10, pointerId: 1, bubbles: true }));
    const start = performance.now();
    let frames = 0, moves = 0;
    event('pointerdown', 5);
    const step = (now) => {
      frames++;
      for (let i = 0; i < 2; i++, moves++) event('pointermove', 5 + ((moves * 7) % (box.width - 10)));
      if (now - start < seconds * 1000) return requestAnimationFrame(step);
      event('pointerup', 5);
      if (window.studio.transport.ms === 0) throw new Error('the scrub did not move the playhead');
      const elapsed = (performance.now() - start) / 1000;
      resolve({ fps: frames / elapsed, movesPerSecond: moves / elapsed });
    };
    requestAnimationFrame(step);
  }), SCRUB_SECONDS);
}

async function editLatencies(page) {
  await page.check('#preview-on');
  await page.waitForFunction(() => window.studio.preview.pictures > 2, null, { timeout: 30000 });
  const pageWork = [];
  for (let i = 0; i < EDITS; i++) {
    const count = await page.evaluate(() => window.studio.preview.latencies.length);
    // The page's own work before the edit leaves: the commit, its snapshots and the message.
    pageWork.push(await page.evaluate((n) => {
      const start = performance.now();
      window.studio.model.commit((p) => {
        p.operators.find((op) => op.params?.colour).params.colour[0] = (n * 37 + 1) % 256;
      });
      return performance.now() - start;
    }, i));
    await page.waitForFunction((c) => window.studio.preview.latencies.length > c, count, { timeout: 30000 });
  }
  return page.evaluate((work) => ({
    picture: window.studio.preview.latencies, applied: window.studio.preview.appliedLatencies, work,
  }), pageWork);
}

function figures(values) {
  return `median ${median(values).toFixed(1)} ms, max ${Math.max(...values).toFixed(1)} ms over ${values.length} edits`;
}

function generatedProject() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-studio-bench-'));
  const project = path.join(dir, 'bench.json');
  fs.writeFileSync(project, JSON.stringify(largeProject()));
  try { fs.copyFileSync(setting('VELMORA_SHOWCASE_MUSIC'), path.join(dir, 'music.ogg')); } catch { /* no music: no waveform */ }
  return { dir, project };
}

const { dir, project } = process.argv[2] === 'showcase' ? copyShowcase() : generatedProject();
const player = await startPlayer(project);
const browser = await launchBrowser();
try {
  const page = await openStudio(browser, player.url, { width: 1600, height: 900 });
  const rows = await page.locator('.op-row').count();
  const keys = await page.evaluate(() => window.studio.model.operators.reduce((n, op) => n + op.keys.length, 0));
  console.log(`project: ${rows} operators, ${keys} keys`);
  const scrub = await scrubFps(page);
  console.log(`scrubbing: ${scrub.fps.toFixed(1)} page frames/s over ${SCRUB_SECONDS} s (${scrub.movesPerSecond.toFixed(0)} pointer moves/s)`);
  const inPage = await scrubFpsInPage(page);
  console.log(`scrubbing, events made in the page: ${inPage.fps.toFixed(1)} frames/s (${inPage.movesPerSecond.toFixed(0)} pointer moves/s)`);
  // The page alone: the player stopped, so it takes no processor time from the browser.
  player.child.kill('SIGSTOP');
  const alone = await scrubFpsInPage(page);
  player.child.kill('SIGCONT');
  console.log(`scrubbing, events made in the page, player stopped: ${alone.fps.toFixed(1)} frames/s (${alone.movesPerSecond.toFixed(0)} pointer moves/s)`);
  const latencies = await editLatencies(page);
  const frameMs = await page.evaluate(() => document.getElementById('frame-time').textContent);
  console.log(`edit to "applied": ${figures(latencies.applied)}`);
  console.log(`edit to the first picture after "applied": ${figures(latencies.picture)}`);
  console.log(`the page's work before an edit is sent: ${figures(latencies.work)}`);
  console.log(`player: ${frameMs}`);
} finally {
  await browser.close();
  await player.stop();
  fs.rmSync(dir, { recursive: true, force: true });
}
