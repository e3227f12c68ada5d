// The studio's server in-process, on real sockets: who is refused (no token, a wrong one,
// a foreign Host or Origin, a path that leaves the page folder), what is served, and the
// WebSocket's messages both ways across civetweb's threads and the test's. Also the parts
// without sockets: the token, the tracks a page sends, the save places, the preview
// pictures.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#include "tests/support/base_run.h"
#include "tests/support/file_text.h"
#include "tests/support/jpeg_picture.h"
#include "tests/support/web_client.h"
#include "tools/player/studio/access.h"
#include "tools/player/studio/messages.h"
#include "tools/player/studio/preview.h"
#include "tools/player/studio/save.h"
#include "tools/player/studio/server.h"

namespace {

namespace fs = std::filesystem;

// The comparison is tried on three shapes: equal, same length but different, and one digit short.
// The last would pass a comparison that stops at the end of the shorter string, so length has to
// count too.
TEST(StudioAccess, TokenIsThirtyTwoHexDigitsAndNewEachTime) {
  const std::string a = StudioMakeToken(), b = StudioMakeToken();
  ASSERT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
  EXPECT_NE(a, b);
  EXPECT_TRUE(StudioSameToken(a, a));
  EXPECT_FALSE(StudioSameToken(a, b));
  EXPECT_FALSE(StudioSameToken(a, a.substr(0, 31)));
}

TEST(StudioAccess, HostOriginAndPathRules) {
  // The loopback origin answers to localhost as well as to 127.0.0.1. The named one answers to its
  // own name alone, so localhost:9000 is refused although the port is right.
  const StudioOrigin loopback{"127.0.0.1", 8338}, named{"studio.lan", 9000};
  struct Case {
    const StudioOrigin* origin;
    const char* header;
    bool host, fromOrigin;
  } cases[] = {
      {&loopback, "127.0.0.1:8338", true, false},
      {&loopback, "localhost:8338", true, false},
      {&loopback, "http://127.0.0.1:8338", false, true},
      {&loopback, "http://localhost:8338", false, true},
      {&loopback, "127.0.0.1:8339", false, false},
      {&loopback, "127.0.0.1", false, false},
      {&loopback, "evil.example:8338", false, false},
      {&loopback, "https://127.0.0.1:8338", false, false},
      {&loopback, "http://127.0.0.1:8338/", false, false},
      {&named, "studio.lan:9000", true, false},
      {&named, "localhost:9000", false, false},
      {&named, "http://studio.lan:9000", false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.origin->AcceptsHost(c.header), c.host) << c.header;
    EXPECT_EQ(c.origin->AcceptsOrigin(c.header), c.fromOrigin) << c.header;
  }
  const std::string token(32, 'a');
  EXPECT_EQ(StudioPathAfterToken("/" + token + "/api/project", token), "api/project");
  // An empty rest is an accepted answer, not a refusal: it stands for the page itself, which
  // StudioPageFile turns into index.html. Callers must test whether there is a result, not whether
  // the text is empty.
  EXPECT_EQ(StudioPathAfterToken("/" + token + "/", token), "");
  // Each entry breaks one part of the form "/" token "/": no closing slash, a character between
  // token and slash, another token, no token at all, no leading slash, a token one digit short.
  for (const std::string& bad :
       std::vector<std::string>{"/" + token, "/" + token + "x/", "/" + std::string(32, 'b') + "/", "/", "",
                                token + "//", "/" + token.substr(1) + "/"})
    EXPECT_FALSE(StudioPathAfterToken(bad, token)) << bad;
}

// The refused names exist on disk wherever they can, so that a refusal comes from the rule and not
// from a file that isn't there. Only missing.js and the backslash name test plain absence or
// spelling.
TEST(StudioAccess, PageFilesStayInTheirFolder) {
  TempDir dir;
  WriteText("page/index.html", "<p>");
  WriteText("page/js/app.js", "1");
  WriteText("page/.hidden", "x");
  WriteText("secret.txt", "x");
  fs::create_directories("page/empty");
  // The link's target must be absolute. A relative one would be resolved from the link's own
  // folder, as page/secret.txt, and the row would then be refused only because the link leads
  // nowhere.
  fs::create_symlink(fs::absolute("secret.txt"), "page/link.txt");
  // The shape of the path counts, not just where it ends: js/../index.html and js//app.js would
  // both reach files inside the folder and are still refused.
  const struct {
    const char* path;
    const char* file;  // nullptr: refused
  } cases[] = {{"", "page/index.html"},    {"js/app.js", "page/js/app.js"},
               {"../secret.txt", nullptr}, {"js/../index.html", nullptr},
               {"js\\app.js", nullptr},    {".hidden", nullptr},
               {"empty", nullptr},         {"missing.js", nullptr},
               {"js//app.js", nullptr},    {"link.txt", nullptr},
               {"/etc/passwd", nullptr}};
  for (const auto& c : cases) {
    const auto file = StudioPageFile("page", c.path);
    if (c.file)
      EXPECT_EQ(file.value_or("<refused>"), fs::path(c.file)) << c.path;
    else
      EXPECT_FALSE(file) << c.path << " gave " << file->string();
  }
}

TEST(StudioMessages, MalformedTracksAreRefusedWithTheirReason) {
  // Two numbers sit just past a limit: 4294967296 is 2^32, one more than a 32-bit row can hold,
  // and 1e300 is finite as a double but not as the float a key stores.
  const struct {
    const char* json;
    const char* says;  // nullptr: accepted
  } cases[] = {
      {R"({"rowsPerBeat": 4, "beatsPerMin": 90, "tracks": [{"name": "clear:0", "keys": [{"row": 8, "value": 1.5,
          "interpolation": 2}]}]})",
       nullptr},
      {R"([])", "not an object"},
      {R"({"rowsPerBeat": 0})", "rowsPerBeat"},
      {R"({"beatsPerMin": -3})", "beatsPerMin"},
      {R"({"tracks": {}})", "not a list"},
      {R"({"tracks": [{"keys": []}]})", "no name"},
      {R"({"tracks": [{"name": "a"}, {"name": "a"}]})", "two tracks"},
      {R"({"tracks": [{"name": "a", "keys": [{"row": -1, "value": 0}]}]})", "row"},
      {R"({"tracks": [{"name": "a", "keys": [{"row": 4294967296, "value": 0}]}]})", "row"},
      {R"({"tracks": [{"name": "a", "keys": [{"row": 1, "value": "x"}]}]})", "finite value"},
      {R"({"tracks": [{"name": "a", "keys": [{"row": 1, "value": 1e300}]}]})", "finite value"},
      {R"({"tracks": [{"name": "a", "keys": [{"row": 1, "value": 0, "interpolation": 4}]}]})", "interpolation"},
  };
  for (const auto& c : cases) {
    StudioTracks tracks;
    // None of the inputs holds 99, so it survives only if a refused object writes nothing to the
    // timing. The accepted row replaces it with 4.
    tracks.timing.rowsPerBeat = 99;
    std::string error;
    const bool read = StudioReadTracks(nlohmann::json::parse(c.json), &tracks, &error);
    EXPECT_EQ(read, c.says == nullptr) << c.json << ": " << error;
    if (c.says) {
      EXPECT_NE(error.find(c.says), std::string::npos) << error;
      EXPECT_EQ(tracks.timing.rowsPerBeat, 99) << "a refused object changed the tracks";
    }
  }
  StudioTracks tracks;
  std::string error;
  ASSERT_TRUE(StudioReadTracks(nlohmann::json::parse(cases[0].json), &tracks, &error));
  EXPECT_EQ(tracks.timing.rowsPerBeat, 4);
  EXPECT_EQ(tracks.timing.beatsPerMin, 90);
  // The counts are asserted, not just expected, because the lines below index the first track and
  // its first key.
  ASSERT_EQ(tracks.tracks.size(), 1u);
  ASSERT_EQ(tracks.tracks[0].Keys().size(), 1u);
  EXPECT_EQ(tracks.tracks[0].Keys()[0].row, 8u);
  EXPECT_EQ(tracks.tracks[0].Keys()[0].value, 1.5f);
  EXPECT_EQ(tracks.tracks[0].Keys()[0].interpolation, 2);
}

