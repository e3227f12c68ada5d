// The built pack as the show reads it: every name of the load list is there, the
// meshes are valid and sized for their scenes, the raw images have the layout the
// scenes index, and every layer animation parses in the player, finds its pictures
// in the pack and is timed for the moments the timeline draws it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "demo/assets.h"
#include "demo/scenes/scenes.h"
#include "demo/schedule.h"
#include "framework/base/file.h"
#include "framework/base/main.h"
#include "runtime/ife/ife.h"

namespace {

class PackTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char program[] = "assets_tests";
    char* argv[] = {program, nullptr};
    SYS_BaseInit(nullptr, 1, argv, nullptr);
    mounted = SYS_FilePackOpen(VELMORA_PACK) == 0;
  }
  static void TearDownTestSuite() { SYS_BaseDone(); }
  void SetUp() override { ASSERT_TRUE(mounted) << "cannot mount " << VELMORA_PACK; }

  static std::vector<uint8_t> Read(const std::string& name) {
    const int32_t size = SYS_FileSize(name.c_str());
    if (size < 0) return {};
    std::vector<uint8_t> bytes(size);
    SYS_File_t* file = SYS_FileOpen(name.c_str(), 0);
    if (!file) return {};
    const int32_t got = size ? SYS_FileRead(file, bytes.data(), size) : 0;
    SYS_FileClose(file);
    if (got != size) return {};
    return bytes;
  }

  static bool mounted;
};
bool PackTest::mounted = false;

TEST_F(PackTest, HoldsEveryFileTheShowLoads) {
  int count = 0;
  const char* const* names = DemoAssetNames(&count);
  ASSERT_GT(count, 0);
  for (int i = 0; i < count; ++i) {
    const std::string name = names[i];
    EXPECT_GT(SYS_FileSize(name.c_str()), 0) << name;
    EXPECT_EQ(Read(name).size(), static_cast<size_t>(std::max(0, SYS_FileSize(name.c_str())))) << name;
  }
  // The dialogs' descriptions and the fonts they name.
  for (const char* name : {"cfg.xml", "msgbox.xml", "DejaVuSans.ttf", "DejaVuSans-Bold.ttf"})
    EXPECT_GT(SYS_FileSize(name), 0) << name;
}

// ---- Meshes ----

struct Vec {
  double x, y, z;
};
Vec Sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec Cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

struct MeshCase {
  const char* name;
  int maxFaces;
  Vec low, high;   // the bounding box must lie within [low - tolerance, high + tolerance]...
  double tolerance;  // ...and reach within tolerance of every side
  bool closed;       // watertight and facing outward, so the fast path may drop its back faces
};

// Boxes chosen from the scenes' cameras: three bodies 30 apart seen from 50 units
// (room above and below them in a view 58 units high around z = 31),
// a ribbon filling a view from 300 to 400 units, a trumpet centred on the origin with
// its bell towards -y (the shower leaves it there), a toe whole in a view 23 units
// high around z = 11, and the knot framed by a camera 500 units away at z = -150.
const MeshCase kMeshes[] = {
    {"0000_Body", 60000, {-3, -9, 8.5}, {4.5, 9.5, 55}, 1.5, true},
    {"0000_Loft_NURBS", 40, {-173, -71, -61}, {173, 71, 77}, 15, false},  // a ribbon
    {"0000_Trumpet", 40000, {-10, -34, -15}, {10, 34, 15}, 2, true},
    {"0000_lPinkyToe2", 40000, {-4, -3.5, 2.5}, {3.5, 3.5, 19}, 1, true},
    {"0000_HyperNURBS", 20000, {-187, -105, -329}, {187, 105, 29}, 20, true},
};

class MeshTest : public PackTest, public ::testing::WithParamInterface<MeshCase> {};

