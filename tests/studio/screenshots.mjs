// Takes the pictures of docs/studio.md: the studio on a copy of the showcase, in the tests'
// headless chromium.   node tests/studio/screenshots.mjs   (after building)

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { copyShowcase, launchBrowser, nextMessage, openStudio, startPlayer } from './harness.mjs';

const out = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'docs', 'studio');
fs.mkdirSync(out, { recursive: true });
const copy = copyShowcase();
const player = await startPlayer(copy.project);
const browser = await launchBrowser();
try {
  const page = await openStudio(browser, player.url, { width: 1500, height: 860 });
  await page.check('#preview-on');
  const paused = nextMessage(page, (m) => m.type === 'state' && m.paused);
  await page.keyboard.press('Space');
  await paused;
  const length = await page.evaluate(() => window.studio.model.info.lengthMs);
  await page.evaluate((ms) => window.studio.transport.seek(ms), Math.round(length * 0.3));
  await page.evaluate((ms) => window.studio.transport.setLoop(ms, ms + 8000), Math.round(length * 0.25));
  await page.waitForFunction(() => window.studio.preview.pictures > 3);
  await page.waitForTimeout(300);
  await page.screenshot({ path: path.join(out, 'overview.png') });

  // Keys on the red track of the first clear, one of each interpolation, shown as curves.
  await page.evaluate((length) => {
    const { model, sheet, scale } = window.studio;
    const index = model.operators.findIndex((op) => op.type_name === 'clear');
    const prefix = `clear:${model.operators[index].name}`;
    const row = (ms) => Math.round(scale.msToRow(ms));
    model.commit((project, tracks) => {
      const red = tracks.tracks.find((t) => t.name === `${prefix}.red`);
      red.keys = [[0.05, 0, 2], [0.2, 120, 3], [0.35, 30, 0], [0.5, 90, 1], [0.7, 0, 1]]
        .map(([at, value, interpolation]) => ({ row: row(at * length), value, interpolation }));
    });
    sheet.expanded.add(index);
  }, length);
  await page.waitForTimeout(500);

  const key = await page.evaluate(() => {
    const { model, sheet } = window.studio;
    const index = model.operators.findIndex((op) => op.type_name === 'clear');
    const box = sheet.keyBox(index, 0);
    return { x: Math.max(box.x0, 0) + 10, y: (box.y0 + box.y1) / 2 };
  });
  const sheet = await page.locator('#sheet').boundingBox();
  await page.mouse.click(sheet.x + key.x, sheet.y + key.y);
  await page.waitForTimeout(300);
  await page.screenshot({ path: path.join(out, 'editing.png') });
  console.log(`screenshots in ${out}`);
} finally {
  await browser.close();
  await player.stop();
  fs.rmSync(copy.dir, { recursive: true, force: true });
}
