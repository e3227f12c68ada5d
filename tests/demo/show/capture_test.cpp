// Capture: frame times, the switches, and the executable writing frames headless from
// fixture assets placed beside a copy of it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "demo/switches.h"
#include "framework/base/cfg.h"
#include "framework/image/TL.h"
#include "runtime/capture.h"
#include "tests/demo/show/show_fixture.h"

namespace {

namespace fs = std::filesystem;

// The frame time is from + 1000 k / fps in whole milliseconds. At 25 frames per second frame 24
// shows 1000 + 960 = 1960, and frame 25 would fall on 2000, the excluded end.
TEST(CaptureFrames, FrameKShowsFromPlus1000KOverFps) {
  CaptureOptions options;
  options.from = 1000;
  options.to = 2000;
  options.fps = 25;
  EXPECT_EQ(CaptureFrameTime(options, 0), 1000);
  EXPECT_EQ(CaptureFrameTime(options, 1), 1040);
  EXPECT_EQ(CaptureFrameTime(options, 24), 1960);
  EXPECT_EQ(CaptureFrameCount(options), 25);  // 2000 itself is not captured
  options.fps = 30;                           // 1000 k / 30 truncates: 0, 33, 66, 100, ...
  EXPECT_EQ(CaptureFrameTime(options, 1), 1033);
  EXPECT_EQ(CaptureFrameTime(options, 2), 1066);
  EXPECT_EQ(CaptureFrameCount(options), 30);
  // A range of one millisecond still holds frame 0, at 1000; frame 1 would be at 1033.
  options.to = 1001;
  EXPECT_EQ(CaptureFrameCount(options), 1);
  options = CaptureOptions{};
  EXPECT_EQ(CaptureFrameCount(options), 175000 * 25 / 1000);
  options.directory = "out";
  // The number is padded to six digits and simply grows longer beyond that.
  EXPECT_EQ(CaptureFramePath(options, 7), "out/frame-000007.png");
  EXPECT_EQ(CaptureFramePath(options, 1234567), "out/frame-1234567.png");
}

// Numbered from time 0, frame n shows 1000 n / fps and the range takes the numbers whose
// times lie from "from" to before "to", so two ranges name their files apart.
TEST(CaptureFrames, NumberedFromTimeZeroFrameNShows1000NOverFps) {
  // From 150 to 400 at 10 frames per second, frame 1 (100) is too early, 2 and 3 (200, 300) fit
  // and 4 (400) is the excluded end. Between 1001 and 1010 at 25, frame 25 shows 1000 and 26 shows
  // 1040, so the range is empty, yet the first number is still 26.
  const struct {
    int32_t from, to, fps;
    int64_t first;
    std::vector<int64_t> times;
  } cases[] = {
      {0, 300, 10, 0, {0, 100, 200}},
      {150, 400, 10, 2, {200, 300}},
      {1000, 1100, 30, 30, {1000, 1033, 1066}},
      {1001, 1010, 25, 26, {}},
  };
  for (const auto& c : cases) {
    CaptureOptions options;
    options.numberFromTimeZero = true;
    options.directory = "out";
    options.from = c.from;
    options.to = c.to;
    options.fps = c.fps;
    SCOPED_TRACE(c.from);
    EXPECT_EQ(CaptureFirstFrame(options), c.first);
    ASSERT_EQ(CaptureFrameCount(options), static_cast<int32_t>(c.times.size()));
    for (size_t k = 0; k < c.times.size(); ++k) EXPECT_EQ(CaptureFrameTime(options, int64_t(k)), c.times[k]);
    char name[32];
    snprintf(name, sizeof name, "out/frame-%06lld.png", static_cast<long long>(c.first));
    // The index passed in counts from the start of the range, while the file name carries the
    // absolute number: index 0 of the second case is out/frame-000002.png.
    EXPECT_EQ(CaptureFramePath(options, 0), name);
  }
}

// The switches as the option store holds them after start-up.
class CaptureSwitches : public testing::Test {
 protected:
  // Back to the command line the test program's base library started with.
  void TearDown() override { Args({"-v"}); }
  // Empties the option store and refills it the way a command line would, program path first. That
  // path begins with a slash, just as a switch may.
  void Args(std::initializer_list<const char*> args) {
    SYS_CfgDone();
    SYS_CfgAdd("/opt/velmora/velmora");
    for (const char* arg : args) SYS_CfgAdd(arg);
  }
};

TEST_F(CaptureSwitches, ReadsDirectoryRangeRateAndSize) {
  Args({"-capture", "frames", "-from", "5000", "-to", "9000", "-fps", "50", "-size", "640x360"});
  CaptureOptions options;
  std::string error;
  ASSERT_TRUE(ReadCaptureOptions(&options, &error)) << error;
  EXPECT_EQ(options.directory, "frames");
  EXPECT_EQ(options.from, 5000);
  EXPECT_EQ(options.to, 9000);
  EXPECT_EQ(options.fps, 50);
  EXPECT_EQ(options.width, 640);
  EXPECT_EQ(options.height, 360);

  // The same options object is read again without -capture, so the reader has to clear the
  // directory left by the first read.
  Args({"-v"});
  ASSERT_TRUE(ReadCaptureOptions(&options, &error));
  EXPECT_TRUE(options.directory.empty());
  // Starting from -1 shows that the 0 was written by ReadStartTime and not left over. /START then
  // covers the slash form and upper case.
  int32_t start = -1;
  ASSERT_TRUE(ReadStartTime(&start, &error));
  EXPECT_EQ(start, 0);
  Args({"/START", "90000"});
  ASSERT_TRUE(ReadStartTime(&start, &error));
  EXPECT_EQ(start, 90000);
}

// A slash can open a switch or an absolute path. The word after -capture or /video has to be taken
// as its value, while /fps later on the same line is still a switch.
TEST_F(CaptureSwitches, TakesAbsolutePathsBesideSlashSwitches) {
  CaptureOptions options;
  std::string error;
  Args({"-capture", "/tmp/velmora-frames", "/fps", "25"});
  ASSERT_TRUE(ReadCaptureOptions(&options, &error)) << error;
  EXPECT_EQ(options.directory, "/tmp/velmora-frames");
  EXPECT_EQ(options.fps, 25);
  Args({"/video", "/tmp/velmora-show.mp4"});
  ASSERT_TRUE(ReadCaptureOptions(&options, &error)) << error;
  EXPECT_EQ(options.video, "/tmp/velmora-show.mp4");
}

// The expected texts are searched for within the message, so several rows give just its beginning.
// A switch following -capture is not accepted as the directory, and -to equal to -from is refused
// because the end is exclusive and no frame would remain.
TEST_F(CaptureSwitches, RejectsBadValuesNamingTheSwitch) {
  const struct {
    std::vector<const char*> args;
    const char* expected;
  } cases[] = {
      {{"-capture"}, "-capture needs the directory"},
      {{"-capture", "-fps", "25"}, "-capture needs the directory"},
      {{"-capture", "d", "-fps", "0"}, "-fps needs a whole number from 1 to 1000, not \"0\""},
      {{"-capture", "d", "-fps", "25x"}, "-fps needs a whole number"},
      {{"-capture", "d", "-from", "-5"}, "-from needs a whole number"},
      {{"-capture", "d", "-from", "5000", "-to", "5000"}, "-to (5000) must lie after -from (5000)"},
      {{"-capture", "d", "-size", "640"}, "-size needs WIDTHxHEIGHT"},
      {{"-capture", "d", "-size", "8x8"}, "-size needs WIDTHxHEIGHT, each from 16 to 8192, not \"8x8\""},
      {{"-capture", "d", "-size", "100000x100"}, "-size needs WIDTHxHEIGHT"},
      {{"-capture", "d", "-to"}, "-to needs a whole number"},
  };
  for (const auto& c : cases) {
    // Done by hand because Args takes an initializer list and the rows hold vectors.
    SYS_CfgDone();
    SYS_CfgAdd("velmora");
    for (const char* arg : c.args) SYS_CfgAdd(arg);
    CaptureOptions options;
    std::string error;
    EXPECT_FALSE(ReadCaptureOptions(&options, &error)) << c.expected;
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
  }
  // 175000 is the first value past the accepted range; the last valid start is 174999.
  Args({"-start", "175000"});
  int32_t start = 0;
  std::string error;
  EXPECT_FALSE(ReadStartTime(&start, &error));
  EXPECT_NE(error.find("-start needs a whole number from 0 to 174999"), std::string::npos) << error;
}

TEST(Help, ListsTheDemosSwitches) {
  for (const char* arg : {"--help", "-h", "-help", "/?"}) {
    char program[] = "velmora";
    // An argv entry is a pointer to writable characters, so the literal is copied into a string
    // first. The array ends with a null pointer, as main's does.
    std::string copy = arg;
    char* argv[] = {program, copy.data(), nullptr};
    EXPECT_TRUE(WantsHelp(2, argv)) << arg;
  }
  char program[] = "velmora", other[] = "-debug";
  char* argv[] = {program, other, nullptr};
  EXPECT_FALSE(WantsHelp(2, argv));
  for (const char* word : {"-capture DIR", "-from MS", "-to MS", "-fps N", "-size WxH", "-start MS", "-debug", "-default"})
    EXPECT_NE(std::string(kDemoUsage).find(word), std::string::npos) << word;
}

// The executable, copied next to fixture assets, run without a display.
class CaptureRun : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::make_unique<TempDir>();
    show_fixture::WriteFixtureAssets(dir_->path());
    fs::copy_file(VELMORA_EXE, dir_->path() / "velmora");
  }
  void TearDown() override { dir_.reset(); }

  // Runs the copy with the arguments; answers its exit code, output in output_. In a
  // sanitizer build the child's leak check is off: the GL driver it unloads at exit takes
  // the names of its own allocations with it, so they could not be told from ours.
  int Run(const std::string& args) {
    // The command runs inside the fixture directory and without the display variables. The
    // ASAN_OPTIONS expansion keeps existing options and adds the colon only if there are some: a=1
    // becomes a=1:detect_leaks=0, and an unset variable gives detect_leaks=0 alone.
    std::string command = "cd '" + dir_->path().string() +
                          "' && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "
                          "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" ./velmora " +
                          args + " > run.out 2>&1";
    // std::system returns a wait status, not the exit code, so it has to be unpacked; -1 stands
    // for a shell that did not exit normally. Each run overwrites run.out, so output_ holds the
    // latest run's text.
    int status = std::system(command.c_str());
    output_ = ReadText(dir_->path() / "run.out");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  fs::path Path(const std::string& name) const { return dir_->path() / name; }

  std::string output_;

 private:
  std::unique_ptr<TempDir> dir_;
};

