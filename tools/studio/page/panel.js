// The side panel: fields of the selected key, operator or track key, and the buttons that
// add, delete and reorder. Every change is one undoable edit of the model.

import { EASES, INTERPOLATIONS, RANDOM_FROM, RANDOM_TEXT, isRandomKey } from './curves.js';

const KEY_FIELDS = ['start', 'end', 'from', 'mid', 'to'];
const VALUE_FIELDS = ['from', 'mid', 'to'];   // what a random key does without

const DEFAULTS = {
  colour: () => [255, 255, 255],
  rect: () => ({ x: 0, y: 0, width: 1024, height: 768 }),
  flags: () => ({ colour: 1, depth: 1, accum: 0, stencil: 1 }),
  text: () => '',
  file: () => '',
};

export function defaultParam(kind) { return (DEFAULTS[kind] ?? (() => 0))(); }

function element(tag, props = {}, ...children) {
  const node = Object.assign(document.createElement(tag), props);
  node.append(...children);
  return node;
}

function field(label, input) { return element('label', {}, element('span', { textContent: label }), input); }

function numberInput(value, onValue, name) {
  return element('input', {
    type: 'number', step: 1, value: value ?? 0, name: name ?? '',
    onchange: (e) => { if (e.target.value !== '') onValue(Math.round(Number(e.target.value))); },
  });
}

function choice(options, value, onValue, name) {
  const select = element('select', { name, onchange: (e) => onValue(e.target.value) });
  for (const [v, text] of options) select.append(element('option', { value: v, textContent: text }));
  select.value = String(value);
  return select;
}

function button(text, onClick, id) { return element('button', { textContent: text, onclick: onClick, id }); }

export class Panel {
  constructor(root, model, selection, scale, currentMs) {
    this.root = root;
    this.model = model;
    this.selection = selection;
    this.scale = scale;
    this.currentMs = currentMs;
  }

  edit(mutate) { this.model.commit(mutate); }

  render() {
    const parts = [this.operatorButtons()];
    const { op, key, track } = this.selection;
    const operators = this.model.operators;
    if (op !== null && operators[op]) {
      if (key !== null && operators[op].keys?.[key]) parts.push(this.keyFields(op, key));
      if (track !== null) parts.push(this.trackKeyFields());
      parts.push(this.operatorFields(op));
    }
    this.root.replaceChildren(...parts.filter(Boolean));
  }

  operatorButtons() {
    const types = this.model.info?.operatorTypes ?? [];
    const typeSelect = choice(types.map((t) => [t.name, `${t.name} (${t.type})`]), types[0]?.name ?? '', () => {}, 'new-type');
    typeSelect.id = 'new-type';
    const add = () => this.addOperator(typeSelect.value);
    return element('div', {}, element('h3', { textContent: 'Operators' }),
      element('div', { className: 'buttons' }, typeSelect, button('Add operator', add, 'add-operator')));
  }

  addOperator(typeName) {
    const type = this.model.operatorType(typeName);
    if (!type) return;
    const params = Object.fromEntries(type.params.map((p) => [p.name, defaultParam(p.kind)]));
    const start = this.scale.snap(this.currentMs());
    const at = this.selection.op === null ? this.model.operators.length : this.selection.op + 1;
    this.edit((project) => project.operators.splice(at, 0, {
      type: type.type, type_name: type.name, target: 0, name: `${type.name} ${at}`, params,
      keys: [{ start, end: start + Math.round(this.scale.barMs), ease: 0, from: 1000, mid: 1000, to: 1000 }],
    }));
    Object.assign(this.selection, { op: at, key: 0, track: null, trackRow: null });
  }

  keyFields(op, k) {
    const key = this.model.operators[op].keys[k];
    const set = (name) => (value) => this.edit((p) => { p.operators[op].keys[k][name] = value; });
    const random = isRandomKey(key);
    const inputs = KEY_FIELDS.map((name) => {
      const input = numberInput(key[name], set(name), `key-${name}`);
      if (random && VALUE_FIELDS.includes(name)) Object.assign(input, { disabled: true, value: '', placeholder: RANDOM_TEXT });
      return field(name, input);
    });
    const randomBox = element('input', { type: 'checkbox', name: 'key-random', checked: random, title: RANDOM_TEXT,
      onchange: (e) => set('from')(e.target.checked ? RANDOM_FROM : 0) });
    return element('div', { id: 'key-panel' }, element('h3', { textContent: `Key ${k + 1}` }),
      ...inputs, field('random', randomBox),
      field('ease', choice(EASES.map((text, i) => [i, `${i} ${text}`]), key.ease ?? 0, (v) => set('ease')(Number(v)), 'key-ease')),
      element('div', { className: 'buttons' }, button('Delete key', () => this.deleteKey(), 'delete-key')));
  }

  deleteKey() {
    const { op, key } = this.selection;
    if (op === null || key === null) return;
    this.edit((p) => p.operators[op].keys.splice(key, 1));
    this.selection.key = null;
  }

