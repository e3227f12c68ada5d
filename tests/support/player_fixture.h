// The effect player's tests: the demo window open headless (through the demo's own start
// chain, so that the loading-screen step has its window), the engine's GL layer and the
// player started, small scenes saved with the engine's writer into "data", projects built
// from JSON, and frames read back.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/effects/json.h"
#include "engine/effects/loader.h"
#include "engine/effects/player.h"
#include "engine/scene/file.h"
#include "framework/base/file.h"
#include "framework/base/mem.h"
#include "runtime/binding.h"
#include "runtime/glu.h"
#include "runtime/ife/ife.h"
#include "runtime/texcache.h"
#include "runtime/window.h"
#include "tests/support/render_fixture.h"
#include "tests/support/window_fixture.h"

class PlayerTest : public WindowTest {
 public:
  static constexpr int32_t kWidth = 160, kHeight = 120;

  // Saves the scene as "data/NAME" and releases the record.
  static void SaveData(const std::string& name, render_fixture::SceneBuilder& builder) {
    _3DK_SCENE scene = builder.Build();
    ASSERT_EQ(SaveScene(&scene, ("data/" + name).c_str()), 0);
    ReleaseScene(&scene);
  }

 protected:
  bool StartsWindowManager() const override { return false; }
  static int32_t SmallWindow() {
    demoSettings = {kWidth, kHeight, 0, 0, -1, 0};
    return 0;
  }
  void SetUp() override {
    WindowTest::SetUp();
    quitFlag = 0;
    RegisterWindowUnit();
    RegisterGLUnit();
    RegisterGLUUnit();
    RunInitChain();
    demoSetupDialog = SmallWindow;
    int32_t width = kWidth, height = kHeight, fullScreen = 0;
    CreateDemoWindow("player test", &width, &height, &fullScreen);
    ASSERT_NE(demoWindow, nullptr);
    TexCacheReset();
    txInit(nullptr);
    txOptions(TX_OPT_COLOUR_ORDER, 1);
    SceneEngineStart();
    SceneGLStart();
    StartPlayer(kWidth, kHeight);
    std::filesystem::create_directories("data");
    std::filesystem::create_directories("textures");
    // The texture cache names files through the binding's string buffer, which keeps its
    // last text; that block is no leak.
    PasStr(ShortString("warm"));
    blocks_ = SYS_MemCount(nullptr);
  }
  void TearDown() override {
    for (VQX_Project& project : projects_) VqxReleaseProject(&project);
    projects_.clear();
    VqxEmptySceneCache();
    EXPECT_EQ(SYS_MemCount(nullptr), blocks_) << "tracked blocks left behind";
    StopPlayer();
    demoSetupDialog = nullptr;
    if (demoWindow) CloseDemoWindow();
    DoneGLUUnit();
    wmDone();
    WindowTest::TearDown();
  }

  // A red wall filling the middle of the picture, seen by the fixture camera.
  static void SaveWall(const std::string& name, float r = 1, float g = 0, float b = 0) {
    render_fixture::SceneBuilder builder;
    builder.AddMaterial(render_fixture::Flat(r, g, b));
    builder.AddObject("wall", render_fixture::Wall(-2, -2, 2, 2));
    SaveData(name, builder);
  }

  // Writes the JSON text as NAME and loads it; the fixture releases it at the end.
  VQX_Project* Load(const std::string& json, std::string* error = nullptr, const std::string& name = "p.json") {
    WriteText(name, json);
    projects_.emplace_back();
    EngineError why;
    if (VqxLoadProject(&projects_.back(), name.c_str(), &why) != 0) {
      projects_.pop_back();
      if (error)
        *error = EngineErrorText(why);
      else
        ADD_FAILURE() << EngineErrorText(why);
      return nullptr;
    }
    return &projects_.back();
  }

  // The frame of the project at the time, read back.
  static render_fixture::Frame DrawAt(VQX_Project* project, float t) {
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    RunProject(project, t);
    render_fixture::Frame frame{kWidth, kHeight, std::vector<uint8_t>(size_t(kWidth) * kHeight * 3)};
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, frame.pixels.data());
    return frame;
  }

  std::list<VQX_Project> projects_;
  int64_t blocks_ = 0;
};

// One operator of a project's JSON text, active from 0 to 1000 with the value V all along.
inline std::string Op(const std::string& type, const std::string& params, int32_t v, int32_t target = 0) {
  const std::string value = std::to_string(v);
  return R"({"type_name": ")" + type + R"(", "target": )" + std::to_string(target) + R"(, "params": {)" + params +
         R"(}, "keys": [{"start": 0, "end": 1000, "from": )" + value + R"(, "mid": )" + value + R"(, "to": )" + value +
         "}]}";
}

// A project's JSON text with the scenes, layers and operators.
inline std::string ProjectJson(const std::string& scenes, const std::string& layers,
                               const std::vector<std::string>& operators) {
  std::string text = R"({"name": "test", "scenes": [)" + scenes + R"(], "layers": [)" + layers + R"(], "operators": [)";
  for (size_t i = 0; i < operators.size(); ++i) text += (i ? ", " : "") + operators[i];
  return text + "]}";
}
