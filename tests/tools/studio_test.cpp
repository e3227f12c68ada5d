// The studio as its page uses it: the real player started headless with -studio 0 on a
// small project, driven over HTTP and its WebSocket by a plain client. Refusals, the
// project and waveform answers, edits that change the picture, refused edits that change
// nothing, saves that velmora-project builds, seeks, reloads of files changed on disk, and
// a pack saved as a folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>

#include "tests/support/base_run.h"
#include "tests/support/command.h"
#include "tests/support/file_text.h"
#include "tests/support/jpeg_picture.h"
#include "tests/support/player_process.h"
#include "tests/support/web_client.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// A clear operator "bg" in the colour, all along the first 60 seconds.
std::string projectJson(int r, int g, int b) {
  // The same text serves as a file on disk and, once parsed, as the project in an edit. The track
  // name "clear:bg" comes from its type and name, and the length of 60000 ms from the end of its
  // key.
  return R"({"name": "c", "operators": [{"type_name": "clear", "name": "bg", "params": {"colour": [)" +
         std::to_string(r) + ", " + std::to_string(g) + ", " + std::to_string(b) +
         R"(], "buffers": {"colour": 1, "depth": 1}}, "keys": [{"start": 0, "end": 60000, "from": 1000, "mid": 1000,
         "to": 1000}]}]})";
}

// Only the first pixel is compared, which is enough for a clear that paints the whole frame. The
// margin of 12 allows for what JPEG loses and is far below the 200 that separates the test
// colours.
bool near(const JpegPicture& p, int r, int g, int b) {
  return std::abs(p.rgb[0] - r) < 12 && std::abs(p.rgb[1] - g) < 12 && std::abs(p.rgb[2] - b) < 12;
}

