// Particles: spawning into the pool, the life of a particle, the colorattrib bits, a
// failed pool allocation, and the batched sprites against the immediate-mode reference.
#include <sys/resource.h>

#include <fstream>

#include "engine/scene/frame.h"
#include "engine/scene/particles.h"
#include "framework/base/error.h"
#include "runtime/random.h"
#include "tests/support/render_fixture.h"

namespace {

using namespace render_fixture;

// The parameter chooses the drawing path, true for immediate mode and false for the batched
// sprites, so each TEST_P below holds for both.
class ParticleTest : public EngineGLTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    EngineGLTest::SetUp();
    // Set after the base class, so that the parameter has the last word.
    sceneGLSettings.immediate = GetParam();
  }
  // One frame: clear, the (empty) scene for the camera, one particle run.
  static Frame Run(_3DK_SCENE* scene, float time = 0) {
    SceneFrameOptions options;
    options.particles = true;
    DrawSceneFrame(scene, time, options);
    return ReadFrame();
  }
  // The emitter is looked at from the side against black, so the pixels read below hold nothing
  // but the sprites' light.
  static SceneBuilder SideView() {
    SceneBuilder b;
    b.Camera(kSideEye, V(0, 0, 0));
    b.AddMaterial(Flat(0, 0, 0));
    return b;
  }
  static Rgb Centre(const Frame& frame) {
    const auto [x, y] = ViewPixel(0, 0);
    return frame.At(x, y);
  }
  // Slots are counted over the whole pool, since live particles need not lie side by side;
  // negating the free flag adds 1 for a slot in use.
  static int32_t Live(const _3DK_SCENE* scene) {
    int32_t live = 0;
    for (int32_t i = 0; i < scene->particlecount; ++i) live += !scene->particlepool[i].free;
    return live;
  }
};

TEST_P(ParticleTest, EachParticleIsDrawnInTwoRunsAndFreedAfterwards) {
  SceneBuilder b = SideView();
  AddEmitter(b, "emitter");
  _3DK_SCENE* scene = Keep(b);
  ASSERT_EQ(CreateParticlePool(scene, 100), 0);
  // A run spawns 3 particles and a particle is drawn in two runs, so the first frame has 3 sprites
  // and later ones 3 old plus 3 new. A sprite adds 20 to each channel, which gives 60, then 120,
  // then 120 again.
  for (int32_t sprites : {3, 6, 6}) {
    const Rgb seen = Centre(Run(scene));
    EXPECT_EQ(seen, (Rgb{20 * sprites, 20 * sprites, 20 * sprites})) << sprites << " sprites on top of each other";
  }
  // Particles are freed after their second drawing, so the three from the last run are what
  // remains, although six were drawn.
  EXPECT_EQ(Live(scene), 3);
}

TEST_P(ParticleTest, FullPoolOverwritesItsLastSlot) {
  SceneBuilder b = SideView();
  AddEmitter(b, "emitter").newparticle = 1000000;  // far beyond the pool: still one pass
  _3DK_SCENE* scene = Keep(b);
  ASSERT_EQ(CreateParticlePool(scene, 2), 0);
  // Three new particles meet a pool of two: the third goes over the second in the last slot,
  // leaving two sprites of 20 each, hence 40. The next run, with both slots taken and a huge
  // count, must still show two.
  scene->objects[0].particles.newparticle = 3;
  EXPECT_EQ(Centre(Run(scene)), (Rgb{40, 40, 40}));
  scene->objects[0].particles.newparticle = 1000000;
  EXPECT_EQ(Centre(Run(scene)), (Rgb{40, 40, 40}));
}

TEST_P(ParticleTest, SpreadZeroGivesExactlyTheBaseVelocityAndSpreadStaysInItsRange) {
  SceneBuilder b = SideView();
  _3DK_PARTICLEDATA& p = AddEmitter(b, "emitter");
  p.deltavector = {0.25f, -0.5f, 0.125f};
  p.deltavectorspread = {0, 0.2f, 0};
  p.newparticle = 50;
  _3DK_SCENE* scene = Keep(b);
  ASSERT_EQ(CreateParticlePool(scene, 100), 0);
  // Spawning is called directly, with no drawing, so the velocities are read before anything has
  // changed them.
  SpawnParticles(scene, 0);
  for (int32_t i = 0; i < 50; ++i) {
    const _3DK_VECTOR& d = scene->particlepool[i].delta;
    // Exact equality is meant: a spread of 0 must add nothing at all, and 0.25 and 0.125 are exact
    // as floats.
    EXPECT_EQ(d.x, 0.25f);
    EXPECT_EQ(d.z, 0.125f);
    // The spread is the full width around the base: 0.2 about -0.5 gives -0.6 up to, but not
    // including, -0.4.
    EXPECT_GE(d.y, -0.6f);
    EXPECT_LT(d.y, -0.4f);
  }
}

