// The project loader's scene cache (one file read once, its arrays shared), a scene's
// configuration file, and projects refused cleanly: truncated, absurd counts, missing
// files, more distinct scene files than the cache holds.
#include <filesystem>

#include "engine/effects/project.h"
#include "runtime/texcache.h"
#include "tests/support/effects_fixture.h"
#include "tests/support/player_fixture.h"

namespace {

// Counts overlapping matches too, as the search resumes one character after each hit: "aa" occurs
// twice in "aaa".
size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The cache goes by the part of the path after the last backslash, so both projects mean data/room
// although their folders differ.
TEST_F(PlayerTest, TwoPathsWithOneNameShareOneLoad) {
  SaveWall("room");
  VQX_Project* first = Load(ProjectJson(R"("C:\\scenes\\room")", "", {}), nullptr, "a.json");
  ASSERT_NE(first, nullptr);
  std::filesystem::remove("data/room");  // the second project must not read the file again
  VQX_Project* second = Load(ProjectJson(R"("D:\\other\\room")", "", {}), nullptr, "b.json");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(VqxSceneCacheCount(), 1);
  // Equal pointers prove that the arrays are shared and not merely equal in content.
  EXPECT_EQ(first->scenes[0].objects, second->scenes[0].objects);
  EXPECT_EQ(count(Log(), "[CACHE] cached load room\n"), 1u) << Log();
}

// The two entries differ in spelling but lead to the same file. A write through scene 0 must show
// in scene 1, so whatever changes an object of one changes it for both.
TEST_F(PlayerTest, OneFileTwiceInAProjectSharesItsArrays) {
  SaveWall("room");
  VQX_Project* project = Load(ProjectJson(R"("room", "x\\room")", "", {}));
  ASSERT_NE(project, nullptr);
  project->scenes[0].objects[0].visible = 0;
  EXPECT_EQ(project->scenes[1].objects[0].visible, 0);
  EXPECT_EQ(project->scenes[0].particlecount, 5000);
  EXPECT_EQ(VqxSceneCacheCount(), 1);
}

// The name has no backslash to cut at and is taken whole. The project also has no operators, which
// must load as a count of 0 and not as an error.
TEST_F(PlayerTest, PathWithoutBackslashIsTheFileNameAndNoOperatorsLoad) {
  SaveWall("plain");
  WriteText("data/one.ife", "1\n0\nwhite.tga\n-\n-\n1\n0\n0 640 360 0 0 10 10 255 255 255 255\n");
  VQX_Project* project = Load(ProjectJson(R"("plain")", R"("one.ife")", {}));
  ASSERT_NE(project, nullptr);
  EXPECT_EQ(project->operatorcount, 0);
  EXPECT_EQ(project->scenes[0].objectcount, 1);
  EXPECT_EQ(project->layers[0].layerCount, 1);
}

// Only the configuration file mentions tile.tga, so an error naming that texture can arise only if
// the configuration was applied before the textures were loaded.
TEST_F(PlayerTest, ConfigurationFileIsReadBeforeTheTextures) {
  SaveWall("room");
  // The configuration names a texture for material 0; the texture must then be there.
  WriteText("data/room.cfg", "material(x).textured=1\nmaterial(x).texturename=tile.tga\n");
  std::string error;
  EXPECT_EQ(Load(ProjectJson(R"("room")", "", {}), &error), nullptr);
  EXPECT_NE(error.find("textures/tile.tga"), std::string::npos) << error;
  render_fixture::WriteTexture("textures/tile.tga", 4, [](int32_t, int32_t) { return render_fixture::Rgb{9, 9, 9}; });
  // The same scene loads once the texture exists, so the refused attempt left nothing behind that
  // blocks it.
  VQX_Project* project = Load(ProjectJson(R"("room")", "", {}), nullptr, "again.json");
  ASSERT_NE(project, nullptr);
  EXPECT_NE(project->scenes[0].materials[0].texture, 0u);
}

// A scene file "NAME.3dk" takes "data/NAME.cfg", or the older "data/NAME.3dk.cfg"; with
// both, the first wins and a warning names the one ignored. Doubtful lines warn as well.
TEST_F(PlayerTest, SceneConfigurationTakesEitherNameAndWarns) {
  const struct {
    std::vector<std::pair<const char*, const char*>> files;  // name, text
    float fov;
    const char* warning;  // "" for none
  } cases[] = {
      {{{"data/rings.cfg", "camerafov=0.5\n"}}, 0.5f, ""},
      {{{"data/rings.3dk.cfg", "camerafov=0.25\n"}}, 0.25f, ""},
      {{{"data/rings.cfg", "camerafov=0.5\n"}, {"data/rings.3dk.cfg", "camerafov=0.25\n"}},
       0.5f,
       "both data/rings.cfg and data/rings.3dk.cfg exist; data/rings.3dk.cfg is ignored"},
      {{{"data/rings.cfg", "camerafov=0.5\nobject(rign).visible=1\n"}},
       0.5f,
       "data/rings.cfg, line 2: no object is named \"rign\""},
  };
  // Saved once for all cases. Just the configuration files beside it change.
  SaveWall("rings.3dk");
  int32_t run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.files[0].first);
    // Both names go before each case. If data/rings.cfg stayed from the first case, it would win
    // over the older name in the second, and the field of view would be 0.5 instead of 0.25.
    std::filesystem::remove("data/rings.cfg");
    std::filesystem::remove("data/rings.3dk.cfg");
    for (const auto& [name, text] : c.files) WriteText(name, text);
    // A scene still in the cache would be handed out with the configuration of the previous case,
    // without reading the new files.
    VqxEvictAll();
    // Taking the warnings also empties the list, so what is taken after the load belongs to this
    // load.
    VqxTakeWarnings();
    VQX_Project* project = Load(ProjectJson(R"("rings.3dk")", "", {}), nullptr, "c" + std::to_string(run++) + ".json");
    ASSERT_NE(project, nullptr);
    EXPECT_FLOAT_EQ(project->scenes[0].camerafov, c.fov);
    const std::vector<std::string> warnings = VqxTakeWarnings();
    if (*c.warning == 0) {
      // The message after << is evaluated only when the check fails, that is, when there is a
      // first warning to print.
      EXPECT_TRUE(warnings.empty()) << warnings[0];
    } else {
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
    }
  }
}

