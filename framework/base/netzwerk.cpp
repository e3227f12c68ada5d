// TCP sockets over BSD sockets. Nothing in the show uses them; they are part of
// the base library for programs built on the framework.
#include "framework/base/netzwerk.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <new>
#include <string>

#include "framework/base/error.h"
#include "framework/base/log.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"

// Blocking and non-blocking TCP over IPv4, built around one record that holds a descriptor, the
// target address and the event callbacks. A client goes from SYS_SocketNew through
// SYS_SocketConnect, or through SYS_SocketConnectStart and repeated SYS_SocketConnectPoll, to the
// send and read calls. A server uses SYS_SocketListen, then SYS_SocketAccept, which makes a fresh
// record for the peer. Callbacks run synchronously inside the call that causes the event, and the
// code has no locking, so a record shared between threads needs its own. SYS_SocketClose keeps the
// record for another connect, while SYS_SocketClear releases it.
struct SYS_Socket_t {
  // -1 means no open descriptor. 0 would not do as the mark, because it is a valid descriptor
  // number.
  int fd = -1;
  char* host = nullptr;
  int32_t port = 0;
  // Callbacks are optional: they stay null until a setter fills them and are tested before they
  // are called.
  SYS_SocketConnect_t onConnect = nullptr;
  SYS_SocketConnecting_t onConnecting = nullptr;
  SYS_SocketDisconnect_t onDisconnect = nullptr;
  SYS_SocketRead_t onRead = nullptr;
  SYS_SocketError_t onError = nullptr;
};