// A .json entry in a folder is saved over itself, even when a save folder is given. A .vqx entry
// gets a .json beside it or in the save folder. A pack is first unpacked, into the save folder or
// else into a folder named after it: /d/show.dat gives /d/show-studio. The tracks take the
// project's path with .rocket as the extension.
TEST(StudioSave, PlacesOfEachSource) {
  const struct {
    const char* folder;
    const char* pack;
    const char* entry;
    const char* saveFolder;
    // An empty unpack path means that there is nothing to unpack, which holds for each project
    // read from a folder.
    const char *json, *tracks, *unpack;
  } cases[] = {
      {"/p", "", "intro.json", "", "/p/intro.json", "/p/intro.rocket", ""},
      {"/p", "", "intro.json", "/elsewhere", "/p/intro.json", "/p/intro.rocket", ""},
      {"/p", "", "intro.vqx", "", "/p/intro.json", "/p/intro.rocket", ""},
      {"/p", "", "intro.vqx", "/out", "/out/intro.json", "/out/intro.rocket", ""},
      {"", "/d/show.dat", "intro.vqx", "", "/d/show-studio/intro.json", "/d/show-studio/intro.rocket",
       "/d/show-studio"},
      {"", "/d/show.dat", "intro.json", "/out", "/out/intro.json", "/out/intro.rocket", "/out"},
  };
  for (const auto& c : cases) {
    const StudioSavePlan plan = StudioPlanSave(c.folder, c.pack, c.entry, c.saveFolder);
    EXPECT_EQ(plan.json, fs::path(c.json)) << c.entry;
    EXPECT_EQ(plan.tracks, fs::path(c.tracks)) << c.entry;
    EXPECT_EQ(plan.unpackTo, fs::path(c.unpack)) << c.entry;
  }
}