// A scene path written with "/" or a drive names no file in data/; the error says how to write it.
TEST_F(PlayerTest, MissingSceneWithSlashesGetsAHint) {
  std::string error;
  EXPECT_EQ(Load(ProjectJson(R"("C:/demo/scenes/rings.3dk")", "", {}), &error), nullptr);
  EXPECT_NE(error.find("data/C:/demo/scenes/rings.3dk"), std::string::npos) << error;
  EXPECT_NE(error.find("write just the file name, such as \"rings.3dk\""), std::string::npos) << error;
}

// A file the project names that loads no further than its bytes (an image the loader
// cannot read, a malformed scene) is an error of the load call naming the file; nothing
// stays loaded and the run goes on.
TEST_F(PlayerTest, UnreadableFileIsAnErrorOfTheLoadCall) {
  struct Case {
    const char* label;
    const char* scenes;
    const char* layers;
    const char* file;
  };
  SaveWall("room");
  SaveWall("shaded");
  WriteText("textures/bad.png", "not an image");
  WriteText("data/shaded.cfg", "material(x).textured=1\nmaterial(x).texturename=bad.png\n");
  WriteText("data/bad.ife", "1\n0\nbad.png\n-\n-\n1\n0\n0 640 360 0 0 10 10 255 255 255 255\n");
  WriteText("data/broken", "TK not a scene");
  for (const Case& c : {Case{"scene texture", R"("room", "shaded")", "", "textures/bad.png"},
                        Case{"layer texture", R"("room")", R"("bad.ife")", "data/bad.ife"},
                        Case{"scene", R"("room", "broken")", "", "data/broken"}}) {
    // Calls VqxLoadProject itself in order to look at the separate fields of the error: the file,
    // what happened and where.
    WriteText("p.json", ProjectJson(c.scenes, c.layers, {}));
    VQX_Project project;
    EngineError failure;
    EXPECT_EQ(VqxLoadProject(&project, "p.json", &failure), -1) << c.label;
    // For a layer animation with an unreadable image the field names the animation, data/bad.ife.
    // For a scene it names the image itself.
    EXPECT_EQ(failure.file, c.file) << c.label;
    EXPECT_NE(failure.what.find(c.file), std::string::npos) << c.label << ": " << failure.what;
    EXPECT_EQ(failure.where, "Effect project p.json") << c.label;
    EXPECT_EQ(VqxSceneCacheCount(), 0) << c.label;
    for (const txNode& entry : texCache) EXPECT_TRUE(entry.free) << c.label << ": " << entry.name.view();
  }
  // A load after the three failures must still succeed in the same process.
  EXPECT_NE(Load(ProjectJson(R"("room")", "", {}), nullptr, "good.json"), nullptr);
}

