// Planar reflection: the picture through the mirror equals the same scene mirrored by
// hand (geometry, normals and light reflected in the mirror's plane), nothing of the
// reflection shows outside the mirror, and a stencil-shadowed draw afterwards is
// unchanged. Also the plane a mirror object spans.
#include <optional>

#include "engine/scene/mirror.h"
#include "engine/scene/placement.h"
#include "engine/scene/shadow.h"
#include "tests/support/render_fixture.h"

namespace {

using namespace render_fixture;

constexpr _3DK_VECTOR kLightAt = {2, -4, 6};
constexpr Matrix4 kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

_3DK_VECTOR Reflect(const MirrorPlane& p, const _3DK_VECTOR& x) {
  return x - p.normal * (2 * (Dot(p.normal, x) + p.offset));
}

// The mesh reflected by hand: corners mirrored, normals mirrored, winding reversed so the
// mirrored faces still face outwards.
Mesh Mirrored(const Mesh& mesh, const MirrorPlane& p) {
  Mesh out = mesh;
  for (_3DK_VECTOR& v : out.vertices) v = Reflect(p, v);
  for (_3DK_VECTOR& n : out.normals) n = n - p.normal * (2 * Dot(p.normal, n));
  for (_3DK_FACE& f : out.faces) std::swap(f.b, f.c);
  return out;
}

struct MirrorCase {
  const char* name;
  Mesh mirror;
  _3DK_VECTOR pivot;
  _3DK_VECTOR rotation;  // degrees about x, y, z around the pivot
  MirrorPlane plane;     // the plane the placed mirror lies in
};

Mesh WithDegenerateFirstFace(Mesh mesh) {
  mesh.vertices.insert(mesh.vertices.end(), {V(0, 0, 0), V(1, 0, 0), V(2, 0, 0)});
  mesh.normals.insert(mesh.normals.end(), 3, V(0, 0, 1));
  mesh.uvs.insert(mesh.uvs.end(), 3, _3DK_TEXTCOORD{});
  const int32_t at = static_cast<int32_t>(mesh.vertices.size()) - 3;
  mesh.faces.insert(mesh.faces.begin(), _3DK_FACE{at, at + 1, at + 2});
  return mesh;
}

std::vector<MirrorCase> Cases() {
  const float tilt = 20 * static_cast<float>(M_PI) / 180;
  return {
      {"floor in z=0", Floor(-6, -6, 6, 6), V(0, 0, 0), V(0, 0, 0), {V(0, 0, 1), 0}},
      {"wall behind the cube", Wall(-7, -5, 7, 7, 3), V(0, 0, 0), V(0, 0, 0), {V(0, -1, 0), 3}},
      {"wall tilted about its pivot", Wall(-7, -5, 7, 7, 3), V(0, 3, 0), V(20, 0, 0),
       {V(0, -std::cos(tilt), -std::sin(tilt)), 3 * std::cos(tilt)}},
      {"small floor mirror", Floor(-1.5f, -3, 1.5f, -1.2f, 0.5f), V(0, 0, 0), V(0, 0, 0), {V(0, 0, 1), -0.5f}},
      {"degenerate first face", WithDegenerateFirstFace(Floor(-6, -6, 6, 6)), V(0, 0, 0), V(0, 0, 0),
       {V(0, 0, 1), 0}},
  };
}

const Mesh kCube = Box(V(-1, -1, 1), V(1, 1, 3));

// Mirror (see-through, added over what lies behind) as object 0, a lit cube and light 0.
// Preparation zeroes rotations: Turned gives the mirror its rotation afterwards.
SceneBuilder MirrorScene(const MirrorCase& c) {
  SceneBuilder b;
  b.Camera(V(1, -10, 5), V(0, 0, 1));
  b.Light(0, kLightAt, 0.9f, 0.1f);
  b.AddMaterial(Flat(0, 0.1f, 0.4f)).blend = 1;
  _3DK_OBJECT& mirror = b.AddObject("mirror", c.mirror);
  mirror.pivot = c.pivot;
  b.AddMaterial(Lit(0.2f, 0.8f));
  b.AddObject("cube", kCube);
  return b;
}

class ReflectionTest : public EngineGLTest {
 protected:
  _3DK_SCENE* KeepTurned(const MirrorCase& c) {
    SceneBuilder b = MirrorScene(c);
    _3DK_SCENE* scene = Keep(b);
    scene->objects[0].rotation = c.rotation;
    return scene;
  }
  Frame Reflection(_3DK_SCENE* scene) {
    glLoadIdentity();
    SceneClear();
    RenderSceneReflection(scene, 0, 0);
    return ReadFrame();
  }
  // The hand-mirrored cube under the mirrored light, then the scene itself over it.
  Frame ByHand(const MirrorCase& c, _3DK_SCENE* scene) {
    SceneBuilder mirrored;
    mirrored.Camera(V(1, -10, 5), V(0, 0, 1));
    mirrored.Light(0, Reflect(c.plane, kLightAt), 0.9f, 0.1f);
    mirrored.AddMaterial(Lit(0.2f, 0.8f));
    mirrored.AddObject("cube", Mirrored(kCube, c.plane));
    glLoadIdentity();
    SceneClear();
    RenderScene(Keep(mirrored), 0);
    RenderScene(scene, 0);
    return ReadFrame();
  }
  // The pixels where the mirror is seen (drawn alone, in its colour, on black).
  std::vector<bool> MirrorPixels(_3DK_SCENE* scene) {
    HideObjects(scene, "cube");
    const Frame alone = Render(scene);
    ShowObjects(scene, "cube");
    std::vector<bool> mask(size_t(kWidth) * kHeight);
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x) mask[size_t(y) * kWidth + x] = alone.At(x, y).b > 0;
    return mask;
  }
};

