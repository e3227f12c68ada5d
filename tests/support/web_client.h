// A plain HTTP and WebSocket client for tests, on raw sockets so that a test sets every
// header itself (a foreign Host or Origin included) and sees exactly what a server answers.
// HTTP: one GET per connection ("Connection: close"). WebSocket: the upgrade, masked text
// frames out, whole unfragmented frames in.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace web_client {

struct Response {
  int status = 0;  // 0 when no answer came
  std::string headers, body;
};

// A connected socket to 127.0.0.1:port, or -1.
inline int Connect(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

inline bool SendAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += size_t(n);
  }
  return true;
}

// Reads what arrives within the wait into `into`; false on close, error or time out.
inline bool ReadSome(int fd, std::string* into, int waitMs) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, waitMs) <= 0) return false;
  char buffer[65536];
  const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
  if (n <= 0) return false;
  into->append(buffer, size_t(n));
  return true;
}

inline Response Split(const std::string& raw) {
  Response response;
  const size_t end = raw.find("\r\n\r\n");
  if (raw.rfind("HTTP/1.", 0) != 0 || end == std::string::npos) return response;
  response.status = std::atoi(raw.c_str() + raw.find(' ') + 1);
  response.headers = raw.substr(0, end);
  response.body = raw.substr(end + 4);
  return response;
}

// GET path with the given Host and extra header lines (each ending in "\r\n").
inline Response Get(int port, const std::string& path, const std::string& host, const std::string& extra = "") {
  const int fd = Connect(port);
  if (fd < 0) return {};
  SendAll(fd, "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\n" + extra + "Connection: close\r\n\r\n");
  std::string raw;
  while (ReadSome(fd, &raw, 10000)) {
  }
  close(fd);
  return Split(raw);
}

class Socket {
 public:
  Socket() = default;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }

  // The upgrade's answer (status 101 when the socket is open).
  Response Open(int port, const std::string& path, const std::string& host, const std::string& origin) {
    fd_ = Connect(port);
    if (fd_ < 0) return {};
    SendAll(fd_, "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" +
                     "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
                     (origin.empty() ? "" : "Origin: " + origin + "\r\n") + "\r\n");
    while (buffer_.find("\r\n\r\n") == std::string::npos)
      if (!ReadSome(fd_, &buffer_, 10000)) break;
    const size_t end = buffer_.find("\r\n\r\n");
    Response response = Split(buffer_);
    buffer_ = end == std::string::npos ? "" : buffer_.substr(end + 4);
    if (response.status == 101) response.body.clear();
    return response;
  }

  // Sends one masked frame (opcode 1 text, 2 binary).
  bool Send(const std::string& payload, uint8_t opcode = 1) {
    std::string frame(1, char(0x80 | opcode));
    const uint64_t n = payload.size();
    if (n < 126) {
      frame += char(0x80 | n);
    } else if (n < 65536) {
      frame += char(0x80 | 126);
      frame += char(n >> 8);
      frame += char(n & 0xff);
    } else {
      frame += char(0x80 | 127);
      for (int shift = 56; shift >= 0; shift -= 8) frame += char((n >> shift) & 0xff);
    }
    const uint8_t mask[4] = {0x12, 0x34, 0x56, 0x78};
    frame.append(reinterpret_cast<const char*>(mask), 4);
    for (size_t i = 0; i < payload.size(); ++i) frame += char(payload[i] ^ mask[i % 4]);
    return SendAll(fd_, frame);
  }

  // The next data frame (its opcode in *opcode), or false when none comes within the wait
  // or the server closes.
  bool Next(std::string* payload, uint8_t* opcode, int waitMs = 10000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (true) {
      size_t header = 2;
      if (buffer_.size() >= 2) {
        const uint8_t code = uint8_t(buffer_[1]) & 0x7f;  // the length, or 126/127: it follows
        header = code == 126 ? 4 : code == 127 ? 10 : 2;
        if (buffer_.size() >= header) {
          uint64_t n = code;
          if (header > 2) n = 0;
          for (size_t i = 2; i < header; ++i) n = (n << 8) | uint8_t(buffer_[i]);
          if (buffer_.size() >= header + n) {
            *opcode = uint8_t(buffer_[0]) & 0x0f;
            *payload = buffer_.substr(header, n);
            buffer_.erase(0, header + n);
            if (*opcode == 8) return false;
            if (*opcode == 1 || *opcode == 2) return true;
            continue;  // ping or pong
          }
        }
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !ReadSome(fd_, &buffer_, int(left.count()))) return false;
    }
  }

  // The next text frame whose text holds `part`, skipping others; "" when none comes.
  std::string NextText(const std::string& part, int waitMs = 10000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    std::string payload;
    uint8_t opcode = 0;
    while (std::chrono::steady_clock::now() < until) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (!Next(&payload, &opcode, int(std::max<int64_t>(1, left.count())))) return "";
      if (opcode == 1 && payload.find(part) != std::string::npos) return payload;
    }
    return "";
  }

 private:
  int fd_ = -1;
  std::string buffer_;
};

}  // namespace web_client
