// The sync-tracker link: a small state machine (idle, connecting, greeting, linked) driven
// once per frame, over the framework's non-blocking socket calls.
#include "runtime/synclink.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "framework/base/netzwerk.h"

namespace {

// Keeps a non-blocking link to a sync editor and turns its bytes into handler calls. Each update
// moves the state on as far as the socket allows: connect, send the greeting, check the reply, ask
// for the tracks, then deliver commands. Received bytes gather in one buffer, since a read can end
// in the middle of a greeting or command. A malformed command or a lost connection drops the link,
// and a later update tries again once the retry time has passed. Commands name a track by its
// index in the name list, so a new list needs a new link.
constexpr char kClientGreeting[] = "hello, synctracker!";
constexpr char kServerGreeting[] = "hello, demo!";
constexpr size_t kClientGreetingBytes = sizeof kClientGreeting - 1, kServerGreetingBytes = sizeof kServerGreeting - 1;
constexpr int64_t kRetryMs = 1000;
constexpr int32_t kReadChunk = 64 * 1024;
constexpr size_t kReadBudget = 4 * 1024 * 1024;  // bytes taken in one update, so a flood cannot hold a frame

// Bytes of a command with its id, or 0 for an id the editor never sends.
size_t commandBytes(uint8_t id) {
  switch (id) {
    // The id byte, then track, row and value at four bytes each and one byte of interpolation: 1 +
    // 4 + 4 + 4 + 1 = 14.
    case SYNC_SET_KEY: return 14;
    case SYNC_DELETE_KEY: return 9;
    case SYNC_SET_ROW: return 5;
    case SYNC_PAUSE: return 2;
    case SYNC_SAVE_TRACKS: return 1;
    default: return 0;
  }
}

uint32_t bigEndian32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

void putBigEndian32(std::vector<uint8_t>* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(v >> shift));
}

}  // namespace

// "box:1400" sets both, ":1400" keeps the default host and "box" the default port; "box:" is
// refused. On false the host may already be changed, so the outputs count only on true.
bool SyncParseAddress(const std::string& text, std::string* host, uint16_t* port) {
  *host = kSyncDefaultHost;
  *port = kSyncDefaultPort;
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) {
    if (!text.empty()) *host = text;
    return true;
  }
  if (colon > 0) *host = text.substr(0, colon);
  const std::string digits = text.substr(colon + 1);
  uint32_t value = 0;
  auto [end, failed] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || failed != std::errc() || end != digits.data() + digits.size() || value == 0 || value > 65535)
    return false;
  *port = static_cast<uint16_t>(value);
  return true;
}

SyncLink::SyncLink(std::string host, uint16_t port, Log log)
    : host_(std::move(host)), port_(port), log_(std::move(log)) {}

SyncLink::~SyncLink() {
  if (socket_) SYS_SocketClear(&socket_);
}

// The same list leaves a running link alone; a changed one reconnects, since the requests go out
// once per link.
void SyncLink::SetTracks(const std::vector<std::string>& names) {
  if (names == names_) return;
  names_ = names;
  if (state_ == State::Idle) return;
  Disconnect();
  nextAttempt_ = 0;  // ask again at once
}

void SyncLink::Disconnect() {
  if (socket_) SYS_SocketClear(&socket_);
  state_ = State::Idle;
  in_.clear();
  used_ = 0;
  lastRow_ = -1;
}

void SyncLink::drop(const std::string& why, int64_t nowMs) {
  if (log_) log_("sync: " + why + "; reconnecting every second");
  Disconnect();
  nextAttempt_ = nowMs + kRetryMs;
}

void SyncLink::startConnect(int64_t nowMs) {
  // Set before anything can fail, so an attempt that fails at once still waits a second before the
  // next.
  nextAttempt_ = nowMs + kRetryMs;
  if (!socket_ && SYS_SocketNew(&socket_, host_.c_str(), port_) != 0) return;
  const int32_t result = SYS_SocketConnectStart(socket_);
  state_ = result == 0 ? State::Greeting : result == 1 ? State::Connecting : State::Idle;
  if (state_ == State::Greeting && !sendAll({kClientGreeting, kClientGreeting + kClientGreetingBytes}))
    state_ = State::Idle;
}

bool SyncLink::sendAll(const std::vector<uint8_t>& bytes) {
  return !bytes.empty() && SYS_SocketSend(socket_, bytes.data(), static_cast<int32_t>(bytes.size())) ==
                               static_cast<int32_t>(bytes.size());
}