  addKey() {
    const op = this.selection.op;
    if (op === null) return;
    const start = this.scale.snap(this.currentMs());
    const end = start + Math.round(this.scale.barMs);
    this.edit((p) => {
      p.operators[op].keys ??= [];
      p.operators[op].keys.push({ start, end, ease: 0, from: 0, mid: 500, to: 1000 });
    });
    this.selection.key = this.model.operators[op].keys.length - 1;
  }

  trackKeyFields() {
    const { track: name, trackRow } = this.selection;
    const track = this.model.tracks.tracks.find((t) => t.name === name);
    const key = track?.keys.find((k) => k.row === trackRow);
    if (!key) return null;
    const set = (mutate) => this.edit((p, tracks) => {
      const target = tracks.tracks.find((t) => t.name === name).keys.find((k) => k.row === trackRow);
      mutate(target);
    });
    const value = element('input', { type: 'number', step: 'any', value: key.value, name: 'track-value',
      onchange: (e) => set((k) => { k.value = Number(e.target.value); }) });
    return element('div', {}, element('h3', { textContent: `${name} row ${trackRow}` }),
      field('value', value),
      field('interpolation', choice(INTERPOLATIONS.map((t, i) => [i, `${i} ${t}`]), key.interpolation,
        (v) => set((k) => { k.interpolation = Number(v); }), 'track-interpolation')),
      element('div', { className: 'buttons' }, button('Delete track key', () => this.deleteTrackKey(), 'delete-track-key')));
  }

  deleteTrackKey() {
    const { track: name, trackRow } = this.selection;
    if (name === null) return;
    this.edit((p, tracks) => {
      const track = tracks.tracks.find((t) => t.name === name);
      track.keys = track.keys.filter((k) => k.row !== trackRow);
    });
    Object.assign(this.selection, { track: null, trackRow: null });
  }

  operatorFields(index) {
    const op = this.model.operators[index];
    const set = (mutate) => this.edit((p) => mutate(p.operators[index]));
    const types = this.model.info?.operatorTypes ?? [];
    const name = element('input', { value: op.name ?? '', name: 'op-name',
      onchange: (e) => set((o) => { o.name = e.target.value; }) });
    const type = choice(types.map((t) => [t.name, t.name]), op.type_name, (v) => set((o) => this.retype(o, v)), 'op-type');
    return element('div', { id: 'operator-panel' }, element('h3', { textContent: `Operator ${index + 1}` }),
      field('name', name), field('type', type),
      field('target', numberInput(op.target, (v) => set((o) => { o.target = v; }), 'op-target')),
      ...this.paramFields(index),
      element('div', { className: 'buttons' },
        button('Add key', () => this.addKey(), 'add-key'),
        button('Up', () => this.moveOperator(-1), 'op-up'),
        button('Down', () => this.moveOperator(1), 'op-down'),
        button('Delete operator', () => this.deleteOperator(), 'delete-operator')));
  }

  retype(op, typeName) {
    const type = this.model.operatorType(typeName);
    op.type = type.type;
    op.type_name = type.name;
    op.params = Object.fromEntries(type.params.map((p) => [p.name, op.params?.[p.name] ?? defaultParam(p.kind)]));
  }

  // One input per number of each parameter the operator's type documents.
  paramFields(index) {
    const op = this.model.operators[index];
    const type = this.model.operatorType(op.type_name);
    if (!type) return [];
    return type.params.map((param) => {
      const value = op.params?.[param.name] ?? defaultParam(param.kind);
      const setParam = (mutate) => this.edit((p) => {
        const target = p.operators[index];
        target.params ??= {};
        target.params[param.name] = structuredClone(target.params[param.name] ?? defaultParam(param.kind));
        if (typeof target.params[param.name] !== 'object') target.params[param.name] = mutate(target.params[param.name]);
        else mutate(target.params[param.name]);
      });
      const inputName = `param-${param.name}`;
      if (typeof value === 'string')
        return field(param.name, element('input', { value, name: inputName, onchange: (e) => setParam(() => e.target.value) }));
      if (typeof value !== 'object')
        return field(param.name, numberInput(value, (v) => setParam(() => v), inputName));
      const group = element('div', { className: 'group' });
      for (const part of Object.keys(value)) {
        const input = numberInput(value[part], (v) => setParam((obj) => { obj[part] = v; }), `${inputName}-${part}`);
        input.title = Array.isArray(value) ? ['red', 'green', 'blue'][part] ?? part : part;
        group.append(input);
      }
      return field(param.name, group);
    });
  }

  moveOperator(step) {
    const from = this.selection.op;
    const to = from + step;
    if (from === null || to < 0 || to >= this.model.operators.length) return;
    this.edit((p) => { const [op] = p.operators.splice(from, 1); p.operators.splice(to, 0, op); });
    this.selection.op = to;
  }

  deleteOperator() {
    const index = this.selection.op;
    if (index === null) return;
    this.edit((p) => p.operators.splice(index, 1));
    Object.assign(this.selection, { op: null, key: null, track: null, trackRow: null });
  }
}
