// What the scene engine's benchmarks share: a window with its GL context current (SDL's
// offscreen driver when there is no display) with the demo's GL units, the texture cache
// and the engine started, and a prepared scene of one closed torus.
#pragma once

#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/scene/builder.h"
#include "engine/scene/frame.h"
#include "engine/scene/prepare.h"
#include "engine/scene/render.h"
#include "engine/scene/tracks.h"
#include "framework/base/main.h"
#include "framework/base/time.h"
#include "framework/image/TL.h"
#include "framework/window/WM.h"
#include "runtime/gl.h"
#include "runtime/glu.h"
#include "runtime/texcache.h"

class BenchWindow {
 public:
  BenchWindow(int32_t width, int32_t height) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    char program[] = "bench";
    char* args[] = {program};
    SYS_BaseInit(nullptr, 1, args, nullptr);
    txInit(nullptr);
    if (wmInit() != 0) std::abort();
    window_ = wmNewWindow(0, 0, width, height);
    if (!window_ || wmShowWindow(window_) != 0) std::abort();
    StartSceneGLProgram();
    glViewport(0, 0, width, height);
  }
  ~BenchWindow() {
    StopSceneGLProgram();
    wmDestroyWindow(window_);
    wmDone();
    SYS_BaseDone();
  }
  BenchWindow(const BenchWindow&) = delete;
  BenchWindow& operator=(const BenchWindow&) = delete;

 private:
  wm_window_t* window_ = nullptr;
};

// A scene of one closed, shadow-casting torus of 2 x rings x sides faces (shared corners,
// so every edge has its neighbour) about the origin, lit by light slot 0 from above, seen
// by a still camera; prepared. Release it with ReleaseScene.
inline _3DK_SCENE TorusScene(int32_t rings, int32_t sides) {
  _3DK_SCENE scene{};
  if (!BeginScene(&scene, "bench", 1, 1)) std::abort();
  scene.major = 1;
  scene.minor = 2;
  scene.camerafov = static_cast<float>(M_PI / 3);
  scene.cameranear = 1;
  scene.camerafar = 1000;
  scene.lightfactor = 0.5f;
  _3DK_MATERIAL& m = scene.materials[0];
  m.ambient = {0.2f, 0.2f, 0.3f};
  m.diffuse = {0.7f, 0.7f, 0.6f};
  m.constantalpha = 1;
  m.utile = m.vtile = 1;
  m.receivelight = 1;
  _3DK_OBJECT& o = scene.objects[0];
  _3DK_SetString(&o.name, "torus");
  o.visible = o.castshadow = o.backfacecull = o.hasnormals = 1;
  o.vertexcount = rings * sides;
  o.facecount = 2 * rings * sides;
  o.vertices = NewSceneArray<_3DK_VECTOR>(scene, o.name.view(), o.vertexcount, kSceneVertexVectors);
  o.normals = NewSceneArray<_3DK_VECTOR>(scene, o.name.view(), o.vertexcount, kSceneVertexNormals);
  o.faces = NewSceneArray<_3DK_FACE>(scene, o.name.view(), o.facecount, kSceneFaces);
  if (!o.vertices || !o.normals || !o.faces) std::abort();
  const double major = 3, minor = 1;
  for (int32_t r = 0; r < rings; ++r) {
    for (int32_t s = 0; s < sides; ++s) {
      const double u = 2 * M_PI * r / rings, v = 2 * M_PI * s / sides;
      const double n[3] = {std::cos(v) * std::cos(u), std::cos(v) * std::sin(u), std::sin(v)};
      const int32_t i = r * sides + s;
      o.normals[i] = {float(n[0]), float(n[1]), float(n[2])};
      o.vertices[i] = {float(major * std::cos(u) + minor * n[0]), float(major * std::sin(u) + minor * n[1]),
                       float(minor * n[2] + 2)};
      const int32_t a = i, b = ((r + 1) % rings) * sides + s, c = ((r + 1) % rings) * sides + (s + 1) % sides,
                    d = r * sides + (s + 1) % sides;
      o.faces[2 * i] = {a, b, c};
      o.faces[2 * i + 1] = {a, c, d};
    }
  }
  scene.lights[0].enabled = 1;
  scene.lights[0].pos = {4, -3, 12};
  scene.lights[0].diffuse = {1, 1, 1};
  if (!SetCameraTracks(&scene, {{0, 0, -12, 8}, {1000, 0, -12, 8}}, {{0, 0, 0, 1}, {1000, 0, 0, 1}}) ||
      ComputeCameraTangents(&scene) != 0 || PrepareScene(&scene) != 0)
    std::abort();
  return scene;
}

// CPU time of the whole process in milliseconds (see SYS_ProcessCpuMs).
inline double ProcessCpuMs() { return SYS_ProcessCpuMs(); }

// Blocks taken from the C++ heap since the program started: a benchmark program that
// includes bench/heap_counter.inc counts operator new, to show that a frame allocates nothing.
uint64_t BenchHeapAllocations();
