// The page's own arithmetic, without a browser: key values and track curves as the player
// computes them, the track names of operators, and the musical grid with its snapping.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { keyValue, operatorLabel, operatorTracks, trackValue } from '../../tools/studio/page/curves.js';
import { TimeScale } from '../../tools/studio/page/timescale.js';
import { keyTexts, keyTooltip } from '../../tools/studio/page/dopesheet.js';

const close = (actual, expected, what) => assert.ok(Math.abs(actual - expected) < 0.05, `${what}: ${actual} vs ${expected}`);

test('key values follow from, mid and to with their ease', () => {
  const key = { start: 0, end: 1000, from: 0, mid: 100, to: 0 };
  const cases = [
    [0, 250, 50], [0, 500, 100], [0, 750, 50], [0, 1000.9, 0], [0, -5, 0],
    [1, 250, 70.71], [1, 750, 70.71], [2, 250, 29.29], [2, 750, 29.29], [7, 250, 50],
  ];
  for (const [ease, t, expected] of cases) close(keyValue({ ...key, ease }, t), expected, `ease ${ease} at ${t}`);
  close(keyValue({ start: 0, end: 1000, from: 0, to: 200, ease: 0 }, 500), 100, 'a key without mid');
});

test('track curves: step, linear, smooth and ramp lead to the next key', () => {
  const keys = [
    { row: 0, value: 0, interpolation: 0 },
    { row: 8, value: 10, interpolation: 1 },
    { row: 16, value: 20, interpolation: 2 },
    { row: 24, value: 0, interpolation: 3 },
    { row: 32, value: 8, interpolation: 1 },
  ];
  const cases = [
    [-3, 0], [0, 0], [7.9, 0], [8, 10], [12, 15], [18, 20 - 20 * (0.25 * 0.25 * (3 - 0.5))],
    [20, 10], [28, 0 + 8 * 0.25], [32, 8], [100, 8],
  ];
  for (const [row, expected] of cases) close(trackValue(keys, row), expected, `row ${row}`);
});

test('operators are named in tracks by name, or by index when the name is not usable', () => {
  const operators = [
    { type_name: 'clear', name: 'bg' }, { type_name: 'clear', name: '' }, { type_name: 'clear', name: '42' },
    { type_name: 'noise', name: 'twice' }, { type_name: 'noise', name: 'twice' }, { type_name: 'viewport', name: 'bg' },
  ];
  assert.deepEqual(operators.map((_, i) => operatorLabel(operators, i)), ['bg', '1', '2', '3', '4', 'bg']);
  const tracks = [{ name: 'clear:bg' }, { name: 'clear:bg.red' }, { name: 'clear:bgx' }, { name: 'viewport:bg' }];
  assert.deepEqual(operatorTracks(operators, 0, tracks).map((t) => t.name), ['clear:bg', 'clear:bg.red']);
});

test('the grid: rows, beats and bars from bpm and rows per beat, and snapping to them', () => {
  const scale = new TimeScale();
  scale.bpm = 120;
  scale.rowsPerBeat = 8;
  assert.equal(scale.rowMs, 62.5);
  assert.equal(scale.beatMs, 500);
  assert.equal(scale.barMs, 2000);
  const cases = [
    ['none', 1234.4, 1234, 20], ['rows', 1234, 1250, 20], ['beats', 1234, 1000, 16],
    ['beats', 1251, 1500, 24], ['bars', 2999, 2000, 32], ['bars', 3001, 4000, 64],
  ];
  for (const [mode, ms, snapped, row] of cases) {
    scale.snapMode = mode;
    assert.equal(scale.snap(ms), snapped, `${mode} ${ms}`);
    assert.equal(scale.snapRow(ms), row, `row of ${mode} ${ms}`);
  }
  // Spans of time (a track key dragged left or right) move by whole steps either way.
  for (const [mode, ms, rows] of [['beats', -1251, -24], ['rows', -100, -2], ['bars', 900, 0], ['none', 100, 2]]) {
    scale.snapMode = mode;
    assert.equal(scale.snapRows(ms), rows, `rows of ${mode} ${ms}`);
  }
  scale.bpm = 97;
  scale.snapMode = 'beats';
  assert.equal(scale.snap(619), Math.round(60000 / 97));
  scale.fit(10000, 1000);
  assert.equal(scale.msToX(5000), 500);
  assert.equal(scale.xToMs(250), 2500);
});

test('a key with from = -303 is marked random instead of showing its numbers', () => {
  const random = { start: 0, end: 1000, from: -303, mid: 500, to: 700, ease: 1 };
  for (const text of [...keyTexts(random), keyTooltip(random)]) assert.doesNotMatch(text, /303|500|700/);
  assert.equal(keyTexts(random)[0], 'random 0–999');
  assert.match(keyTooltip(random), /random 0–999/);
  const plain = { ...random, from: 0 };
  assert.deepEqual(keyTexts(plain), ['0→500→700 e1', '0→700']);
  assert.match(keyTooltip(plain), /from 0 mid 500 to 700/);
});
