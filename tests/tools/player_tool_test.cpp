// velmora-player as its users run it, headless: exit codes, a capture of a generated
// project with every operator type, the benchmark's CSV, a project inside a pack, and
// live editing with -watch while the player runs, and the sync tracks: a track file that
// drives a clear colour, and a small sync editor (written here from the protocol's layout)
// that drives the running player and has it save the tracks.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/effects/json.h"
#include "engine/effects/track_file.h"
#include "engine/scene/file.h"
#include "framework/image/TL.h"
#include "tests/support/command.h"
#include "tests/support/player_process.h"
#include "tests/support/render_fixture.h"
#include "tools/pack/packwriter.h"
#include "tools/player/overlay.h"
#include "tools/player/settle.h"

namespace {

namespace fs = std::filesystem;

// Runs the player as a child process on small projects written under proj and judges it from
// outside: by its exit status, its text in out.txt and err.txt, and the frames it captures. Tests
// that need only the result wait through runPlayer; those that edit files or talk to the player
// while it runs keep a PlayerProcess and poll with eventually. The overlay, frame rate and
// settling tests call the player's classes directly. The fixture prepares the environment and
// folders first, since the child inherits both. SyncEditor plays the other end of the sync
// connection.
int runPlayer(const std::vector<std::string>& args) { return PlayerProcess(args).Wait(); }

class PlayerToolTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("ALSOFT_DRIVERS", "null", 1);
    // A real display is used when there is one; otherwise SDL is told to render offscreen. This
    // has to be set before a player starts, because a child takes its environment at launch.
    if (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    dir_ = std::make_unique<TempDir>();
    base_ = std::make_unique<BaseRun>(std::vector<std::string>{});
    txInit(nullptr);
    txOptions(TX_OPT_COLOUR_ORDER, 1);  // pictures read back in the order they were written
    // Some tests build and save scenes in the test process itself, so the engine is started here
    // as well as in the player.
    SceneEngineStart();
    fs::create_directories("proj/data");
    fs::create_directories("proj/textures");
  }
  void TearDown() override {
    // Released in the reverse order of SetUp, so the base goes while its temporary folder still
    // exists.
    base_.reset();
    dir_.reset();
  }

  // Read afresh on every call, so a polling test sees text that a running player has added since
  // the last look.
  static std::string Out() { return ReadText("out.txt"); }
  static std::string Err() { return ReadText("err.txt"); }

  // The colour at the middle of a captured frame.
  static render_fixture::Rgb Middle(const std::string& path) {
    pxBitmap bitmap = txLoad(path.c_str());
    // A missing or unreadable frame gives a colour no picture can hold, so the comparison fails
    // with a visible value instead of a crash.
    if (!bitmap) return {-1, -1, -1};
    // Three bytes a pixel without row padding: in a 16 x 16 frame the middle is row 8, column 8,
    // at byte 3 * (8 * 16 + 8) = 408.
    const uint8_t* p = bitmap->image[0] + 3 * (size_t(bitmap->height / 2) * bitmap->width + bitmap->width / 2);
    const bool bgr = bitmap->type == TX_TYPE_BGR;
    render_fixture::Rgb rgb{p[bgr ? 2 : 0], p[1], p[bgr ? 0 : 2]};
    txFree(&bitmap);
    return rgb;
  }

  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<BaseRun> base_;
};

std::string clearJson(int r, int g, int b) {
  // The single clear runs to 2,000,000 ms, beyond the 1,750,000 ms that the -watch tests ask for,
  // so the colour covers every frame they may capture.
  return R"({"name": "c", "operators": [{"type_name": "clear", "params": {"colour": [)" + std::to_string(r) + "," +
         std::to_string(g) + "," + std::to_string(b) +
         R"(], "buffers": {"colour": 1, "depth": 1}}, "keys": [{"start": 0, "end": 2000000, "from": 1000,
         "mid": 1000, "to": 1000}]}]})";
}

struct ExitCase {
  const char* name;
  std::vector<std::string> args;
  int code;
  // Looked for in both output streams joined; an empty string is found in any text, so such a case
  // checks the exit code alone.
  const char* says;
};

class PlayerExitTest : public PlayerToolTest, public testing::WithParamInterface<ExitCase> {};

TEST_P(PlayerExitTest, ExitsWithItsCode) {
  // Both files are written for every case, though most use just one; proj/none.vqx is left out on
  // purpose for the case that needs a missing project.
  WriteText("proj/c.json", clearJson(0, 0, 0));
  WriteText("proj/broken.json", "{\"operators\": [}");
  EXPECT_EQ(runPlayer(GetParam().args), GetParam().code) << Err();
  EXPECT_NE((Out() + Err()).find(GetParam().says), std::string::npos) << Out() << Err();
}

