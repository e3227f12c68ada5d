// The project and tracks being edited, with undo and redo over whole snapshots.
// Every change goes through commit(), which records the snapshot before it and tells the
// listeners (the connection sends the new model to the player, the views redraw).

export class Model {
  constructor() {
    this.info = null;        // the player's description: name, operatorTypes, lengthMs, ...
    this.project = null;
    this.tracks = { rowsPerBeat: 8, beatsPerMin: 120, tracks: [] };
    this.undoStack = [];
    this.redoStack = [];
    this.listeners = [];
  }

  onChange(listener) { this.listeners.push(listener); }

  notify(reason) { for (const listener of this.listeners) listener(reason); }

  snapshot() { return JSON.stringify({ project: this.project, tracks: this.tracks }); }

  // The snapshot after the last commit, undo or redo, without serialising the model again.
  latestSnapshot() { return this.latest ?? this.snapshot(); }

  restore(text) {
    const { project, tracks } = JSON.parse(text);
    this.project = project;
    this.tracks = tracks;
  }

  // Takes a new description from the player (hello, reloaded). A project that differs from
  // the one being edited starts a new history; the same one (the echo of a save) keeps it.
  replace(info) {
    const same = this.project !== null &&
      JSON.stringify({ project: info.project, tracks: info.tracks }) === this.snapshot();
    this.info = info;
    if (same) {
      this.notify('replaced');
      return;
    }
    this.project = structuredClone(info.project);
    this.tracks = structuredClone(info.tracks ?? { rowsPerBeat: 8, beatsPerMin: 120, tracks: [] });
    for (const track of this.tracks.tracks) track.keys.sort((a, b) => a.row - b.row);
    this.undoStack = [];
    this.redoStack = [];
    this.notify('replaced');
  }

  // Applies mutate(project, tracks) as one undoable edit.
  commit(mutate) {
    const before = this.snapshot();
    mutate(this.project, this.tracks);
    this.latest = this.snapshot();
    if (this.latest === before) return;
    this.undoStack.push(before);
    this.redoStack = [];
    this.notify('edit');
  }

  undo() { this.step(this.undoStack, this.redoStack); }

  redo() { this.step(this.redoStack, this.undoStack); }

  step(from, to) {
    if (from.length === 0) return;
    to.push(this.snapshot());
    this.latest = from.pop();
    this.restore(this.latest);
    this.notify('edit');
  }

  // Goes back to a snapshot the player refused to take, keeping the history consistent.
  revertTo(text) {
    this.restore(text);
    this.notify('reverted');
  }

  get operators() { return this.project?.operators ?? []; }

  operatorType(typeName) {
    return this.info?.operatorTypes?.find((t) => t.name === typeName);
  }
}
