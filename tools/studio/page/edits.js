// What an edit carries to the player. Dragging a key sends an edit every few frames, and a
// large project is hundreds of kilobytes of JSON, so an edit carries only the records of the
// operators that changed since the page's previous edit, naming that edit as its base. The
// whole project travels when more than operator records changed, when nothing was sent
// before, or when the player refused a partial edit as stale (it applied something else
// last: a reload, another page, a refused edit).

export class EditMessages {
  constructor() {
    this.sent = null;   // { id, head, records } of the last edit sent
  }

  // The next edit starts from the whole project again.
  forget() { this.sent = null; }

  isLast(id) { return this.sent?.id === id; }

  // The edit message for the project, and remember(id) to call once it is sent under id.
  build(project, whole = false) {
    const operators = project.operators ?? [];
    const records = operators.map((op) => JSON.stringify(op));
    const head = JSON.stringify({ ...project, operators: records.length });
    const message = { type: 'edit' };
    if (!whole && this.sent && this.sent.head === head) {
      message.base = this.sent.id;
      message.operators = [];
      records.forEach((record, index) => {
        if (record !== this.sent.records[index]) message.operators.push({ index, record: operators[index] });
      });
    } else {
      message.project = project;
    }
    return { message, remember: (id) => { this.sent = { id, head, records }; } };
  }
}
