// The WebSocket to the player: JSON text messages by type, JPEG pictures as binary frames.
// Every URL is relative, so the token in the page's own path travels with each request.

export class Connection {
  constructor() {
    this.handlers = new Map();
    this.onPicture = () => {};
    this.onOpen = () => {};
    this.socket = null;
    this.nextId = 1;
  }

  open() {
    const url = new URL('ws', location.href);
    url.protocol = url.protocol === 'https:' ? 'wss:' : 'ws:';
    const socket = new WebSocket(url);
    socket.binaryType = 'blob';
    socket.onopen = () => this.onOpen();
    socket.onmessage = (event) => this.receive(event.data);
    socket.onclose = () => {
      this.emit('closed', {});
      setTimeout(() => this.open(), 1000);
    };
    this.socket = socket;
  }

  receive(data) {
    if (typeof data !== 'string') {
      this.onPicture(data, performance.now());
      return;
    }
    let message;
    try {
      message = JSON.parse(data);
    } catch {
      return;
    }
    this.emit(message.type, message);
  }

  on(type, handler) {
    if (!this.handlers.has(type)) this.handlers.set(type, []);
    this.handlers.get(type).push(handler);
  }

  emit(type, message) {
    for (const handler of this.handlers.get(type) ?? []) handler(message);
  }

  // Sends a message; messages that need an answer get an id, which is returned.
  send(message, withId = false) {
    const out = withId ? { ...message, id: this.nextId++ } : message;
    if (this.socket?.readyState === WebSocket.OPEN) this.socket.send(JSON.stringify(out));
    return out.id;
  }
}

export async function fetchJson(path) {
  const response = await fetch(path);
  if (!response.ok) throw new Error(`${path}: ${response.status}`);
  return response.json();
}