// Code 2 stands for a command line that is wrong, 1 for a project that cannot be loaded, 0 for a
// run that reached its end. The last case makes sure that the value after -debug-log is taken as
// the log's name and not as a second project.
INSTANTIATE_TEST_SUITE_P(
    Player, PlayerExitTest,
    testing::Values(ExitCase{"Help", {"--help"}, 0, "Usage: velmora-player PROJECT"},
                    ExitCase{"UnknownSwitch", {"proj/c.json", "-sparkle"}, 2, "unknown switch -sparkle"},
                    ExitCase{"MissingValue", {"proj/c.json", "-length"}, 2, "-length needs 1 value"},
                    ExitCase{"BadLoop", {"proj/c.json", "-loop", "500", "100"}, 2, "-loop needs FROM before TO"},
                    ExitCase{"NoProject", {"-bench"}, 2, "no PROJECT"},
                    ExitCase{"MissingProject", {"proj/none.vqx", "-bench"}, 1, "is not a file"},
                    ExitCase{"BrokenJson", {"proj/broken.json", "-bench"}, 1, "broken.json:1"},
                    ExitCase{"PlaysToItsEnd", {"proj/c.json", "-length", "300", "-size", "64x48"}, 0, ""},
                    ExitCase{"LogFileIsNotAProject",
                             {"proj/c.json", "-length", "300", "-size", "64x48", "-v", "-debug-log", "player.log"}, 0,
                             ""}),
    [](const testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

TEST_F(PlayerToolTest, BenchWritesOneCsvRowPerFiveSecondSection) {
  WriteText("proj/c.json", clearJson(10, 20, 30));
  ASSERT_EQ(runPlayer({"proj/c.json", "-bench", "-frames", "3", "-length", "12000", "-size", "64x48", "-csv",
                       "bench.csv"}),
            0)
      << Err();
  const std::string csv = ReadText("bench.csv");
  // A length of 12000 gives two full sections and a last one cut short at 2000 ms, each still with
  // the 3 frames asked for. The rows are compared only up to the frame count, as the times differ
  // from run to run.
  EXPECT_EQ(csv.rfind("section,start_ms,end_ms,frames,median_ms,worst_ms\n0,0,5000,3,", 0), 0u) << csv;
  EXPECT_NE(csv.find("\n1,5000,10000,3,"), std::string::npos) << csv;
  EXPECT_NE(csv.find("\n2,10000,12000,3,"), std::string::npos) << csv;
}

// With -debug the benchmark profiles every section, operator by operator, on standard
// output and beside the -csv file.
TEST_F(PlayerToolTest, BenchDebugProfilesEveryOperatorOfEverySection) {
  WriteText("proj/two.json", R"({"operators": [
      {"type_name": "clear", "name": "sky, dark", "params": {"buffers": {"colour": 1}},
       "keys": [{"start": 0, "end": 12000, "from": 1000, "to": 1000}]},
      {"type_name": "viewport", "name": "full", "params": {"rect": {"width": 1024, "height": 768}},
       "keys": [{"start": 6000, "end": 12000, "from": 1000, "to": 1000}]}]})");
  // No -length is given, so the last key end, 12000, sets three sections. The viewport starts at
  // 6000: it must be missing from section 0 and present in section 2, while section 1, which it
  // enters part way, is left unchecked.
  ASSERT_EQ(runPlayer({"proj/two.json", "-bench", "-debug", "-frames", "2", "-size", "64x48", "-csv", "b.csv"}), 0)
      << Err();
  const std::string profile = ReadText("b-profile.csv");
  EXPECT_EQ(profile.rfind("section,operator,index,name,type,ms\n", 0), 0u) << profile;
  const struct {
    // Begins with a newline so that it matches only at the start of a line. The comma in "sky,
    // dark" also tests that such a name is quoted in the CSV.
    const char* row;  // the start of a row
    bool present;
  } rows[] = {
      {"\n0,clear,0,\"sky, dark\",1000,", true}, {"\n0,viewport,", false}, {"\n1,clear,0,\"sky, dark\",1000,", true},
      {"\n2,viewport,1,full,1,", true},          {"\n2,clear,0,", true},
  };
  for (const auto& r : rows) EXPECT_EQ(profile.find(r.row) != std::string::npos, r.present) << r.row << "\n" << profile;
  // The profile must appear on standard output character for character as in the file.
  EXPECT_NE(Out().find(profile), std::string::npos) << Out();
}

