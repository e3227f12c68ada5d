// The dope sheet: one row per operator with its keys as bars, and under it one lane per
// track that drives it, drawn as the curve the player evaluates. Keys move and resize by
// dragging (snapped); a click on a lane adds a track key at the snapped row, and a track
// key dragged up or down changes its value, left or right its row (snapped).

import { EASES, RANDOM_TEXT, isRandomKey, keyValue, operatorTracks, trackValue } from './curves.js';
import { capturePointer, drawGrid } from './ruler.js';

export const ROW_HEIGHT = 26;
export const LANE_HEIGHT = 44;
const EDGE_PX = 4;
const POINT_PX = 5;
const DRAG_PX = 3;   // a track key moves once the pointer went this far: a click only selects it

// Descriptions of a key's values for its bar, the longest first: from, mid and to with the
// ease, or the random marker for a key the player gives random values.
export function keyTexts(key) {
  if (isRandomKey(key)) return [RANDOM_TEXT, 'random'];
  return [`${key.from}→${key.mid ?? ''}→${key.to} e${key.ease ?? 0}`, `${key.from}→${key.to}`];
}

export function keyTooltip(key) {
  const values = isRandomKey(key) ? `${RANDOM_TEXT} every frame`
    : `from ${key.from} mid ${key.mid} to ${key.to}  ease ${EASES[key.ease] ?? key.ease}`;
  return `${key.start}..${key.end} ms  ${values}`;
}

function sortByRow(keys) { keys.sort((a, b) => a.row - b.row); }

// A value rounded to the power of ten just below the value of one pixel, so a drag gives
// round numbers at the lane's resolution.
function roundToPixel(value, perPx) {
  const step = 10 ** Math.floor(Math.log10(perPx || 1));
  return Math.round(Math.round(value / step) * step * 1e6) / 1e6;
}

export class DopeSheet {
  constructor(labels, canvas, scale, model, selection, onSelect) {
    this.labels = labels;
    this.canvas = canvas;
    this.scale = scale;
    this.model = model;
    this.selection = selection;
    this.onSelect = onSelect;
    this.rows = [];
    this.costCells = [];
    this.costs = [];
    this.expanded = new Set();   // operators showing all their tracks, not only those with keys
    this.drag = null;
    this.pointDrag = null;
    // Any change of the model from elsewhere (a reload from disk, undo, a refused edit)
    // ends a drag: the keys it holds are no longer the model's.
    model.onChange(() => { this.drag = null; this.pointDrag = null; });
    canvas.addEventListener('pointerdown', (e) => this.down(e));
    canvas.addEventListener('pointermove', (e) => this.move(e));
    canvas.addEventListener('pointerup', (e) => this.up(e));
  }

  // Rows from the model: operators, each followed by the lanes of its tracks (those with
  // keys, or all of them when the operator is expanded).
  layout() {
    const operators = this.model.operators;
    this.rows = [];
    this.operatorRows = [];
    let y = 0;
    operators.forEach((op, index) => {
      const tracks = operatorTracks(operators, index, this.model.tracks.tracks);
      this.operatorRows[index] = { kind: 'op', index, y, h: ROW_HEIGHT, tracks: tracks.length };
      this.rows.push(this.operatorRows[index]);
      y += ROW_HEIGHT;
      for (const track of tracks) {
        if (track.keys.length === 0 && !this.expanded.has(index)) continue;
        this.rows.push({ kind: 'lane', index, track, y, h: LANE_HEIGHT });
        y += LANE_HEIGHT;
      }
    });
    this.height = y;
  }

  rebuild() {
    this.layout();
    this.labelsShown = this.labelsKey();
    this.labels.replaceChildren();
    this.costCells = [];
    for (const row of this.rows) this.labels.append(this.labelOf(row));
    this.setCosts(this.costs);
    this.draw();
  }

  // After a change of the model: the labels are made again only when they differ, since a
  // large project has thousands of keys but the labels change far less often.
  refresh() {
    this.layout();
    if (this.labelsKey() !== this.labelsShown) this.rebuild();
    else this.draw();
  }

  // What the labels show, row by row.
  labelsKey() {
    return this.rows.map((row) => {
      if (row.kind === 'lane') return `lane ${row.track.name}`;
      const op = this.model.operators[row.index];
      const toggle = row.tracks ? this.expanded.has(row.index) : '';
      return [op.name, op.type_name ?? op.type, op.target, row.tracks, toggle, this.selection.op === row.index].join('|');
    }).join('\n');
  }

