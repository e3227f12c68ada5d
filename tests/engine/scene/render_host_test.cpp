// The engine's host table: the textures a scene loads and the random spread of its
// particles come from the host the program installs, not from the runtime behind it.
#include "engine/host.h"
#include "engine/scene/frame.h"
#include "engine/scene/particles.h"
#include "tests/support/render_fixture.h"

namespace {

using namespace render_fixture;

// What the recording host was asked; one per test, since the table holds plain functions.
struct HostLog {
  std::vector<std::string> loaded;
  std::vector<uint32_t> released;
  std::string refused;  // a file the host does not load
  int32_t randomCalls = 0;
  int32_t randomAnswer = 0;  // 0: the lowest value, else the highest
};
HostLog hostLog;

constexpr uint32_t kHostTexture = 4242;
constexpr int32_t kHostBits = 8;

// The name is logged before the refusal check, so a refused file still appears in loaded and still
// advances the count. Handles follow from that count: the first load answers 4243, the second
// 4244. A refusal answers 0 and puts the reason in *why.
uint32_t hostLoad(const ShortString& name, int32_t, std::string* why) {
  hostLog.loaded.emplace_back(name.view());
  if (name.view() == hostLog.refused) {
    *why = "refused by the host";
    return 0;
  }
  return kHostTexture + static_cast<uint32_t>(hostLog.loaded.size());
}
void hostRelease(uint32_t texture) { hostLog.released.push_back(texture); }
int32_t hostBits(uint32_t) { return kHostBits; }
// The two answers are the ends of the range 0 to n - 1: for n = 10 they are 0 and 9. An n of zero
// or less gives 0 in both modes, so the answer is not negative.
int32_t hostRandom(int32_t n) {
  ++hostLog.randomCalls;
  return hostLog.randomAnswer == 0 || n <= 0 ? 0 : n - 1;
}

// Installs the recording host for one test and puts the runtime's back afterwards.
class HostTest : public EngineGLTest {
 protected:
  void SetUp() override {
    EngineGLTest::SetUp();
    // The log is a global that outlives a test, so it is emptied here; otherwise the handles,
    // which count from its size, would not start at 4243.
    hostLog = HostLog{};
    // Starting from a copy of the runtime's table keeps its other entries in place; the four
    // assigned below are the ones that record.
    EngineHost host = EngineRuntimeHost();
    host.loadTexture = hostLoad;
    host.releaseTexture = hostRelease;
    host.textureBits = hostBits;
    host.random = hostRandom;
    EngineSetHost(host);
    std::filesystem::create_directory("textures");
  }
  void TearDown() override {
    // The runtime's host goes back in before the base class tears down, so what happens there no
    // longer reaches the log.
    EngineSetHost(EngineRuntimeHost());
    EngineGLTest::TearDown();
  }
  _3DK_SCENE* TwoTexturedMaterials() {
    SceneBuilder b;
    for (const char* name : {"a.tga", "b.tga"}) {
      // Real files are written although hostLoad never opens them: a missing file is an error
      // before any load, as the material tests check.
      WriteTexture(std::string("textures/") + name, 4, [](int, int) { return Rgb{1, 2, 3}; });
      _3DK_MATERIAL& m = b.AddMaterial(Flat(1, 1, 1));
      m.textured = 1;
      _3DK_SetString(&m.texturename, name);
    }
    return Keep(b);
  }
};

TEST_F(HostTest, SceneTexturesLoadAndReleaseThroughTheHost) {
  _3DK_SCENE* scene = TwoTexturedMaterials();
  ASSERT_EQ(LoadSceneTextures(scene, "textures"), 0);
  // The names arrive in material order, with the directory and a slash already in front.
  EXPECT_EQ(hostLog.loaded, (std::vector<std::string>{"textures/a.tga", "textures/b.tga"}));
  EXPECT_EQ(scene->materials[0].texture, kHostTexture + 1);
  EXPECT_EQ(scene->materials[1].texture, kHostTexture + 2);
  EXPECT_EQ(scene->materials[0].texturebits, kHostBits);
  ReleaseSceneTextures(scene);
  EXPECT_EQ(hostLog.released, (std::vector<uint32_t>{kHostTexture + 1, kHostTexture + 2}));
}

// Releasing goes by what was loaded: a flag switched off after the load (the player's
// particle switches, a changed material) still gives its texture back.
TEST_F(HostTest, ReleaseGivesBackWhatWasLoadedWhateverTheFlagsSayNow) {
  struct Case {
    const char* what;
    void (*switchOff)(_3DK_SCENE* scene);
  };
  const Case cases[] = {
      {"nothing switched", [](_3DK_SCENE*) {}},
      {"texture switched off", [](_3DK_SCENE* s) { s->materials[0].textured = 0; }},
      {"envmap switched off", [](_3DK_SCENE* s) { s->materials[0].envmap = 0; }},
      {"particles switched off", [](_3DK_SCENE* s) { s->objects[0].particles.particleenabled = 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Started afresh for each case, because the expected handles 4243 to 4245 count from an empty
    // log.
    hostLog = HostLog{};
    SceneBuilder b;
    _3DK_MATERIAL& m = b.AddMaterial(Flat(1, 1, 1));
    m.textured = 1;
    m.envmap = 1;
    _3DK_SetString(&m.texturename, "colour.tga");
    _3DK_SetString(&m.envmaptexture, "env.tga");
    _3DK_PARTICLEDATA& p = AddEmitter(b, "emitter");
    _3DK_SetString(&p.particletexture, "spark.tga");
    for (const char* name : {"colour.tga", "env.tga", "spark.tga"})
      WriteTexture(std::string("textures/") + name, 4, [](int, int) { return Rgb{1, 2, 3}; });
    _3DK_SCENE* scene = Keep(b);
    ASSERT_EQ(LoadSceneTextures(scene, "textures"), 0);
    ASSERT_EQ(hostLog.loaded.size(), 3u);
    // The switch is thrown between load and release, so a release that looked at the flags would
    // miss one of the three handles.
    c.switchOff(scene);
    ReleaseSceneTextures(scene);
    EXPECT_EQ(hostLog.released, (std::vector<uint32_t>{kHostTexture + 1, kHostTexture + 2, kHostTexture + 3}));
    // The three handles are or-ed together, so the result is 0 only if each of them was cleared.
    EXPECT_EQ(scene->materials[0].texture | scene->materials[0].envtexture | scene->objects[0].particles.particletex,
              0u);
  }
}

TEST_F(HostTest, TextureTheHostRefusesIsAnErrorAndReleasesTheOthers) {
  _3DK_SCENE* scene = TwoTexturedMaterials();
  // The second file is refused, so the first texture is already loaded when the error comes and
  // has to be given back. Only 4243 is released, since the refused load handed out no handle.
  hostLog.refused = "textures/b.tga";
  EngineError error;
  EXPECT_EQ(LoadSceneTextures(scene, "textures", &error), -1);
  EXPECT_EQ(error.file, "textures/b.tga");
  EXPECT_EQ(error.what, "texture not loaded: textures/b.tga (refused by the host)");
  EXPECT_EQ(hostLog.released, (std::vector<uint32_t>{kHostTexture + 1}));
  EXPECT_EQ(scene->materials[0].texture, 0u);
  EXPECT_EQ(scene->materials[1].texture, 0u);
}

TEST_F(HostTest, ParticleSpreadDrawsFromTheHostsRandomNumbers) {
  SceneBuilder b;
  b.Camera(kSideEye, V(0, 0, 0));
  b.AddMaterial(Flat(0, 0, 0));
  _3DK_PARTICLEDATA& p = AddEmitter(b, "emitter");
  p.deltavectorspread = {0, 4, 4};
  _3DK_SCENE* scene = Keep(b);
  Frame frames[2];
  // The answer also serves as the index into frames: 0 holds the picture with the lowest random
  // values, 1 the one with the highest. A new pool is made for each.
  for (int32_t answer : {0, 1}) {
    hostLog.randomAnswer = answer;
    ASSERT_EQ(CreateParticlePool(scene, 100), 0);
    SceneFrameOptions options;
    options.particles = true;
    DrawSceneFrame(scene, 0, options);
    // The picture is read after the second frame, when the particles spawned in the first have
    // been through a run with their velocity.
    DrawSceneFrame(scene, 0, options);
    frames[answer] = ReadFrame();
  }
  EXPECT_GT(hostLog.randomCalls, 0);
  EXPECT_FALSE(frames[0] == frames[1]) << "the lowest and the highest spread draw the same frame";
}

}  // namespace