// A post shader that does not build is explained with its file, line and the compiler's
// text; the player stops, unless -watch lets the author fix it while it plays.
TEST_F(PlayerToolTest, BrokenShaderAtTheStartNamesFileAndLine) {
  WriteText("proj/c.json", clearJson(0, 0, 0));
  fs::create_directories("proj/shaders");
  WriteText("proj/shaders/post1.vert", "void main() { gl_Position = ftransform(); }\n");
  WriteText("proj/shaders/post1.frag", "uniform float SIZE;\nvoid main() { gl_FragColor = vec4(SIZE) }\n");
  const struct {
    std::vector<std::string> extra;
    int code;
    const char* says;
  } cases[] = {
      {{}, 1, "the shaders do not build"},
      {{"-watch"}, 0, "draw unshaded until the shaders are fixed"},
  };
  for (const auto& c : cases) {
    // The same broken project is run twice, differing only in -watch, so the change from code 1 to
    // 0 comes from that switch.
    std::vector<std::string> args = {"proj/c.json", "-capture", "f", "-to", "100", "-fps", "10", "-size", "32x24"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    EXPECT_EQ(runPlayer(args), c.code) << Err();
    EXPECT_NE(Err().find("velmora-player: shaders/post1.frag:2: "), std::string::npos) << Err();
    EXPECT_NE(Err().find(c.says), std::string::npos) << Err();
  }
}

// The frame rate counts the frames of the last second of real time and forgets a jump.
TEST(PlayerOverlay, FrameRateSlidesAndResets) {
  FrameRate rate;
  EXPECT_EQ(rate.Value(), 0);
  for (int i = 0; i <= 50; ++i) rate.Frame(i * 0.1);  // 10 frames a second for 5 s
  EXPECT_NEAR(rate.Value(), 10, 0.5);
  // This second second of samples runs from 5.025 to 6.0, long enough for the older, slower frames
  // to drop out of the window. An average over the whole run would give about 15.
  for (int i = 1; i <= 40; ++i) rate.Frame(5 + i * 0.025);  // then 40 a second
  EXPECT_NEAR(rate.Value(), 40, 2);
  rate.Reset();
  EXPECT_EQ(rate.Value(), 0);
  rate.Frame(10);
  rate.Frame(10.5);
  // Two frames half a second apart make one interval, hence 1 / 0.5 = 2. The rate therefore counts
  // intervals, not frames, and the frames before Reset have no part in it.
  EXPECT_NEAR(rate.Value(), 2, 0.01);
}

// The overlay's lines: time, rate and total; each operator that ran with its names; the
// shader errors; a list too long for the screen ends with what was left out.
TEST(PlayerOverlay, LinesNameOperatorsAndFitTheScreen) {
  VQX_Project project;
  ASSERT_EQ(VqxAllocate(&project, 0, 0, 2), 0);
  project.operators[0].type = 1000;
  project.operators[0].name = ShortString("sky");
  // A type without a known name, so its line falls back to the number, while operator 0 shows both
  // its own name and its type's.
  project.operators[1].type = 4242;
  // Each entry holds the operator's index, its value and its milliseconds; the header line adds
  // the last up, 1.5 + 0.25 = 1.75.
  const std::vector<PlayerOperatorTime> times = {{0, 1000, 1.5}, {1, 250, 0.25}};
  const std::vector<std::string> errors = {"shaders/post1.frag:2: error: syntax error"};
  const std::vector<std::string> lines =
      OverlayLines({.ms = 1234, .fps = 59.94, .project = &project, .times = &times, .shaderErrors = &errors});
  EXPECT_EQ(lines, (std::vector<std::string>{"1234 MS  FPS 59.9  OPERATORS 1.75 MS",
                                             "0 \"sky\" clear V 1000.0  1.50 MS", "1 TYPE 4242 V 250.0  0.25 MS",
                                             "SHADER shaders/post1.frag:2: error: syntax error"}));
  VqxFree(&project);
  // The scale goes down as the screen gets wider, from 3 at 640 to 1 at 1920.
  const struct { int32_t width, scale; } sizes[] = {{640, 3}, {1024, 2}, {1920, 1}, {16, 100}};
  for (const auto& s : sizes) EXPECT_EQ(OverlayScale(s.width), s.scale) << s.width;
  const std::vector<std::string> many(40, "x");
  const std::vector<std::string> fitted = FitOverlayLines(many, 3);
  // At scale 3 there is room for 31 lines: 30 of the 40 are kept and the last one counts the other
  // 10. At scale 1 all 40 fit and no such line is added.
  ASSERT_EQ(fitted.size(), 31u);
  EXPECT_EQ(fitted.back(), "... 10 MORE");
  EXPECT_EQ(FitOverlayLines(many, 1).size(), 40u);
}

// A save that touches files over several polls reloads once, with every file it touched.
TEST(SettledChanges, HandsOutChangesOnceAPollBringsNothingNew) {
  // The object carries state from one poll to the next, so the rows must run in this order. Names
  // collect while polls bring changes, come out together at the first quiet poll and are then
  // forgotten; c.json is reported twice but handed out once.
  SettledChanges settled;
  const struct {
    std::vector<std::string> changed;
    std::vector<std::string> reload;
  } polls[] = {
      {{}, {}},
      {{"c.json"}, {}},
      {{"c.json", "data/a.cfg"}, {}},
      {{}, {"c.json", "data/a.cfg"}},
      {{}, {}},
      {{"shaders/post1.frag"}, {}},
      {{}, {"shaders/post1.frag"}},
  };
  for (const auto& poll : polls)
    EXPECT_EQ(settled.Poll(poll.changed), poll.reload) << testing::PrintToString(poll.changed);
}

// A generated project with every operator type, its scene saved by the engine's writer.
void writeEveryOperatorProject() {
  render_fixture::SceneBuilder builder;
  builder.Camera(render_fixture::V(0, -400, 30), render_fixture::V(0, 0, 0));
  builder.Scene().camerafar = 5000;
  builder.Light(0, render_fixture::V(0, -100, 300));
  builder.AddMaterial(render_fixture::Flat(0.8f, 0.4f, 0.2f));
  // A grid of 10 columns and 12 rows, 10 units apart: object 57 falls in column 7, row 5 and gets
  // its pivot at (20, 0, 50).
  for (int32_t i = 0; i < 120; ++i)
    builder.AddObject("o", render_fixture::Box(render_fixture::V(-20, -20, -20), render_fixture::V(20, 20, 20)))
        .pivot = render_fixture::V(float(i % 10) * 10 - 50, 0, float(i / 10) * 10);
  builder.AddMaterial(render_fixture::Flat(1, 1, 1)).flaresize = 5;
  builder.AddObject("flare", render_fixture::Mesh{});
  _3DK_SCENE scene = builder.Build();
  ASSERT_EQ(SaveScene(&scene, "proj/data/stage"), 0);
  // The built scene belongs to this function, and once saved it is no longer needed; the player
  // loads the file, not this copy.
  ReleaseScene(&scene);
  WriteText("proj/data/ring.ife", "1\n0\nring.tga\n-\n-\n1\n2\n0 640 360 0 0 400 400 255 255 255 128\n");
  render_fixture::WriteTexture("proj/textures/ring.tga", 8, [](int32_t x, int32_t) {
    // Across 8 columns red climbs in steps of 30 from 0 to 210, which stays within a byte.
    return render_fixture::Rgb{x * 30, 200, 100};
  });
  std::string ops;
  // Each string holds only the members of one operator. The loop below adds the braces and a
  // shared set of keys, so an entry must not bring its own braces or a trailing comma.
  const std::vector<std::string> all = {
      R"("type": 1000, "params": {"colour": [20, 20, 40], "buffers": {"colour": 1, "depth": 1, "stencil": 1}})",
      R"("type": 1, "params": {"rect": {"width": 1024, "height": 768}})",
      R"("type": 6, "params": {"object": 3, "axis": 2})",
      R"("type": 7)",
      R"("type": 1001, "params": {"particles": 1, "shadows": 1})",
      R"("type": 5003, "params": {"mirror": 0})",
      R"("type": 5001)",
      R"("type": 4001)",
      R"("type": 4006)",
      R"("type": 4002)",
      R"("type": 4003)",
      R"("type": 4004)",
      R"("type": 4005)",
      R"("type": 3000, "params": {"rect": {"width": 1024, "height": 768}, "texture": 2})",
      R"("type": 5002, "params": {"slot": 255})",
      R"("type": 1002, "target": 1)",
      R"("type": 1004)",
      R"("type": 2001, "params": {"texture": 2})",
      R"("type": 2002, "params": {"texture": 2})",
      R"("type": 2003, "params": {"texture": 2})",
      R"("type": 1005, "params": {"colour": [255, 255, 255], "texture": 2, "blend": 1})"};
  for (size_t i = 0; i < all.size(); ++i)
    ops += std::string(i ? ", " : "") + "{" + all[i] +
           R"(, "keys": [{"start": 0, "end": 2000, "ease": 1, "from": 100, "mid": 600, "to": 300}]})";
  // The scene is given with a drive and a backslash although it was saved as proj/data/stage, so
  // the player has to find it by its last part. The layer list names the same file twice.
  WriteText("proj/every.json", R"({"name": "every", "scenes": ["x:\\stage"], "layers": ["ring.ife", "ring.ife"],
      "operators": [)" + ops + "]}");
  fs::create_directories("proj/shaders");
  const char vertex[] = "void main() { gl_TexCoord[0] = gl_MultiTexCoord0; gl_Position = ftransform(); }\n";
  const char pixel[] =
      "uniform sampler2D texture; uniform float SIZE;\n"
      "void main() { gl_FragColor = texture2D(texture, gl_TexCoord[0].st) * SIZE; }\n";
  for (const char* stem : {"proj/shaders/post1", "proj/shaders/post2"}) {
    WriteText(std::string(stem) + ".vert", vertex);
    WriteText(std::string(stem) + ".frag", pixel);
  }
}

