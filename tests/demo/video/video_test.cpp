// Video export: the switches, the search for ffmpeg, the progress text, and the executable,
// copied beside fixture assets and a synthetic soundtrack, exporting a short piece that
// ffprobe and ffmpeg then read back.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/cfg.h"
#include "framework/image/TL.h"
#include "runtime/capture.h"
#include "runtime/video.h"
#include "tests/demo/show/show_fixture.h"
#include "tests/support/base_run.h"

namespace {

namespace fs = std::filesystem;

// The base library and the image loader once for the whole program, in a scratch directory.
class VideoEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    dir_ = std::make_unique<TempDir>();
    run_ = std::make_unique<BaseRun>(std::vector<std::string>{"-v"});
    txInit(nullptr);
  }
  void TearDown() override {
    run_.reset();
    dir_.reset();
  }

 private:
  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<BaseRun> run_;
};

const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new VideoEnvironment);

// Standard output of a shell command; the exit status in *status.
std::string Capture(const std::string& command, int* status = nullptr) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char block[1 << 16];
  size_t read = 0;
  while ((read = fread(block, 1, sizeof block, pipe)) > 0) output.append(block, read);
  int code = pclose(pipe);
  if (status) *status = code;
  return output;
}

class VideoSwitches : public testing::Test {
 protected:
  void TearDown() override { Args({"-v"}); }
  void Args(const std::vector<const char*>& args) {
    SYS_CfgDone();
    SYS_CfgAdd("/opt/velmora/velmora");
    for (const char* arg : args) SYS_CfgAdd(arg);
  }
};

TEST_F(VideoSwitches, TakeTheVideoDefaultsUnlessGiven) {
  Args({"-video", "/out/show.mp4"});
  CaptureOptions options;
  std::string error;
  ASSERT_TRUE(ReadCaptureOptions(&options, &error)) << error;
  EXPECT_EQ(options.video, "/out/show.mp4");
  EXPECT_TRUE(options.directory.empty());
  EXPECT_EQ(options.fps, kVideoFps);
  EXPECT_EQ(options.width, kVideoWidth);
  EXPECT_EQ(options.height, kVideoHeight);
  EXPECT_EQ(options.from, 0);
  EXPECT_EQ(options.to, 175000);

  Args({"-VIDEO", "/out/piece.mp4", "-from", "20000", "-to", "22000", "-fps", "10", "-size", "320x180"});
  ASSERT_TRUE(ReadCaptureOptions(&options, &error)) << error;
  EXPECT_EQ(options.video, "/out/piece.mp4");
  EXPECT_EQ(options.from, 20000);
  EXPECT_EQ(options.to, 22000);
  EXPECT_EQ(options.fps, 10);
  EXPECT_EQ(options.width, 320);
  EXPECT_EQ(options.height, 180);
}

TEST_F(VideoSwitches, RejectWhatFfmpegCouldNotEncode) {
  const struct {
    std::vector<const char*> args;
    const char* expected;
  } cases[] = {
      {{"-video"}, "-video needs the name of the video file to write"},
      {{"-video", "-fps", "25"}, "-video needs the name of the video file to write"},
      {{"-video", "a.mp4", "-size", "321x180"}, "-size needs an even width and height for -video, not 321x180"},
      {{"-video", "a.mp4", "-size", "320x181"}, "not 320x181"},
      {{"-video", "a.mp4", "-capture", "frames"}, "-capture and -video cannot be used together"},
      {{"-video", "a.mp4", "-from", "3000", "-to", "2000"}, "-to (2000) must lie after -from (3000)"},
  };
  for (const auto& c : cases) {
    Args(c.args);
    CaptureOptions options;
    std::string error;
    EXPECT_FALSE(ReadCaptureOptions(&options, &error)) << c.expected;
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
  }
}

