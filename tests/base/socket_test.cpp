// Socket failures carry the system's own text to the error callback and the log.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "framework/base/netzwerk.h"
#include "tests/support/base_run.h"

namespace {

struct Reported {
  int32_t code = 0;
  std::string text;
  int calls = 0;
};
// The callback has no user pointer, so results reach the test through this global. The test resets
// it just before each connect, so calls counts that attempt alone.
Reported reported;

void Record(SYS_Socket_t*, int32_t code, const char* text) {
  reported.code = code;
  // Building a std::string from null is undefined, so a null text becomes a visible marker.
  reported.text = text ? text : "<null>";
  ++reported.calls;
}

// A local port that nothing listens on: bound once to find it, then released.
int32_t ClosedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  // The port stays zero from the initializer, which makes bind pick a free one; getsockname then
  // reads it back.
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return -1;
  close(fd);
  return ntohs(address.sin_port);
}

TEST(Socket, ConnectFailuresReportTheSystemsText) {
  struct Case {
    const char* host;
    int32_t port;
    // A refused connect is worded by strerror, a failed name lookup by gai_strerror, because the
    // two use separate code ranges.
    std::string (*expected)(int32_t code);  // the text for the reported code
  } cases[] = {
      {"127.0.0.1", ClosedPort(), [](int32_t code) { return std::string("connect error: ") + strerror(code); }},
      {"no-such-host.invalid", 80, [](int32_t code) { return std::string("socket: ") + gai_strerror(code); }},
  };
  for (const Case& c : cases) {
    ASSERT_GT(c.port, 0);
    // It outlives the inner scope, so debug.log can still be read once BaseRun has ended.
    TempDir dir;
    {
      BaseRun run({"-v"});
      SYS_Socket_t* socket = nullptr;
      ASSERT_EQ(SYS_SocketNew(&socket, c.host, c.port), 0);
      ASSERT_EQ(SYS_SocketSetErrorCB(socket, Record), 0);
      reported = {};
      EXPECT_EQ(SYS_SocketConnect(socket), -1) << c.host;
      EXPECT_EQ(reported.calls, 1) << c.host;
      EXPECT_NE(reported.code, 0) << c.host;
      EXPECT_EQ(reported.text, c.expected(reported.code)) << c.host;
      SYS_SocketClear(&socket);
    }
    // On Linux a refused connect gives "connect error: Connection refused (111)" and a newline.
    const std::string line = reported.text + " (" + std::to_string(reported.code) + ")\n";
    EXPECT_NE(ReadText("debug.log").find(line), std::string::npos) << line;
  }
}

}  // namespace