  labelOf(row) {
    const div = document.createElement('div');
    div.style.height = `${row.h}px`;
    if (row.kind === 'lane') {
      div.className = 'lane-label';
      div.textContent = row.track.name;
      return div;
    }
    const op = this.model.operators[row.index];
    div.className = 'op-row';
    div.dataset.index = row.index;
    if (this.selection.op === row.index) div.classList.add('selected');
    const cell = (cls, text) => {
      const span = document.createElement('span');
      span.className = cls;
      span.textContent = text;
      div.append(span);
      return span;
    };
    const toggle = cell('toggle', row.tracks ? (this.expanded.has(row.index) ? '▾' : '▸') : ' ');
    toggle.title = `${row.tracks} track(s)`;
    toggle.addEventListener('click', (e) => {
      e.stopPropagation();
      if (!this.expanded.delete(row.index)) this.expanded.add(row.index);
      this.rebuild();
    });
    cell('name', op.name || `#${row.index}`);
    cell('type', op.type_name ?? String(op.type));
    cell('target', `→${op.target ?? 0}`);
    this.costCells[row.index] = cell('cost', '');
    div.addEventListener('click', () => this.select({ op: row.index, key: null, track: null, trackRow: null }));
    return div;
  }

  setCosts(costs) {
    this.costs = costs ?? [];
    for (const cell of this.costCells) if (cell) cell.textContent = '';
    for (const { index, ms } of costs ?? []) {
      const cell = this.costCells[index];
      if (cell) cell.textContent = `${ms.toFixed(2)}ms`;
    }
  }

  select(selection) {
    Object.assign(this.selection, selection);
    for (const div of this.labels.querySelectorAll('.op-row'))
      div.classList.toggle('selected', Number(div.dataset.index) === this.selection.op);
    this.draw();
    this.onSelect();
  }

  // Pixel box of key k of operator i, for hit tests (and the browser tests).
  keyBox(index, k) {
    const row = this.operatorRows[index];
    const key = this.model.operators[index].keys[k];
    const x0 = this.scale.msToX(key.start), x1 = this.scale.msToX(key.end + 1);
    return { x0, x1, y0: row.y + 3, y1: row.y + row.h - 3 };
  }

  rowAt(y) { return this.rows.find((r) => y >= r.y && y < r.y + r.h); }

  // Draws the rows in view of the scrolling box (all of them without one); the page draws
  // again when the box scrolls.
  draw() {
    const { canvas, scale } = this;
    const width = canvas.clientWidth, height = Math.max(this.height ?? 0, 1);
    if (canvas.width !== width) canvas.width = width;
    if (canvas.height !== height) canvas.height = height;
    scale.width = canvas.width;
    const ctx = canvas.getContext('2d');
    ctx.fillStyle = '#16181d';
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    drawGrid(ctx, scale, canvas.height);
    const box = canvas.parentElement;
    const top = box ? box.scrollTop : 0, bottom = box ? top + box.clientHeight : canvas.height;
    for (const row of this.rows) {
      if (row.y + row.h < top || row.y > bottom) continue;
      if (row.kind === 'op') this.drawKeys(ctx, row);
      else this.drawLane(ctx, row);
      ctx.fillStyle = '#2a2e36';
      ctx.fillRect(0, row.y + row.h - 1, canvas.width, 1);
    }
  }

  drawKeys(ctx, row) {
    const keys = this.model.operators[row.index].keys ?? [];
    const hue = (row.index * 47) % 360;
    ctx.font = '10px monospace';
    keys.forEach((key, k) => {
      const box = this.keyBox(row.index, k);
      if (box.x1 < 0 || box.x0 > this.canvas.width) return;
      const selected = this.selection.op === row.index && this.selection.key === k;
      ctx.fillStyle = selected ? `hsl(${hue} 70% 62%)` : `hsl(${hue} 45% 38%)`;
      const w = Math.max(2, box.x1 - box.x0);
      ctx.fillRect(box.x0, box.y0, w, box.y1 - box.y0);
      if (w > 24 && !isRandomKey(key)) this.drawKeyCurve(ctx, key, box);
      const text = this.keyText(ctx, key, w - 6);
      if (text) {
        ctx.fillStyle = '#fff';
        ctx.fillText(text, Math.max(box.x0, 0) + 3, box.y1 - 4);
      }
    });
  }

