// The ruler: seconds above, bars and beats below, the loop region; click or drag to seek
// (scrubbing while dragging), shift-drag to set the loop.

const SECOND_STEPS = [100, 250, 500, 1000, 2000, 5000, 10000, 30000, 60000];

export function secondStep(scale, minPx = 60) {
  return SECOND_STEPS.find((step) => step / scale.msPerPx >= minPx) ?? 120000;
}

// Bars between labelled bar lines, so that labels stay readable.
export function barStride(scale, minPx = 40) {
  let stride = 1;
  while ((stride * scale.barMs) / scale.msPerPx < minPx) stride *= 2;
  return stride;
}

// Vertical grid lines over a canvas: bars strong, beats faint when there is room.
export function drawGrid(ctx, scale, height) {
  const beatPx = scale.beatMs / scale.msPerPx;
  const first = Math.max(0, Math.floor(scale.startMs / scale.beatMs));
  const last = Math.ceil(scale.xToMs(ctx.canvas.width) / scale.beatMs);
  const stride = barStride(scale, 12) * 4;
  for (let beat = first; beat <= last; beat++) {
    const isBar = beat % 4 === 0;
    if (!isBar && beatPx < 8) continue;
    if (isBar && beatPx < 8 && beat % stride !== 0) continue;
    const x = Math.round(scale.msToX(beat * scale.beatMs)) + 0.5;
    ctx.strokeStyle = isBar ? '#2f3440' : '#23262d';
    ctx.beginPath();
    ctx.moveTo(x, 0);
    ctx.lineTo(x, height);
    ctx.stroke();
  }
}

// Keeps the pointer's moves coming to the element while a button is held; a pointer the
// browser does not know (a synthetic event) is simply not captured.
export function capturePointer(element, pointerId) {
  try {
    element.setPointerCapture(pointerId);
  } catch {
    // nothing to capture
  }
}

export class Ruler {
  constructor(canvas, scale, actions) {
    this.canvas = canvas;
    this.scale = scale;
    this.actions = actions;   // seek(ms), scrub(ms), loop(from, to)
    this.loop = null;
    this.drag = null;
    canvas.addEventListener('pointerdown', (e) => this.down(e));
    canvas.addEventListener('pointermove', (e) => this.move(e));
    canvas.addEventListener('pointerup', (e) => this.up(e));
  }

  msAt(event) {
    return Math.max(0, Math.round(this.scale.xToMs(event.offsetX)));
  }

  down(event) {
    capturePointer(this.canvas, event.pointerId);
    const ms = this.msAt(event);
    this.drag = { loop: event.shiftKey, from: this.scale.snap(ms) };
    if (!this.drag.loop) this.actions.seek(ms);
  }

  move(event) {
    if (!this.drag) return;
    const ms = this.msAt(event);
    if (this.drag.loop) {
      this.loop = this.ordered(this.drag.from, this.scale.snap(ms));
      this.draw();
    } else {
      this.actions.scrub(ms);
    }
  }

  up(event) {
    if (!this.drag) return;
    const ms = this.msAt(event);
    if (this.drag.loop) {
      const { from, to } = this.ordered(this.drag.from, this.scale.snap(ms));
      if (to > from) this.actions.loop(from, to);
    } else {
      this.actions.seek(ms);
    }
    this.drag = null;
  }

  ordered(a, b) { return { from: Math.min(a, b), to: Math.max(a, b) }; }

  draw() {
    const { canvas, scale } = this;
    canvas.width = canvas.clientWidth;
    const ctx = canvas.getContext('2d');
    const h = canvas.height;
    ctx.fillStyle = '#1c1f25';
    ctx.fillRect(0, 0, canvas.width, h);
    if (this.loop) {
      ctx.fillStyle = 'rgba(224,160,64,0.35)';
      const x0 = scale.msToX(this.loop.from);
      ctx.fillRect(x0, 0, scale.msToX(this.loop.to) - x0, h);
    }
    ctx.font = '10px monospace';
    ctx.strokeStyle = '#5a6170';
    ctx.fillStyle = '#aab1bf';
    const step = secondStep(scale);
    for (let ms = Math.floor(scale.startMs / step) * step; scale.msToX(ms) < canvas.width; ms += step) {
      if (ms < 0) continue;
      const x = Math.round(scale.msToX(ms)) + 0.5;
      ctx.beginPath(); ctx.moveTo(x, 0); ctx.lineTo(x, 6); ctx.stroke();
      ctx.fillText(`${(ms / 1000).toFixed(step < 1000 ? 2 : 0)}s`, x + 2, 11);
    }
    const stride = barStride(scale);
    const firstBar = Math.max(0, Math.floor(scale.startMs / scale.barMs));
    for (let bar = firstBar; scale.msToX(bar * scale.barMs) < canvas.width; bar++) {
      const x = Math.round(scale.msToX(bar * scale.barMs)) + 0.5;
      const labelled = bar % stride === 0;
      ctx.beginPath(); ctx.moveTo(x, labelled ? 14 : 22); ctx.lineTo(x, h); ctx.stroke();
      if (labelled) ctx.fillText(`${bar + 1}`, x + 2, 24);
      const beatPx = scale.beatMs / scale.msPerPx;
      for (let beat = 1; beat < 4 && beatPx >= 8; beat++) {
        const bx = Math.round(x + beat * beatPx);
        ctx.fillRect(bx, h - 4, 1, 4);
      }
    }
  }
}