TEST(VideoFfmpegSearch, FirstExecutableFileOnThePath) {
  TempDir dir;
  for (const char* sub : {"plain", "folder", "tool", "later"}) fs::create_directories(dir.path() / sub);
  WriteText(dir.path() / "plain/ffmpeg", "not executable");
  fs::create_directories(dir.path() / "folder/ffmpeg");
  WriteText(dir.path() / "tool/ffmpeg", "#!/bin/sh\n");
  WriteText(dir.path() / "later/ffmpeg", "#!/bin/sh\n");
  chmod((dir.path() / "tool/ffmpeg").c_str(), 0755);
  chmod((dir.path() / "later/ffmpeg").c_str(), 0755);
  const std::string root = dir.path().string();

  const std::string search = root + "/plain::" + root + "/folder:" + root + "/tool:" + root + "/later";
  EXPECT_EQ(FindExecutable("ffmpeg", search.c_str()), root + "/tool/ffmpeg");
  EXPECT_EQ(FindExecutable("ffmpeg", (root + "/plain:" + root + "/folder").c_str()), "");
  EXPECT_EQ(FindExecutable("ffmpeg", ""), "");
  // An empty entry is not the current directory: the file here is never run.
  fs::current_path(dir.path() / "tool");
  EXPECT_EQ(FindExecutable("ffmpeg", ":"), "");
  fs::current_path(dir.path());
  EXPECT_NE(FindExecutable("sh", nullptr), "");  // the system's default search path
}

TEST(VideoProgress, FramesSpeedAndTimeLeft) {
  // 50 frames at 10 fps are 5 s of video, made in 2.5 s: twice real time, 2.5 s to go.
  EXPECT_EQ(ProgressText(50, 100, 10, 2.5), "video: 50/100 frames (50%), 2.00x real time, 0:03 left");
  EXPECT_EQ(ProgressText(1, 10000, 60, 1.0), "video: 1/10000 frames (0%), 0.02x real time, 2:46:39 left");
  EXPECT_EQ(ProgressText(0, 100, 25, 0.0), "video: 0/100 frames (0%), 0.00x real time, ? left");
  EXPECT_EQ(ProgressText(100, 100, 25, 8.0), "video: 100/100 frames (100%), 0.50x real time, 0:00 left");
}

// The executable beside fixture assets and a 12 s stereo soundtrack that is silent until
// 9.5 s and then a tone, so that the trimmed sound shows where it was cut.
class VideoRun : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    show_fixture::WriteFixtureAssets(dir_->path());
    fs::copy_file(VELMORA_EXE, dir_->path() / "velmora");
    int status = 0;
    Capture("ffmpeg -v error -f lavfi -i sine=frequency=440:sample_rate=44100:duration=12 "
            "-af \"volume=enable='lt(t,9.5)':volume=0\" -ac 2 -c:a libvorbis -y '" +
                (dir_->path() / "music.ogg").string() + "' 2>&1",
            &status);
    ASSERT_EQ(status, 0) << "ffmpeg could not make the fixture soundtrack";
    fs::create_directories(dir_->path() / "fakebin");
    // An ffmpeg that reads a little of the frames and fails.
    WriteText(dir_->path() / "fakebin/ffmpeg", "#!/bin/sh\nhead -c 1000 >/dev/null\nexit 3\n");
    chmod((dir_->path() / "fakebin/ffmpeg").c_str(), 0755);
    fs::create_directories(dir_->path() / "emptybin");
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  // Runs the copy headless with the arguments after an environment prefix; answers its
  // exit code, or -1 when it did not exit normally. Output and errors in output_.
  int Run(const std::string& env, const std::string& args) {
    std::string command = "cd '" + dir_->path().string() +
                          "' && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "
                          "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" " +
                          env + " ./velmora " + args + " > run.out 2>&1; echo $?";
    std::string code = Capture(command);
    output_ = ReadText(dir_->path() / "run.out");
    return code.empty() ? -1 : std::atoi(code.c_str());
  }
  static fs::path Path(const std::string& name) { return dir_->path() / name; }

  // ffprobe's "flat" report of the streams: key -> value.
  static std::map<std::string, std::string> Probe(const fs::path& file) {
    std::string text =
        Capture("ffprobe -v error -show_entries stream=codec_type,codec_name,width,height,pix_fmt,duration "
                "-of flat 'file:" + file.string() + "'");
    std::map<std::string, std::string> fields;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      size_t equals = line.find('=');
      if (equals != std::string::npos) {
        std::string value = line.substr(equals + 1);
        if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
        fields[line.substr(0, equals)] = value;
      }
      start = end + 1;
    }
    return fields;
  }

  static inline TempDir* dir_ = nullptr;
  std::string output_;
};

double RootMeanSquare(const std::vector<int16_t>& samples, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to && i < samples.size(); ++i) sum += static_cast<double>(samples[i]) * samples[i];
  return to > from ? std::sqrt(sum / (to - from)) : 0;
}