TEST_F(PlayerToolTest, CapturesAProjectWithEveryOperatorType) {
  writeEveryOperatorProject();
  ASSERT_EQ(runPlayer({"proj/every.json", "-capture", "frames", "-to", "400", "-fps", "10", "-size", "96x72", "-v"}),
            0)
      << Out() << Err();
  // Frames fall at 0, 100, 200 and 300 ms. The end time is not included, so the frame at 400 must
  // not exist.
  for (int32_t k = 0; k < 4; ++k) EXPECT_TRUE(fs::exists("frames/frame-00000" + std::to_string(k) + ".png"));
  EXPECT_FALSE(fs::exists("frames/frame-000004.png"));
  EXPECT_EQ(ReadText("frames/frame-000000.png").empty(), false);
  // A run can end with status 0 and still have passed over an operator, so the text is searched as
  // well.
  EXPECT_EQ((Out() + Err()).find("skipped"), std::string::npos) << Out() << Err();
  // The same frames again: the capture is reproducible.
  const std::string first = ReadText("frames/frame-000002.png");
  // Absolute paths for the project and the frames, which the show's "/" switches leave alone.
  const std::string here = fs::current_path().string();
  ASSERT_EQ(runPlayer({here + "/proj/every.json", "-capture", here + "/again", "-to", "400", "-fps", "10", "-size",
                       "96x72"}),
            0);
  // The two PNG files are compared byte by byte, so both the picture and its encoding must repeat.
  EXPECT_EQ(ReadText("again/frame-000002.png"), first);
}

// Without -to a capture ends with the project: -length, else the latest key end; frame
// files are numbered by frame from time 0, so a later range adds files beside the first.
TEST_F(PlayerToolTest, CaptureCoversTheProjectAndNumbersFramesFromTimeZero) {
  WriteText("proj/short.json", R"({"operators": [{"type_name": "clear", "params": {"colour": [9, 9, 9],
      "buffers": {"colour": 1}}, "keys": [{"start": 0, "end": 300, "from": 1000, "mid": 1000, "to": 1000}]}]})");
  const struct {
    std::vector<std::string> range;
    std::vector<int> frames;  // the frame files written, at 10 fps
  } cases[] = {
      {{}, {0, 1, 2}},                          // the latest key ends at 300
      {{"-length", "500"}, {0, 1, 2, 3, 4}},    // -length wins
      {{"-from", "150", "-to", "400"}, {2, 3}}  // from the first frame at or after 150
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.range));
    // Frames of the previous case would otherwise be counted again.
    fs::remove_all("f");
    std::vector<std::string> args = {"proj/short.json", "-capture", "f", "-fps", "10", "-size", "32x24"};
    args.insert(args.end(), c.range.begin(), c.range.end());
    ASSERT_EQ(runPlayer(args), 0) << Err();
    std::vector<int> written;
    // Looks through ten possible names, more than any case expects, so surplus frames show up as
    // well as missing ones. With -from 150 the frame at 100 is too early and the first is number 2
    // at 200 ms.
    for (int k = 0; k < 10; ++k)
      if (fs::exists("f/frame-00000" + std::to_string(k) + ".png")) written.push_back(k);
    EXPECT_EQ(written, c.frames);
  }
}