// The times are 9000, 9040 and 9080. 9120 is the excluded end, so there must be no fourth file.
TEST_F(CaptureRun, WritesEveryFrameHeadlessAndTopRowFirst) {
  ASSERT_EQ(Run("-capture out -from 9000 -to 9120 -fps 25 -size 320x180"), 0) << output_;
  EXPECT_NE(output_.find("capture: frame 3/3 at 9080 ms"), std::string::npos) << output_;
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(fs::exists(Path("out/frame-00000" + std::to_string(k) + ".png"))) << k;
  EXPECT_FALSE(fs::exists(Path("out/frame-000003.png")));

  // The fixture's intro animation is red over the upper half, the white backdrop below.
  txOptions(TX_OPT_COLOUR_ORDER, 1);
  pxBitmap frame = txLoad(Path("out/frame-000000.png").c_str());
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->width, 320);
  EXPECT_EQ(frame->height, 180);
  ASSERT_EQ(frame->bits, 24);
  // Rows are read as 320 pixels of 3 bytes without padding, which is why the size and the 24 bits
  // are checked first. Pixel (160, 10) starts at byte (10 * 320 + 160) * 3 = 10080.
  auto pixel = [&](int x, int y) {
    const uint8_t* p = frame->image[0] + (y * 320 + x) * 3;
    return show_fixture::Rgb{p[0], p[1], p[2]};
  };
  EXPECT_EQ(pixel(160, 10), (show_fixture::Rgb{255, 0, 0}));
  EXPECT_EQ(pixel(160, 170), (show_fixture::Rgb{255, 255, 255}));
  txFree(&frame);
}