TEST_P(ParticleTest, FadeOutHalvesTheColourAtHalfLife) {
  SceneBuilder b = SideView();
  _3DK_PARTICLEDATA& p = AddEmitter(b, "emitter");
  p.color = {1, 1, 1};
  p.colorattrib = _3DK_PARTICLE_FADE_OUT;
  p.newparticle = 1;
  _3DK_SCENE* scene = Keep(b);
  ASSERT_EQ(CreateParticlePool(scene, 10), 0);
  EXPECT_EQ(Centre(Run(scene)), (Rgb{255, 255, 255}));
  // With the emitter off no new particle comes in, so the second frame shows the one old particle
  // alone. It is at half its life, and white times 0.5 is 127.5, hence the tolerance of 1.
  scene->objects[0].particles.particleenabled = 0;
  EXPECT_TRUE(Near(Centre(Run(scene)), Rgb{128, 128, 128}, 1)) << Centre(Run(scene));
}

TEST_P(ParticleTest, ColourAndSizeBitsFollowTheLifeFraction) {
  struct Case {
    uint8_t attrib;
    float colour;  // at half life of a white particle
    bool coversEdge;  // a point 0.4 from the centre along the right axis
  };
  // The later bit wins: 4 over 1 (still 0.5 at half life), 8 over 2.
  for (const Case& c : {Case{0, 1, true}, Case{_3DK_PARTICLE_SHRINK, 1, false}, Case{_3DK_PARTICLE_GROW, 1, false},
                        Case{_3DK_PARTICLE_FADE_IN | _3DK_PARTICLE_FADE_OUT, 0.5f, true}}) {
    SceneBuilder b = SideView();
    _3DK_PARTICLEDATA& p = AddEmitter(b, "emitter");
    p.color = {1, 1, 1};
    p.colorattrib = c.attrib;
    p.newparticle = 1;
    p.size = 1;
    _3DK_SCENE* scene = Keep(b);
    ASSERT_EQ(CreateParticlePool(scene, 10), 0);
    Run(scene);
    // The first run spawns the single particle; switching the emitter off leaves that one by
    // itself at half life in the frame that is read.
    scene->objects[0].particles.particleenabled = 0;
    const Frame frame = Run(scene);
    const int expected = static_cast<int>(std::lround(c.colour * 255));
    EXPECT_TRUE(Near(Centre(frame), Rgb{expected, expected, expected}, 1)) << int(c.attrib) << ": " << Centre(frame);
    // A sprite of size 1 reaches 1 from its centre along the axis. Shrunk or grown to half, it
    // reaches 0.5, so a point at 0.6 is covered at full size and bare at half size.
    const auto [x, y] = ViewPixel(0, 0.6f);  // the corner along the right axis (z) of a full-size sprite is at 1
    EXPECT_EQ(frame.At(x, y).r > 0, c.coversEdge) << int(c.attrib);
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, ParticleTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Immediate" : "Batched"; });

class ParticlePathsTest : public EngineGLTest {};

// Three emitters with two sprite textures, spread and every colorattrib bit: the batched
// sprites give the picture of the immediate-mode reference, run after run.
TEST_F(ParticlePathsTest, BatchedSpritesMatchTheImmediateModeReference) {
  std::filesystem::create_directory("textures");
  const auto grey = [](int v) { return Rgb{v, v, v}; };
  // The dot is brightest at texel (8, 8) and loses 30 a step, so it is black from 9 steps on,
  // where max stops 255 - 270 from going negative.
  WriteTexture("textures/dot.tga", 16, [&](int x, int y) { return grey(std::max(0, 255 - 30 * std::abs(x - 8) - 30 * std::abs(y - 8))); });
  WriteTexture("textures/ring.tga", 16, [&](int x, int y) { return grey((x + y) % 5 == 0 ? 200 : 40); });
  SceneBuilder b;
  b.Camera(V(3, -12, 4), V(0, 0, 0));
  b.AddMaterial(Lit(0.1f, 0.6f));
  b.Light(0, V(0, -5, 10));
  b.AddObject("floor", Floor(-6, -6, 6, 6, -2));
  // The textures go dot, ring, dot, so the sprites of one texture are not all neighbours in the
  // emitter order.
  const char* textures[] = {"dot.tga", "ring.tga", "dot.tga"};
  for (int32_t i = 0; i < 3; ++i) {
    _3DK_PARTICLEDATA& p = AddEmitter(b, "emitter", V(-3.0f + 3 * i, 0, 0));
    _3DK_SetString(&p.particletexture, textures[i]);
    p.color = {0.3f, 0.2f + 0.2f * i, 0.1f};
    // The shifts bind tighter than the or: emitter 0 gets 1 | 8 = 9, emitters 1 and 2 get 2 | 4 =
    // 6 and 4 | 2 = 6. Between them the four bits are all in use.
    p.colorattrib = static_cast<uint8_t>(1 << i | 8 >> i);
    p.deltavector = {0, 0, 0.05f};
    p.deltavectorspread = {0.1f, 0.1f, 0.1f};
    p.power = 1;
    p.deltapower = 0.05f;
    p.newparticle = 40;
    p.size = 0.3f;
  }
  _3DK_SCENE* scene = Keep(b);
  ASSERT_EQ(LoadSceneTextures(scene, "textures"), 0);
  std::vector<Frame> frames[2];
  // The flag doubles as the index: frames[0] collects the batched pictures and frames[1] the
  // reference.
  for (bool immediate : {false, true}) {
    sceneGLSettings.immediate = immediate;
    // Both paths begin with a new pool and the same seed, so they draw the same random spread.
    // Without either, the particles themselves would differ and not just the way they are drawn.
    ASSERT_EQ(CreateParticlePool(scene, 500), 0);
    DemoRandomSeed(7);
    for (int32_t run = 0; run < 25; ++run) {
      SceneFrameOptions options;
      options.particles = true;
      DrawSceneFrame(scene, 0, options);
      // Keeps runs 0, 8, 16 and 24, four pictures for each path.
      if (run % 8 == 0) frames[immediate].push_back(ReadFrame());
    }
  }
  // A frame without particles must differ from the last batched one; otherwise the comparison
  // below could succeed on two empty scenes.
  DrawSceneFrame(scene, 0, SceneFrameOptions{});
  EXPECT_FALSE(ReadFrame() == frames[0].back()) << "the frames hold particles";
  ReleaseSceneTextures(scene);
  ASSERT_EQ(frames[0].size(), frames[1].size());
  for (size_t i = 0; i < frames[0].size(); ++i) {
    int32_t differing = 0, largest = 0;
    for (size_t p = 0; p < frames[0][i].pixels.size(); ++p) {
      const int d = std::abs(frames[0][i].pixels[p] - frames[1][i].pixels[p]);
      differing += d != 0;
      largest = std::max(largest, d);
    }
    EXPECT_EQ(differing, 0) << "frame " << i << ": largest difference " << largest;
  }
}

TEST_F(ParticlePathsTest, PoolOfABadSizeIsRefusedAndTheOldPoolStays) {
  SceneBuilder b;
  _3DK_SCENE* scene = Keep(b);
  ASSERT_EQ(CreateParticlePool(scene, 4), 0);
  // The bounds are 1 and _3DK_MAX_ELEMENTS, both allowed: the death test below asks for exactly
  // the maximum and expects an error of memory, not of range.
  for (int32_t count : {0, -1, _3DK_MAX_ELEMENTS + 1}) {
    EXPECT_EQ(CreateParticlePool(scene, count), -1) << count;
    EXPECT_EQ(errPeekLastError(), SYS_ERR_RANGE) << count;
    EXPECT_EQ(scene->particlecount, 4);
  }
}

// Allocates a pool of the largest size under an address-space limit just above what the
// process uses; exits 0 when that failed with a clear error (the framework's error set,
// no pool, no crash).
[[noreturn]] void AllocatePoolUnderLimit() {
  TempDir dir;
  BaseRun base({});
  _3DK_SCENE scene{};
  _3DK_SetString(&scene.name, "big");
  long pages = 0;
  // The first number in statm is the total size of the address space in pages, the same measure
  // RLIMIT_AS limits.
  std::ifstream("/proc/self/statm") >> pages;
  // 8 MB of headroom lets small allocations go on, such as those for reporting the error, while
  // the pool's 28 MB cannot fit.
  const rlim_t limit = rlim_t(pages) * sysconf(_SC_PAGESIZE) + (8 << 20);
  const rlimit address = {limit, limit};
  // The limit holds for the whole process from here on, which is why this runs in a death test's
  // child and not in the test program itself.
  setrlimit(RLIMIT_AS, &address);
  const bool refused = CreateParticlePool(&scene, _3DK_MAX_ELEMENTS) == -1;  // 28 MB
  // _exit ends the process without running destructors or exit handlers, which would otherwise
  // work under the same limit and could change the exit code.
  _exit(refused && errPeekLastError() == SYS_ERR_NO_MEMORY && !scene.particlepool ? 0 : 1);
}

TEST(ParticlePoolTest, FailedAllocationIsAClearError) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' allocators do not keep to the address-space limit";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: no freed heap to reuse
  EXPECT_EXIT(AllocatePoolUnderLimit(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