TEST_F(PlayerToolTest, MusicThatIsNoOggIsNamed) {
  WriteText("proj/c.json", clearJson(0, 0, 0));
  WriteText("proj/song.ogg", "not a song");
  EXPECT_EQ(runPlayer({"proj/c.json", "-music", "proj/song.ogg", "-length", "100", "-size", "32x24"}), 1);
  EXPECT_NE(Err().find("song.ogg: it is missing or not an Ogg Vorbis file"), std::string::npos) << Err();
}

struct PackCase {
  const char* name;
  // Further project files put into the pack beside show.json; each one makes the choice of project
  // ambiguous unless -project settles it.
  std::vector<std::string> extra;
  int code;
};

class PlayerPackTest : public PlayerToolTest, public testing::WithParamInterface<PackCase> {};

// The pack holds the project, its scene and its texture; the frame shows the scene's wall
// over the project's clear colour.
TEST_P(PlayerPackTest, PlaysTheProjectInsideIt) {
  render_fixture::SceneBuilder builder;
  _3DK_MATERIAL& textured = builder.AddMaterial(render_fixture::Flat(1, 1, 1));
  textured.textured = 1;
  _3DK_SetString(&textured.texturename, "wall.tga");
  builder.AddObject("wall", render_fixture::Wall(-2, -2, 2, 2));
  _3DK_SCENE scene = builder.Build();
  ASSERT_EQ(SaveScene(&scene, "proj/data/wall"), 0);
  ReleaseScene(&scene);
  render_fixture::WriteTexture("proj/textures/wall.tga", 4, [](int32_t, int32_t) { return render_fixture::Rgb{0, 0, 250}; });
  WriteText("proj/show.json", R"({"scenes": ["wall"], "operators": [
      {"type_name": "clear", "params": {"colour": [0, 200, 0], "buffers": {"colour": 1, "depth": 1}},
       "keys": [{"start": 0, "end": 1000, "from": 1000, "mid": 1000, "to": 1000}]},
      {"type_name": "draw-scene", "keys": [{"start": 0, "end": 1000}]}]})");
  // These are valid projects with another colour, so picking the wrong one would show in the
  // frame.
  for (const std::string& extra : GetParam().extra) WriteText("proj/" + extra, clearJson(1, 2, 3));
  velmora::PackWriter writer;
  std::string error;
  // Entries are named from inside proj, which is why the switch below says show.json and not
  // proj/show.json.
  ASSERT_TRUE(writer.AddDirectory("proj", &error)) << error;
  ASSERT_TRUE(writer.Write("show.dat", &error)) << error;
  std::vector<std::string> args = {"show.dat", "-capture", "f", "-to", "100", "-fps", "10", "-size", "40x30"};
  // Only the case that has extra projects and should succeed names one; the case expecting code 1
  // leaves the choice open.
  if (GetParam().code == 0 && !GetParam().extra.empty()) args.insert(args.end(), {"-project", "show.json"});
  ASSERT_EQ(runPlayer(args), GetParam().code) << Err();
  if (GetParam().code != 0) {
    EXPECT_NE(Err().find("name one with -project"), std::string::npos) << Err();
    return;
  }
  EXPECT_EQ(Middle("f/frame-000000.png"), (render_fixture::Rgb{0, 0, 250}));
  pxBitmap frame = txLoad("f/frame-000000.png");
  ASSERT_NE(frame, nullptr);
  // The second byte is green in both channel orders, so the bitmap's type need not be looked at
  // here.
  EXPECT_EQ(frame->image[0][1], 200) << "the corner shows the clear colour";
  txFree(&frame);
}

INSTANTIATE_TEST_SUITE_P(Packs, PlayerPackTest,
                         testing::Values(PackCase{"OneProject", {}, 0}, PackCase{"NamedProject", {"other.json"}, 0},
                                         PackCase{"TwoProjectsUnnamed", {"other.json"}, 1}),
                         [](const testing::TestParamInfo<PackCase>& info) { return std::string(info.param.name); });

TEST_F(PlayerToolTest, WatchReloadsTheEditedJsonWhilePlaying) {
  WriteText("proj/c.json", clearJson(255, 0, 0));
  // At 25 frames a second this range holds 43,750 frames, so that the player is still busy while
  // the test edits the file under it.
  PlayerProcess player({"proj/c.json", "-watch", "-capture", "frames", "-to", "1750000", "-fps", "25", "-size",
                        "32x32"});
  // Frame 3 is awaited but frame 2 is read: once the next file exists, the one before it has been
  // written completely.
  ASSERT_TRUE(eventually([] { return fs::exists("frames/frame-000003.png"); })) << Err();
  EXPECT_EQ(Middle("frames/frame-000002.png"), (render_fixture::Rgb{255, 0, 0}));
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // a new modification time
  WriteText("proj/c.json", clearJson(0, 0, 255));
  ASSERT_TRUE(eventually([] { return Out().find("reloaded c.json") != std::string::npos; })) << Out() << Err();
  // A broken edit keeps the last good version.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  WriteText("proj/c.json", "{\"operators\": [");
  ASSERT_TRUE(eventually([] { return Err().find("the last good version goes on playing") != std::string::npos; }))
      << Err();
  int32_t last = 0;
  // Finds the end of the unbroken run of frame files. Numbers are padded to six digits: 12 gets
  // four zeros and becomes 000012.
  while (fs::exists("frames/frame-" + std::string(6 - std::to_string(last + 1).size(), '0') +
                    std::to_string(last + 1) + ".png"))
    ++last;
  // Steps back one frame from the newest, which the running player may still be writing.
  const std::string name = std::to_string(last - 1);
  EXPECT_EQ(Middle("frames/frame-" + std::string(6 - name.size(), '0') + name + ".png"),
            (render_fixture::Rgb{0, 0, 255}));
}

