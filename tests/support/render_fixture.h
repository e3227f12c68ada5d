// Small scenes built in memory through the scene records (a floor, boxes, walls, one
// light, a still camera), and a test base that opens a 640 x 480 window with its GL
// context current (SDL's offscreen driver when there is no display), starts the demo's
// GL and GLU units, the texture cache and the engine, and reads frames back.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/builder.h"
#include "engine/scene/frame.h"
#include "engine/scene/framebuffer.h"
#include "engine/scene/prepare.h"
#include "engine/scene/render.h"
#include "engine/scene/scene.h"
#include "engine/scene/tracks.h"
#include "framework/image/TL.h"
#include "framework/window/WM.h"
#include "runtime/gl.h"
#include "runtime/glu.h"
#include "runtime/texcache.h"
#include "tests/support/base_run.h"

namespace render_fixture {

inline _3DK_VECTOR V(float x, float y, float z) { return {x, y, z}; }

// Triangles with optional per-vertex normals and texture coordinates.
struct Mesh {
  std::vector<_3DK_VECTOR> vertices;
  std::vector<_3DK_FACE> faces;
  std::vector<_3DK_VECTOR> normals;
  std::vector<_3DK_TEXTCOORD> uvs;
};

// The four corners in order make a counter-clockwise quad seen from its front.
inline void AddQuad(Mesh* mesh, _3DK_VECTOR a, _3DK_VECTOR b, _3DK_VECTOR c, _3DK_VECTOR d, _3DK_VECTOR normal) {
  const int32_t first = static_cast<int32_t>(mesh->vertices.size());
  mesh->vertices.insert(mesh->vertices.end(), {a, b, c, d});
  mesh->normals.insert(mesh->normals.end(), {normal, normal, normal, normal});
  mesh->uvs.insert(mesh->uvs.end(), {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  mesh->faces.push_back({first, first + 1, first + 2});
  mesh->faces.push_back({first, first + 2, first + 3});
}

// A horizontal quad at height z facing up.
inline Mesh Floor(float x0, float y0, float x1, float y1, float z = 0) {
  Mesh mesh;
  AddQuad(&mesh, V(x0, y0, z), V(x1, y0, z), V(x1, y1, z), V(x0, y1, z), V(0, 0, 1));
  return mesh;
}

// A vertical quad in the plane y facing -y (towards the fixture camera).
inline Mesh Wall(float x0, float z0, float x1, float z1, float y = 0) {
  Mesh mesh;
  AddQuad(&mesh, V(x0, y, z0), V(x1, y, z0), V(x1, y, z1), V(x0, y, z1), V(0, -1, 0));
  return mesh;
}

// A closed box: eight shared corners, twelve outward counter-clockwise triangles.
inline Mesh Box(_3DK_VECTOR lo, _3DK_VECTOR hi) {
  Mesh mesh;
  for (int32_t i = 0; i < 8; ++i)
    mesh.vertices.push_back(V(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z));
  const int32_t quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& q : quads) {
    mesh.faces.push_back({q[0], q[1], q[2]});
    mesh.faces.push_back({q[0], q[2], q[3]});
  }
  for (const _3DK_VECTOR& v : mesh.vertices) {
    const _3DK_VECTOR c = V((lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2);
    const _3DK_VECTOR d = V(v.x - c.x, v.y - c.y, v.z - c.z);
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    mesh.normals.push_back(V(d.x / length, d.y / length, d.z / length));
  }
  return mesh;
}

// An unlit material of one flat colour, drawn with depth test and writes.
inline _3DK_MATERIAL Flat(float r, float g, float b) {
  _3DK_MATERIAL m{};
  m.ambient = {r, g, b};
  m.diffuse = {r, g, b};
  m.constantalpha = 1;
  m.utile = m.vtile = 1;
  m.texturebits = 24;
  m.magtype = 1;
  return m;
}

// A lit material: ambient, diffuse, no specular.
inline _3DK_MATERIAL Lit(float ambient, float diffuse) {
  _3DK_MATERIAL m = Flat(ambient, ambient, ambient);
  m.diffuse = {diffuse, diffuse, diffuse};
  m.receivelight = 1;
  return m;
}

// Collects materials and objects, then builds a prepared scene record: the camera still
// at eye looking at target (two keys), light slot 0 off until Light is called.
class SceneBuilder {
 public:
  SceneBuilder() {
    _3DK_SetString(&scene_.name, "fixture");
    scene_.major = 1;
    scene_.minor = 2;
    scene_.camerafov = static_cast<float>(M_PI / 3);
    scene_.cameranear = 1;
    scene_.camerafar = 1000;
    scene_.viewdistance = 100;
    scene_.lightfactor = 1;
    Camera(V(0, -10, 0), V(0, 0, 0));
  }

  _3DK_MATERIAL& AddMaterial(const _3DK_MATERIAL& m) {
    materials_.push_back(m);
    return materials_.back();
  }
  // The object uses the last material added unless told otherwise.
  _3DK_OBJECT& AddObject(const char* name, const Mesh& mesh, int32_t material = -1) {
    _3DK_OBJECT o{};
    _3DK_SetString(&o.name, name);
    o.visible = 1;
    o.material = material >= 0 ? material : static_cast<int32_t>(materials_.size()) - 1;
    meshes_.push_back(mesh);
    tracks_.emplace_back();
    turns_.emplace_back();
    objects_.push_back(o);
    return objects_.back();
  }
  // Position keys of the last object added.
  void Track(std::vector<_3DK_KEYVECTOR> keys) { tracks_.back() = std::move(keys); }
  // Rotation and scale keys of the last object added.
  void Turn(std::vector<_3DK_KEYQUAT> rotations, std::vector<_3DK_KEYVECTOR> scales) {
    turns_.back() = {std::move(rotations), std::move(scales)};
  }
  void Camera(_3DK_VECTOR eye, _3DK_VECTOR target) {
    cameraKeys_ = {{0, eye.x, eye.y, eye.z}, {1000, eye.x, eye.y, eye.z}};
    targetKeys_ = {{0, target.x, target.y, target.z}, {1000, target.x, target.y, target.z}};
  }
  void CameraTrack(std::vector<_3DK_KEYVECTOR> eye, std::vector<_3DK_KEYVECTOR> target) {
    cameraKeys_ = std::move(eye);
    targetKeys_ = std::move(target);
  }
  _3DK_LIGHT& Light(int32_t slot, _3DK_VECTOR pos, float diffuse = 1, float ambient = 0) {
    _3DK_LIGHT& light = scene_.lights[slot];
    light.enabled = 1;
    light.pos = pos;
    light.diffuse = {diffuse, diffuse, diffuse};
    light.ambient = {ambient, ambient, ambient};
    return light;
  }
  _3DK_SCENE& Scene() { return scene_; }

  // The scene record with its arrays from the engine's allocator, prepared (and given
  // buffer objects when a context is current); the caller releases it with ReleaseScene.
  // A test scene may lack materials, objects, arrays or tracks: what the builder gives for
  // those is not checked.
  _3DK_SCENE Build() {
    _3DK_SCENE scene = scene_;
    CopySceneTables(&scene, materials_, objects_);
    for (size_t i = 0; i < objects_.size(); ++i) {
      FillObject(scene, &scene.objects[i], meshes_[i], tracks_[i]);
      SetObjectTurnTracks(scene, &scene.objects[i], turns_[i].first, turns_[i].second);
    }
    SetCameraTracks(&scene, cameraKeys_, targetKeys_);
    EXPECT_EQ(ComputeCameraTangents(&scene), 0);
    EXPECT_EQ(PrepareScene(&scene), 0);
    return scene;
  }

 private:
  static void FillObject(const _3DK_SCENE& scene, _3DK_OBJECT* o, const Mesh& mesh,
                         const std::vector<_3DK_KEYVECTOR>& track) {
    SetObjectMesh(scene, o,
                  {.vertices = mesh.vertices,
                   .normals = mesh.normals,
                   .uvs = mesh.uvs,
                   .faces = mesh.faces,
                   .origfaces = mesh.faces});
    SetObjectTrack(scene, o, track);
  }

  _3DK_SCENE scene_{};
  std::vector<_3DK_MATERIAL> materials_;
  std::vector<_3DK_OBJECT> objects_;
  std::vector<Mesh> meshes_;
  std::vector<std::vector<_3DK_KEYVECTOR>> tracks_;
  std::vector<std::pair<std::vector<_3DK_KEYQUAT>, std::vector<_3DK_KEYVECTOR>>> turns_;
  std::vector<_3DK_KEYVECTOR> cameraKeys_, targetKeys_;
};

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}
inline bool Near(const Rgb& a, const Rgb& b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// A frame read back from the window, RGB, rows from the bottom as GL counts them.
struct Frame {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;
  Rgb At(int32_t x, int32_t y) const {
    const uint8_t* p = &pixels[3 * (size_t(y) * width + x)];
    return {p[0], p[1], p[2]};
  }
  bool operator==(const Frame&) const = default;
};

// Writes a size x size 24-bit TGA whose pixel (x, y) has the colour the function gives.
template <typename Colour>
void WriteTexture(const std::string& path, int32_t size, Colour colour) {
  pxBitmap bitmap = txCreateDummy(TX_TYPE_BGR, size, size);
  ASSERT_NE(bitmap, nullptr);
  for (int32_t y = 0; y < size; ++y) {
    for (int32_t x = 0; x < size; ++x) {
      const Rgb c = colour(x, y);
      uint8_t* p = bitmap->image[0] + 3 * (size_t(y) * size + x);
      p[0] = static_cast<uint8_t>(c.b), p[1] = static_cast<uint8_t>(c.g), p[2] = static_cast<uint8_t>(c.r);
    }
  }
  ASSERT_EQ(txSave(TX_FILTER_TGA, path.c_str(), bitmap), 0);
  txFree(&bitmap);
}

constexpr _3DK_VECTOR kEye = {0, -14, 9};  // of the shadow scene
constexpr _3DK_VECTOR kLight = {2, -1, 10};
constexpr _3DK_VECTOR kCubeLo = {-1, -1, 1}, kCubeHi = {1, 1, 3};
constexpr float kFloorHalf = 10;

// The shadow scene: a lit floor and an unlit, shadow-casting cube over it, light slot 0
// above. The floor uses the scene light factor in the eye-light render, which makes that
// picture darker.
inline SceneBuilder ShadowScene() {
  SceneBuilder b;
  b.Camera(kEye, V(0, 0, 0));
  b.Light(0, kLight);
  b.Scene().lightfactor = 0.3f;
  b.AddMaterial(Lit(0.2f, 0.8f));
  b.AddObject("floor", Floor(-kFloorHalf, -kFloorHalf, kFloorHalf, kFloorHalf)).scenelight = 1;
  b.AddMaterial(Flat(0.6f, 0.3f, 0.3f));  // the same in both renders: only the floor changes
  _3DK_OBJECT& cube = b.AddObject("cube", Box(kCubeLo, kCubeHi));
  cube.scenelight = 1;
  cube.castshadow = 1;
  cube.backfacecull = 1;
  return b;
}

constexpr float kStep = 20.0f / 255;  // one sprite adds 20 to each channel

// The camera looks along x: sprites face it (their axes are undefined for a view along y).
constexpr _3DK_VECTOR kSideEye = {10, 0, 0};

// An emitter at the origin (no mesh of its own to draw), untextured sprites.
inline _3DK_PARTICLEDATA& AddEmitter(SceneBuilder& b, const char* name, _3DK_VECTOR pivot = V(0, 0, 0)) {
  _3DK_OBJECT& o = b.AddObject(name, Mesh{});
  o.pivot = pivot;
  _3DK_PARTICLEDATA& p = o.particles;
  p.particleenabled = 1;
  p.color = {kStep, kStep, kStep};
  p.power = 1;
  p.deltapower = 0.5f;
  p.newparticle = 3;
  p.size = 0.5f;
  return p;
}

}  // namespace render_fixture

class EngineGLTest : public ::testing::Test {
 protected:
  static constexpr int32_t kWidth = 640, kHeight = 480;

  void SetUp() override {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    dir_ = std::make_unique<TempDir>();
    base_ = std::make_unique<BaseRun>(std::vector<std::string>{"-v"});
    txInit(nullptr);
    ASSERT_EQ(wmInit(), 0);
    window_ = wmNewWindow(0, 0, kWidth, kHeight);
    ASSERT_NE(window_, nullptr);
    ASSERT_EQ(wmShowWindow(window_), 0);
    StartSceneGLProgram();
    glViewport(0, 0, kWidth, kHeight);
  }
  void TearDown() override {
    for (_3DK_SCENE& scene : scenes_) ReleaseScene(&scene);
    scenes_.clear();
    if (window_) {
      StopSceneGLProgram();
      wmDestroyWindow(window_);
    }
    wmDone();
    base_.reset();
    dir_.reset();
  }

  // Builds the scene and keeps it for release at the end of the test.
  _3DK_SCENE* Keep(render_fixture::SceneBuilder& builder) {
    scenes_.push_back(builder.Build());
    return &scenes_.back();
  }

  static render_fixture::Frame ReadFrame() {
    render_fixture::Frame frame{kWidth, kHeight, std::vector<uint8_t>(size_t(kWidth) * kHeight * 3)};
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, frame.pixels.data());
    return frame;
  }

  // The lit render of the scene at the time, from an identity modelview on a cleared frame.
  static render_fixture::Frame Render(_3DK_SCENE* scene, float time = 0) {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    SceneClear();
    RenderScene(scene, time);
    return ReadFrame();
  }

  std::string Log() const { return ReadText(dir_->path() / "debug.log"); }

  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<BaseRun> base_;
  wm_window_t* window_ = nullptr;
  std::list<_3DK_SCENE> scenes_;
};

// Where a point lands that lies `x` to the right of and `z` above the camera's target, in
// the plane through the target facing a camera 10 units away (60 degrees, 4:3, 640 x 480):
// GL window x and y (rows from the bottom). For the fixture camera, eye (0, -10, 0), that
// plane is y = 0.
inline std::pair<int32_t, int32_t> ViewPixel(float x, float z) {
  const double unit = 240 / (10 * std::tan(M_PI / 6));  // pixels per unit at distance 10
  return {static_cast<int32_t>(std::floor(320 + x * unit)), static_cast<int32_t>(std::floor(240 + z * unit))};
}

// The colour of the frame where ViewPixel puts the point (x, z).
inline render_fixture::Rgb WallAt(const render_fixture::Frame& frame, float x, float z) {
  const auto [px, py] = ViewPixel(x, z);
  return frame.At(px, py);
}
