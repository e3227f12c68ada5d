// Describing a showcase scene in plain values (materials, objects with their shapes,
// lights and camera tracks) and writing it through the engine's own scene writer, with
// the neighbours the shadow volumes need.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene/builder.h"
#include "engine/scene/scene.h"
#include "tools/showcase/shapes.h"

namespace showcase {

// Material blend and depth modes as the renderer reads them.
enum : uint8_t { kBlendNone = 0, kBlendAdd = 1, kBlendAlpha = 2 };
enum : uint8_t { kDepthReadWrite = 0, kDepthRead = 1 };
// Texture filters. The showcase filters linearly without mipmaps: the engine filters
// mipmapped textures anisotropically, which costs a software rasterizer several times the
// whole frame.
enum : int32_t { kMagLinear = 1, kMagMipmapLinear = 3 };
// Distance culling of an object.
enum : uint8_t { kCullNever = 0, kCullBeyondViewDistance = 1 };

struct MaterialSpec {
  std::string name;
  std::string texture;  // empty: untextured; "$framebuffer$.jpg": the engine's frame copy
  _3DK_RGB ambient{0.2f, 0.2f, 0.2f}, diffuse{0.8f, 0.8f, 0.8f}, specular{0.6f, 0.6f, 0.6f};
  int32_t shine = 40;
  float alpha = 1;  // constant alpha
  uint8_t blend = kBlendNone;
  uint8_t depthtest = kDepthReadWrite;
  bool lit = true;
  float tiles = 1;
  int32_t magtype = kMagLinear;
  float flaresize = 0;
  std::string envmap;  // sphere map of the environment pass; empty: none
  _3DK_RGB envcolor{1, 1, 1};
  float envalpha = 0.5f;
};

struct ParticleSpec {
  bool enabled = false;
  _3DK_VECTOR velocity{0, 0, 0.5f}, spread{0.2f, 0.2f, 0.1f};
  _3DK_RGB colour{1, 1, 1};
  uint8_t colorattrib = 1;
  float power = 1, fade = 0.02f, size = 2;
  int32_t perFrame = 2;
  std::string texture;
};

struct ObjectSpec {
  std::string name;
  Shape shape;
  int32_t material = 0;
  _3DK_VECTOR pivot{0, 0, 0};
  int32_t pass = 0;
  bool visible = true;
  bool cull = true;  // back faces
  bool castshadow = false;
  uint8_t distancecull = kCullNever;
  bool fog = false;
  _3DK_FOGPARAM fogparam{0.01f, 60, 400};
  _3DK_RGBA fogcolor{0, 0, 0, 1};
  _3DK_VECTOR texscroll{0, 0, 0};
  std::vector<_3DK_KEYVECTOR> track;  // offsets from the rest position
  ParticleSpec particles;
};

// A light as the scene builder takes it.
using LightSpec = SceneLight;

struct SceneSpec {
  std::string name;
  float fovDegrees = 60, nearPlane = 1, farPlane = 2000;
  float viewdistance = 1000;
  float lightfactor = 0.4f;  // light of the shadowed parts
  std::vector<MaterialSpec> materials;
  std::vector<ObjectSpec> objects;
  std::vector<LightSpec> lights;  // at most eight
  std::vector<_3DK_KEYVECTOR> campos, camtarget;
};

// Writes the scene file; false with the reason.
bool WriteSceneFile(const SceneSpec& spec, const std::string& path, std::string* error);
// The scene's configuration file: the lens, and the settings one tunes without writing
// the scene again (blending and flares of the materials, passes and particles of the
// objects), as the scene file has them.
std::string SceneConfigText(const SceneSpec& spec);

}  // namespace showcase