// Only the files the project loads are watched: other files written into its folder (and
// the music, which a reload does not read) do not reload it, nor does the player's own
// log there, which every reload writes to.
TEST_F(PlayerToolTest, WatchReloadsOnlyForTheFilesTheProjectLoads) {
  WriteText("proj/c.json", clearJson(255, 0, 0));
  // The log is deliberately placed inside the project's folder, given as an absolute path so that
  // its location is beyond doubt.
  PlayerProcess player({"proj/c.json", "-watch", "-v", "-debug-log", fs::absolute("proj/player.log").string(),
                        "-capture", "frames", "-to", "1750000", "-fps", "25", "-size", "32x32"});
  ASSERT_TRUE(eventually([] { return fs::exists("frames/frame-000003.png"); })) << Err();
  // Only the last of these names a file that should cause a reload. As it is written last, the
  // others are already on disk when its reload is reported.
  for (const char* name :
       {"proj/out.txt", "proj/shot.png", "proj/notes/a.txt", "proj/music.ogg", "proj/data/stage.cfg"})
    WriteText(name, "x");
  ASSERT_TRUE(eventually([] { return Out().find("reloaded data/stage.cfg") != std::string::npos; })) << Out();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // several polls after the reload
  const std::string out = Out();
  size_t reloads = 0;
  for (size_t at = out.find("reloaded "); at != std::string::npos; at = out.find("reloaded ", at + 1)) ++reloads;
  // A second reload would mean that one of the other files, or the log line written by the first
  // reload, had counted as a change.
  EXPECT_EQ(reloads, 1u) << out;
  // Confirms that the log did change during the reload; otherwise the count above would say
  // nothing about it.
  EXPECT_NE(ReadText("proj/player.log").find("reloaded data/stage.cfg"), std::string::npos);
}

// A clear named "bg" whose red comes from the track file: 16 rows a second, so frames at
// 4 per second land on rows 0, 4, 8, 12 and 16.
const char kTrackedClear[] = R"({"name": "c", "operators": [{"type_name": "clear", "name": "bg",
    "params": {"colour": [0, 50, 0], "buffers": {"colour": 1, "depth": 1}},
    "keys": [{"start": 0, "end": 2000000, "from": 1000, "mid": 1000, "to": 1000}]}]})";

// 120 beats a minute times 8 rows gives 960 rows a minute, or 16 a second. The expected colours
// show the interpolation codes at work: 0 holds, 1 is linear, 2 smooth and 3 a ramp. The kept
// attribute means nothing to the player and is there for the saving test, which checks that it
// survives.
const char kClearTracks[] = R"(<sync rows="100"><tracks beatsPerMin="120" rowsPerBeat="8" kept="yes">
  <track name="clear:bg.red"><key row="0" value="0" interpolation="1"/><key row="8" value="200" interpolation="2"/>
    <key row="16" value="100" interpolation="0"/></track>
  <track name="clear:bg.blue"><key row="0" value="30" interpolation="3"/><key row="8" value="130" interpolation="0"/>
  </track></tracks></sync>)";

TEST_F(PlayerToolTest, TracksOfTheTrackFileDriveTheCapture) {
  WriteText("proj/c.json", kTrackedClear);
  WriteText("proj/c.rocket", kClearTracks);
  // The end is excluded, so 1001 is needed to include frame 4 at exactly 1000 ms, which is row 16.
  ASSERT_EQ(runPlayer({"proj/c.json", "-capture", "frames", "-to", "1001", "-fps", "4", "-size", "16x16"}), 0)
      << Err();
  // Red: linear 0 -> 200 over rows 0..8, then smooth 200 -> 100 over rows 8..16. Blue: ramp
  // 30 -> 130 over rows 0..8, then held. Green stays the operator's own.
  const render_fixture::Rgb expected[] = {{0, 50, 30}, {100, 50, 55}, {200, 50, 130}, {150, 50, 130}, {100, 50, 130}};
  // Frame 1 at 250 ms is row 4, halfway to row 8: linear red gives 100, while the blue ramp
  // squares the half and gives 30 + 100 * 0.25 = 55. Frame 3 is row 12, where the smooth curve
  // passes its midpoint at 150.
  for (int32_t k = 0; k < 5; ++k) {
    const render_fixture::Rgb got = Middle("frames/frame-00000" + std::to_string(k) + ".png");
    EXPECT_NEAR(got.r, expected[k].r, 1) << "frame " << k;
    // Green has no track, so it must match exactly; the two driven channels may differ by one
    // through rounding.
    EXPECT_EQ(got.g, expected[k].g) << "frame " << k;
    EXPECT_NEAR(got.b, expected[k].b, 1) << "frame " << k;
  }
}

