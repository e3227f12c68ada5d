// The sync-tracker link against a small editor written here from the protocol's layout (a
// TCP server in the test process): handshake and track requests, every command whole, split
// and batched, garbage that drops the connection with one log line, an editor that goes
// away and comes back, and the rows the link sends.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "framework/base/netzwerk.h"
#include "runtime/synclink.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Numbers travel with the highest byte first: 258 becomes 0, 0, 1, 2.
Bytes u32(uint32_t v) {
  return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
          static_cast<uint8_t>(v)};
}
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
uint32_t floatBits(float f) {
  uint32_t bits;
  // Copies the bit pattern instead of converting the value, so 1.5 travels as 0x3fc00000.
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}
// 14 bytes in all: the command, three numbers of four bytes and the interpolation.
Bytes setKey(uint32_t track, uint32_t row, float value, uint8_t interpolation) {
  return cat({{SYNC_SET_KEY}, u32(track), u32(row), u32(floatBits(value)), {interpolation}});
}
Bytes deleteKey(uint32_t track, uint32_t row) { return cat({{SYNC_DELETE_KEY}, u32(track), u32(row)}); }
Bytes setRow(uint32_t row) { return cat({{SYNC_SET_ROW}, u32(row)}); }
// The name follows its length and has no terminating zero.
Bytes getTrack(const std::string& name) {
  return cat({{SYNC_GET_TRACK}, u32(static_cast<uint32_t>(name.size())), Bytes(name.begin(), name.end())});
}
Bytes text(const char* s) { return Bytes(s, s + std::strlen(s)); }

// What the link delivered, one line per command.
struct Recorder : SyncLinkHandler {
  std::vector<std::string> events;
  void SetKey(uint32_t track, uint32_t row, float value, uint8_t interpolation) override {
    // std::to_string writes a float with six decimals, so 1.5 is recorded as "1.500000".
    events.push_back("key " + std::to_string(track) + " " + std::to_string(row) + " " + std::to_string(value) + " " +
                     std::to_string(interpolation));
  }
  void DeleteKey(uint32_t track, uint32_t row) override {
    events.push_back("delete " + std::to_string(track) + " " + std::to_string(row));
  }
  void SetRow(uint32_t row) override { events.push_back("row " + std::to_string(row)); }
  void Pause(bool paused) override { events.push_back(paused ? "pause" : "play"); }
  void SaveTracks() override { events.push_back("save"); }
};

