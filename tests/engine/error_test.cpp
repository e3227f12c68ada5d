// The engine's error record: a failed scene load or save, configuration read or write and
// project read each name the file and say what is wrong with it, in the text the tools
// show; without a record they fail the same way.
#include "engine/error.h"

#include "engine/effects/json.h"
#include "engine/effects/project.h"
#include "engine/scene/config.h"
#include "framework/base/error.h"
#include "tests/support/scene_fixture.h"

namespace scenetest {
namespace {

struct FailedLoad {
  const char* label;
  int32_t (*run)(const char* path, EngineError* error);
  const char* file;  // the path given, named again in the record
  const char* what;
  int32_t code;
};

// Runs the scene call on an empty scene.
template <auto call>
int32_t onEmptyScene(const char* path, EngineError* error) {
  _3DK_SCENE scene{};
  return call(&scene, path, error);
}

// Runs the project read into an empty project.
template <auto read>
int32_t intoEmptyProject(const char* path, EngineError* error) {
  VQX_Project project;
  return read(path, &project, error);
}

const FailedLoad kFailures[] = {
    {"missing scene", onEmptyScene<LoadScene>, "missing.3dk", "File (missing.3dk) not found.", SYS_ERR_NOT_FOUND},
    {"scene cut inside a chunk header", onEmptyScene<LoadScene>, "cut.3dk",
     "Scene file cut.3dk: chunk 4 at offset 0: chunk header cut off by the end of the file", SYS_ERR_INVALID},
    {"scene saved into a missing folder", onEmptyScene<SaveScene>, "nowhere/out.3dk", "cannot create nowhere/out.3dk",
     SYS_ERR_CREATE},
    {"missing configuration", onEmptyScene<ReadSceneConfig>, "nope.cfg", "Config file (nope.cfg) not found.",
     SYS_ERR_NOT_FOUND},
    {"configuration written into a missing folder", onEmptyScene<WriteSceneConfig>, "nowhere/out.cfg",
     "cannot create nowhere/out.cfg", SYS_ERR_CREATE},
    {"missing project", intoEmptyProject<VqxRead>, "none.vqx", "Effect project none.vqx not found.", SYS_ERR_NOT_FOUND},
    {"project cut inside its header", intoEmptyProject<VqxRead>, "cut.vqx",
     "Malformed effect project cut.vqx: the file ends at byte 3, inside the header.", SYS_ERR_INVALID},
    {"project source with a bad field", intoEmptyProject<VqxReadJson>, "bad.json",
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
    EXPECT_EQ(c.run(c.file, &error), -1);
    EXPECT_EQ(errGetLastError(), c.code);
    EXPECT_EQ(error.file, c.file);
    EXPECT_EQ(error.what, c.what);
    EXPECT_EQ(error.where, "");
    EXPECT_EQ(c.run(c.file, nullptr), -1);
    EXPECT_EQ(errGetLastError(), c.code);
  }
  ExpectNothingLeft();
}

}  // namespace
}  // namespace scenetest
