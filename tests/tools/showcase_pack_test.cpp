// The engine showcase as built: showcase.dat holds every file its project names, the
// project passes velmora-project check, it uses every operator type (draw-scene with
// and without shadows and particles) and one scene twice under two paths, and frames
// of every section captured headless are not blank and come out the same twice.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "engine/effects/json.h"
#include "engine/effects/project.h"
#include "framework/base/main.h"
#include "framework/image/TL.h"

namespace {

namespace fs = std::filesystem;

// Operator types of the project format that the showcase must use, every one.
constexpr int32_t kEveryType[] = {1,    6,    7,    1000, 1001, 1002, 1004, 1005, 2001, 2002, 2003,
                                  3000, 4001, 4002, 4003, 4004, 4005, 4006, 5001, 5002, 5003};
constexpr int32_t kSectionMs = 8000, kSections = 9;

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs a command line; its exit code, its standard output and error in `output`.
int run(const std::string& command, std::string* output) {
  const std::string file = fs::temp_directory_path() / ("velmora-showcase-run-" + std::to_string(getpid()));
  const int status = std::system((command + " > " + file + " 2>&1").c_str());
  *output = readText(file);
  fs::remove(file);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ShowcasePack : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/velmora-showcase-test-XXXXXX";
    folder_ = mkdtemp(pattern);
    std::string output;
    ASSERT_EQ(run(std::string(VELMORA_PACK_TOOL) + " extract " + VELMORA_SHOWCASE_PACK + " " + (folder_ / "pack").string(),
                  &output),
              0)
        << output;
    static char name[] = "tools_showcase_tests";
    static char* argv[] = {name, nullptr};
    SYS_BaseInit(nullptr, 1, argv, nullptr);
    txInit(nullptr);
    const std::string json = folder_ / "showcase.json";
    ASSERT_EQ(run(std::string(VELMORA_PROJECT_TOOL) + " dump " + (folder_ / "pack/showcase.vqx").string() + " " + json,
                  &output),
              0)
        << output;
    EngineError error;
    ASSERT_EQ(VqxReadJson(json.c_str(), &project_, &error), 0) << error.what;
  }
  static void TearDownTestSuite() {
    VqxFree(&project_);
    SYS_BaseDone();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  static fs::path folder_;
  static VQX_Project project_;
};

fs::path ShowcasePack::folder_;
VQX_Project ShowcasePack::project_;

TEST_F(ShowcasePack, HoldsEveryFileTheProjectNames) {
  const fs::path pack = folder_ / "pack";
  std::set<std::string> scenes;
  for (int32_t i = 0; i < project_.scenecount; ++i) {
    const std::string name(VqxPathName(project_.scenepaths[i]));
    scenes.insert(name);
    EXPECT_TRUE(fs::is_regular_file(pack / "data" / name)) << name;
    EXPECT_TRUE(fs::is_regular_file(pack / "data" / (name + ".cfg"))) << name;
  }
  EXPECT_LT(scenes.size(), size_t(project_.scenecount)) << "no scene is named twice, so none comes from the cache";
  for (int32_t i = 0; i < project_.layercount; ++i)
    EXPECT_TRUE(fs::is_regular_file(pack / "data" / std::string(VqxPathName(project_.layerpaths[i])))) << i;
  for (const char* file : {"music.ogg", "shaders/post1.vert", "shaders/post1.frag", "shaders/post2.vert",
                           "shaders/post2.frag"})
    EXPECT_TRUE(fs::is_regular_file(pack / file)) << file;
  // The checker reads every scene, configuration file and layer animation and looks for
  // every texture they name and every index the operators use.
  std::string output;
  EXPECT_EQ(run(std::string(VELMORA_PROJECT_TOOL) + " check " + (pack / "showcase.vqx").string(), &output), 0)
      << output;
  EXPECT_NE(output.find("no problems found"), std::string::npos) << output;
}

TEST_F(ShowcasePack, UsesEveryOperatorType) {
  std::set<int32_t> types;
  bool shadows = false, particles = false, plain = false;
  for (int32_t i = 0; i < project_.operatorcount; ++i) {
    const VQX_Operator& op = project_.operators[i];
    types.insert(op.type);
    if (op.type != 1001) continue;
    shadows = shadows || op.params[2] == 1;
    particles = particles || op.params[1] == 1;
    plain = plain || (op.params[1] != 1 && op.params[2] != 1);
  }
  for (int32_t type : kEveryType) EXPECT_TRUE(types.count(type)) << "operator type " << type << " is missing";
  EXPECT_TRUE(shadows && particles && plain);
}

// Three frames a section, at 320 x 180: each shows a picture (a spread of light levels),
// and a second run gives the same bytes.
TEST_F(ShowcasePack, FramesOfEverySectionAreNotBlankAndRepeat) {
  std::vector<std::vector<uint8_t>> runs[2];
  for (auto& frames : runs) {
    const fs::path dir = folder_ / ("capture" + std::to_string(&frames - runs));
    for (int32_t section = 0; section < kSections; ++section) {
      const int32_t from = section * kSectionMs + 1500;
      std::string output;
      ASSERT_EQ(run(std::string(VELMORA_PLAYER_TOOL) + " " + VELMORA_SHOWCASE_PACK + " -capture " + dir.string() +
                        " -fps 1 -from " + std::to_string(from) + " -to " + std::to_string(from + 5000) +
                        " -size 320x180",
                    &output),
                0)
          << output;
      for (int32_t k = 0; k < 5; k += 2) {
        char name[32];
        // The player numbers frames from time 0: at 1 fps frame n shows n seconds.
        snprintf(name, sizeof name, "frame-%06d.png", (from + 999) / 1000 + k);
        pxBitmap bitmap = txLoad((dir / name).c_str());
        ASSERT_NE(bitmap, nullptr) << section << " " << name;
        const size_t bytes = size_t(bitmap->width) * bitmap->height * 3;
        std::vector<uint8_t> pixels(bitmap->image[0], bitmap->image[0] + bytes);
        txFree(&bitmap);
        std::set<uint8_t> levels(pixels.begin(), pixels.end());
        EXPECT_GT(levels.size(), 48u) << "section " << section << " frame " << k << " is nearly blank";
        frames.push_back(std::move(pixels));
      }
    }
  }
  ASSERT_EQ(runs[0].size(), runs[1].size());
  for (size_t i = 0; i < runs[0].size(); ++i) EXPECT_TRUE(runs[0][i] == runs[1][i]) << "frame " << i << " differs";
}

}  // namespace