// The middle run puts a frame of another time, 45000, into the second directory under the name
// frame-000000.png. The last run has to overwrite it, or the comparison fails.
TEST_F(CaptureRun, TwoCapturesOfTheSameTimesArePixelIdentical) {
  const std::string range = " -from 50000 -to 50080 -fps 25 -size 256x144";
  ASSERT_EQ(Run("-capture first" + range), 0) << output_;
  ASSERT_EQ(Run("-capture second -from 45000 -to 45040 -size 256x144"), 0) << output_;
  ASSERT_EQ(Run("-capture second" + range), 0) << output_;
  for (const char* name : {"frame-000000.png", "frame-000001.png"}) {
    std::string first = ReadText(Path("first") / name), second = ReadText(Path("second") / name);
    // Two files that could not be read would compare as equal, hence the check for content.
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing whole PNG files.
    EXPECT_FALSE(first.empty());
    EXPECT_TRUE(first == second) << name;
  }
}

// A bad switch ends with 2, whereas bad assets end with 1. The output directory must not have been
// created by then.
TEST_F(CaptureRun, BadSwitchesStopBeforeAnythingOpens) {
  EXPECT_EQ(Run("-capture out -fps 0"), 2);
  EXPECT_NE(output_.find("-fps needs a whole number"), std::string::npos) << output_;
  EXPECT_NE(output_.find("Usage: velmora"), std::string::npos) << output_;
  EXPECT_FALSE(fs::exists(Path("out")));
  EXPECT_EQ(Run("--help"), 0);
  EXPECT_NE(output_.find("-capture DIR"), std::string::npos) << output_;
}

