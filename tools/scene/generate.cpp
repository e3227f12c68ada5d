// Generated scenes: tori cut at a seam, with every record of a scene filled.
#include "tools/scene/generate.h"

#include <cmath>
#include <string>

#include "engine/scene/builder.h"
#include "engine/scene/prepare.h"
#include "framework/base/error.h"

namespace {

constexpr float kPi = 3.14159265358979f;
// A ring reaches 4 + 1.5 = 5.5 from its centre, so it is 11 wide and a spacing of 12 leaves a gap
// of 1 between unscaled neighbours.
constexpr float kRingRadius = 4, kTubeRadius = 1.5f, kSpacing = 12;

_3DK_KEYVECTOR key(int32_t frame, float x, float y, float z) { return {frame, x, y, z}; }

// Most values follow from the index by remainders, so neighbouring materials differ and the same
// index gives the same material again.
void fillMaterial(_3DK_MATERIAL* m, int32_t index) {
  const float shade = 0.2f + 0.1f * float(index % 7);
  _3DK_SetString(&m->name, "material" + std::to_string(index));
  _3DK_SetString(&m->texturename, index % 2 ? "stone.jpg" : "$framebuffer$.jpg");
  _3DK_SetString(&m->envmaptexture, "sky.png");
  m->transparency = index % 3 == 1 ? 0.5f : 0;
  m->utile = 1 + float(index);
  m->vtile = 2;
  m->texturebits = 24;
  m->textured = 1;
  m->ambient = {shade, shade, shade};
  m->diffuse = {0.8f, shade, 0.4f};
  m->specular = {1, 1, 1};
  m->shine = 20 + index;
  m->envmap = index % 2;
  m->magtype = index % 4;
  m->receivelight = 1;
  m->alphatest = index % 5 == 4 ? 0.5f : 0;
  m->depthtest = uint8_t(index % 4);
  m->blend = uint8_t(index % 5);
  m->texturewrap = uint8_t(index % 2);
  m->constantalpha = 1;
  m->depthfunc = 1;
  m->envcolor = {0.5f, 0.6f, 0.7f};
  m->envalpha = 0.25f;
  m->envalphablend = 1;
}

// Vertex (i, j) of the seamed grid and the welded vertex it stands for.
struct Grid {
  int32_t rings, sides;
  // Rows hold sides + 1 vertices because the seam column is stored twice. With 4 sides, vertex (1,
  // 2) is 1 * 5 + 2 = 7.
  int32_t vertex(int32_t i, int32_t j) const { return i * (sides + 1) + j; }
  // The last row and column wrap to the first: with 3 rings and 4 sides, (3, 4) is vertex 19 but
  // welds to vertex 0.
  int32_t welded(int32_t i, int32_t j) const { return vertex(i % rings, j % sides); }
};

// Returns false as soon as an array is missing and frees nothing itself; GenerateScene then
// releases the whole scene.
bool fillMesh(const _3DK_SCENE& scene, _3DK_OBJECT* o, const Grid& grid, float offset) {
  // The seam adds vertices but no faces: 3 rings by 3 sides make 16 vertices and 18 faces.
  o->vertexcount = (grid.rings + 1) * (grid.sides + 1);
  o->facecount = 2 * grid.rings * grid.sides;
  o->vertices = NewSceneArray<_3DK_VECTOR>(scene, o->name.view(), o->vertexcount, kSceneVertexVectors);
  o->normals = NewSceneArray<_3DK_VECTOR>(scene, o->name.view(), o->vertexcount, kSceneVertexNormals);
  o->uvs = NewSceneArray<_3DK_TEXTCOORD>(scene, o->name.view(), o->vertexcount, kSceneUvs);
  o->colors = NewSceneArray<_3DK_RGB>(scene, o->name.view(), o->vertexcount, kSceneVertexColours);
  o->faces = NewSceneArray<_3DK_FACE>(scene, o->name.view(), o->facecount, kSceneFaces);
  o->origfaces = NewSceneArray<_3DK_FACE>(scene, o->name.view(), o->facecount, kSceneOriginalFaces);
  if (!o->vertices || !o->normals || !o->uvs || !o->colors || !o->faces || !o->origfaces) return false;
  o->hasnormals = o->hasuv = o->hascolors = 1;
  for (int32_t i = 0; i <= grid.rings; ++i)
    for (int32_t j = 0; j <= grid.sides; ++j) {
      const float u = 2 * kPi * float(i) / float(grid.rings), v = 2 * kPi * float(j) / float(grid.sides);
      const int32_t n = grid.vertex(i, j);
      // The seam copies take the exact position of the vertex they duplicate.
      const float cu = i == grid.rings ? 1 : std::cos(u), su = i == grid.rings ? 0 : std::sin(u);
      // The float sine of a full turn is a tiny number other than zero, so computing it would
      // leave a hairline gap at the seam.
      const float cv = j == grid.sides ? 1 : std::cos(v), sv = j == grid.sides ? 0 : std::sin(v);
      // Distance from the ring's axis, between 2.5 and 5.5.
      const float seamRing = kRingRadius + kTubeRadius * cv;
      o->vertices[n] = {seamRing * cu + offset, seamRing * su, kTubeRadius * sv};
      // Already of unit length, and free of the offset because a shift does not turn a normal.
      o->normals[n] = {cv * cu, cv * su, sv};
      // Texture coordinates reach 1 at the seam where the first copy has 0, which is why those
      // vertices are stored twice.
      o->uvs[n] = {float(i) / float(grid.rings), float(j) / float(grid.sides)};
      o->colors[n] = {float(i % 2), float(j % 2), 0.5f};
    }
  int32_t f = 0;
  for (int32_t i = 0; i < grid.rings; ++i)
    for (int32_t j = 0; j < grid.sides; ++j) {
      // Two triangles for each grid cell, sharing its diagonal. With 4 sides the first cell gives
      // (0, 5, 6) and (0, 6, 1).
      o->faces[f] = {grid.vertex(i, j), grid.vertex(i + 1, j), grid.vertex(i + 1, j + 1)};
      // The index moves on only here, so a face and its welded twin have the same place in both
      // arrays.
      o->origfaces[f++] = {grid.welded(i, j), grid.welded(i + 1, j), grid.welded(i + 1, j + 1)};
      o->faces[f] = {grid.vertex(i, j), grid.vertex(i + 1, j + 1), grid.vertex(i, j + 1)};
      o->origfaces[f++] = {grid.welded(i, j), grid.welded(i + 1, j + 1), grid.welded(i, j + 1)};
    }
  // The strip covers just the band between the first two rows. With 4 sides it runs 0, 5, 1, 6 and
  // so on up to 4, 9.
  o->stripcount = 2 * (grid.sides + 1);
  o->strip = NewSceneArray<uint16_t>(scene, o->name.view(), o->stripcount, kSceneStrip);
  if (!o->strip) return false;
  for (int32_t j = 0; j <= grid.sides; ++j) {
    o->strip[2 * j] = uint16_t(grid.vertex(0, j));
    // The largest index is 2 * sides + 1, which fits 16 bits because GenerateScene limits the
    // sides.
    o->strip[2 * j + 1] = uint16_t(grid.vertex(1, j));
  }
  return true;
}

bool fillTracks(const _3DK_SCENE& scene, _3DK_OBJECT* o, int32_t index, float offset) {
  // Odd objects get no position track, so a scene of two or more objects has both kinds.
  o->poskeycount = index % 2 ? 0 : 3;
  o->rotkeycount = 2;
  o->scalekeycount = 2;
  o->poskeys = NewSceneArray<_3DK_KEYVECTOR>(scene, o->name.view(), o->poskeycount, kScenePositionKeys);
  o->rotkeys = NewSceneArray<_3DK_KEYQUAT>(scene, o->name.view(), o->rotkeycount, kSceneRotationKeys);
  o->scalekeys = NewSceneArray<_3DK_KEYVECTOR>(scene, o->name.view(), o->scalekeycount, kSceneScaleKeys);
  // A missing position array is a failure only if keys were asked for.
  if ((o->poskeycount && !o->poskeys) || !o->rotkeys || !o->scalekeys) return false;
  if (o->poskeys) {
    o->poskeys[0] = key(0, offset, 0, 0);
    o->poskeys[1] = key(1000, offset, 5, 1);
    o->poskeys[2] = key(2000, offset, 0, 2);
  }
  o->rotkeys[0] = {0, {1, 0, 0, 0}};
  o->rotkeys[1] = {2000, {0.7071f, 0, 0, 0.7071f}};
  o->scalekeys[0] = key(0, 1, 1, 1);
  o->scalekeys[1] = key(2000, 2, 2, 2);
  return true;
}

bool fillObject(const _3DK_SCENE& scene, _3DK_OBJECT* o, int32_t index, const SceneGenOptions& options) {
  const float offset = kSpacing * float(index);
  _3DK_SetString(&o->name, "ring" + std::to_string(index));
  // Objects share materials when there are more than four: object 5 of 6 uses material 1.
  o->material = index % scene.materialcount;
  o->rendermode = uint8_t(index % 2);
  o->visible = 1;
  o->backfacecull = 1;
  o->passno = index % 3;
  o->distancecull = uint8_t(index % 2);
  o->castshadow = index % 2 == 0;
  o->scenelight = uint8_t(index % 2);
  o->fog = uint8_t(index % 3 == 2);
  o->fogmode = uint8_t(index % 3);
  o->fogparam = {0.01f, 10, 400};
  o->fogcolor = {0.1f, 0.2f, 0.3f, 1};
  // Only the diagonal and the x shift are written, so the other elements must already be zero.
  for (int r = 0; r < 4; ++r) o->matrix.m[r][r] = 1;
  o->matrix.m[3][0] = offset;
  o->pivot = {offset, 0, 0};
  o->texscroll = {0.001f * float(index), 0, 0};
  _3DK_PARTICLEDATA& p = o->particles;
  // One object in four, starting with index 3, has its particles switched on; the others carry the
  // same kind of data switched off.
  p.particleenabled = uint8_t(index % 4 == 3);
  p.deltavector = {0, 0, 0.1f};
  p.deltavectorspread = {0.05f, 0.05f, 0.02f};
  p.color = {1, 0.8f, 0.2f};
  p.colorspread = {0.1f, 0.1f, 0.1f};
  p.colorattrib = 3;
  p.power = 1;
  p.deltapower = 0.01f;
  p.newparticle = 4;
  _3DK_SetString(&p.particletexture, "spark.png");
  p.size = 0.25f;
  if (!fillMesh(scene, o, Grid{options.rings, options.sides}, offset) || !fillTracks(scene, o, index, offset))
    return false;
  // Neighbours are added from minor version 2 on, and only after fillMesh has made the faces.
  return options.minor < 2 || AddObjectNeighbours(scene, o);
}

bool fillLights(_3DK_SCENE* scene) {
  const SceneLight sun{.name = "Sun",
                       .pos = {0, -50, 80},
                       .ambient = {0.1f, 0.1f, 0.1f},
                       .diffuse = {1, 0.95f, 0.9f},
                       .specular = {1, 1, 1}};
  // The lamp moves along a two-key track, while the sun above has a fixed position and no keys.
  const SceneLight lamp{.name = "Lamp", .diffuse = {0.2f, 0.4f, 1}, .keys = {key(0, -10, 0, 10), key(2000, 10, 0, 10)}};
  return SetSceneLights(scene, {sun, lamp});
}

bool fillCamera(_3DK_SCENE* scene) {
  // The target travels from the first ring to the last: with 3 objects it ends at x = 24, with one
  // it stays at 0. The object count must be set by then.
  return SetCameraTracks(scene, {key(0, 0, -40, 10), key(1000, 6, -36, 12), key(2000, 12, -30, 14)},
                         {key(0, 0, 0, 0), key(2000, kSpacing * float(scene->objectcount - 1), 0, 0)});
}

}  // namespace

