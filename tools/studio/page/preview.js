// The preview: the player's frames as JPEG pictures over the socket, shown in an <img>.
// It also times edits: from sending an edit to the first picture after its "applied".

export class Preview {
  constructor(img, checkbox, connection) {
    this.img = img;
    this.checkbox = checkbox;
    this.connection = connection;
    this.pictures = 0;
    this.lastPicture = null;         // the JPEG shown now, as received
    this.pendingEdits = new Map();   // id -> time sent
    this.appliedEdits = [];          // {sent, applied} waiting for their first picture
    this.latencies = [];             // ms from sending an edit to the picture showing it
    this.appliedLatencies = [];      // ms from sending an edit to its "applied"
    checkbox.addEventListener('change', () => this.request());
  }

  request() {
    this.connection.send({ type: 'preview', on: this.checkbox.checked, width: 320 });
  }

  editSent(id) { this.pendingEdits.set(id, performance.now()); }

  editApplied(id) {
    const sent = this.pendingEdits.get(id);
    this.pendingEdits.delete(id);
    if (sent === undefined) return;
    const applied = performance.now();
    this.appliedEdits.push({ sent, applied });
    this.appliedLatencies.push(applied - sent);
  }

  editRejected(id) { this.pendingEdits.delete(id); }

  show(blob, receivedAt) {
    this.pictures++;
    for (const edit of this.appliedEdits) this.latencies.push(receivedAt - edit.sent);
    this.appliedEdits = [];
    this.lastPicture = blob;
    const previous = this.img.src;
    this.img.src = URL.createObjectURL(blob);
    if (previous.startsWith('blob:')) URL.revokeObjectURL(previous);
  }
}
