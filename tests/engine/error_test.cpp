// The engine's error record: a failed scene load or save, configuration read or write and
// project read each name the file and say what is wrong with it, in the text the tools
// show; without a record they fail the same way.
#include "engine/error.h"

#include <functional>

#include "engine/effects/json.h"
#include "engine/effects/project.h"
#include "engine/scene/config.h"
#include "framework/base/error.h"
#include "tests/engine/scene_fixture.h"

namespace scenetest {
namespace {

struct FailedLoad {
  const char* label;
  std::function<int32_t(EngineError*)> run;
  const char* file;
  const char* what;
  int32_t code;
};

int32_t loadScene(const char* path, EngineError* error) {
  _3DK_SCENE scene{};
  return LoadScene(&scene, path, error);
}

int32_t readProject(const char* path, EngineError* error) {
  VQX_Project project;
  return VqxRead(path, &project, error);
}

int32_t readJsonProject(const char* path, EngineError* error) {
  VQX_Project project;
  return VqxReadJson(path, &project, error);
}

int32_t configOfEmptyScene(const std::function<int32_t(_3DK_SCENE*)>& run) {
  _3DK_SCENE scene{};
  return run(&scene);
}

const FailedLoad kFailures[] = {
    {"missing scene", [](EngineError* e) { return loadScene("missing.3dk", e); }, "missing.3dk",
     "File (missing.3dk) not found.", SYS_ERR_NOT_FOUND},
    {"scene cut inside a chunk header", [](EngineError* e) { return loadScene("cut.3dk", e); }, "cut.3dk",
     "Scene file cut.3dk: chunk 4 at offset 0: chunk header cut off by the end of the file", SYS_ERR_INVALID},
    {"scene saved into a missing folder",
     [](EngineError* e) {
       const _3DK_SCENE scene{};
       return SaveScene(&scene, "nowhere/out.3dk", e);
     },
     "nowhere/out.3dk", "cannot create nowhere/out.3dk", SYS_ERR_CREATE},
    {"missing configuration",
     [](EngineError* e) { return configOfEmptyScene([e](_3DK_SCENE* s) { return ReadSceneConfig(s, "nope.cfg", e); }); },
     "nope.cfg", "Config file (nope.cfg) not found.", SYS_ERR_NOT_FOUND},
    {"configuration written into a missing folder",
     [](EngineError* e) {
       return configOfEmptyScene([e](_3DK_SCENE* s) { return WriteSceneConfig(s, "nowhere/out.cfg", e); });
     },
     "nowhere/out.cfg", "cannot create nowhere/out.cfg", SYS_ERR_CREATE},
    {"missing project", [](EngineError* e) { return readProject("none.vqx", e); }, "none.vqx",
     "Effect project none.vqx not found.", SYS_ERR_NOT_FOUND},
    {"project cut inside its header", [](EngineError* e) { return readProject("cut.vqx", e); }, "cut.vqx",
     "Malformed effect project cut.vqx: the file ends at byte 3, inside the header.", SYS_ERR_INVALID},
    {"project source with a bad field", [](EngineError* e) { return readJsonProject("bad.json", e); }, "bad.json",
     "bad.json:1: field name: must be a string", SYS_ERR_INVALID},
};

TEST_F(SceneTest, FailedLoadNamesTheFileAndWhatIsWrongAndToleratesNoRecord) {
  WriteBytes("cut.3dk", Bytes{'T', 'K', 3, 4});
  WriteBytes("cut.vqx", Bytes{'a', 'b', 'c'});
  const std::string source = "{\"name\": 5}";
  WriteBytes("bad.json", Bytes(source.begin(), source.end()));
  for (const FailedLoad& c : kFailures) {
    SCOPED_TRACE(c.label);
    EngineError error{"stale", "stale", "stale"};
    EXPECT_EQ(c.run(&error), -1);
    EXPECT_EQ(errGetLastError(), c.code);
    EXPECT_EQ(error.file, c.file);
    EXPECT_EQ(error.what, c.what);
    EXPECT_EQ(error.where, "");
    EXPECT_EQ(EngineErrorText(error), c.what);
    EXPECT_EQ(c.run(nullptr), -1);
    EXPECT_EQ(errGetLastError(), c.code);
  }
  ExpectNothingLeft();
}

}  // namespace
}  // namespace scenetest