void SyncLink::sendTrackRequests() {
  std::vector<uint8_t> out;
  for (const std::string& name : names_) {
    out.push_back(SYNC_GET_TRACK);
    // The length goes first and no zero byte follows the name: a name of 5 bytes makes a request
    // of 1 + 4 + 5 = 10.
    putBigEndian32(&out, static_cast<uint32_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
  }
  if (!out.empty()) sendAll(out);
}

void SyncLink::SendRow(uint32_t row) {
  if (state_ != State::Linked || lastRow_ == row) return;
  std::vector<uint8_t> out{SYNC_SET_ROW};
  putBigEndian32(&out, row);
  if (sendAll(out)) lastRow_ = row;
}

// Hands over the whole commands in the buffer and keeps an unfinished tail; false means the link
// is gone and Update must stop reading.
bool SyncLink::deliver(SyncLinkHandler& handler, int64_t nowMs) {
  while (used_ < in_.size()) {
    const uint8_t* p = in_.data() + used_;
    const size_t size = commandBytes(p[0]);
    if (size == 0) {
      drop("the editor sent the unknown command " + std::to_string(p[0]), nowMs);
      return false;
    }
    if (in_.size() - used_ < size) break;  // the rest comes with a later read
    if (p[0] == SYNC_SET_KEY || p[0] == SYNC_DELETE_KEY) {
      const uint32_t track = bigEndian32(p + 1), row = bigEndian32(p + 5);
      // Indexes run from 0, so with 3 names a 3 is refused and a handler gets 0 to 2.
      if (track >= names_.size()) {
        drop("the editor named the track " + std::to_string(track) + " of " + std::to_string(names_.size()), nowMs);
        return false;
      }
      if (p[0] == SYNC_DELETE_KEY) {
        handler.DeleteKey(track, row);
      } else {
        const uint32_t bits = bigEndian32(p + 9);
        float value;
        // The four bytes are the bits of a float, so 3F 80 00 00 arrives as 1.0; converting the
        // integer by value would give 1065353216.
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value) || p[13] > 3) {
          drop("the editor sent a key that is not a finite value with interpolation 0 to 3", nowMs);
          return false;
        }
        handler.SetKey(track, row, value, p[13]);
      }
    } else if (p[0] == SYNC_SET_ROW) {
      handler.SetRow(bigEndian32(p + 1));
    } else if (p[0] == SYNC_PAUSE) {
      handler.Pause(p[1] != 0);
    } else {
      handler.SaveTracks();
    }
    used_ += size;
    if (state_ != State::Linked) return false;  // a handler disconnected the link
  }
  in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(used_));
  used_ = 0;
  return true;
}

void SyncLink::Update(int64_t nowMs, SyncLinkHandler& handler) {
  if (state_ == State::Idle) {
    if (nowMs < nextAttempt_) return;
    startConnect(nowMs);
  }
  if (state_ == State::Connecting) {
    const int32_t result = SYS_SocketConnectPoll(socket_);
    if (result == 1) return;
    if (result < 0) {
      Disconnect();
      nextAttempt_ = nowMs + kRetryMs;
      // Logged for the first failed try only; a completed greeting clears announced_ and lets the
      // message return.
      if (log_ && !announced_) log_("sync: no editor at " + host_ + ":" + std::to_string(port_) + "; trying every second");
      announced_ = true;
      return;
    }
    state_ = State::Greeting;
    if (!sendAll({kClientGreeting, kClientGreeting + kClientGreetingBytes})) return drop("the greeting cannot be sent", nowMs);
  }
  // startConnect may have failed and left no connection to read.
  if (state_ == State::Idle) return;
  uint8_t chunk[kReadChunk];
  size_t taken = 0;
  while (taken < kReadBudget) {
    const int32_t got = SYS_SocketReadNow(socket_, chunk, kReadChunk);
    if (got == 0) break;
    if (got < 0) return drop("the editor closed the connection", nowMs);
    in_.insert(in_.end(), chunk, chunk + got);
    taken += static_cast<size_t>(got);
    if (state_ == State::Greeting) {
      if (in_.size() < kServerGreetingBytes) continue;
      if (std::memcmp(in_.data(), kServerGreeting, kServerGreetingBytes) != 0)
        return drop("the peer did not greet as a sync editor", nowMs);
      // Commands can arrive in the same read as the greeting: of 17 bytes the first 12 go, and the
      // other 5 are left for deliver below.
      in_.erase(in_.begin(), in_.begin() + kServerGreetingBytes);
      state_ = State::Linked;
      announced_ = false;
      if (log_) log_("sync: connected to " + host_ + ":" + std::to_string(port_));
      sendTrackRequests();
    }
    if (state_ == State::Linked && !deliver(handler, nowMs)) return;
  }
}
