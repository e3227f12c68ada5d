// The worked example of docs/effects.md built and played as its steps say: the stage
// imported and the rings generated with velmora-scene, the project checked, and frames
// captured headless from the reflection part (3 s) and the graded part (8 s).
#include <algorithm>
#include <filesystem>

#include "framework/image/TL.h"
#include "tests/support/base_run.h"
#include "tests/support/command.h"
#include "tests/support/render_fixture.h"

namespace {

namespace fs = std::filesystem;
using render_fixture::Near;
using render_fixture::Rgb;

// Runs the command-line tools as child processes on a copy of the example folder, then judges two
// captured frames by single pixels. The fixture works inside a temporary copy, so the source
// folder is not written to. The test imports, generates and checks before it captures, because the
// player plays what the first two commands leave under data. CaptureAt writes one picture into a
// folder of its own and Capture loads it from there. The size here must match the -size text in
// CaptureAt, since Loaded compares the two.
constexpr int32_t kW = 320, kH = 240;

// A captured frame, rows from the top as the PNG holds them.
class Capture {
 public:
  explicit Capture(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    // An empty folder or one with several files leaves bitmap_ null, so a capture that wrote an
    // extra frame fails at Loaded instead of being judged by an arbitrary file.
    if (files.size() == 1) bitmap_ = txLoad(files[0].c_str());
  }
  ~Capture() { txFree(&bitmap_); }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  bool Loaded() const { return bitmap_ && bitmap_->width == kW && bitmap_->height == kH; }
  Rgb At(int32_t x, int32_t y) const {
    // There is no bounds or null check, so Loaded must hold first. Pixels are three bytes with no
    // padding between rows: (160, 40) starts at byte 3 * (40 * 320 + 160) = 38880.
    const uint8_t* p = bitmap_->image[0] + 3 * (size_t(y) * kW + x);
    const bool bgr = bitmap_->type == TX_TYPE_BGR;
    return {p[bgr ? 2 : 0], p[1], p[bgr ? 0 : 2]};
  }
  // The brightest pixel (smallest channel) of a box.
  int32_t Brightest(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
    // Taking the smallest channel means only near-white scores high: {255, 0, 0} counts as 0,
    // {250, 245, 240} as 240.
    int32_t best = 0;
    for (int32_t y = y0; y <= y1; ++y)
      for (int32_t x = x0; x <= x1; ++x) best = std::max(best, std::min({At(x, y).r, At(x, y).g, At(x, y).b}));
    return best;
  }

 private:
  pxBitmap bitmap_ = nullptr;
};

class WorkedExample : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::make_unique<TempDir>();
    base_ = std::make_unique<BaseRun>(std::vector<std::string>{});
    txInit(nullptr);
    txOptions(TX_OPT_COLOUR_ORDER, 1);  // pictures read back in the order they were written
    fs::copy(VELMORA_EXAMPLE_DIR, "example", fs::copy_options::recursive);
    fs::current_path("example");
  }
  void TearDown() override {
    // Leaves the example folder before the temporary folder is torn down, then releases in the
    // reverse order of SetUp.
    fs::current_path(dir_->path());
    base_.reset();
    dir_.reset();
  }
  static CommandRun Run(const std::string& tool, const std::string& args) {
    // Standard error is folded into the output so that a failed assertion can print it; the null
    // driver lets OpenAL Soft run without a sound device.
    return RunCommand("ALSOFT_DRIVERS=null " + tool + " " + args + " 2>&1");
  }
  // One frame of the project at the time, 320 x 240.
  static void CaptureAt(int32_t ms, const std::string& folder) {
    // At one frame a second the range 3000 to 3999 holds only the frame at 3000, which gives
    // Capture its single file. A time that is no multiple of 1000 would select a later frame.
    const CommandRun run = Run(VELMORA_PLAYER_TOOL, "project.json -capture " + folder + " -from " +
                                                        std::to_string(ms) + " -to " + std::to_string(ms + 999) +
                                                        " -fps 1 -size 320x240");
    ASSERT_EQ(run.status, 0) << run.out;
  }

  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<BaseRun> base_;
};

constexpr Rgb kNightBlue{20, 24, 40}, kBar{0, 0, 51}, kTitleTop{255, 255, 255}, kTitleBottom{240, 192, 32};

TEST_F(WorkedExample, BuildsChecksAndPlaysWithEveryPartInPlace) {
  for (const auto& [tool, args] : std::vector<std::pair<std::string, std::string>>{
           {VELMORA_SCENE_TOOL, "import models/stage.obj data/stage --textures textures"},
           {VELMORA_SCENE_TOOL, "generate data/rings --textures textures"},
           {VELMORA_PROJECT_TOOL, "check project.json"}}) {
    const CommandRun run = Run(tool, args);
    ASSERT_EQ(run.status, 0) << args << "\n" << run.out;
  }
  CaptureAt(3000, "mirror");
  CaptureAt(8000, "graded");
  const Capture mirror("mirror"), graded("graded");
  ASSERT_TRUE(mirror.Loaded());
  ASSERT_TRUE(graded.Loaded());
  for (const Capture* frame : {&mirror, &graded}) {
    EXPECT_TRUE(Near(frame->At(160, 40), kTitleTop, 3)) << "the title's upper half: " << frame->At(160, 40);
    EXPECT_TRUE(Near(frame->At(160, 58), kTitleBottom, 3)) << "the title's lower half: " << frame->At(160, 58);
  }
  EXPECT_EQ(mirror.At(5, 235), kNightBlue) << "the clear, with the flare layer added over it";
  EXPECT_GE(mirror.Brightest(150, 85, 170, 100), 240) << "the lamp's flare";
  const Rgb floor = mirror.At(160, 182), underBlock = mirror.At(160, 166);
  EXPECT_LT(underBlock.b + 20, floor.b) << "the block's dark image in the mirror floor: " << underBlock << " on "
                                        << floor;
  EXPECT_EQ(graded.At(160, 5), kBar) << "the post effect's upper bar";
  EXPECT_EQ(graded.At(160, 235), kBar) << "the post effect's lower bar";
}

}  // namespace
