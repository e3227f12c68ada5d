// The playhead and the transport: play/pause, the player's time between its "state"
// messages, scrubbing sent at most once per animation frame, and the loop fields.

export class Transport {
  constructor(elements, scale, connection) {
    this.el = elements;   // play, time, frameTime, playhead, loopFrom, loopTo, loopClear, labels
    this.scale = scale;
    this.connection = connection;
    this.ms = 0;
    this.paused = true;
    this.receivedAt = performance.now();
    this.pendingScrub = null;
    this.heldUntil = 0;       // after a local seek, the player's older times are not shown
    this.frames = 0;
    this.onLoop = () => {};
    elements.play.addEventListener('click', () => this.toggle());
    const loopChanged = () => {
      const from = Number(elements.loopFrom.value), to = Number(elements.loopTo.value);
      if (elements.loopFrom.value !== '' && elements.loopTo.value !== '' && to > from) this.setLoop(from, to);
    };
    elements.loopFrom.addEventListener('change', loopChanged);
    elements.loopTo.addEventListener('change', loopChanged);
    elements.loopClear.addEventListener('click', () => this.setLoop(null, null));
    requestAnimationFrame((t) => this.frame(t));
  }

  toggle() { this.connection.send({ type: this.paused ? 'play' : 'pause' }); }

  seek(ms) {
    this.pendingScrub = null;
    this.local(ms);
    this.connection.send({ type: 'seek', ms });
  }

  scrub(ms) {
    this.pendingScrub = ms;
    this.local(ms);
  }

  local(ms) {
    this.ms = ms;
    this.receivedAt = performance.now();
    this.heldUntil = this.receivedAt + 200;
  }

  setLoop(from, to) {
    this.connection.send(from === null ? { type: 'loop' } : { type: 'loop', from, to });
    this.showLoop(from === null ? null : { from, to });
  }

  showLoop(loop) {
    this.el.loopFrom.value = loop ? loop.from : '';
    this.el.loopTo.value = loop ? loop.to : '';
    this.onLoop(loop);
  }

  state(message) {
    if (this.pendingScrub === null && performance.now() >= this.heldUntil) {
      this.ms = message.ms;
      this.receivedAt = performance.now();
    }
    this.paused = message.paused;
    this.el.play.textContent = message.paused ? 'Play' : 'Pause';
    this.el.frameTime.textContent = `frame ${Number(message.frameMs ?? 0).toFixed(2)} ms, ${Math.round(message.fps ?? 0)} fps`;
  }

  // The time shown now: the last known time, advanced while playing.
  now() {
    return this.paused ? this.ms : this.ms + (performance.now() - this.receivedAt);
  }

  frame() {
    this.frames++;
    if (this.pendingScrub !== null) {
      this.connection.send({ type: 'scrub', ms: this.pendingScrub });
      this.pendingScrub = null;
    }
    const ms = this.now();
    this.el.playhead.style.transform = `translateX(${this.el.labels.offsetWidth + this.scale.msToX(ms)}px)`;
    this.el.time.textContent = `${(ms / 1000).toFixed(3)} s`;
    requestAnimationFrame((t) => this.frame(t));
  }
}
