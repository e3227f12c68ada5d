// The studio page: wires the connection, the model and the views together.

import { Connection, fetchJson } from './connection.js';
import { Model } from './model.js';
import { TimeScale } from './timescale.js';
import { Ruler } from './ruler.js';
import { Waveform } from './waveform.js';
import { DopeSheet } from './dopesheet.js';
import { Transport } from './transport.js';
import { Panel } from './panel.js';
import { Preview } from './preview.js';
import { EditMessages } from './edits.js';

const $ = (id) => document.getElementById(id);

const connection = new Connection();
const model = new Model();
const scale = new TimeScale();
const selection = { op: null, key: null, track: null, trackRow: null };
const transport = new Transport({
  play: $('play'), time: $('time'), frameTime: $('frame-time'), playhead: $('playhead'),
  loopFrom: $('loop-from'), loopTo: $('loop-to'), loopClear: $('loop-clear'), labels: $('labels'),
}, scale, connection);
const ruler = new Ruler($('ruler'), scale, {
  seek: (ms) => transport.seek(ms),
  scrub: (ms) => transport.scrub(ms),
  loop: (from, to) => transport.setLoop(from, to),
});
const waveform = new Waveform($('waveform'), scale);
const sheet = new DopeSheet($('labels'), $('sheet'), scale, model, selection, () => schedule('panel'));
const panel = new Panel($('panel'), model, selection, scale, () => transport.now());
const preview = new Preview($('preview'), $('preview-on'), connection);
transport.onLoop = (loop) => { ruler.loop = loop; ruler.draw(); };

// Redraws wait for the next animation frame, so several changes in one event draw once.
const pending = new Set();
function schedule(...what) {
  if (pending.size === 0) requestAnimationFrame(render);
  for (const w of what) pending.add(w);
}
function render() {
  if (pending.has('rows')) sheet.refresh();
  else if (pending.has('sheet')) sheet.draw();
  if (pending.has('axis')) { ruler.draw(); waveform.draw(); }
  if (pending.has('panel') || pending.has('rows')) panel.render();
  pending.clear();
}

// The banner shows a file that failed to load until a good reload, and a refused edit
// until the next edit the player takes.
let errorFrom = null;
function showError(text, from = 'file') {
  const banner = $('error');
  banner.textContent = text ?? '';
  banner.hidden = !text;
  errorFrom = text ? from : null;
}

function status(text) { $('status').textContent = text; }

let lastApplied = null;   // the snapshot the player plays, to return to when it refuses an edit
let lastAppliedTracks = null;
const editsInFlight = new Map();
const edits = new EditMessages();

function playerHas(snapshot, tracks) {
  lastApplied = snapshot;
  lastAppliedTracks = tracks;
}

// The tracks travel only when they differ from those the player plays: a project edit
// leaves the player's tracks (and so the saved track file) exactly as they were.
function sendEdit(whole = false) {
  const snapshot = model.latestSnapshot();
  const tracks = JSON.stringify(model.tracks);
  const { message, remember } = edits.build(model.project, whole);
  if (tracks !== lastAppliedTracks) message.tracks = model.tracks;
  const id = connection.send(message, true);
  remember(id);
  editsInFlight.set(id, { snapshot, tracks });
  preview.editSent(id);
}

function takeDescription(info) {
  scale.bpm = info.tracks?.beatsPerMin || 120;
  scale.rowsPerBeat = info.tracks?.rowsPerBeat || 8;
  const first = model.info === null;
  model.replace(info);
  edits.forget();
  playerHas(model.snapshot(), JSON.stringify(model.tracks));
  $('project-name').textContent = info.name ?? 'studio';
  document.title = `${info.name} – Velmora studio`;
  if (first) scale.fit(info.lengthMs, $('sheet').clientWidth);
  showError(info.error);
  schedule('rows', 'axis');
}

model.onChange((reason) => {
  if (reason === 'edit') sendEdit();
  schedule('rows');
});

