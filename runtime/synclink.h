// The link to a sync-tracker editor: the program is the client of the editor's TCP server
// and follows its edits while it keeps drawing. Nothing here waits: the connect is
// non-blocking, reads take only what has arrived, and a command split over several reads is
// put together again.
//
// The protocol, all fields big-endian:
//   client -> editor   "hello, synctracker!" (19 bytes), then
//   editor -> client   "hello, demo!" (12 bytes); then the client asks for every track in
//                      a fixed order, a track's id being its 0-based place in that order.
//   Commands: one id byte, then
//     0 SET_KEY     editor -> client  u32 track, u32 row, u32 float32 bits, u8 interpolation
//     1 DELETE_KEY  editor -> client  u32 track, u32 row
//     2 GET_TRACK   client -> editor  u32 length, the name's bytes (no NUL)
//     3 SET_ROW     both ways         u32 row (editor: seek; client: the row while playing)
//     4 PAUSE       editor -> client  u8 1 pause, 0 play
//     5 SAVE_TRACKS editor -> client  nothing: the client saves its tracks
// An unknown command, a track id out of range, an interpolation above 3, a value that is
// not a finite number or a wrong greeting drop the connection with one log line; the link
// then tries again every second, as it does while no editor listens.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct SYS_Socket_t;

enum : uint16_t { kSyncDefaultPort = 1338 };
inline constexpr char kSyncDefaultHost[] = "127.0.0.1";

enum SyncCommand : uint8_t {
  SYNC_SET_KEY = 0,
  SYNC_DELETE_KEY = 1,
  SYNC_GET_TRACK = 2,
  SYNC_SET_ROW = 3,
  SYNC_PAUSE = 4,
  SYNC_SAVE_TRACKS = 5,
};

// What the editor asks for, delivered during SyncLink::Update.
struct SyncLinkHandler {
  virtual ~SyncLinkHandler() = default;
  virtual void SetKey(uint32_t track, uint32_t row, float value, uint8_t interpolation) = 0;
  virtual void DeleteKey(uint32_t track, uint32_t row) = 0;
  virtual void SetRow(uint32_t row) = 0;
  virtual void Pause(bool paused) = 0;
  virtual void SaveTracks() = 0;
};

// "HOST:PORT", "HOST", ":PORT" or "" (the defaults); false for a port outside 1..65535 or
// an empty host before a colon with no port after it.
bool SyncParseAddress(const std::string& text, std::string* host, uint16_t* port);

class SyncLink {
 public:
  using Log = std::function<void(const std::string& line)>;

  SyncLink(std::string host, uint16_t port, Log log);
  ~SyncLink();
  SyncLink(const SyncLink&) = delete;
  SyncLink& operator=(const SyncLink&) = delete;

  // The track names in their order. A changed list on a live connection reconnects, so the
  // editor is asked for the new list.
  void SetTracks(const std::vector<std::string>& names);
  // Connects, retries, reads and delivers commands; nowMs is a steady clock in milliseconds.
  // Delivers at most what the reads of this call brought.
  void Update(int64_t nowMs, SyncLinkHandler& handler);
  // Sends SET_ROW when linked and the row differs from the last one sent.
  void SendRow(uint32_t row);
  bool Connected() const { return state_ == State::Linked; }
  void Disconnect();

 private:
  enum class State { Idle, Connecting, Greeting, Linked };

  void startConnect(int64_t nowMs);
  void drop(const std::string& why, int64_t nowMs);
  bool sendAll(const std::vector<uint8_t>& bytes);
  void sendTrackRequests();
  // Delivers the whole commands in the buffer; false (after dropping) on garbage.
  bool deliver(SyncLinkHandler& handler, int64_t nowMs);

  std::string host_;
  uint16_t port_;
  Log log_;
  std::vector<std::string> names_;
  SYS_Socket_t* socket_ = nullptr;
  State state_ = State::Idle;
  int64_t nextAttempt_ = 0;
  std::vector<uint8_t> in_;
  size_t used_ = 0;  // bytes of in_ already delivered
  int64_t lastRow_ = -1;
  bool announced_ = false;  // a failed attempt was logged once until the next connection
};