TEST_F(CaptureRun, BadAssetsEndTheRunWithAMessageNamingThem) {
  const std::string capture = "-capture out -from 0 -to 40 -size 256x144";
  // The key line is the eighth line of this text and "oops" its eleventh field, the two positions
  // the message has to name.
  WriteText(Path("loading.ife"), "1\n0\nwhite.tga\nb\nc\n1\n0\n0 640 360 0 0 10 10 255 255 255 oops\n");
  EXPECT_EQ(Run(capture), 1);
  EXPECT_NE(output_.find("Malformed layer animation loading.ife, line 8: field 11 of the key line, \"oops\""),
            std::string::npos)
      << output_;
  // Puts the good files back; otherwise the next run would stop at the same animation and not
  // reach the mesh.
  show_fixture::WriteFixtureAssets(Path(""));

  // One face of three indices: 0 and 1 are valid, while 99 lies beyond the fixture mesh's last
  // vertex, 62.
  int32_t faces[3] = {0, 1, 99};
  show_fixture::WriteBytes(Path("0000_Body.face"), faces, sizeof faces);
  EXPECT_EQ(Run(capture), 1);
  EXPECT_NE(output_.find("Invalid mesh 0000_Body: face 0 refers to vertex 99 of 63."), std::string::npos) << output_;
  show_fixture::WriteFixtureAssets(Path(""));

  fs::remove(Path("greets.raw"));
  EXPECT_EQ(Run(capture), 1);
  EXPECT_NE(output_.find("File not found: greets.raw."), std::string::npos) << output_;
  // The three runs share the output directory, so this shows that none of them wrote a first
  // frame.
  EXPECT_FALSE(fs::exists(Path("out/frame-000000.png")));
}

}  // namespace