class StudioTest : public testing::Test {
 protected:
  void SetUp() override {
    // The player is a child process and inherits these variables, so they must be set before
    // Start. OpenAL Soft's null driver does without a sound device, and SDL's offscreen driver is
    // chosen only where there is no display to use.
    setenv("ALSOFT_DRIVERS", "null", 1);
    if (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    WriteText("proj/c.json", projectJson(200, 0, 0));
  }

  // Starts the player with the studio on the project and reads the address it prints.
  void Start(const std::vector<std::string>& args) {
    std::vector<std::string> all = args;
    // Port 0 asks for a free port, which Start then learns from the player's output. The frame
    // size of 160x120 is what the picture and preview sizes in the tests are worked out from.
    all.insert(all.end(), {"-studio", "0", "-size", "160x120"});
    player_ = std::make_unique<PlayerProcess>(all);
    std::smatch match;
    // The pattern takes in the line's end, so output read while the player is still writing the
    // address doesn't match halfway.
    const std::regex line(R"(studio: http://127\.0\.0\.1:(\d+)(/[0-9a-f]{32}/)\n)");
    ASSERT_TRUE(eventually(
        [&] {
          // The text goes into a member and not a local because the match only points into the
          // string it was found in. A local would be gone by the time the port and prefix are read
          // from the match below.
          out_ = ReadText("out.txt");
          return std::regex_search(out_, match, line);
        },
        30))
        << out_ << ReadText("err.txt");
    port_ = std::stoi(match[1]);
    prefix_ = match[2];
    host_ = "127.0.0.1:" + std::to_string(port_);
  }

  web_client::Response Get(const std::string& path) { return web_client::Get(port_, prefix_ + path, host_); }
  // With false as the last argument the parser doesn't throw on bad text but returns a discarded
  // value, which the tests check with is_discarded.
  Json Project() { return Json::parse(Get("api/project").body, nullptr, false); }

  // A socket from the studio's own page, past its hello.
  void Open(web_client::Socket* socket) {
    ASSERT_EQ(socket->Open(port_, prefix_ + "ws", host_, "http://" + host_).status, 101);
    // Taking the hello here also shows that the server has registered the page before a test sends
    // its first message.
    ASSERT_NE(socket->NextText(R"("type":"hello")"), "");
  }

  // Whether the page's next state message shows the player paused at ms.
  static bool PausedAt(web_client::Socket* page, double ms) {
    const Json s = Json::parse(page->NextText(R"("type":"state")"), nullptr, false);
    return !s.is_discarded() && s["paused"] == true && std::abs(double(s["ms"]) - ms) < 1;
  }

  // Pauses the player and seeks to ms, until its state says so.
  static void PauseAt(web_client::Socket* page, int ms) {
    // The pause goes first. The other way round, the player would run on from ms until the pause
    // arrived and stop at a later time.
    page->Send(R"({"type": "pause"})");
    page->Send(R"({"type": "seek", "ms": )" + std::to_string(ms) + "}");
    // States sent before the seek took effect may still be waiting on the socket, so they are read
    // one after another until one shows the new time.
    ASSERT_TRUE(eventually([&] { return PausedAt(page, ms); }, 20));
  }

  TempDir dir_;
  // It is declared after dir_ and so destroyed before it: the player's object goes first, then the
  // folder the player works in.
  std::unique_ptr<PlayerProcess> player_;
  std::string out_, prefix_, host_;
  int port_ = 0;
};

TEST_F(StudioTest, AnswersItsOwnPageAndRefusesEveryoneElse) {
  // The music must exist before the player starts. It lasts 0.5 s, which at 10 ms a peak gives the
  // 50 peaks expected below, within 2.
  ASSERT_EQ(RunCommand("sox -n -r 22050 -c 2 proj/music.ogg synth 0.5 sine 440 vol 0.5 2>&1").status, 0);
  Start({"proj/c.json"});
  const Json project = Project();
  ASSERT_FALSE(project.is_discarded()) << Get("api/project").body;
  EXPECT_EQ(project["source"], "folder");
  EXPECT_EQ(project["music"], true);
  // The length comes from the operator's key, which ends at 60000 ms, and not from the half second
  // of music.
  EXPECT_EQ(project["lengthMs"], 60000);
  EXPECT_EQ(project["error"], nullptr);
  ASSERT_EQ(project["project"]["operators"].size(), 1u);
  EXPECT_EQ(project["project"]["operators"][0]["name"], "bg");
  EXPECT_EQ(project["project"]["operators"][0]["params"]["colour"], Json({200, 0, 0}));
  // No track file was written, yet the operator already has its track in the answer, so the page
  // has something to add keys to.
  EXPECT_EQ(project["tracks"]["tracks"][0]["name"], "clear:bg");
  bool clearListed = false;
  for (const Json& type : project["operatorTypes"]) clearListed = clearListed || type["name"] == "clear";
  EXPECT_TRUE(clearListed);

  // Half a second of a sine at half strength, in 10 ms peaks.
  const Json waveform = Json::parse(Get("api/waveform").body, nullptr, false);
  ASSERT_FALSE(waveform.is_discarded());
  EXPECT_EQ(waveform["msPerPeak"], 10);
  EXPECT_NEAR(double(waveform["peaks"].size()), 50, 2);
  // Each peak is a pair, lowest and highest sample. At 440 Hz, 10 ms hold 4.4 periods, so both
  // extremes of the half-strength sine fall inside any one peak.
  const Json middle = waveform["peaks"][25];
  EXPECT_NEAR(double(middle[0]), -0.5, 0.08);
  EXPECT_NEAR(double(middle[1]), 0.5, 0.08);

  const JpegPicture frame = DecodeJpegPicture(Get("api/frame.jpg").body);
  EXPECT_EQ(frame.width, 160);
  EXPECT_EQ(frame.height, 120);
  EXPECT_TRUE(near(frame, 200, 0, 0)) << frame.rgb[0] << " " << frame.rgb[1] << " " << frame.rgb[2];

  const std::string wrong = "/" + std::string(32, '0') + "/";
  const struct {
    const char* name;
    std::string path, host, extra;
  } refused[] = {
      {"no token", "/api/project", host_, ""},
      {"wrong token", wrong + "api/project", host_, ""},
      {"foreign host", prefix_ + "api/project", "attacker.example:" + std::to_string(port_), ""},
      {"foreign origin", prefix_ + "api/project", host_, "Origin: http://attacker.example\r\n"},
  };
  for (const auto& r : refused) {
    const web_client::Response response = web_client::Get(port_, r.path, r.host, r.extra);
    EXPECT_EQ(response.status, 403) << r.name;
    // The body is compared whole: each refusal reads the same, so the answer doesn't tell which
    // check failed.
    EXPECT_EQ(response.body, "forbidden") << r.name;
  }
  web_client::Socket foreign;
  EXPECT_EQ(foreign.Open(port_, prefix_ + "ws", host_, "http://attacker.example").status, 403);
}

TEST_F(StudioTest, EditsReachTheFrameAndSavesBuild) {
  Start({"proj/c.json"});
  web_client::Socket page;
  Open(&page);
  // With the time held still, the edit below must report the same 5000 ms and the preview can
  // change only through the edit.
  PauseAt(&page, 5000);

  // A refused edit: the reply names the field, and the project stays as it was.
  const Json before = Project();
  // The key ends at 1, before its start at 5. The error is prefixed with the project's file name,
  // although this text came over the socket and not from the disk.
  page.Send(R"({"type": "edit", "id": 7, "project": {"operators": [{"type_name": "clear", "keys": [{"start": 5,
            "end": 1}]}]}})");
  const Json rejected = Json::parse(page.NextText(R"("type":"rejected")"), nullptr, false);
  ASSERT_FALSE(rejected.is_discarded());
  EXPECT_EQ(rejected["id"], 7);
  EXPECT_NE(std::string(rejected["error"]).find("c.json:"), std::string::npos) << rejected.dump();
  EXPECT_EQ(Project(), before);
  // This time the fault is in the tracks, where rowsPerBeat must be above 0. The edit is taken
  // whole or not at all, so the empty operator list beside it must not get through either.
  page.Send(R"({"type": "edit", "id": 8, "project": {"operators": []}, "tracks": {"rowsPerBeat": 0}})");
  EXPECT_NE(page.NextText(R"("id":8)"), "");
  EXPECT_EQ(Project(), before);

  // A green clear with a track key: applied at the paused frame, shown by the preview.
  page.Send(R"({"type": "preview", "on": true, "width": 80})");
  const Json green = Json::parse(projectJson(0, 200, 0));
  // In the JSON library's brace lists, a list made up only of name and value pairs becomes an
  // object. The extra pair of braces around the track and around the key keeps each of them a list
  // with one object in it.
  const Json tracks = {
      {"rowsPerBeat", 4},
      {"beatsPerMin", 90},
      {"tracks", {{{"name", "clear:bg"}, {"keys", {{{"row", 2}, {"value", 1000}, {"interpolation", 1}}}}}}}};
  page.Send(Json{{"type", "edit"}, {"id", 9}, {"project", green}, {"tracks", tracks}}.dump());
  const Json applied = Json::parse(page.NextText(R"("type":"applied")"), nullptr, false);
  ASSERT_FALSE(applied.is_discarded());
  EXPECT_EQ(applied["id"], 9);
  EXPECT_NEAR(double(applied["ms"]), 5000, 1);
  const Json after = Project();
  EXPECT_EQ(after["project"]["operators"][0]["params"]["colour"], Json({0, 200, 0}));
  EXPECT_EQ(after["tracks"]["rowsPerBeat"], 4);
  EXPECT_EQ(after["tracks"]["tracks"][0]["keys"][0]["row"], 2);
  JpegPicture preview;
  // Text messages and pictures drawn before the edit may come first, so each try reads one message
  // and looks at the latest picture until it is green.
  ASSERT_TRUE(eventually(
      [&] {
        std::string payload;
        uint8_t opcode = 0;
        if (page.Next(&payload, &opcode, 2000) && opcode == 2) preview = DecodeJpegPicture(payload);
        return near(preview, 0, 200, 0);
      },
      20))
      << preview.rgb[0] << " " << preview.rgb[1] << " " << preview.rgb[2];
  EXPECT_EQ(preview.width, 80);
  // The width of 80 was asked for, and the height follows from the frame: 80 * 120 / 160 = 60.
  EXPECT_EQ(preview.height, 60);

  page.Send(R"({"type": "save", "id": 10})");
  const std::string reply = page.NextText(R"("id":10)");
  const Json saved = Json::parse(reply, nullptr, false);
  ASSERT_FALSE(saved.is_discarded()) << reply;
  ASSERT_EQ(saved["type"], "saved") << reply;
  EXPECT_EQ(saved["files"], Json({fs::absolute("proj/c.json").string(), fs::absolute("proj/c.rocket").string()}));
  EXPECT_NE(ReadText("proj/c.json").find("\"colour\": [0, 200, 0]"), std::string::npos) << ReadText("proj/c.json");
  EXPECT_NE(ReadText("proj/c.rocket").find("rowsPerBeat=\"4\""), std::string::npos) << ReadText("proj/c.rocket");
  // The saved text is proved by use: the project tool must be able to build it, and its error
  // output is joined in so that a failure shows the reason.
  const CommandRun build = RunCommand(std::string(VELMORA_PROJECT_TOOL) + " build proj/c.json built.vqx 2>&1");
  EXPECT_EQ(build.status, 0) << build.out;
  EXPECT_FALSE(fs::exists("proj/c.json.tmp"));
}