TEST_F(PlayerToolTest, ABakedProjectPlaysTheSamePicture) {
  WriteText("proj/c.json", R"({"name": "c", "operators": [{"type_name": "clear", "name": "bg",
      "params": {"colour": [250, 250, 250], "buffers": {"colour": 1, "depth": 1}},
      "keys": [{"start": 0, "end": 1200, "from": 1000, "mid": 1000, "to": 1000}]}]})");
  // Uses every interpolation code, one track for the operator's value and one for a single
  // channel. The last blue key gives no interpolation, which must be accepted.
  WriteText("proj/c.rocket", R"(<sync><tracks>
      <track name="clear:bg"><key row="0" value="200" interpolation="2"/><key row="8" value="1000" interpolation="3"/>
        <key row="16" value="400" interpolation="1"/><key row="20" value="600" interpolation="0"/></track>
      <track name="clear:bg.blue"><key row="0" value="0" interpolation="1"/><key row="20" value="255"/></track>
    </tracks></sync>)");
  // There is no baked.rocket beside the result, so whatever movement the baked project shows has
  // to come from the keys written into it.
  ASSERT_EQ(RunCommand(std::string(VELMORA_PROJECT_TOOL) + " bake proj/c.json proj/baked.json").status, 0);
  for (const char* project : {"c", "baked"})
    ASSERT_EQ(runPlayer({std::string("proj/") + project + ".json", "-capture", project, "-to", "1200", "-fps", "20",
                         "-size", "16x16"}),
              0)
        << Err();
  // 1200 ms at 20 frames a second makes 24 frames, 50 ms apart, so the comparison also covers
  // times between whole keys.
  for (int32_t k = 0; k < 24; ++k) {
    const std::string name = "/frame-0000" + std::string(k < 10 ? "0" : "") + std::to_string(k) + ".png";
    const render_fixture::Rgb tracked = Middle("c" + name), baked = Middle("baked" + name);
    EXPECT_NEAR(tracked.r, baked.r, 1) << name;
    EXPECT_NEAR(tracked.b, baked.b, 1) << name;
  }
  // Without this check, two captures that both stood still would agree and pass.
  EXPECT_NE(Middle("c/frame-000004.png").r, Middle("c/frame-000008.png").r) << "the track moves the picture";
}

TEST_F(PlayerToolTest, AMalformedTrackFileIsNamedNotPlayed) {
  WriteText("proj/c.json", kTrackedClear);
  // Each row pairs a file's text with a word its error must contain: a row number that is not a
  // number, tags left open, and bytes that are not XML.
  const char* files[][2] = {
      {"<sync><tracks><track name=\"clear:bg\"><key row=\"x\" value=\"1\"/></track></tracks></sync>", "row"},
      {"<sync><tracks>", "not well-formed"},
      {"\x89PNG\r\n", "not well-formed"},
  };
  for (const auto& [file, says] : files) {
    WriteText("proj/c.rocket", file);
    EXPECT_EQ(runPlayer({"proj/c.json", "-capture", "frames", "-to", "100", "-size", "16x16"}), 1) << file;
    EXPECT_NE(Err().find("c.rocket"), std::string::npos) << Err();
    EXPECT_NE(Err().find(says), std::string::npos) << Err();
  }
}