TEST(StudioPreview, ScalesKeepingTheAspectAndEncodesJpeg) {
  // Left half red, right half blue, 640x360.
  StudioPicture picture{640, 360, std::vector<uint8_t>(640 * 360 * 3)};
  for (int y = 0; y < 360; ++y)
    for (int x = 0; x < 640; ++x) picture.rgb[(size_t(y) * 640 + x) * 3 + (x < 320 ? 0 : 2)] = 255;
  // The height follows from the width: 100 gives 100 * 360 / 640 = 56.25, so 56. A width above the
  // picture's own is held at 640, and a width of 1, whose height works out at 0.56, must still
  // give one row and not none.
  const struct {
    int asked, width, height;
  } cases[] = {{320, 320, 180}, {100, 100, 56}, {640, 640, 360}, {2000, 640, 360}, {1, 1, 1}};
  for (const auto& c : cases) {
    const StudioPicture scaled = StudioScale(picture, c.asked);
    EXPECT_EQ(scaled.width, c.width) << c.asked;
    EXPECT_EQ(scaled.height, c.height) << c.asked;
    const JpegPicture decoded = DecodeJpegPicture(StudioJpeg(scaled));
    EXPECT_EQ(decoded.width, c.width) << c.asked;
    EXPECT_EQ(decoded.height, c.height) << c.asked;
  }
  // At half size each pixel covers two source columns, and the colours meet at column 320, between
  // output columns 159 and 160. No output pixel mixes red and blue, so the corners can be compared
  // exactly.
  const StudioPicture half = StudioScale(picture, 320);
  EXPECT_EQ(half.rgb[0], 255);                                              // top left stays red
  EXPECT_EQ(half.rgb[(size_t(319)) * 3 + 2], 255);                          // top right stays blue
  EXPECT_EQ(StudioJpeg(StudioPicture{0, 0, {}}), "");                       // nothing to encode
  // A 4x4 picture needs 4 * 4 * 3 = 48 bytes. With 5 the encoder must answer with an empty string
  // before it reads past the end.
  EXPECT_EQ(StudioJpeg(StudioPicture{4, 4, std::vector<uint8_t>(5)}), "");  // too few pixels
}