connection.onOpen = () => { if ($('preview-on').checked) preview.request(); };
connection.on('hello', (m) => takeDescription(m.project));
connection.on('reloaded', (m) => { takeDescription(m.project); status('reloaded from disk'); });
connection.on('error', (m) => showError(m.error));
connection.on('state', (m) => {
  transport.state(m);
  sheet.setCosts(m.costs);
  if (JSON.stringify(m.loop ?? null) !== JSON.stringify(ruler.loop ?? null)) transport.showLoop(m.loop ?? null);
});
connection.on('applied', (m) => {
  const edit = editsInFlight.get(m.id);
  if (edit) playerHas(edit.snapshot, edit.tracks);
  editsInFlight.delete(m.id);
  if (errorFrom === 'edit') showError(null);
  preview.editApplied(m.id);
});
connection.on('rejected', (m) => {
  preview.editRejected(m.id);
  if (m.stale) {
    // The player has another version than this edit's base: the page's model goes whole.
    editsInFlight.delete(m.id);
    if (edits.isLast(m.id)) sendEdit(true);
    return;
  }
  edits.forget();
  showError(m.error, 'edit');
  if (editsInFlight.has(m.id)) {
    editsInFlight.delete(m.id);
    if (model.undoStack.at(-1) === lastApplied) model.undoStack.pop();
    model.revertTo(lastApplied);
  }
});
connection.on('saved', (m) => status(`saved ${(m.files ?? []).join(', ')}`));
connection.onPicture = (blob, at) => preview.show(blob, at);

$('snap').addEventListener('change', (e) => { scale.snapMode = e.target.value; });
$('undo').addEventListener('click', () => model.undo());
$('redo').addEventListener('click', () => model.redo());
$('save').addEventListener('click', () => connection.send({ type: 'save' }, true));

// Keys go to text fields and lists being edited; on buttons and check boxes Space still
// plays and pauses (instead of pressing the focused control again).
function typing(target) {
  if (target.tagName === 'INPUT') return !['checkbox', 'button'].includes(target.type);
  return ['SELECT', 'TEXTAREA'].includes(target.tagName);
}

document.addEventListener('keydown', (e) => {
  if (typing(e.target)) return;
  const ctrl = e.ctrlKey || e.metaKey;
  if (ctrl && e.key.toLowerCase() === 'z') {
    e.preventDefault();
    if (e.shiftKey) model.redo(); else model.undo();
  } else if (ctrl && e.key.toLowerCase() === 'y') {
    e.preventDefault();
    model.redo();
  } else if (e.key === ' ') {
    e.preventDefault();
    transport.toggle();
  } else if (e.key === 'Delete' || e.key === 'Backspace') {
    if (selection.track !== null) panel.deleteTrackKey();
    else if (selection.key !== null) panel.deleteKey();
  }
});

// Ctrl+wheel zooms around the pointer; a plain wheel over the ruler or waveform pans.
function wheel(e, pans) {
  if (e.ctrlKey) scale.zoomAround(e.offsetX, Math.exp(e.deltaY * 0.002));
  else if (pans || e.shiftKey) scale.startMs += (e.deltaX || e.deltaY) * scale.msPerPx;
  else return;
  e.preventDefault();
  schedule('sheet', 'axis');
}
$('ruler').addEventListener('wheel', (e) => wheel(e, true), { passive: false });
$('waveform').addEventListener('wheel', (e) => wheel(e, true), { passive: false });
$('sheet').addEventListener('wheel', (e) => wheel(e, false), { passive: false });
window.addEventListener('resize', () => schedule('sheet', 'axis'));
$('rows-scroll').addEventListener('scroll', () => schedule('sheet'));

fetchJson('api/waveform').then((data) => waveform.set(data)).catch((err) => status(`no waveform: ${err.message}`));
connection.open();

// For the browser tests and benchmarks: the page's parts, read-only by convention.
window.studio = { model, scale, sheet, waveform, transport, preview, selection, connection };