// An edit may carry only the operators that changed; it applies when it follows the edit
// the player took last from the same page, and anything else is refused, stale or with its
// reason, leaving the project as it was.
TEST_F(StudioTest, PartialEditsApplyOnlyAfterTheEditTheyFollow) {
  Start({"proj/c.json"});
  web_client::Socket page, other;
  Open(&page);
  Open(&other);
  const auto record = [](int r, int g, int b) { return Json::parse(projectJson(r, g, b))["operators"][0]; };
  const auto one = [](int index, const Json& rec) { return Json::array({{{"index", index}, {"record", rec}}}); };
  // base is the id of the edit that this one follows. The player compares it with the last edit it
  // took from the same page.
  const auto partial = [](int id, const Json& base, const Json& operators) {
    return Json{{"type", "edit"}, {"id", id}, {"base", base}, {"operators", operators}}.dump();
  };
  // The text searched for is a bare prefix, so "id":1 would also match an id of 10. The ids here
  // run from 1 to 9, which keeps each match unique.
  const auto answer = [](web_client::Socket& socket, int id) {
    return Json::parse(socket.NextText("\"id\":" + std::to_string(id)), nullptr, false);
  };
  const auto colour = [&] { return Project()["project"]["operators"][0]["params"]["colour"]; };

  page.Send(partial(1, 0, one(0, record(0, 200, 0))));
  EXPECT_EQ(answer(page, 1)["stale"], true) << "nothing taken from this page yet";
  // An edit that carries the whole project needs no base, and once applied it becomes the one to
  // follow: edit 3 names 2 and is taken.
  page.Send(Json{{"type", "edit"}, {"id", 2}, {"project", Json::parse(projectJson(0, 0, 200))}}.dump());
  EXPECT_EQ(answer(page, 2)["type"], "applied");
  page.Send(partial(3, 2, one(0, record(0, 200, 0))));
  EXPECT_EQ(answer(page, 3)["type"], "applied");
  EXPECT_EQ(colour(), Json({0, 200, 0}));
  EXPECT_TRUE(near(DecodeJpegPicture(Get("api/frame.jpg").body), 0, 200, 0));

  Json badKey = record(1, 1, 1);
  badKey["keys"][0]["end"] = -1;
  const struct {
    const char* name;
    Json base, operators;
    bool stale;
    // An empty text is found in any string, so for the stale rows the check only asks that the
    // reply has an error text at all.
    std::string error;
  } refused[] = {
      {"an older base", 2, one(0, record(1, 1, 1)), true, ""},
      {"no base", nullptr, one(0, record(1, 1, 1)), true, ""},
      {"an operator the project lacks", 3, one(1, record(1, 1, 1)), false, "there is no operator 1"},
      {"a refused record", 3, one(0, badKey), false, "field operators[0].keys[0].end: -1 lies before start 0"},
      {"an item without a record", 3, Json::array({5}), false, "is not {\"index\": N, \"record\": {...}}"},
  };
  // The refused edits use up ids 4 to 8 but don't become the base. If they did, the rows that
  // still name 3 would come back stale instead of with their own reason.
  int id = 4;
  for (const auto& r : refused) {
    page.Send(partial(id, r.base, r.operators));
    const Json reply = answer(page, id++);
    EXPECT_EQ(reply["type"], "rejected") << r.name;
    EXPECT_EQ(reply.value("stale", false), r.stale) << r.name;
    EXPECT_NE(std::string(reply["error"]).find(r.error), std::string::npos) << r.name << ": " << reply.dump();
  }
  // Base 3 is the right one for the first page, but this page has had no edit taken, so the same
  // number is stale here.
  other.Send(partial(9, 3, one(0, record(1, 1, 1))));
  EXPECT_EQ(answer(other, 9)["stale"], true) << "another page's edit does not follow this page's";
  EXPECT_EQ(colour(), Json({0, 200, 0}));
}