// A layer animation or a texture it names that is not there is a file not found.
TEST_F(PlayerTest, MissingLayerFilesAreNamedAsMissing) {
  SaveWall("room");
  WriteText("data/lost.ife", "1\n0\nlost.png\n-\n-\n1\n0\n0 640 360 0 0 10 10 255 255 255 255\n");
  struct Case {
    const char* layer;
    const char* text;
  };
  for (const Case& c :
       {Case{"gone.ife", "Effect project p.json: File not found: data/gone.ife."},
        Case{"lost.ife", "Effect project p.json: File not found: textures/lost.png."}}) {
    WriteText("p.json", ProjectJson(R"("room")", std::string("\"") + c.layer + "\"", {}));
    VQX_Project project;
    EngineError failure;
    EXPECT_EQ(VqxLoadProject(&project, "p.json", &failure), -1) << c.layer;
    // The file field is the layer animation in both cases, even where the message names the
    // missing texture, textures/lost.png.
    EXPECT_EQ(failure.file, std::string("data/") + c.layer);
    EXPECT_EQ(EngineErrorText(failure), c.text);
    EXPECT_EQ(VqxSceneCacheCount(), 0) << c.layer;
  }
}

// A layer animation is read once, in file order: each layer's texture loads right after
// its name and second text, so the log follows the file and the first problem in the file
// is the one reported. Every used line is logged once.
TEST_F(PlayerTest, LayerAnimationLoadsOnceAndInFileOrder) {
  render_fixture::WriteTexture("textures/ok.tga", 4, [](int32_t, int32_t) { return render_fixture::Rgb{9, 9, 9}; });
  const std::string goodLayer = "ok.tga\nsecond-ok\nthird-ok\n1\n0\n0 640 360 0 0 10 10 255 255 255 255\n";
  struct Case {
    const char* what;
    std::string text;
    std::string error;  // empty: loads
    // For the refused cases this text stands after the first problem in the file, so finding it in
    // the log would mean that reading went on. The good case uses a text that occurs nowhere.
    const char* unread;  // a line the load stops before
  };
  const Case cases[] = {
      {"good", "1\n0\n" + goodLayer, "", "never there"},
      {"missing texture before a bad key line", "1\n0\nlost.png\n-\nthird-lost\n1\n0\nnot a key line\n",
       "Effect project p.json: File not found: textures/lost.png.", "third-lost"},
      {"bad key line before a missing texture",
       "2\n0\nok.tga\n-\n-\n1\n0\nnot a key line\nlost.png\n-\nthird-lost\n1\n0\n0 0 0 0 0 1 1 1 1 1 1\n",
       "Effect project p.json: Malformed layer animation data/a.ife, line 8: the key line \"not a key line\" has "
       "fewer than 11 fields.",
       "third-lost"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteText("data/a.ife", c.text);
    WriteText("p.json", ProjectJson("", R"("a.ife")", {}));
    // The log grows over the cases, so its length is noted here and only the part written after it
    // is examined.
    const size_t logged = Log().size();
    VQX_Project project;
    EngineError failure;
    const int32_t result = VqxLoadProject(&project, "p.json", &failure);
    if (c.error.empty()) {
      ASSERT_EQ(result, 0) << EngineErrorText(failure);
      // Releases the good project too, so the check that every texture entry is free holds for all
      // cases.
      VqxReleaseProject(&project);
    } else {
      EXPECT_EQ(result, -1);
      EXPECT_EQ(EngineErrorText(failure), c.error);
    }
    for (const txNode& entry : texCache) EXPECT_TRUE(entry.free) << entry.name.view();
    const std::string log = Log().substr(logged);
    // Hides the function of the same name above and searches only the log of this case.
    const auto count = [&](const std::string& text) {
      size_t n = 0;
      for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
      return n;
    };
    EXPECT_EQ(count("[ife] load: data/a.ife"), 1u) << log;
    // An upper bound and not an exact count, because the second case fails before it reaches this
    // texture.
    EXPECT_LE(count("ok.tga\n"), 1u) << log;
    EXPECT_EQ(count(c.unread), 0u) << log;
    if (c.error.empty()) {
      EXPECT_EQ(count("second-ok\n"), 1u) << log;
    }
  }
}

TEST_F(PlayerTest, ReleasedScenesLeaveTheCacheOnlyWhenUnused) {
  SaveWall("room");
  VQX_Project* project = Load(ProjectJson(R"("room")", "", {}));
  ASSERT_NE(project, nullptr);
  // Eviction does not take the scene from the project still using it. The old entry lives on
  // beside the new one, hence a count of 2, until its last project is released.
  VqxEvictFile("data/room");  // changed on disk: the next load reads it anew
  VQX_Project* fresh = Load(ProjectJson(R"("room")", "", {}), nullptr, "b.json");
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh->scenes[0].objects, project->scenes[0].objects);
  EXPECT_EQ(VqxSceneCacheCount(), 2);
  VqxReleaseProject(project);
  // A released project has a scene count of 0, which is how its entry is recognised and taken off
  // the fixture's list.
  projects_.remove_if([](const VQX_Project& p) { return p.scenecount == 0; });
  EXPECT_EQ(VqxSceneCacheCount(), 1);
}

