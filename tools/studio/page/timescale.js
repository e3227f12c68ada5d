// Time on the horizontal axis: milliseconds <-> pixels, and the musical grid of the tracks
// (one row lasts 60000 / (bpm * rowsPerBeat) ms; four beats make a bar).

export const BEATS_PER_BAR = 4;

export class TimeScale {
  constructor() {
    this.startMs = 0;
    this.msPerPx = 10;
    this.width = 1;
    this.bpm = 120;
    this.rowsPerBeat = 8;
    this.snapMode = 'beats';
  }

  msToX(ms) { return (ms - this.startMs) / this.msPerPx; }

  xToMs(x) { return this.startMs + x * this.msPerPx; }

  get rowMs() { return 60000 / (this.bpm * this.rowsPerBeat); }

  get beatMs() { return 60000 / this.bpm; }

  get barMs() { return this.beatMs * BEATS_PER_BAR; }

  msToRow(ms) { return ms / this.rowMs; }

  rowToMs(row) { return row * this.rowMs; }

  // The grid step of the snap mode in ms (0 when snapping is off).
  snapStep() {
    return { rows: this.rowMs, beats: this.beatMs, bars: this.barMs }[this.snapMode] ?? 0;
  }

  // A time on the snap grid, as the whole milliseconds a key holds.
  snap(ms) {
    const step = this.snapStep();
    return Math.round(step ? Math.round(ms / step) * step : ms);
  }

  // A time (or a span of time) as whole snap steps of rows: beats or bars, else single rows.
  snapRows(ms) {
    const rowsPerStep = { beats: this.rowsPerBeat, bars: this.rowsPerBeat * BEATS_PER_BAR }[this.snapMode] ?? 1;
    return Math.round(this.msToRow(ms) / rowsPerStep) * rowsPerStep;
  }

  // The nearest row under the snap mode (rows when snapping is off).
  snapRow(ms) { return Math.max(0, this.snapRows(ms)); }

  fit(lengthMs, width) {
    this.width = Math.max(1, width);
    this.startMs = 0;
    this.msPerPx = Math.max(lengthMs, 1000) / this.width;
  }

  zoomAround(x, factor) {
    const ms = this.xToMs(x);
    this.msPerPx = Math.min(Math.max(this.msPerPx * factor, 0.05), 2000);
    this.startMs = ms - x * this.msPerPx;
  }
}