TEST_F(StudioTest, FilesChangedOnDiskReachThePage) {
  Start({"proj/c.json"});
  web_client::Socket page;
  Open(&page);
  WriteText("proj/c.json", "{\"operators\": [\n  {\"type_name\": \"clear\", \"keys\": 3}]}");
  const Json error = Json::parse(page.NextText(R"("type":"error")", 20000), nullptr, false);
  ASSERT_FALSE(error.is_discarded());
  EXPECT_NE(std::string(error["error"]).find("c.json:2:"), std::string::npos) << error.dump();
  EXPECT_EQ(Project()["project"]["operators"][0]["params"]["colour"], Json({200, 0, 0})) << "the last good plays";
  EXPECT_NE(Project()["error"], nullptr);
  WriteText("proj/c.json", projectJson(0, 0, 200));
  const Json reloaded = Json::parse(page.NextText(R"("type":"reloaded")", 20000), nullptr, false);
  ASSERT_FALSE(reloaded.is_discarded());
  // The message wraps the same object that api/project answers with, whose own project is one
  // level further down, hence the doubled name.
  EXPECT_EQ(reloaded["project"]["project"]["operators"][0]["params"]["colour"], Json({0, 0, 200}));
  EXPECT_EQ(reloaded["project"]["error"], nullptr);
}

