// What the page's edits carry: the whole project first and whenever more than operator
// records changed, else only the changed operators on top of the previous edit.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { EditMessages } from '../../tools/studio/page/edits.js';

const op = (name, end = 1000) => ({ type_name: 'clear', name, params: {}, keys: [{ start: 0, end }] });
const project = () => ({ name: 'p', scenes: [], layers: [], operators: [op('a'), op('b'), op('c')] });

function sent(edits, p, id, whole) {
  const { message, remember } = edits.build(p, whole);
  remember(id);
  return message;
}

test('operators that changed travel alone, on top of the previous edit', () => {
  const edits = new EditMessages();
  const p = project();
  assert.deepEqual(sent(edits, p, 1).project, p, 'the first edit carries the whole project');
  p.operators[1].keys[0].end = 1500;
  p.operators[2].name = 'z';
  const partial = sent(edits, p, 2);
  assert.equal(partial.project, undefined);
  assert.equal(partial.base, 1);
  assert.deepEqual(partial.operators.map((o) => o.index), [1, 2]);
  assert.deepEqual(partial.operators[0].record, p.operators[1]);
  assert.deepEqual(sent(edits, p, 3).operators, [], 'nothing changed since the previous edit');
  assert.ok(edits.isLast(3) && !edits.isLast(2));
});

test('the whole project travels when more than operator records change', () => {
  const cases = [
    ['an operator added', (p) => p.operators.push(op('d'))],
    ['operators reordered and one dropped', (p) => p.operators.splice(0, 1)],
    ['the name', (p) => { p.name = 'q'; }],
    ['a scene', (p) => p.scenes.push('room')],
  ];
  for (const [what, change] of cases) {
    const edits = new EditMessages();
    const p = project();
    sent(edits, p, 1);
    change(p);
    const message = sent(edits, p, 2);
    assert.deepEqual(message.project, p, what);
    assert.equal(message.operators, undefined, what);
  }
});

test('forgetting, or asking for it, sends the whole project again', () => {
  const edits = new EditMessages();
  const p = project();
  sent(edits, p, 1);
  assert.ok(sent(edits, p, 2, true).project, 'asked whole');
  edits.forget();
  assert.ok(sent(edits, p, 3).project, 'after forget');
});