// The editor's side: a listening socket on a free port of 127.0.0.1 and at most one client.
class TestEditor {
 public:
  // port_ is 0 when it is bound, which lets the system pick a free port; getsockname then reads
  // the real one for Port().
  TestEditor() {
    server_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    int reuse = 1;
    setsockopt(server_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = port_;
    bind(server_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(server_, 4);
    socklen_t length = sizeof address;
    getsockname(server_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~TestEditor() {
    Drop();
    if (server_ >= 0) close(server_);
  }
  uint16_t Port() const { return port_; }
  // Stops listening (the port is then refused).
  void StopListening() {
    close(server_);
    // Keeps the destructor from closing the descriptor a second time and TryAccept from using it.
    server_ = -1;
  }
  // True when a client is connected, whether it was accepted now or earlier. Further connections
  // wait in the listen queue until Drop().
  bool TryAccept() {
    if (client_ >= 0 || server_ < 0) return client_ >= 0;
    // An accepted socket does not inherit the non-blocking mode from the listening one on Linux.
    // Without this flag recv in Poll() would block and stall the pump.
    client_ = accept4(server_, nullptr, nullptr, SOCK_NONBLOCK);
    return client_ >= 0;
  }
  bool HasClient() const { return client_ >= 0; }
  // Closes the client but keeps listening, so the link can connect again. Unread bytes are
  // discarded with it, and the next connection starts with an empty buffer.
  void Drop() {
    if (client_ >= 0) close(client_);
    client_ = -1;
    received.clear();
  }
  // MSG_NOSIGNAL turns a write to a closed connection into an error the assertion reports;
  // otherwise SIGPIPE could end the test program.
  void Send(const Bytes& bytes) { ASSERT_EQ(send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size())); }
  // Reads what arrived; false once the client closed the connection.
  bool Poll() {
    uint8_t buffer[4096];
    for (;;) {
      const ssize_t got = recv(client_, buffer, sizeof buffer, 0);
      if (got > 0) {
        received.insert(received.end(), buffer, buffer + got);
        continue;
      }
      // A negative result, such as nothing left to read, counts as still open.
      return got < 0;  // 0: the peer closed
    }
  }
  Bytes received;

 private:
  int server_ = -1, client_ = -1;
  uint16_t port_ = 0;
};

struct Fixture : testing::Test {
  void SetUp() override { SYS_SocketInit(); }

  // Runs the link's updates (the clock advancing by 10 ms each) and the editor until the
  // condition holds; a safety bound keeps a broken link from hanging the test.
  bool pump(const std::function<bool()>& done) {
    // The limit is five seconds of real time, while the link sees only the simulated clock in now.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < giveUp) {
      link.Update(now, recorder);
      // A simulated second takes 100 rounds, so waits for a reconnect stay short.
      now += 10;
      editor.TryAccept();
      if (editor.HasClient()) editorOpen = editor.Poll();
      // Checked after the round, so a condition that is always true runs exactly one round.
      if (done()) return true;
      usleep(1000);
    }
    return false;
  }
  // Connects and answers the greeting; the editor then holds the track requests.
  void connect() {
    // The greeting "hello, synctracker!" is 19 bytes long.
    ASSERT_TRUE(pump([&] { return editor.received.size() >= 19; })) << "no greeting";
    ASSERT_EQ(Bytes(editor.received.begin(), editor.received.begin() + 19), text("hello, synctracker!"));
    // Removes the greeting so that received holds nothing but track requests for the comparison
    // below.
    editor.received.erase(editor.received.begin(), editor.received.begin() + 19);
    editor.Send(text("hello, demo!"));
    ASSERT_TRUE(pump([&] { return editor.received.size() >= requests().size(); })) << "no track requests";
    ASSERT_EQ(editor.received, requests());
    editor.received.clear();
    ASSERT_TRUE(link.Connected());
  }
  // Built from names, so a test that changes the link's track list must change names as well.
  Bytes requests() const {
    Bytes out;
    for (const std::string& n : names) out = cat({out, getTrack(n)});
    return out;
  }

  TestEditor editor;
  std::vector<std::string> names = {"clear:bg", "clear:bg.red", "post1:SIZE"};
  std::vector<std::string> log;
  // Must stay below editor, log and names: members are built in this order, and the port is known
  // once editor exists. The link is also destroyed before the log its callback writes to.
  SyncLink link{"127.0.0.1", editor.Port(), [this](const std::string& line) { log.push_back(line); }};
  Recorder recorder;
  int64_t now = 0;
  bool editorOpen = true;
};

TEST_F(Fixture, GreetsAndAsksForEveryTrackInOrder) {
  link.SetTracks(names);
  connect();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("connected"), std::string::npos) << log[0];
}

TEST_F(Fixture, DeliversCommandsWholeSplitOrBatched) {
  struct Case {
    const char* what;
    std::vector<Bytes> sends;
    std::vector<std::string> expected;
  } cases[] = {
      {"every interpolation",
       {cat({setKey(0, 5, 1.5f, 0), setKey(1, 6, -2, 1), setKey(2, 7, 0.25f, 2), setKey(0, 8, 100, 3)})},
       {"key 0 5 1.500000 0", "key 1 6 -2.000000 1", "key 2 7 0.250000 2", "key 0 8 100.000000 3"}},
      {"delete, seek, pause, play, save",
       {cat({deleteKey(2, 7), setRow(4096), {SYNC_PAUSE, 1}, {SYNC_PAUSE, 0}, {SYNC_SAVE_TRACKS}})},
       {"delete 2 7", "row 4096", "pause", "play", "save"}},
      {"a key split byte by byte", {}, {"key 1 65536 3.000000 1"}},
      {"a row split inside its field", {Bytes{SYNC_SET_ROW, 0, 0}, Bytes{1, 2}}, {"row 258"}},
  };
  // Fills the empty case above with 14 sends of one byte each.
  for (uint8_t b : setKey(1, 65536, 3, 1)) cases[2].sends.push_back(Bytes{b});
  link.SetTracks(names);
  connect();
  for (const Case& c : cases) {
    recorder.events.clear();
    for (const Bytes& part : c.sends) {
      editor.Send(part);
      // One round per part, so the link gets to run between the pieces instead of finding them all
      // at once.
      pump([&] { return true; });
    }
    ASSERT_TRUE(pump([&] { return recorder.events.size() >= c.expected.size(); })) << c.what;
    EXPECT_EQ(recorder.events, c.expected) << c.what;
    EXPECT_TRUE(link.Connected()) << c.what;
  }
}

// Track ids run from 0 to 2 here, so 3 is the first one refused. 0x7fc00000 is a NaN and
// 0x7f800000 is infinity. GET_TRACK goes from the link to the editor, so receiving it counts as an
// unknown command.
TEST_F(Fixture, GarbageDropsTheConnectionWithOneLineAndReconnects) {
  struct Case {
    const char* what;
    Bytes bytes;
    const char* logged;
  } cases[] = {
      {"unknown command", {9, 0, 0, 0}, "unknown command 9"},
      {"the client's own GET_TRACK", getTrack("x"), "unknown command 2"},
      {"track id out of range", setKey(3, 0, 1, 0), "track 3 of 3"},
      {"deleting in a track out of range", deleteKey(0xffffffff, 0), "track 4294967295"},
      {"interpolation out of range", setKey(0, 0, 1, 4), "interpolation"},
      {"a value that is not a number", cat({{SYNC_SET_KEY}, u32(0), u32(0), u32(0x7fc00000), {1}}), "finite"},
      {"an infinite value", cat({{SYNC_SET_KEY}, u32(0), u32(0), u32(0x7f800000), {1}}), "finite"},
  };
  link.SetTracks(names);
  connect();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    recorder.events.clear();
    // The garbage sits between two valid rows in one send: row 1 must still be delivered, while
    // row 2 must be discarded although it may already have arrived.
    editor.Send(cat({setRow(1), c.bytes, setRow(2)}));
    ASSERT_TRUE(pump([&] { return !editorOpen; })) << c.what << ": the connection stayed";
    EXPECT_FALSE(link.Connected()) << c.what;
    EXPECT_EQ(recorder.events, std::vector<std::string>{"row 1"}) << c.what << ": nothing after the garbage";
    ASSERT_EQ(log.size(), 1u) << c.what;
    EXPECT_NE(log[0].find(c.logged), std::string::npos) << c.what << ": " << log[0];
    editor.Drop();
    // Poll() set this to false; it has to be true again before the next wait for a closed
    // connection.
    editorOpen = true;
    const int64_t dropped = now;
    connect();  // the link comes back for the next case
    // The bound is below 1000 because now has already moved on since the link closed the
    // connection.
    EXPECT_GE(now - dropped, 900) << c.what << ": reconnects after a second";
  }
}