TEST(MirrorPlane, FirstFaceOrAveragePlaneAfterPlacement) {
  for (const MirrorCase& c : Cases()) {
    SceneBuilder b = MirrorScene(c);
    _3DK_SCENE scene = b.Build();
    // The placement of the tilted case, as the renderer applies it: about the pivot.
    Matrix4 model = kIdentity;
    if (c.rotation.x != 0) {
      const float a = c.rotation.x * static_cast<float>(M_PI) / 180;
      const float s = std::sin(a), k = std::cos(a);
      model = {1, 0, 0, 0, 0, k, s, 0, 0, -s, k, 0, 0, c.pivot.y - (k * c.pivot.y), -s * c.pivot.y, 1};
    }
    const std::optional<MirrorPlane> plane = MirrorPlaneOf(scene.objects[0], model);
    ASSERT_TRUE(plane) << c.name;
    EXPECT_NEAR(plane->normal.x, c.plane.normal.x, 1e-5) << c.name;
    EXPECT_NEAR(plane->normal.y, c.plane.normal.y, 1e-5) << c.name;
    EXPECT_NEAR(plane->normal.z, c.plane.normal.z, 1e-5) << c.name;
    EXPECT_NEAR(plane->offset, c.plane.offset, 1e-5) << c.name;
    ReleaseScene(&scene);
  }
}

TEST(MirrorPlane, NoPlaneFromNoFaceOrOnlyDegenerateOnes) {
  Mesh line;
  line.vertices = {V(0, 0, 0), V(1, 1, 1), V(2, 2, 2)};
  line.faces = {{0, 1, 2}, {2, 1, 0}};
  // The out-of-range face is set after preparation, which needs valid indices.
  struct Case {
    Mesh mesh;
    bool outOfRange;
  };
  for (const Case& c : {Case{Mesh{}, false}, Case{line, false}, Case{Floor(-1, -1, 1, 1), true}}) {
    SceneBuilder b;
    b.AddMaterial(Flat(1, 1, 1));
    b.AddObject("mirror", c.mesh);
    _3DK_SCENE scene = b.Build();
    _3DK_OBJECT& mirror = scene.objects[0];
    const _3DK_FACE kept = mirror.facecount > 0 ? mirror.faces[0] : _3DK_FACE{};
    const int32_t keptCount = mirror.facecount;
    if (c.outOfRange) {
      mirror.facecount = 1;
      mirror.faces[0] = {0, 1, 7};
    }
    EXPECT_FALSE(MirrorPlaneOf(mirror, kIdentity));
    if (c.outOfRange) mirror.faces[0] = kept, mirror.facecount = keptCount;
    ReleaseScene(&scene);
  }
}

TEST_F(ReflectionTest, MirrorShowsTheSceneMirroredByHandAndNothingElseChanges) {
  for (const MirrorCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    _3DK_SCENE* scene = KeepTurned(c);
    const std::vector<bool> mirror = MirrorPixels(scene);
    const Frame plain = Render(scene);
    const Frame byHand = ByHand(c, scene);
    const Frame reflected = Reflection(scene);
    int32_t inMirror = 0, showsReflection = 0, wrongInMirror = 0, wrongOutside = 0;
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        const Rgb got = reflected.At(x, y);
        if (!mirror[size_t(y) * kWidth + x]) {
          wrongOutside += got != plain.At(x, y);
          continue;
        }
        ++inMirror;
        showsReflection += got != plain.At(x, y);
        wrongInMirror += !Near(got, byHand.At(x, y), 2);
      }
    }
    EXPECT_GT(showsReflection, 500) << "the cube's image is in the mirror";
    EXPECT_EQ(wrongInMirror, 0) << "of " << inMirror << " mirror pixels";
    EXPECT_EQ(wrongOutside, 0) << "the reflection stays inside the mirror";
  }
}

TEST_F(ReflectionTest, OpaqueMirrorHidesTheReflection) {
  MirrorCase c = Cases()[0];
  SceneBuilder b = MirrorScene(c);
  _3DK_SCENE* scene = Keep(b);
  scene->materials[0].blend = 0;
  EXPECT_TRUE(Reflection(scene) == Render(scene));
}

TEST_F(ReflectionTest, ShadowedDrawAfterAReflectionIsUnchanged) {
  SceneBuilder mirrorScene = MirrorScene(Cases()[0]);
  _3DK_SCENE* mirror = Keep(mirrorScene);
  SceneBuilder shadowScene = ShadowScene();
  _3DK_SCENE* shadowed = Keep(shadowScene);
  const auto shadowedFrame = [&] {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);  // the stencil as the last draw left it
    glLoadIdentity();
    RenderSceneShadowed(shadowed, 0);
    return ReadFrame();
  };
  SceneClear();
  const Frame alone = shadowedFrame();
  Reflection(mirror);
  EXPECT_TRUE(shadowedFrame() == alone);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ReflectionTest, MirrorWithoutAPlaneIsDrawnWithoutReflection) {
  Mesh line;
  line.vertices = {V(0, 0, 0), V(1, 1, 1), V(2, 2, 2)};
  line.faces = {{0, 1, 2}};
  MirrorCase c{"line", line, V(0, 0, 0), V(0, 0, 0), {V(0, 0, 1), 0}};
  SceneBuilder b = MirrorScene(c);
  _3DK_SCENE* scene = Keep(b);
  EXPECT_TRUE(Reflection(scene) == Render(scene));
  EXPECT_NE(Log().find("spans no plane"), std::string::npos);
}

}  // namespace
