// Shared by the studio's browser tests, the screenshot script and the benchmark: starts
// velmora-player with the studio on a copy of a project in a temporary folder, and opens
// the printed address in headless chromium through playwright-core.

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const build = process.env.VELMORA_BUILD_DIR ?? path.join(here, '..', '..', 'build');

// Paths from the environment (CTest sets them), else from the build folder `build`.
const DEFAULTS = {
  VELMORA_PLAYER: path.join(build, 'bin', 'velmora-player'),
  VELMORA_SHOWCASE_FOLDER: path.join(build, 'showcase', 'folder'),
  VELMORA_SHOWCASE_MUSIC: path.join(build, 'showcase', 'music', 'music.ogg'),
  VELMORA_NODE_MODULES: path.join(build, 'tests', 'studio', 'node', 'node_modules'),
};

export function setting(name) {
  const value = process.env[name] ?? DEFAULTS[name];
  if (!fs.existsSync(value)) throw new Error(`${name}: ${value} does not exist`);
  return value;
}

export function playwright() {
  return createRequire(path.join(setting('VELMORA_NODE_MODULES'), 'noop.js'))('playwright-core');
}

// A copy of the showcase's project folder with its music, in a new temporary folder.
export function copyShowcase() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-studio-'));
  fs.cpSync(setting('VELMORA_SHOWCASE_FOLDER'), dir, { recursive: true });
  fs.copyFileSync(setting('VELMORA_SHOWCASE_MUSIC'), path.join(dir, 'music.ogg'));
  return { dir, project: path.join(dir, 'showcase.json') };
}

// The player's JSON answer at url. Node's fetch keeps connections open and may send a
// request on one the server has just closed after its idle time (half a second); a
// browser sends such a request again, and so does this, once.
export async function fetchJson(url) {
  try {
    return await (await fetch(url)).json();
  } catch (error) {
    if (!(error instanceof TypeError)) throw error;
    return (await fetch(url)).json();
  }
}

// Starts the player with the studio on any free port and waits for its address line.
export function startPlayer(project, extraArgs = []) {
  const env = { ...process.env, ALSOFT_DRIVERS: 'null' };
  if (!env.DISPLAY && !env.WAYLAND_DISPLAY) env.SDL_VIDEODRIVER = 'offscreen';
  const child = spawn(setting('VELMORA_PLAYER'), [project, '-studio', '0', ...extraArgs],
    { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  const stop = () => new Promise((resolve) => {
    if (child.exitCode !== null) return resolve();
    child.once('exit', resolve);
    child.kill('SIGTERM');
    setTimeout(() => child.kill('SIGKILL'), 3000).unref();
  });
  return new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error(`no studio address within 30 s; stderr:\n${stderr}`)), 30000);
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const match = /studio: (http:\/\/\S+\/)/.exec(out);
      if (!match) return;
      clearTimeout(timer);
      resolve({ url: match[1], child, stop, stderr: () => stderr });
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`velmora-player ended (${code}) before printing its address:\n${stderr}`));
    });
  });
}

export async function launchBrowser() {
  return playwright().chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
}

// Opens the studio and waits until the player's description has been drawn. The page's
// socket messages are collected in page.studioMessages (JSON) for the checks.
export async function openStudio(browser, url, viewport = { width: 1400, height: 820 }) {
  const page = await browser.newPage({ viewport });
  page.studioMessages = [];
  page.on('websocket', (socket) => {
    socket.on('framereceived', (frame) => {
      if (typeof frame.payload === 'string') page.studioMessages.push(JSON.parse(frame.payload));
    });
  });
  page.on('pageerror', (error) => { page.studioErrors = [...(page.studioErrors ?? []), error.message]; });
  await page.goto(url);
  await page.waitForFunction(() => window.studio?.model.project && document.querySelectorAll('.op-row').length > 0);
  return page;
}

// Waits for a socket message from the player that satisfies the predicate.
export async function nextMessage(page, predicate, timeoutMs = 10000) {
  const start = page.studioMessages.length;
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    const found = page.studioMessages.slice(start).find(predicate);
    if (found) return found;
    await new Promise((r) => setTimeout(r, 20));
  }
  throw new Error('the player did not send the awaited message');
}

// Page coordinates of a point of the dope sheet's canvas.
export async function sheetPoint(page, x, y) {
  const box = await page.locator('#sheet').boundingBox();
  return { x: box.x + x, y: box.y + y };
}