TEST_F(Fixture, AWrongGreetingIsRefused) {
  link.SetTracks(names);
  ASSERT_TRUE(pump([&] { return editor.received.size() >= 19; }));
  // As long as the right answer, "hello, demo!", so the content and not the length must cause the
  // refusal.
  editor.Send(text("hello, world"));
  ASSERT_TRUE(pump([&] { return !editorOpen; }));
  EXPECT_FALSE(link.Connected());
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("greet"), std::string::npos) << log[0];
}

TEST_F(Fixture, AnEditorThatVanishesAndComesBackGetsTheTracksAgain) {
  link.SetTracks(names);
  connect();
  editor.Drop();
  ASSERT_TRUE(pump([&] { return !link.Connected(); }));
  // The first line reports the connection, the second its loss.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log[1].find("closed"), std::string::npos) << log[1];
  connect();  // the same editor listens again: greeting and all track requests anew
}

TEST_F(Fixture, WithoutAnEditorItTriesEverySecondAndLogsOnce) {
  editor.StopListening();
  link.SetTracks(names);
  int32_t updates = 0;
  // Drives the link directly with a clock from 0 to 4950 ms and without real waiting. Several
  // attempts fall into that span, but the failure is logged a single time.
  for (int64_t t = 0; t < 5000; t += 50, ++updates) link.Update(t, recorder);
  EXPECT_FALSE(link.Connected());
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("no editor"), std::string::npos) << log[0];
  EXPECT_TRUE(recorder.events.empty());
}

TEST_F(Fixture, SendsTheRowOnceWhenItChanges) {
  // This must not be remembered as sent either, since row 3 is expected again once the link is
  // connected.
  link.SendRow(3);  // not linked: nothing
  link.SetTracks(names);
  connect();
  // Repeats are dropped, so five calls make three commands of five bytes each.
  for (uint32_t row : {3u, 3u, 4u, 4u, 70000u}) link.SendRow(row);
  const Bytes expected = cat({setRow(3), setRow(4), setRow(70000)});
  ASSERT_TRUE(pump([&] { return editor.received.size() >= expected.size(); }));
  EXPECT_EQ(editor.received, expected);
}

TEST_F(Fixture, ANewTrackListReconnectsAndAsksAgain) {
  link.SetTracks(names);
  connect();
  link.SetTracks(names);  // the same list keeps the connection
  pump([&] { return true; });
  EXPECT_TRUE(link.Connected());
  // connect() compares against names, so the new track goes in there before the link is given the
  // list.
  names.push_back("noise:4");
  link.SetTracks(names);
  ASSERT_TRUE(pump([&] { return !editorOpen; }));
  // The link closed its end; the editor must let go of the old client before TryAccept() can take
  // the new one.
  editor.Drop();
  connect();
}

TEST(SyncAddress, ParsesHostAndPort) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    uint16_t port;
  } cases[] = {
      {"", true, "127.0.0.1", 1338},         {"10.0.0.2:4000", true, "10.0.0.2", 4000},
      {"editor", true, "editor", 1338},      {":1339", true, "127.0.0.1", 1339},
      {"host:0", false, "", 0},              {"host:65536", false, "", 0},
      {"host:", false, "", 0},               {"host:12x", false, "", 0},
  };
  for (const Case& c : cases) {
    std::string host;
    uint16_t port = 0;
    EXPECT_EQ(SyncParseAddress(c.text, &host, &port), c.ok) << c.text;
    // After a failure the host and port are not looked at, so the parser may leave them in any
    // state.
    if (!c.ok) continue;
    EXPECT_EQ(host, c.host) << c.text;
    EXPECT_EQ(port, c.port) << c.text;
  }
}

}  // namespace