TEST_F(VideoRun, ExportsThePictureUprightWithTheSoundtrackCutToThePiece) {
  // The name holds a space, a leading "-" and a ":", which must reach ffmpeg as a plain file name.
  fs::create_directories(Path("clip dir"));
  const fs::path video = Path("clip dir/-piece:1.mp4");
  ASSERT_EQ(Run("", "-video 'clip dir/-piece:1.mp4' -from 9000 -to 10000 -fps 10 -size 320x180"), 0) << output_;
  EXPECT_NE(output_.find("video: 10/10 frames (100%)"), std::string::npos) << output_;

  auto streams = Probe(video);
  EXPECT_EQ(streams["streams.stream.0.codec_type"], "video");
  EXPECT_EQ(streams["streams.stream.0.codec_name"], "h264");
  EXPECT_EQ(streams["streams.stream.0.pix_fmt"], "yuv420p");
  EXPECT_EQ(streams["streams.stream.0.width"], "320");
  EXPECT_EQ(streams["streams.stream.0.height"], "180");
  EXPECT_NEAR(std::atof(streams["streams.stream.0.duration"].c_str()), 1.0, 0.05);
  EXPECT_EQ(streams["streams.stream.1.codec_type"], "audio");
  EXPECT_EQ(streams["streams.stream.1.codec_name"], "aac");
  EXPECT_NEAR(std::atof(streams["streams.stream.1.duration"].c_str()), 1.0, 0.05);

  // The fixture's intro is red over the upper half, the white backdrop below.
  std::string picture = Capture("ffmpeg -v error -i 'file:" + video.string() +
                                "' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
  ASSERT_EQ(picture.size(), 320u * 180 * 3);
  auto pixel = [&](int x, int y) { return reinterpret_cast<const uint8_t*>(picture.data()) + (y * 320 + x) * 3; };
  const uint8_t* top = pixel(160, 10);
  const uint8_t* bottom = pixel(160, 170);
  EXPECT_GT(top[0], 220);
  EXPECT_LT(top[1], 40);
  EXPECT_LT(top[2], 40);
  EXPECT_GT(bottom[0], 220);
  EXPECT_GT(bottom[1], 220);
  EXPECT_GT(bottom[2], 220);

  // The piece starts at 9 s of the soundtrack: silence for 0.5 s, then the tone.
  std::string pcm = Capture("ffmpeg -v error -i 'file:" + video.string() + "' -map 0:a -ac 1 -ar 8000 -f s16le -");
  std::vector<int16_t> samples(pcm.size() / 2);
  memcpy(samples.data(), pcm.data(), samples.size() * 2);
  ASSERT_GT(samples.size(), 7600u);
  EXPECT_LT(RootMeanSquare(samples, 400, 3600), 100);
  EXPECT_GT(RootMeanSquare(samples, 4400, 7600), 1000);
}

TEST_F(VideoRun, FailuresEndWithAMessageAndCode1) {
  const struct {
    const char* env;
    const char* output;
    bool withoutSoundtrack;
    const char* expected;
  } cases[] = {
      {"", "nowhere/out.mp4", false, "the directory"},
      {"PATH=./emptybin", "out.mp4", false, "ffmpeg not found"},
      // Dies after a few bytes: the frames then meet a broken pipe, which must not kill the program.
      {"PATH=./fakebin:/usr/bin:/bin", "out.mp4", false, "ffmpeg failed with exit code 3"},
      {"", "out.mp4", true, "the soundtrack music.ogg is neither in the pack nor beside the program"},
  };
  for (const auto& c : cases) {
    fs::remove(Path("out.mp4"));
    if (c.withoutSoundtrack) fs::rename(Path("music.ogg"), Path("music.hidden"));
    EXPECT_EQ(Run(c.env, std::string("-video ") + c.output + " -from 9000 -to 10000 -fps 10 -size 320x180"), 1)
        << c.expected << "\n" << output_;
    if (c.withoutSoundtrack) fs::rename(Path("music.hidden"), Path("music.ogg"));
    EXPECT_NE(output_.find(c.expected), std::string::npos) << output_;
    EXPECT_FALSE(fs::exists(Path("nowhere")));
    EXPECT_FALSE(fs::exists(Path("out.mp4")));
  }
}

}  // namespace
