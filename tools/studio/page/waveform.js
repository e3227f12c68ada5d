// The music's peaks along the ruler: per pixel column the lowest minimum and highest maximum
// of the peaks it covers.

export class Waveform {
  constructor(canvas, scale) {
    this.canvas = canvas;
    this.scale = scale;
    this.msPerPeak = 10;
    this.peaks = [];
  }

  set(data) {
    this.msPerPeak = data.msPerPeak || 10;
    this.peaks = data.peaks ?? [];
    this.draw();
  }

  // The [min, max] envelope of the peaks between two times, or null where there are none.
  envelope(fromMs, toMs) {
    const first = Math.max(0, Math.floor(fromMs / this.msPerPeak));
    const last = Math.min(this.peaks.length - 1, Math.max(first, Math.ceil(toMs / this.msPerPeak) - 1));
    if (first > last) return null;
    let low = 1, high = -1;
    for (let i = first; i <= last; i++) {
      low = Math.min(low, this.peaks[i][0]);
      high = Math.max(high, this.peaks[i][1]);
    }
    return [low, high];
  }

  draw() {
    const { canvas, scale } = this;
    canvas.width = canvas.clientWidth;
    const ctx = canvas.getContext('2d');
    const h = canvas.height, middle = h / 2;
    ctx.fillStyle = '#14161a';
    ctx.fillRect(0, 0, canvas.width, h);
    ctx.fillStyle = '#4aa0d8';
    for (let x = 0; x < canvas.width; x++) {
      const range = this.envelope(scale.xToMs(x), scale.xToMs(x + 1));
      if (!range) continue;
      const top = Math.round(middle - range[1] * middle);
      const bottom = Math.round(middle - range[0] * middle);
      ctx.fillRect(x, top, 1, Math.max(1, bottom - top));
    }
  }
}