  // The longest description of the key's values that fits in its bar, if any.
  keyText(ctx, key, width) {
    return keyTexts(key).find((text) => ctx.measureText(text).width <= width);
  }

  // The key's value over its span, scaled between its extremes, as a thin line in the bar.
  drawKeyCurve(ctx, key, box) {
    const values = [key.from, key.mid ?? (key.from + key.to) / 2, key.to];
    const low = Math.min(...values), high = Math.max(...values);
    const span = high - low || 1;
    ctx.strokeStyle = 'rgba(255,255,255,0.5)';
    ctx.beginPath();
    for (let x = Math.max(box.x0, 0); x <= Math.min(box.x1, this.canvas.width); x += 3) {
      const v = keyValue(key, this.scale.xToMs(x));
      const y = box.y1 - 2 - ((v - low) / span) * (box.y1 - box.y0 - 4);
      if (x === Math.max(box.x0, 0)) ctx.moveTo(x, y); else ctx.lineTo(x, y);
    }
    ctx.stroke();
  }

  laneRange(keys) {
    const values = keys.map((k) => k.value);
    const low = Math.min(...values, 0), high = Math.max(...values, 1);
    return { low, high: high === low ? low + 1 : high };
  }

  laneY(row, value) {
    const { low, high } = this.laneRange(row.track.keys);
    return row.y + row.h - 4 - ((value - low) / (high - low)) * (row.h - 8);
  }

  drawLane(ctx, row) {
    const keys = row.track.keys;
    ctx.fillStyle = '#1a1c22';
    ctx.fillRect(0, row.y, this.canvas.width, row.h - 1);
    if (keys.length === 0) return;
    ctx.strokeStyle = '#7fd07f';
    ctx.beginPath();
    for (let x = 0; x < this.canvas.width; x++) {
      const y = this.laneY(row, trackValue(keys, this.scale.msToRow(this.scale.xToMs(x))));
      if (x === 0) ctx.moveTo(x, y); else ctx.lineTo(x, y);
    }
    ctx.stroke();
    for (const key of keys) {
      const selected = this.selection.track === row.track.name && this.selection.trackRow === key.row;
      ctx.fillStyle = selected ? '#ffd060' : '#c8f0c8';
      ctx.fillRect(this.scale.msToX(this.scale.rowToMs(key.row)) - 3, this.laneY(row, key.value) - 3, 6, 6);
    }
  }

  hitKey(row, x, y) {
    const keys = this.model.operators[row.index].keys ?? [];
    for (let k = keys.length - 1; k >= 0; k--) {
      const box = this.keyBox(row.index, k);
      if (x < box.x0 - EDGE_PX || x > box.x1 + EDGE_PX || y < box.y0 || y > box.y1) continue;
      const edge = x <= box.x0 + EDGE_PX ? 'start' : x >= box.x1 - EDGE_PX ? 'end' : 'move';
      return { k, edge: box.x1 - box.x0 < 3 * EDGE_PX ? 'move' : edge };
    }
    return null;
  }

  hitPoint(row, x, y) {
    return row.track.keys.find((key) =>
      Math.abs(this.scale.msToX(this.scale.rowToMs(key.row)) - x) <= POINT_PX &&
      Math.abs(this.laneY(row, key.value) - y) <= POINT_PX);
  }

  down(event) {
    const row = this.rowAt(event.offsetY);
    if (!row) return;
    if (row.kind === 'lane') return this.downOnLane(row, event);
    const hit = this.hitKey(row, event.offsetX, event.offsetY);
    this.select({ op: row.index, key: hit ? hit.k : null, track: null, trackRow: null });
    if (!hit) return;
    const key = this.model.operators[row.index].keys[hit.k];
    capturePointer(this.canvas, event.pointerId);
    this.drag = { index: row.index, k: hit.k, edge: hit.edge, x: event.offsetX, original: { ...key } };
  }