namespace {

SYS_Socket_t* NewRecord(const char* host, int32_t port) {
  void* memory = SYS_MemGet(sizeof(SYS_Socket_t), "SYS_SocketNew");
  if (!memory) return nullptr;
  // The block comes zero-filled, which would leave fd at 0, so the record has to be constructed in
  // place to get its -1.
  auto* socket = new (memory) SYS_Socket_t;
  socket->host = SYS_StrDup(host ? host : "");
  socket->port = port;
  return socket;
}

// 0, or the resolver's error code (its text from gai_strerror).
int ResolveAddress(const char* host, int32_t port, sockaddr_in& address) {
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  // Without a host the result is the wildcard address, which makes a listening socket accept on
  // every local interface.
  if (!host || !*host) {
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    return 0;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int result = getaddrinfo(host, nullptr, &hints, &found);
  if (result != 0) return result;
  if (!found) return EAI_NONAME;
  // The address must be copied out before freeaddrinfo releases the list it lies in.
  address.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return 0;
}

// Logs "<what>: <the system's text> (code)" and hands the text to the error callback.
void ReportError(SYS_Socket_t* socket, const char* what, const char* systemText, int32_t code) {
  const std::string text = std::string(what) + ": " + systemText;
  SYS_LOG(SYS_LOG_VERBOSE, "[netzwerk]", "%s (%d)\n", text.c_str(), code);
  if (socket->onError) socket->onError(socket, code, text.c_str());
}

// Tests the socket together with a second required argument, such as a buffer or a callback.
// Callers that have no second argument pass the socket twice.
bool CheckSocket(SYS_Socket_t* socket, const void* pointer) {
  if (socket && pointer) return true;
  errSetLastError(SYS_ERR_INVALID);
  return false;
}

// Resolves the socket's address and opens a descriptor of the given type for it (a
// descriptor left from an earlier connection is closed first when `replace` is set).
// 0, or the value the connect call returns for the failure.
int32_t openForConnect(SYS_Socket_t* socket, int type, bool replace, sockaddr_in& address) {
  SYS_LOG(SYS_LOG_VERBOSE, "[netzwerk]", "connect: %s:%d\n", socket->host, socket->port);
  // Resolving comes before the old descriptor is closed, so a failed lookup leaves an earlier
  // connection untouched.
  if (const int result = ResolveAddress(socket->host, socket->port, address); result != 0) {
    ReportError(socket, "socket", gai_strerror(result), result);
    return errFail(SYS_ERR_NOT_FOUND);
  }
  if (replace && socket->fd >= 0) close(socket->fd);
  socket->fd = ::socket(AF_INET, type, 0);
  if (socket->fd < 0) {
    SYS_LOG(SYS_LOG_VERBOSE, "[netzwerk]", "!!! socket creation error ( %d -> %s ).\n", errno, strerror(errno));
    return -1;
  }
  return 0;
}

}  // namespace

// The signal setting applies to the whole process, so it also changes how writes to broken pipes
// end elsewhere in the program.
int32_t SYS_SocketInit() {
  // A peer that goes away must end a send with an error, not the process with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  return 0;
}

void SYS_SocketDone() {}

// The caller owns the returned string and releases it with SYS_MemFree. A null host is refused
// here because ResolveAddress would turn it into the wildcard address instead of failing.
char* SYS_SocketResolve(const char* host) {
  errClear();
  if (!host) return errFailNull(SYS_ERR_INVALID);
  sockaddr_in address{};
  if (ResolveAddress(host, 0, address) != 0) return errFailNull(SYS_ERR_NOT_FOUND);
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  SYS_LOG(SYS_LOG_VERBOSE, "[netzwerk]", "resolve '%s' to '%s'\n", host, text);
  return SYS_StrDup(text);
}

// Only builds the record; no descriptor is opened and the host is not looked up yet. Port 0 is
// allowed because SYS_SocketListen lets the system choose one.
int32_t SYS_SocketNew(SYS_Socket_t** socket, const char* host, int32_t port) {
  errClear();
  if (!socket || port < 0 || port > 65535) return errFail(SYS_ERR_INVALID);
  *socket = NewRecord(host, port);
  if (!*socket) return errFail(SYS_ERR_NO_MEMORY);
  SYS_LOG(SYS_LOG_VERBOSE, "[netzwerk]", "new socket: %s:%d\n", (*socket)->host, port);
  return 0;
}

int32_t SYS_SocketConnect(SYS_Socket_t* socket) {
  errClear();
  if (!CheckSocket(socket, socket)) return -1;
  sockaddr_in address{};
  if (const int32_t failed = openForConnect(socket, SOCK_STREAM, false, address); failed != 0) return failed;
  // At this point the descriptor exists but is not connected, so the callback can still set
  // options on it, but cannot exchange data.
  if (socket->onConnecting) socket->onConnecting(socket);
  if (connect(socket->fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // errno is saved at once, since logging and the callback may overwrite it.
    const int error = errno;
    ReportError(socket, "connect error", strerror(error), error);
    close(socket->fd);
    socket->fd = -1;
    return -1;
  }
  if (socket->onConnect) socket->onConnect(socket);
  return 0;
}

// The connect callback fires either here, when the connection is made at once, or later in
// SYS_SocketConnectPoll after a return of 1.
int32_t SYS_SocketConnectStart(SYS_Socket_t* socket) {
  errClear();
  if (!CheckSocket(socket, socket)) return -1;
  sockaddr_in address{};
  if (const int32_t failed = openForConnect(socket, SOCK_STREAM | SOCK_NONBLOCK, true, address); failed != 0)
    return failed;
  int noDelay = 1;
  // Switches off Nagle's algorithm, so small messages leave at once instead of waiting to be
  // merged with later ones.
  setsockopt(socket->fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
  if (socket->onConnecting) socket->onConnecting(socket);
  if (connect(socket->fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    if (socket->onConnect) socket->onConnect(socket);
    return 0;
  }
  // EINPROGRESS is the normal answer of a non-blocking connect: the handshake goes on in the
  // background and the descriptor must stay open for it.
  if (errno == EINPROGRESS) return 1;
  const int error = errno;
  ReportError(socket, "connect error", strerror(error), error);
  close(socket->fd);
  socket->fd = -1;
  return -1;
}

// Stop polling after a 0. A further call would find the socket still writable and fire the connect
// callback again.
int32_t SYS_SocketConnectPoll(SYS_Socket_t* socket) {
  errClear();
  if (!CheckSocket(socket, socket) || socket->fd < 0) return -1;
  pollfd p{socket->fd, POLLOUT, 0};
  // A timeout of 0 makes this a mere query. The socket becomes writable when the attempt ends,
  // whether well or badly, so readiness alone does not prove a connection.
  const int ready = poll(&p, 1, 0);
  if (ready == 0) return 1;
  int failure = 0;
  socklen_t length = sizeof failure;
  // SO_ERROR holds the outcome of the attempt. For a refused connection poll returns 1 and failure
  // becomes ECONNREFUSED; when poll or getsockopt itself fails, failure is still 0 and errno
  // supplies the code.
  if (ready < 0 || getsockopt(socket->fd, SOL_SOCKET, SO_ERROR, &failure, &length) != 0 || failure != 0) {
    const int error = failure ? failure : errno;
    errno = error;
    ReportError(socket, "connect error", strerror(error), error);
    close(socket->fd);
    socket->fd = -1;
    return -1;
  }
  if (socket->onConnect) socket->onConnect(socket);
  return 0;
}

int32_t SYS_SocketReadNow(SYS_Socket_t* socket, void* buffer, int32_t length) {
  errClear();
  if (!CheckSocket(socket, buffer) || length <= 0 || socket->fd < 0) return -1;
  // MSG_DONTWAIT affects this one call only, so the function also works on a socket opened by the
  // blocking SYS_SocketConnect.
  const ssize_t got = recv(socket->fd, buffer, static_cast<size_t>(length), MSG_DONTWAIT);
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
  if (got < 0) {
    SYS_LOG(SYS_LOG_VERBOSE, "[netzwerk]", "%s : receive error : %s\n", "SYS_SocketReadNow", strerror(errno));
    return -1;
  }
  // 0 already means that nothing has arrived, so the end of the stream has to be reported as -1,
  // unlike in SYS_SocketRead. The descriptor stays open until the caller closes it.
  if (got == 0) return -1;  // the peer closed the connection
  // The data is the caller's own buffer and has no terminator; the callback must go by the length.
  if (socket->onRead) socket->onRead(socket, static_cast<const char*>(buffer), static_cast<int32_t>(got));
  return static_cast<int32_t>(got);
}

int32_t SYS_SocketListen(SYS_Socket_t* socket) {
  errClear();
  if (!CheckSocket(socket, socket)) return -1;
  sockaddr_in address{};
  if (ResolveAddress(socket->host, socket->port, address) != 0) return -1;
  socket->fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int reuse = 1;
  // Must be set before bind. It lets a restarted server take its port again while old connections
  // still linger in TIME_WAIT.
  setsockopt(socket->fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  if (socket->fd < 0 || bind(socket->fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    SYS_LOG(SYS_LOG_VERBOSE, "[netzwerk]", "unable to bind to socket (%s)...\n", strerror(errno));
    return -1;
  }
  if (listen(socket->fd, 8) != 0) {
    SYS_LOG(SYS_LOG_VERBOSE, "[netzwerk]", "unable listen (%s)...\n", strerror(errno));
    return -1;
  }
  // With port 0 the system picks a free port during bind; it is read back so that the record holds
  // the real number.
  if (socket->port == 0) {
    socklen_t length = sizeof address;
    getsockname(socket->fd, reinterpret_cast<sockaddr*>(&address), &length);
    socket->port = ntohs(address.sin_port);
  }
  return 0;
}

// Returns 0 with a new record, 1 when the time ran out and a negative timeout waits without limit.
// The caller owns the new record, which starts without callbacks: those of the server are not
// passed on.
int32_t SYS_SocketAccept(SYS_Socket_t* server, SYS_Socket_t** client, int32_t timeoutMs) {
  errClear();
  if (!CheckSocket(server, client) || server->fd < 0) return -1;
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(server->fd, &readable);
  // Splits milliseconds into seconds and microseconds: 2500 gives 2 s and 500000 µs.
  timeval wait{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  int ready = select(server->fd + 1, &readable, nullptr, nullptr, timeoutMs < 0 ? nullptr : &wait);
  if (ready < 0) {
    SYS_LOG(SYS_LOG_VERBOSE, "[netzwerk]", "select() error: %s\n", strerror(errno));
    return -1;
  }
  if (ready == 0) return 1;  // nobody came within the time
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  int fd = accept(server->fd, reinterpret_cast<sockaddr*>(&peer), &length);
  if (fd < 0) {
    SYS_LOG(SYS_LOG_VERBOSE, "[netzwerk]", "unable to accept new connection (%s)...\n", strerror(errno));
    return -1;
  }
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
  *client = NewRecord(text, ntohs(peer.sin_port));
  if (!*client) {
    // No record holds the accepted descriptor yet, so it has to be closed here or it would leak.
    close(fd);
    return errFail(SYS_ERR_NO_MEMORY);
  }
  (*client)->fd = fd;
  SYS_LOG(SYS_LOG_VERBOSE, "[netzwerk]", "incoming connection from %s:%d (%d)\n", text, (*client)->port, fd);
  return 0;
}

int32_t SYS_SocketClose(SYS_Socket_t* socket) {
  errClear();
  if (!CheckSocket(socket, socket)) return -1;
  SYS_LOG(SYS_LOG_VERBOSE, "[netzwerk]", "close: %s:%d\n", socket->host, socket->port);
  if (socket->fd >= 0) {
    close(socket->fd);
    // Reset before the callback runs, so a nested close from inside it finds nothing open and does
    // not fire the event again.
    socket->fd = -1;
    if (socket->onDisconnect) socket->onDisconnect(socket);
  }
  return 0;
}

int32_t SYS_SocketClear(SYS_Socket_t** socket) {
  errClear();
  if (!socket || !*socket) return errFail(SYS_ERR_INVALID);
  // Closes directly, without the disconnect callback; call SYS_SocketClose first if that event is
  // wanted.
  if ((*socket)->fd >= 0) close((*socket)->fd);
  // The host pointer lies inside the record, so it has to be released before the record is.
  SYS_MemFree(&(*socket)->host);
  (*socket)->~SYS_Socket_t();
  SYS_MemFree(socket);
  return 0;
}

int32_t SYS_SocketSend(SYS_Socket_t* socket, const void* data, int32_t length) {
  errClear();
  if (!socket || !data || length < 0 || socket->fd < 0) {
    SYS_LOG(SYS_LOG_VERBOSE, "[netzwerk]", "%s : wrong parameter.\n", "SYS_SocketSend");
    return errFail(SYS_ERR_INVALID);
  }
  const char* bytes = static_cast<const char*>(data);
  // send may take only part of the data. Of 1000 bytes a first call might accept 600, and the next
  // then starts at offset 600 with 400 left. A length of 0 sends nothing and returns 0.
  for (int32_t sent = 0; sent < length;) {
    ssize_t written = send(socket->fd, bytes + sent, static_cast<size_t>(length - sent), MSG_NOSIGNAL);
    if (written <= 0) {
      SYS_LOG(SYS_LOG_VERBOSE, "[netzwerk]", "%s : sending error : %s\n", "SYS_SocketSend", strerror(errno));
      // Part of the data may already have gone out, and the caller is not told how much.
      return -1;
    }
    sent += static_cast<int32_t>(written);
  }
  return length;
}

// On a blocking socket this waits for data, but may return fewer bytes than asked for; 0 means the
// peer closed the connection.
int32_t SYS_SocketRead(SYS_Socket_t* socket, void* buffer, int32_t length) {
  errClear();
  if (!CheckSocket(socket, buffer) || length <= 0 || socket->fd < 0) return -1;
  ssize_t got = recv(socket->fd, buffer, static_cast<size_t>(length), 0);
  if (got < 0) {
    SYS_LOG(SYS_LOG_VERBOSE, "[netzwerk]", "%s : receive error : %s\n", "SYS_SocketRead", strerror(errno));
    return -1;
  }
  if (got > 0 && socket->onRead) socket->onRead(socket, static_cast<const char*>(buffer), static_cast<int32_t>(got));
  return static_cast<int32_t>(got);
}

// Reads one line, keeping its newline. With length 5 and "abcdef\n" arriving, the first call gives
// "abcd" and the next "ef\n". The read callback is not used.
char* SYS_SocketFGets(SYS_Socket_t* socket, char* buffer, int32_t length) {
  errClear();
  if (!CheckSocket(socket, buffer) || length <= 1 || socket->fd < 0) return nullptr;
  int32_t used = 0;
  while (used < length - 1) {
    char byte;
    // Taking one byte at a time leaves whatever follows the newline in the system's buffer for the
    // next read call.
    ssize_t got = recv(socket->fd, &byte, 1, 0);
    if (got < 0) {
      SYS_LOG(SYS_LOG_VERBOSE, "[netzwerk]", "%s : error in receving : %s\n", "SYS_SocketFGets", strerror(errno));
      return nullptr;
    }
    // An end of stream still delivers the bytes gathered so far; null follows only when there were
    // none.
    if (got == 0) break;
    buffer[used++] = byte;
    if (byte == '\n') break;
  }
  buffer[used] = '\0';
  return used > 0 ? buffer : nullptr;
}

// Generates a setter for one callback field. CheckSocket also refuses a null callback, so a setter
// can replace a callback but not remove it.
#define SOCKET_SETTER(NAME, FIELD, TYPE)               \
  int32_t NAME(SYS_Socket_t* socket, TYPE callback) {  \
    errClear();                                        \
    if (!CheckSocket(socket, reinterpret_cast<const void*>(callback))) return -1; \
    socket->FIELD = callback;                          \
    return 0;                                          \
  }

SOCKET_SETTER(SYS_SocketSetConnectCB, onConnect, SYS_SocketConnect_t)
SOCKET_SETTER(SYS_SocketSetConnectingCB, onConnecting, SYS_SocketConnecting_t)
SOCKET_SETTER(SYS_SocketSetDisconnectCB, onDisconnect, SYS_SocketDisconnect_t)
SOCKET_SETTER(SYS_SocketSetReadCB, onRead, SYS_SocketRead_t)
SOCKET_SETTER(SYS_SocketSetErrorCB, onError, SYS_SocketError_t)