// A server on a free port with a small page folder.
class StudioServerTest : public testing::Test {
 protected:
  void SetUp() override {
    WriteText("page/index.html", "<p>studio</p>");
    WriteText("page/app.js", "export {};");
    WriteText("secret.txt", "secret");
    std::string error;
    // Port 0 lets the system choose a free port, so test runs side by side don't collide. The real
    // port is known only from Address() after Start.
    ASSERT_TRUE(server_.Start("127.0.0.1", 0, fs::absolute("page"), &error)) << error;
    server_.SetProject(R"({"name": "p"})");
    server_.SetWaveform(R"({"msPerPeak": 10, "peaks": []})");
    const std::string address = server_.Address();  // http://127.0.0.1:PORT/TOKEN/
    // The search runs from the end because "http:" holds a colon too. The number after the last
    // colon stops at the slash, and the prefix is everything from that slash on, "/TOKEN/".
    const size_t colon = address.rfind(':');
    port_ = std::stoi(address.substr(colon + 1));
    prefix_ = address.substr(address.find('/', colon));
    host_ = "127.0.0.1:" + std::to_string(port_);
  }
  // googletest calls this even when SetUp ended early at its ASSERT, so Stop also has to cope with
  // a server that didn't start.
  void TearDown() override { server_.Stop(); }

  // Members are destroyed in reverse order, so the server goes before the folder it serves from.
  TempDir dir_;
  StudioServer server_;
  int port_ = 0;
  std::string prefix_, host_;
};

TEST_F(StudioServerTest, RefusesWhatIsNotTheStudiosOwn) {
  // 32 digits and the slash on each side make 34. The row "token without slash" relies on this
  // when it cuts the prefix to 33.
  ASSERT_EQ(prefix_.size(), 34u) << prefix_;
  const std::string wrong = "/" + std::string(32, '0') + "/";
  const struct {
    const char* name;
    std::string path, host, extra;
    // The token, Host and Origin are judged before the path: a request that fails them gets 403
    // whatever it asks for, and only one that passes can learn, by a 404, that a file is missing.
    int status;
    const char* body;
  } cases[] = {
      {"index", prefix_, host_, "", 200, "<p>studio</p>"},
      {"page file", prefix_ + "app.js", host_, "", 200, "export {};"},
      {"localhost", prefix_ + "api/project", "localhost:" + std::to_string(port_), "", 200, R"({"name": "p"})"},
      {"own origin", prefix_ + "api/waveform", host_, "Origin: http://" + host_ + "\r\n", 200, "msPerPeak"},
      {"no token", "/api/project", host_, "", 403, "forbidden"},
      {"root", "/", host_, "", 403, "forbidden"},
      {"wrong token", wrong + "api/project", host_, "", 403, "forbidden"},
      {"token without slash", prefix_.substr(0, 33), host_, "", 403, "forbidden"},
      {"foreign host", prefix_ + "api/project", "evil.example:" + std::to_string(port_), "", 403, "forbidden"},
      {"foreign origin", prefix_ + "api/project", host_, "Origin: http://evil.example\r\n", 403, "forbidden"},
      {"null origin", prefix_ + "api/project", host_, "Origin: null\r\n", 403, "forbidden"},
      {"out of the folder", prefix_ + "%2e%2e/secret.txt", host_, "", 404, "not found"},
      {"missing file", prefix_ + "nothing.js", host_, "", 404, "not found"},
  };
  for (const auto& c : cases) {
    const web_client::Response response = web_client::Get(port_, c.path, c.host, c.extra);
    EXPECT_EQ(response.status, c.status) << c.name;
    EXPECT_NE(response.body.find(c.body), std::string::npos) << c.name << ": " << response.body;
    // The file outside the page folder holds just this word, so finding it in an answer would mean
    // that the file, or its name, got out. The "%2e%2e" row is ".." in percent encoding.
    EXPECT_EQ(response.body.find("secret"), std::string::npos) << c.name;
  }
  web_client::Socket foreign;
  EXPECT_EQ(foreign.Open(port_, prefix_ + "ws", host_, "http://evil.example").status, 403);
  web_client::Socket noToken;
  EXPECT_EQ(noToken.Open(port_, "/ws", host_, "http://" + host_).status, 403);
  web_client::Socket own;
  // 101 is the HTTP status for switching protocols, with which a WebSocket handshake succeeds.
  EXPECT_EQ(own.Open(port_, prefix_ + "ws", host_, "http://" + host_).status, 101);
}