  downOnLane(row, event) {
    const hit = this.hitPoint(row, event.offsetX, event.offsetY);
    if (hit) {
      this.select({ op: row.index, key: null, track: row.track.name, trackRow: hit.row });
      const { low, high } = this.laneRange(row.track.keys);
      capturePointer(this.canvas, event.pointerId);
      this.pointDrag = { track: row.track, key: hit, original: { ...hit }, x: event.offsetX, y: event.offsetY,
        perPx: (high - low) / (row.h - 8) };
      return;
    }
    const newRow = this.scale.snapRow(this.scale.xToMs(event.offsetX));
    const name = row.track.name;
    this.model.commit((project, tracks) => {
      const track = tracks.tracks.find((t) => t.name === name);
      if (track.keys.some((k) => k.row === newRow)) return;
      const before = track.keys.filter((k) => k.row < newRow).at(-1);
      const value = track.keys.length ? trackValue(track.keys, newRow) : 0;
      track.keys.push({ row: newRow, value: Math.round(value * 1000) / 1000, interpolation: before?.interpolation ?? 1 });
      sortByRow(track.keys);
    });
    this.select({ op: row.index, key: null, track: name, trackRow: newRow });
  }

  // The key's times for a drag by dx pixels: a move shifts by a whole number of grid steps,
  // so a key keeps its length and its offset from the grid; a resize snaps the dragged edge.
  dragged(dx) {
    const { original, edge } = this.drag;
    const dms = dx * this.scale.msPerPx;
    if (edge === 'move') {
      const delta = Math.max(this.scale.snap(dms), -original.start);
      return { start: original.start + delta, end: original.end + delta };
    }
    if (edge === 'start')
      return { start: Math.max(0, Math.min(this.scale.snap(original.start + dms), original.end)), end: original.end };
    return { start: original.start, end: Math.max(this.scale.snap(original.end + dms), original.start) };
  }

  // The dragged track key's row and value for the pointer at (x, y): the row moves by whole
  // snap steps, onto a row no other key of the track holds; the value follows the height
  // at the lane's scale when the drag started.
  pointDragged(x, y) {
    const { track, key, original, perPx } = this.pointDrag;
    const dx = x - this.pointDrag.x, dy = y - this.pointDrag.y;
    if (Math.abs(dx) + Math.abs(dy) < DRAG_PX) return { row: original.row, value: original.value };
    let row = Math.max(0, original.row + this.scale.snapRows(dx * this.scale.msPerPx));
    if (track.keys.some((k) => k !== key && k.row === row)) row = original.row;
    return { row, value: roundToPixel(original.value - dy * perPx, perPx) };
  }

  move(event) {
    if (this.pointDrag) {
      Object.assign(this.pointDrag.key, this.pointDragged(event.offsetX, event.offsetY));
      sortByRow(this.pointDrag.track.keys);
      this.draw();
      return;
    }
    if (!this.drag) {
      const row = this.rowAt(event.offsetY);
      const hit = row?.kind === 'op' ? this.hitKey(row, event.offsetX, event.offsetY) : null;
      const point = row?.kind === 'lane' && this.hitPoint(row, event.offsetX, event.offsetY);
      this.canvas.title = hit ? keyTooltip(this.model.operators[row.index].keys[hit.k]) : '';
      this.canvas.style.cursor = hit ? (hit.edge === 'move' ? 'grab' : 'ew-resize') : point ? 'move' : 'default';
      return;
    }
    const key = this.model.operators[this.drag.index].keys[this.drag.k];
    Object.assign(key, this.dragged(event.offsetX - this.drag.x));
    this.draw();
  }

  // Ends a track key's drag as one edit; the key stays selected at its new row.
  dropPoint(event) {
    const { track, key, original } = this.pointDrag;
    const moved = this.pointDragged(event.offsetX, event.offsetY);
    Object.assign(key, original);
    sortByRow(track.keys);
    this.pointDrag = null;
    this.selection.trackRow = moved.row;
    this.model.commit((project, tracks) => {
      const keys = tracks.tracks.find((t) => t.name === track.name).keys;
      Object.assign(keys.find((k) => k.row === original.row), moved);
      sortByRow(keys);
    });
  }

  up(event) {
    if (this.pointDrag) return this.dropPoint(event);
    if (!this.drag) return;
    const { index, k, original } = this.drag;
    const times = this.dragged(event.offsetX - this.drag.x);
    const key = this.model.operators[index].keys[k];
    Object.assign(key, original);
    this.drag = null;
    this.model.commit((project) => Object.assign(project.operators[index].keys[k], times));
  }
}
