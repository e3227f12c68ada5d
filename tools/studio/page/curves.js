// Values as the player computes them: a key's from/mid/to with its ease, and sync tracks
// whose key interpolation governs the way to the next key.

export const INTERPOLATIONS = ['step', 'linear', 'smooth', 'ramp'];
export const EASES = ['linear', 'fast in and out', 'slow in and out'];

// A key whose from is -303 makes the player take a new random integer below 1000 every
// frame as its value, instead of from, mid and to.
export const RANDOM_FROM = -303;
export const RANDOM_RANGE = 1000;
export const RANDOM_TEXT = `random 0–${RANDOM_RANGE - 1}`;

export function isRandomKey(key) { return key.from === RANDOM_FROM; }

// The value of a key at project time t (before the random substitution of from = -303).
export function keyValue(key, t) {
  const mid = key.mid ?? (key.from + key.to) / 2;
  const middle = (key.start + key.end) / 2;
  const quarter = Math.PI / 2;
  if (t < middle) {
    if (t < key.start) return key.from;
    const u = (t - key.start) / (middle - key.start);
    const g = key.ease === 1 ? Math.sin(u * quarter) : key.ease === 2 ? 1 - Math.cos(u * quarter) : u;
    return key.from + g * (mid - key.from);
  }
  if (t > middle) {
    if (t > key.end) return key.to;
    const u = (t - middle) / (key.end - middle);
    const h = key.ease === 1 ? 1 - Math.cos(u * quarter) : key.ease === 2 ? Math.sin(u * quarter) : u;
    return mid + h * (key.to - mid);
  }
  return mid;
}

// Shape of a segment at fraction u in 0..1 for an interpolation type.
export function shape(interpolation, u) {
  switch (interpolation) {
    case 0: return 0;
    case 2: return u * u * (3 - 2 * u);
    case 3: return u * u;
    default: return u;
  }
}

// The track's value at a (fractional) row; keys are sorted by row.
export function trackValue(keys, row) {
  if (keys.length === 0) return 0;
  if (row <= keys[0].row) return keys[0].value;
  const last = keys[keys.length - 1];
  if (row >= last.row) return last.value;
  let i = 0;
  while (keys[i + 1].row <= row) i++;
  const a = keys[i], b = keys[i + 1];
  const u = (row - a.row) / (b.row - a.row);
  return a.value + shape(a.interpolation, u) * (b.value - a.value);
}

// The label of an operator in track names: its name, or its index when the name is empty,
// only digits, or shared with another operator of the same type.
export function operatorLabel(operators, index) {
  const op = operators[index];
  const name = op.name ?? '';
  if (name === '' || /^[0-9]+$/.test(name)) return String(index);
  const shared = operators.some((other, i) => i !== index &&
    (other.type_name ?? other.type) === (op.type_name ?? op.type) && other.name === name);
  return shared ? String(index) : name;
}

// The tracks that drive an operator: "TYPE:LABEL" and "TYPE:LABEL.part".
export function operatorTracks(operators, index, tracks) {
  const prefix = `${operators[index].type_name}:${operatorLabel(operators, index)}`;
  return tracks.filter((t) => t.name === prefix || t.name.startsWith(prefix + '.'));
}