// A track file rewritten with another grid while paused: the paused frame stays at its
// millisecond, not at its old row on the new grid.
TEST_F(StudioTest, APausedFrameKeepsItsTimeWhenTheTrackFileChangesTheGrid) {
  Start({"proj/c.json"});
  web_client::Socket page;
  Open(&page);
  PauseAt(&page, 5000);
  // At 90 beats a minute and 4 rows a beat there are 6 rows a second, so 5000 ms is row 30 on this
  // grid. The file is new: until now the project had no track file beside it.
  WriteText("proj/c.rocket", R"(<sync rows="100"><tracks beatsPerMin="90" rowsPerBeat="4"></tracks></sync>)");
  const Json reloaded = Json::parse(page.NextText(R"("type":"reloaded")", 20000), nullptr, false);
  ASSERT_FALSE(reloaded.is_discarded()) << ReadText("err.txt");
  ASSERT_EQ(reloaded["project"]["tracks"]["beatsPerMin"], 90);
  page.NextText(R"("type":"state")");  // may come from the reloading frame, timed before the reload
  EXPECT_TRUE(PausedAt(&page, 5000));
}

TEST_F(StudioTest, PackIsSavedAsAFolderBesideIt) {
  const CommandRun pack = RunCommand(std::string(VELMORA_PACK_TOOL) + " create show.dat proj 2>&1");
  ASSERT_EQ(pack.status, 0) << pack.out;
  Start({"show.dat"});
  EXPECT_EQ(Project()["source"], "pack");
  web_client::Socket page;
  Open(&page);
  // Only the project is sent, without tracks, yet the save below must still write a track file.
  page.Send(Json{{"type", "edit"}, {"id", 1}, {"project", Json::parse(projectJson(1, 2, 3))}}.dump());
  ASSERT_NE(page.NextText(R"("type":"applied")"), "");
  page.Send(R"({"type": "save", "id": 2})");
  const std::string reply = page.NextText(R"("id":2)");
  const Json saved = Json::parse(reply, nullptr, false);
  ASSERT_FALSE(saved.is_discarded()) << reply << ReadText("err.txt");
  ASSERT_EQ(saved["type"], "saved") << reply;
  // No save folder was given, so the place is made from the pack's name: show.dat becomes
  // show-studio next to it. The project stands first in the list, as in a folder's save.
  EXPECT_EQ(saved["files"][0], fs::absolute("show-studio/c.json").string());
  EXPECT_NE(ReadText("show-studio/c.json").find("[1, 2, 3]"), std::string::npos);
  EXPECT_TRUE(fs::exists("show-studio/c.rocket"));
  const CommandRun build = RunCommand(std::string(VELMORA_PROJECT_TOOL) + " build show-studio/c.json b.vqx 2>&1");
  EXPECT_EQ(build.status, 0) << build.out;
}

}  // namespace