TEST_P(MeshTest, IsValidSmoothAndSizedForItsScene) {
  const MeshCase& c = GetParam();
  const std::string stem = c.name;
  const std::vector<uint8_t> faceBytes = Read(stem + ".face"), vertexBytes = Read(stem + ".vertex"),
                             normalBytes = Read(stem + ".vertexnormal");
  ASSERT_FALSE(faceBytes.empty());
  ASSERT_FALSE(vertexBytes.empty());
  ASSERT_EQ(ValidateMesh(c.name, reinterpret_cast<const int32_t*>(faceBytes.data()),
                         static_cast<int32_t>(faceBytes.size()), reinterpret_cast<const float*>(vertexBytes.data()),
                         static_cast<int32_t>(vertexBytes.size()), static_cast<int32_t>(normalBytes.size())),
            "");
  const size_t faces = faceBytes.size() / 12, vertices = vertexBytes.size() / 12;
  EXPECT_LE(faces, static_cast<size_t>(c.maxFaces));
  std::vector<Vec> p(vertices), n(vertices);
  for (size_t i = 0; i < vertices; ++i) {
    float v[3], m[3];
    std::memcpy(v, vertexBytes.data() + 12 * i, 12);
    std::memcpy(m, normalBytes.data() + 12 * i, 12);
    p[i] = {v[0], v[1], v[2]};
    n[i] = {m[0], m[1], m[2]};
    ASSERT_NEAR(std::sqrt(Dot(n[i], n[i])), 1.0, 1e-3) << "normal " << i;
  }
  // Every face turns counter-clockwise towards the side its vertex normals face.
  size_t wrong = 0;
  for (size_t f = 0; f < faces; ++f) {
    int32_t idx[3];
    std::memcpy(idx, faceBytes.data() + 12 * f, 12);
    const Vec geometric = Cross(Sub(p[idx[1]], p[idx[0]]), Sub(p[idx[2]], p[idx[0]]));
    const Vec smooth{n[idx[0]].x + n[idx[1]].x + n[idx[2]].x, n[idx[0]].y + n[idx[1]].y + n[idx[2]].y,
                     n[idx[0]].z + n[idx[1]].z + n[idx[2]].z};
    if (Dot(geometric, smooth) <= 0) ++wrong;
  }
  EXPECT_EQ(wrong, 0u);
  DemoMesh mesh{};
  mesh.faces = reinterpret_cast<const int32_t*>(faceBytes.data());
  mesh.vertices = reinterpret_cast<const float*>(vertexBytes.data());
  mesh.normals = reinterpret_cast<const float*>(normalBytes.data());
  mesh.faceCount = static_cast<int32_t>(faces);
  mesh.vertexCount = static_cast<int32_t>(vertices);
  EXPECT_EQ(IsClosedOutwardSurface(mesh), c.closed);
  Vec lo{1e30, 1e30, 1e30}, hi{-1e30, -1e30, -1e30};
  for (const Vec& v : p) {
    lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
    hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
  }
  EXPECT_NEAR(lo.x, c.low.x, c.tolerance);
  EXPECT_NEAR(lo.y, c.low.y, c.tolerance);
  EXPECT_NEAR(lo.z, c.low.z, c.tolerance);
  EXPECT_NEAR(hi.x, c.high.x, c.tolerance);
  EXPECT_NEAR(hi.y, c.high.y, c.tolerance);
  EXPECT_NEAR(hi.z, c.high.z, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(Pack, MeshTest, ::testing::ValuesIn(kMeshes),
                         [](const ::testing::TestParamInfo<MeshCase>& info) { return std::string(info.param.name); });

TEST_F(PackTest, TrumpetBellOpensTowardsMinusY) {
  // The shower of patterns 10-11 streams from y = -35 along -y: the bell, the only
  // part much wider than the tubing across x, must be at that end.
  const std::vector<uint8_t> bytes = Read("0000_Trumpet.vertex");
  ASSERT_FALSE(bytes.empty());
  double widestAtBell = 0, widestElsewhere = 0;
  for (size_t i = 0; i + 12 <= bytes.size(); i += 12) {
    float v[3];
    std::memcpy(v, bytes.data() + i, 12);
    double& widest = v[1] < -25 ? widestAtBell : widestElsewhere;
    widest = std::max(widest, std::fabs(double(v[0])));
  }
  EXPECT_GT(widestAtBell, 8.0);
  EXPECT_LT(widestElsewhere, 4.0);
}

// ---- Raw images ----

TEST_F(PackTest, SaxIsAPictureOnTheCubeGrid) {
  const std::vector<uint8_t> sax = Read("sax.raw");
  ASSERT_EQ(sax.size(), 8192u);  // 128 rows of 64 cubes
  int dark = 0, bright = 0;
  for (uint8_t v : sax) dark += v < 40, bright += v > 200;
  // A picture, not a flat field: large dark and bright areas.
  EXPECT_GT(dark, 1000);
  EXPECT_GT(bright, 500);
}

TEST_F(PackTest, GreetingsBannerIsTextOnEightRowsAndEveryGunFires) {
  const std::vector<uint8_t> banner = Read("greets.raw");
  ASSERT_EQ(banner.size(), 8192u);  // 8 rows of 1,024 columns
  int firstColumn = 1024, lastColumn = -1;
  for (int r = 0; r < 8; ++r) {
    int lit = 0;
    for (int c = 0; c < 1024; ++c)
      if (banner[r * 1024 + c]) {
        ++lit;
        firstColumn = std::min(firstColumn, c);
        lastColumn = std::max(lastColumn, c);
      }
    EXPECT_GT(lit, 50) << "row " << r << " carries bullets";
  }
  // The text starts a little in and runs most of the way: the scroll passes one
  // column every 34 ms, 34.8 s for the whole banner in a 38.4 s scene.
  EXPECT_GT(firstColumn, 0);
  EXPECT_GT(lastColumn, 700);

  // Every gun plays its recoil at least once in the scene, frame by frame at 60 fps.
  const std::span<const ScheduleRow> rows = ScheduleRows();
  const auto greets = std::find_if(rows.begin(), rows.end(), [](auto& row) { return row.scene == Scene::Greetings; });
  ASSERT_NE(greets + 1, rows.end());
  const int32_t length = (greets + 1)->start - greets->start;
  bool fired[8] = {};
  for (int32_t partTime = 0; partTime < length; partTime += 16) {
    float times[8];
    ComputeGunTimes(banner.data(), static_cast<float>(partTime) / 34.0f, times);
    for (int r = 0; r < 8; ++r) fired[r] |= times[r] != -1;
  }
  for (int r = 0; r < 8; ++r) EXPECT_TRUE(fired[r]) << "gun " << r << " never fires";
}

// ---- Layer animations ----

struct Animation {
  ife_interface ife{};
  ~Animation() { IfeFree(&ife); }
  const ife_layer* Layer(const std::string& note) const {
    for (int i = 0; i < ife.layerCount; ++i)
      if (ife.layers[i].text2.view() == note) return &ife.layers[i];
    return nullptr;
  }
};

::testing::AssertionResult Parse(const std::string& name, Animation* out) {
  SYS_File_t* file = SYS_FileOpen(name.c_str(), SYS_FILE_TEXT);
  if (!file) return ::testing::AssertionFailure() << "cannot open " << name;
  std::string error;
  const int32_t status = IfeParse(file, name.c_str(), &out->ife, &error);
  SYS_FileClose(file);
  if (status != 0) return ::testing::AssertionFailure() << error;
  return ::testing::AssertionSuccess();
}

IfeValues At(const ife_layer& layer, float time) {
  IfeValues v{};
  EXPECT_TRUE(IfeEvaluate(layer, time, &v));
  return v;
}

bool IsFrameBuffer(std::string_view name) {
  return name.substr(0, 3) == "BUF" || name == "RT" || name == "GLOW" || name == "white.tga";
}

TEST_F(PackTest, EveryAnimationParsesAndFindsItsPictures) {
  int count = 0;
  const char* const* names = DemoAssetNames(&count);
  int animations = 0;
  for (int i = 0; i < count; ++i) {
    const std::string name = names[i];
    if (name.size() < 4 || name.substr(name.size() - 4) != ".ife") continue;
    ++animations;
    Animation a;
    ASSERT_TRUE(Parse(name, &a));
    EXPECT_GT(a.ife.layerCount, 0) << name;
    for (int l = 0; l < a.ife.layerCount; ++l) {
      const ife_layer& layer = a.ife.layers[l];
      EXPECT_GT(layer.keyCount, 0) << name << " layer " << l;
      for (int k = 1; k < layer.keyCount; ++k)
        EXPECT_LT(layer.keys[k - 1].time, layer.keys[k].time) << name << " layer " << l << " key " << k;
      EXPECT_LE(layer.blend, 5) << name;
      const std::string texture(layer.name.view());
      if (!IsFrameBuffer(texture)) {
        EXPECT_GT(SYS_FileSize(texture.c_str()), 0) << name << " needs " << texture;
      }
    }
  }
  EXPECT_EQ(animations, 33);
}

// What the timeline needs of each animation at given times.
TEST_F(PackTest, FadesAndFlashesAreTimedForTheTimeline) {
  Animation fade, flash;
  ASSERT_TRUE(Parse("whitefadein.ife", &fade));
  ASSERT_TRUE(Parse("whiteflash.ife", &flash));
  // Transparent at 0, full white over the whole screen at 1000; the last layer is
  // untextured, which the three-body scene relies on.
  const ife_layer& last = fade.ife.layers[fade.ife.layerCount - 1];
  EXPECT_EQ(last.name.view(), "white.tga");
  EXPECT_EQ(At(last, 0).alpha, 0);
  const IfeValues full = At(last, 1000);
  EXPECT_EQ(full.alpha, 255);
  EXPECT_EQ(full.red + full.green + full.blue, 3 * 255);
  EXPECT_GE(full.width, 1280);
  EXPECT_GE(full.height, 720);
  // The flash is bright at part time 0 and gone within half a second.
  EXPECT_GT(At(flash.ife.layers[0], 0).alpha, 200);
  EXPECT_EQ(At(flash.ife.layers[0], 500).alpha, 0);
}

TEST_F(PackTest, LoadingBarFillsOverTheLoadingSteps) {
  Animation loading;
  ASSERT_TRUE(Parse("loading.ife", &loading));
  const ife_layer* fill = loading.Layer("bar fill");
  ASSERT_NE(fill, nullptr);
  const float first = 13.5f, last = 13.5f * LoadStepCount();
  EXPECT_LT(At(*fill, first).width, 20);
  EXPECT_GT(At(*fill, 500).width, At(*fill, first).width);
  const IfeValues end = At(*fill, last);
  EXPECT_NEAR(end.width, 640, 2);
  // The bar grows from its left end, which stays put.
  EXPECT_NEAR(At(*fill, first).x - At(*fill, first).width / 2, end.x - end.width / 2, 0.5);
}

struct Visibility {
  const char* file;
  const char* layer;  // the note of the layer looked at
  float hiddenAt[2];  // times at which it must be fully transparent
  float shownAt;      // a time at which it must be fully opaque
};
// Captions are seen in the middle of their scene and not at its ends (layer2 runs
// backwards, the others forwards, over the same 0..1000); the opening card fades out
// before the three-body scene; the title is hidden until its scene's second half.
const Visibility kVisibility[] = {
    {"layer0.ife", "text", {0, 1000}, 500},     {"layer1.ife", "text", {0, 1000}, 500},
    {"layer2.ife", "text", {0, 1000}, 500},     {"layer3.ife", "text", {0, 1000}, 500},
    {"layer4.ife", "text", {0, 1000}, 500},     {"intro.ife", "name", {0, 651}, 300},
    {"title.ife", "title", {-1000, 0}, 1000},   {"ostrel.ife", "heading", {0, 1000}, 500},
    {"intro.ife", "presents", {0, 651}, 400},   {"title.ife", "subtitle", {-1000, 0}, 1000},
};

TEST_F(PackTest, CardsShowOnlyWhileTheirSceneRuns) {
  for (const Visibility& v : kVisibility) {
    Animation a;
    ASSERT_TRUE(Parse(v.file, &a));
    const ife_layer* layer = a.Layer(v.layer);
    ASSERT_NE(layer, nullptr) << v.file << " " << v.layer;
    for (float t : v.hiddenAt) EXPECT_EQ(At(*layer, t).alpha, 0) << v.file << " at " << t;
    EXPECT_EQ(At(*layer, v.shownAt).alpha, 255) << v.file << " at " << v.shownAt;
  }
}

TEST_F(PackTest, LogoComesInAndHolds) {
  Animation logo;
  ASSERT_TRUE(Parse("brannoc.ife", &logo));
  for (int l = 0; l < logo.ife.layerCount; ++l) {
    const ife_layer& layer = logo.ife.layers[l];
    const IfeValues at1000 = At(layer, 1000), later = At(layer, 5000);
    const IfeValues start = At(layer, 0);
    EXPECT_TRUE(start.alpha == 0 || start.width == 0) << "layer " << l << " is there before it comes in";
    EXPECT_EQ(at1000.alpha, 255) << "layer " << l;
    EXPECT_GT(at1000.width, 0) << "layer " << l;
    EXPECT_EQ(std::memcmp(&at1000, &later, sizeof at1000), 0) << "layer " << l << " still moves after 1000";
  }
}

TEST_F(PackTest, StarsPulseWithoutLeavingAndTurnSeamlessly) {
  // csillag restarts every 1.2 s: its stars pulse on the restart but stay in sight
  // all through the cycle, and a whole cycle turns them by a multiple of their
  // four-fold symmetry, so the restart shows no jump in their rotation.
  Animation a;
  ASSERT_TRUE(Parse("csillag.ife", &a));
  int stars = 0;
  for (int l = 0; l < a.ife.layerCount; ++l) {
    const ife_layer& layer = a.ife.layers[l];
    if (layer.name.view() != "csillag.png") continue;
    ++stars;
    for (float t : {0.f, 250.f, 500.f, 750.f, 999.f}) {
      const IfeValues v = At(layer, t);
      const float strength = layer.blend == 1 ? v.red + v.green + v.blue : v.alpha;
      EXPECT_GT(strength, 0) << "layer " << l << " at " << t;
      EXPECT_GT(v.width, 10) << "layer " << l << " at " << t;
    }
    const double turn = At(layer, 1000).angle - At(layer, 0).angle;
    EXPECT_NEAR(std::remainder(turn, 90.0), 0, 0.01) << "layer " << l;
  }
  EXPECT_GE(stars, 1);
}

TEST_F(PackTest, GunsRecoilWithinTheirTimeAndBlurPassesUseTheCapture) {
  for (int g = 0; g < 8; ++g) {
    Animation gun;
    ASSERT_TRUE(Parse("gun" + std::to_string(g) + ".ife", &gun));
    const ife_layer* body = gun.Layer("gun");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->keys[0].time, 0);
    EXPECT_EQ(body->keys[body->keyCount - 1].time, 100);
    // The muzzle sits where the row's bullets start (y = 702 - 64 row).
    EXPECT_NEAR(At(*body, 100).y, 702 - 64 * g, 2);
    EXPECT_NE(At(*body, 0).x, At(*body, 100).x);
  }
  for (const char* name : {"h_blur.ife", "v_blur.ife"}) {
    Animation blur;
    ASSERT_TRUE(Parse(name, &blur));
    ASSERT_GE(blur.ife.layerCount, 3);
    const bool horizontal = name[0] == 'h';
    int shifted = 0;
    for (int l = 0; l < blur.ife.layerCount; ++l) {
      const ife_layer& layer = blur.ife.layers[l];
      EXPECT_EQ(layer.name.view(), "BUF0.JPG");
      const IfeValues v = At(layer, 1000);
      EXPECT_GE(v.width, 1280);
      EXPECT_GE(v.height, 720);
      EXPECT_LT(std::fabs(horizontal ? v.x - 640 : v.y - 360), 20);
      EXPECT_EQ(horizontal ? v.y : v.x, horizontal ? 360 : 640);
      shifted += horizontal ? v.x != 640 : v.y != 360;
      if (l > 0) {
        EXPECT_LT(v.alpha, 255);  // later copies blend with the ones before
      }
    }
    EXPECT_GE(shifted, 2) << name;
  }
}

TEST_F(PackTest, EndScreenFadesToBlackBeforeTheShowStops) {
  Animation end;
  ASSERT_TRUE(Parse("endpart.ife", &end));
  const ife_layer& last = end.ife.layers[end.ife.layerCount - 1];
  // The show stops at 175,000 ms, where the end animation's time is (175000 - 166280) / 7.2.
  const IfeValues closing = At(last, (175000 - 166280) / 7.2f);
  EXPECT_EQ(closing.alpha, 255);
  EXPECT_EQ(closing.red + closing.green + closing.blue, 0);
  EXPECT_EQ(At(last, 600).alpha, 0);
}

}  // namespace