int32_t GenerateScene(_3DK_SCENE* scene, const SceneGenOptions& options) {
  errClear();
  // The product is taken in 64 bits: 99999 rings by 99999 sides need 10000000000 vertices, more
  // than 32 bits hold.
  const int64_t vertices = int64_t(options.rings + 1) * (options.sides + 1);
  const int64_t faces = 2 * int64_t(options.rings) * options.sides;
  // All limits are tested before the scene is touched. The bound on sides keeps the strip's
  // indices within 16 bits.
  if (!scene || options.objects < 1 || options.objects > _3DK_MAX_OBJECTS || options.rings < 3 || options.sides < 3 ||
      vertices > _3DK_MAX_ELEMENTS || faces > _3DK_MAX_ELEMENTS || options.sides >= UINT16_MAX / 2)
    return errFail(SYS_ERR_RANGE);
  // One material per object, up to four. From here on, filled carries the first failure and makes
  // the later steps be skipped.
  bool filled = BeginScene(scene, "generated" + std::to_string(options.seed), options.objects < 4 ? options.objects : 4,
                           options.objects);
  scene->major = 1;
  scene->minor = options.minor;
  scene->userword = int32_t(options.seed);
  scene->camerafov = 0.8f;
  scene->cameranear = 1;
  scene->camerafar = 1000;
  scene->viewdistance = 500;
  scene->lightfactor = 0.9f;
  for (int32_t m = 0; filled && m < scene->materialcount; ++m) fillMaterial(&scene->materials[m], m);
  for (int32_t i = 0; filled && i < scene->objectcount; ++i)
    filled = fillObject(*scene, &scene->objects[i], i, options);
  filled = filled && fillLights(scene) && fillCamera(scene);
  if (filled) return 0;
  // A half-filled scene is not handed back: whichever step failed, it is released and the failure
  // is reported as lack of memory.
  ReleaseScene(scene);
  return errFail(SYS_ERR_NO_MEMORY);
}