// Pages on civetweb's threads and the test's thread as the player's main thread: hello
// first, every message queued in order (a large one too), replies to one
// page, news to all, and the close reported.
TEST_F(StudioServerTest, CarriesMessagesBothWays) {
  web_client::Socket a, b;
  ASSERT_EQ(a.Open(port_, prefix_ + "ws", host_, "http://" + host_).status, 101);
  ASSERT_EQ(b.Open(port_, prefix_ + "ws", host_, "").status, 101);
  // The project stands in the hello exactly as SetProject got it, with the space after its colon,
  // so the text is put in unparsed.
  EXPECT_EQ(a.NextText("hello"), R"({"type":"hello","project":{"name": "p"}})");
  EXPECT_NE(b.NextText("hello"), "");
  // Above 65535 bytes a WebSocket frame needs the 64-bit form of its length, so this message takes
  // another path than the short ones.
  const std::string big(200000, 'x');
  std::thread sender([&] {
    for (int i = 0; i < 20; ++i) a.Send(R"({"n": )" + std::to_string(i) + "}");
    a.Send(R"({"big": ")" + big + R"("})");
  });
  std::vector<StudioMessage> got;
  for (int tries = 0; tries < 500 && got.size() < 21; ++tries) {
    for (StudioMessage& m : server_.Take()) got.push_back(std::move(m));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The join must come before the ASSERT: a failed ASSERT returns from the test, and destroying a
  // thread that is still joinable ends the whole process.
  sender.join();
  ASSERT_EQ(got.size(), 21u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(got[size_t(i)].text, R"({"n": )" + std::to_string(i) + "}");
  // The 11 extra characters are the 9 of {"big": " and the 2 of the closing "}.
  EXPECT_EQ(got[20].text.size(), big.size() + 11);
  // Only a has sent anything, so the first message carries a's client number.
  const int64_t first = got[0].client;
  server_.Send(first, R"({"type": "applied"})");
  server_.SendAll(R"({"type": "state"})");
  server_.SendPicture(first, std::string("\xff\xd8\xff", 3));
  EXPECT_EQ(a.NextText("applied"), R"({"type": "applied"})");
  EXPECT_EQ(b.NextText("state"), R"({"type": "state"})") << "the reply went to the other page too";
  std::string payload;
  uint8_t opcode = 0;
  // Replies to one page, news to all and pictures keep the order in which they were sent: after
  // "applied", a gets the state as text (opcode 1) and then the picture as binary (opcode 2).
  ASSERT_TRUE(a.Next(&payload, &opcode));
  EXPECT_EQ(opcode, 1);  // state
  ASSERT_TRUE(a.Next(&payload, &opcode));
  EXPECT_EQ(opcode, 2);
  EXPECT_EQ(payload, std::string("\xff\xd8\xff", 3));
  EXPECT_EQ(server_.Clients(), 2u);
  a.Send("", 8);  // close
  bool closed = false;
  for (int tries = 0; tries < 500 && !closed; ++tries) {
    // A close comes through Take like any message, with closed set and the number of the page that
    // left.
    for (const StudioMessage& m : server_.Take()) closed = closed || (m.closed && m.client == first);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(closed);
  EXPECT_EQ(server_.Clients(), 1u);
  server_.Send(first, "after close");  // skipped, no crash
}

}  // namespace