// The editor's side of the protocol: listens on a free port and speaks to one player.
class SyncEditor {
 public:
  // Port 0 lets the system pick a free port, which getsockname then reads back for Address. The
  // socket listens before any player is started, so a connection can wait in the queue until
  // Accept is called. The 20 second limit turns a player that never connects into a failed test
  // instead of a hang.
  SyncEditor() {
    server_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(server_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(server_, 1);
    socklen_t length = sizeof address;
    getsockname(server_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    timeval wait{20, 0};
    setsockopt(server_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  }
  ~SyncEditor() {
    if (client_ >= 0) close(client_);
    close(server_);
  }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  bool Accept() {
    // Accept can be called again after the player has dropped its link; the old socket is closed
    // first so that it does not leak.
    if (client_ >= 0) close(client_);
    client_ = accept(server_, nullptr, nullptr);
    timeval wait{20, 0};
    // The limit is set on the new socket too, which bounds the waits in Read.
    setsockopt(client_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    return client_ >= 0;
  }
  // Exactly n bytes, or fewer when the player stops sending.
  std::string Read(size_t n) {
    // TCP may deliver a message in pieces, so reading goes on until n bytes have come. A closed
    // link, an error or the time limit ends it early, and the shorter string then fails the
    // caller's comparison.
    std::string out(n, '\0');
    size_t got = 0;
    while (got < n) {
      const ssize_t r = recv(client_, out.data() + got, n - got, 0);
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
    out.resize(got);
    return out;
  }
  // The name of the next GET_TRACK, or "" when something else came.
  std::string ReadTrackRequest() {
    const std::string head = Read(5);
    if (head.size() != 5 || head[0] != 2) return "";
    // The length comes high byte first: 2, 0, 0, 0, 8 announces a name of 8 characters such as
    // clear:bg. The casts to uint8_t keep bytes above 127 from turning negative.
    const uint32_t n = uint32_t(uint8_t(head[1])) << 24 | uint32_t(uint8_t(head[2])) << 16 |
                       uint32_t(uint8_t(head[3])) << 8 | uint8_t(head[4]);
    // The bound keeps a nonsense length from causing a huge allocation and a long wait.
    return n < 4096 ? Read(n) : "";
  }
  // Without MSG_NOSIGNAL, writing to a link the player has closed would raise SIGPIPE and end the
  // test program.
  void Send(const std::string& bytes) { send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

  static std::string U32(uint32_t v) {
    // High byte first, whatever the machine's own order: 24 becomes 0, 0, 0, 24.
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  }
  static std::string SetKey(uint32_t track, uint32_t row, float value, char interpolation) {
    // The float travels as its bit pattern, copied with memcpy and sent high byte first: 77.5 is
    // 0x429B0000. The whole command is 1 + 4 + 4 + 4 + 1 = 14 bytes.
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return std::string(1, '\0') + U32(track) + U32(row) + U32(bits) + std::string(1, interpolation);
  }

 private:
  int server_ = -1, client_ = -1;
  uint16_t port_ = 0;
};

TEST_F(PlayerToolTest, FollowsASyncEditorAndSavesItsTracks) {
  WriteText("proj/c.json", kTrackedClear);
  WriteText("proj/c.rocket", kClearTracks);
  // Declared before the player so that it is already listening when the player connects, and is
  // destroyed after it.
  SyncEditor editor;
  PlayerProcess player({"proj/c.json", "-sync", editor.Address(), "-size", "16x16"});
  ASSERT_TRUE(editor.Accept());
  ASSERT_EQ(editor.Read(19), "hello, synctracker!");
  editor.Send("hello, demo!");
  // The order of these requests gives the tracks their numbers, which the commands below use: 0 is
  // the operator's value, then 1 red, 2 green and 3 blue.
  const std::vector<std::string> expected = {"clear:bg", "clear:bg.red", "clear:bg.green", "clear:bg.blue"};
  for (const std::string& name : expected) ASSERT_EQ(editor.ReadTrackRequest(), name) << Err();
  // A split key, a deleted key, a pause, a seek, then save.
  const std::string key = SyncEditor::SetKey(2, 24, 77.5f, 2);
  // Six bytes end inside the row number, after the command, the track and one byte of the row. The
  // pause lets them arrive alone, so the player has to keep a partial command until the rest
  // comes.
  editor.Send(key.substr(0, 6));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // After the rest of the key come a key for track 0 at row 3, the removal of track 1's key at row
  // 8, a pause, a seek to row 40 and the save. The save goes last so that the file contains the
  // edits before it.
  editor.Send(key.substr(6) + SyncEditor::SetKey(0, 3, 500, 1) + std::string(1, '\1') + SyncEditor::U32(1) +
              SyncEditor::U32(8) + std::string("\4\1", 2) + "\3" + SyncEditor::U32(40) + "\5");
  ASSERT_TRUE(eventually([] { return Err().find("saved") != std::string::npos; }, 30)) << Err();
  SyncTrackFile saved;
  std::string error;
  // The saved file is read with the engine's own parser, so the test does not depend on how the
  // XML is laid out.
  ASSERT_TRUE(SyncParseTrackXml(ReadText("proj/c.rocket"), &saved, &error)) << error;
  EXPECT_NE(ReadText("proj/c.rocket").find("kept=\"yes\""), std::string::npos) << "unknown attributes stay";
  ASSERT_NE(saved.Find("clear:bg.green"), nullptr);
  ASSERT_EQ(saved.Find("clear:bg.green")->Keys().size(), 1u);
  EXPECT_EQ(saved.Find("clear:bg.green")->Keys()[0].row, 24u);
  EXPECT_EQ(saved.Find("clear:bg.green")->Keys()[0].value, 77.5f);
  EXPECT_EQ(saved.Find("clear:bg.green")->Keys()[0].interpolation, 2);
  ASSERT_NE(saved.Find("clear:bg"), nullptr);
  // This track was not in the file before; the one key sent for it must have created it.
  EXPECT_EQ(saved.Find("clear:bg")->Keys().size(), 1u);
  EXPECT_EQ(saved.Find("clear:bg.red")->Keys().size(), 2u) << "the key at row 8 was deleted";
  EXPECT_EQ(saved.Find("clear:bg.blue")->Keys().size(), 2u);

  // Garbage drops the link with one line; the player plays on and comes back.
  editor.Send("\x63");
  ASSERT_TRUE(eventually([] { return Err().find("unknown command 99") != std::string::npos; }, 30)) << Err();
  // Accepting a second time proves that the player connected again by itself, and the greeting
  // shows that it starts the exchange from the beginning.
  ASSERT_TRUE(editor.Accept());
  EXPECT_EQ(editor.Read(19), "hello, synctracker!");
}

// The track file the player writes for the editor is no change for -watch to reload.
TEST_F(PlayerToolTest, ATrackFileSavedForTheEditorDoesNotReloadTheProject) {
  WriteText("proj/c.json", kTrackedClear);
  SyncEditor editor;
  PlayerProcess player({"proj/c.json", "-sync", editor.Address(), "-watch", "-size", "16x16"});
  ASSERT_TRUE(editor.Accept());
  ASSERT_EQ(editor.Read(19), "hello, synctracker!");
  editor.Send("hello, demo!");
  // Saves without any edit. No track file was written by this test, so the one found below was
  // created by the player while it was watching.
  editor.Send("\5");
  ASSERT_TRUE(eventually([] { return Err().find("sync: saved") != std::string::npos; }, 30)) << Err();
  EXPECT_TRUE(fs::exists("proj/c.rocket"));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // several polls after the save
  EXPECT_EQ(Out().find("reloaded"), std::string::npos) << Out();
}

}  // namespace