// One project file that must not load. The name becomes part of the test name, so it may hold only
// letters, digits and underscores and must be unique.
struct Refused {
  const char* name;
  // A function and not ready data, because the parameters are built when the tests are registered,
  // long before the fixture prepares the place the files go to.
  std::function<void()> write;  // writes p.vqx and whatever else the case needs
  const char* reason;
};

// Writes a well-formed p.vqx without operators, which the cases then use as it is, cut short or
// replace. An ASSERT here leaves only this function, not the test that called it.
void writeProject(const std::vector<std::string>& scenes, const std::vector<std::string>& layers) {
  VQX_Project project;
  ASSERT_EQ(VqxAllocate(&project, int32_t(scenes.size()), int32_t(layers.size()), 0), 0);
  for (size_t i = 0; i < scenes.size(); ++i) project.scenepaths[i] = ShortString(scenes[i]);
  for (size_t i = 0; i < layers.size(); ++i) project.layerpaths[i] = ShortString(layers[i]);
  EngineError error;
  ASSERT_EQ(VqxWrite("p.vqx", project, &error), 0) << error.what;
  VqxFree(&project);
}

// Cuts the project file to its first bytes. The size must be below that of the file, as
// resize_file would otherwise extend it.
void truncate(size_t bytes) {
  std::filesystem::resize_file("p.vqx", bytes);
}

class RefusedProjectTest : public PlayerTest, public testing::WithParamInterface<Refused> {};

// Room exists for every case, so a case that names it gets past that scene and fails at its own
// fault. Afterwards no scene array, cache entry or open file may remain.
TEST_P(RefusedProjectTest, FailsCleanlyWithItsReason) {
  SaveWall("room");
  GetParam().write();
  VQX_Project project;
  EngineError failure;
  EXPECT_EQ(VqxLoadProject(&project, "p.vqx", &failure), -1);
  const std::string error = EngineErrorText(failure);
  EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
  EXPECT_EQ(project.scenes, nullptr);
  EXPECT_EQ(VqxSceneCacheCount(), 0) << "a failed load leaves nothing cached";
  EXPECT_EQ(SYS_FileOpenCount(), 0);
}

// The cut at 100 bytes ends inside the header and the cut at 300 inside the first scene path, so
// the two messages differ. The count cases write the header by hand, a short string, 16 bytes and
// three counts, since 1000000 and -1 lie outside the accepted 0..101.
INSTANTIATE_TEST_SUITE_P(
    Projects, RefusedProjectTest,
    testing::Values(
        Refused{"MissingScene", [] { writeProject({"room", "gone"}, {}); }, "data/gone"},
        Refused{"MalformedScene",
                [] {
                  writeProject({"bad"}, {});
                  WriteText("data/bad", "TK not a scene");
                },
                "data/bad"},
        Refused{"MissingLayer", [] { writeProject({"room"}, {"gone.ife"}); }, "data/gone.ife"},
        Refused{"MalformedLayer",
                [] {
                  writeProject({"room"}, {"bad.ife"});
                  WriteText("data/bad.ife", "1\n0\nwhite.tga\n-\n-\n1\n0\n0 x\n");
                },
                "bad.ife"},
        Refused{"LayerTextureMissing",
                [] {
                  writeProject({}, {"t.ife"});
                  WriteText("data/t.ife", "1\n0\nnone.tga\n-\n-\n1\n0\n0 640 360 0 0 10 10 255 255 255 255\n");
                },
                "textures/none.tga"},
        Refused{"TruncatedHeader",
                [] {
                  writeProject({"room"}, {});
                  truncate(100);
                },
                "ends at byte 100"},
        Refused{"TruncatedScenePath",
                [] {
                  writeProject({"room"}, {});
                  truncate(300);
                },
                "inside scene path 0"},
        Refused{"AbsurdCount",
                [] {
                  writeProject({}, {});
                  Bytes b;
                  b.shortString("x").fill(16, 0).i32(1000000).i32(0).i32(0);
                  WriteText("p.vqx", b.text());
                },
                "outside 0..101"},
        Refused{"NegativeCount",
                [] {
                  Bytes b;
                  b.shortString("x").fill(16, 0).i32(0).i32(-1).i32(0);
                  WriteText("p.vqx", b.text());
                },
                "outside 0..101"}),
    [](const testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

// A project holds at most 101 scenes, so 257 files take three projects: s0 to s100, s101 to s201
// and s202 to s256. The last one fails at s256, the 257th distinct file.
TEST_F(PlayerTest, MoreThan256SceneFilesIsAnError) {
  SaveWall("s");
  std::vector<std::string> names;
  for (int32_t i = 0; i < 257; ++i) {
    names.push_back("s" + std::to_string(i));
    std::filesystem::copy_file("data/s", "data/" + names.back());
  }
  std::string error;
  for (int32_t first = 0; first < 257; first += 101) {
    std::string scenes;
    // Builds the list of quoted names, with a comma before each name but the first of this
    // project.
    for (int32_t i = first; i < std::min(first + 101, 257); ++i) scenes += (i > first ? ", \"" : "\"") + names[i] + "\"";
    if (Load(ProjectJson(scenes, "", {}), &error, "p" + std::to_string(first) + ".json") == nullptr) break;
  }
  EXPECT_NE(error.find("more than 256 distinct scene files; s256"), std::string::npos) << error;
  // The first two projects keep their 2 x 101 scenes. The 54 scenes the third had loaded before it
  // failed are dropped again.
  EXPECT_EQ(VqxSceneCacheCount(), 202);
}

}  // namespace
