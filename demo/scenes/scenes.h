// The show's scenes and what they share: the mesh drawing routine, the instance spin, the
// three-colour palette, environment mapping and the common projection. Every scene is a
// pure function of its frame record (time, part time, music position, assets, drawing
// path); each sets its own projection, camera and state, and leaves the layer animations
// of its schedule block to be drawn on top.
#pragma once
#include <cstdint>

#include "demo/assets.h"
#include "demo/frame.h"
#include "runtime/draw.h"

// Palette index i mod 3 of an instance or face.
extern const Vec3 kPalette[3];
Vec3 PaletteColour(int32_t i);

// The fast path: static meshes in display lists compiled once at load and rewritten meshes
// sent as arrays; GL draws both exactly as it draws the same calls in immediate mode, so
// every frame is the same pixel for pixel. Everything else (the copies, the cube wall) is
// drawn literally on both paths: gathering it into batches transformed on the CPU, or
// leaving out hidden faces, changes pixels where surfaces meet. "-immediate" switches the
// fast path off for the literal immediate-mode path, the reference for every picture. Each
// frame's record carries the setting to the scenes.
extern bool sceneFastPath;
// Compiles the static meshes; called at the end of loading.
void PrepareSceneGeometry();
// A closed, consistently wound surface facing outward: every directed edge appears once and
// its reverse once. Seen from outside, its back faces are always behind its front faces.
bool IsClosedOutwardSurface(const DemoMesh& mesh);

// One GL_TRIANGLES batch: normal and vertex of each corner of each face, in file order; on
// the fast path from the mesh's display list.
void DrawMesh(const DemoMesh& mesh, bool fastPath);
// The same with other vertex positions (the twisting trumpet's working copy).
void DrawMeshVertices(const DemoMesh& mesh, const float* vertices, bool fastPath);
// Rotations of instance i at time T about z, y and x.
void SpinInstance(int32_t i, float T);

// How a scene scatters copies of a mesh: copy i sits at its place's position, scaled
// uniformly before or after that translation, spun as instance i at the frame's time and
// drawn in its place's colour.
struct CopyPlace {
  Vec3 position;
  Vec3 colour;
};
struct CopyLayout {
  int32_t count;
  float scale;
  bool scaleFirst;  // scaled first, so the position counts in scaled units
  CopyPlace (*place)(const Frame& frame, int32_t i);
};
// Draws the copies one by one, each with its own matrix and colour.
void DrawSpunCopies(const Frame& frame, const DemoMesh& mesh, const CopyLayout& layout);
// gluPerspective (near 0.01, far 10000), then modelview identity and gluLookAt with up (0, 0, 1).
void SetPerspective(float fov, float aspect, const Vec3& eye, const Vec3& centre);
// Projection and modelview identity, then gluOrtho2D.
void SetOrtho2D(float left, float right, float bottom, float top);
void EnvironmentMapOn(uint32_t texture);
void EnvironmentMapOff();
// The opening of every 3D scene: GL_NORMALIZE and SetPerspective at 16:9.
void SetSceneCamera(float fov, const Vec3& eye, const Vec3& centre);
// The opening of the solid, environment-mapped scenes: SetSceneCamera, lighting and blending
// off, the depth test on, sphere mapping with the texture. The scene turns its world and
// sets its colour after it; EnvironmentMapOff ends it.
void BeginMappedScene(float fov, const Vec3& eye, const Vec3& centre, uint32_t envmap);

// Patterns 2-5: three bodies fading from white to their colours.
void DrawBodies(const Frame& frame);
// Patterns 6-7: the Loft read back from a tiny viewport and redrawn as a star mosaic.
void DrawMosaic(const Frame& frame);
int32_t MosaicGridSize(int32_t partTime);
struct MosaicStats {
  int32_t grid;   // N
  int32_t stars;  // quads drawn
};
MosaicStats LastMosaicStats();
// Patterns 8-9: every Loft face filled with small spinning Lofts.
void DrawSelfSimilarLoft(const Frame& frame);
int32_t LoftSubdivisions(int32_t partTime);
// Patterns 10-11: the trumpet and the shower of Loft copies.
void DrawTrumpetShower(const Frame& frame);
// Patterns 12-13: the twisting trumpet.
void DrawTwistingTrumpet(const Frame& frame);
Vec3 TwistVertex(const Vec3& v, float w);
// Patterns 14-15: the toe and the falling Loft copies (drawn twice by the blur scene).
void DrawFallingCopies(const Frame& frame);
float FallingCopyHeight(int32_t i, int32_t partTime);
void DrawBlurScene(const Frame& frame);
// Patterns 16-17: the wall of 128 x 64 cubes from "sax.raw".
void DrawCubeWall(const Frame& frame);
Vec3 CubePosition(int32_t i, int32_t j, int32_t T);
// Quarter turns about y of cube n at the part time, in degrees (0 to 90).
float CubeTurn(int32_t n, int32_t partTime);
// Patterns 18-21: the HyperNURBS backdrop, the greetings bullets and the guns.
void DrawBackdrop(const Frame& frame);
void DrawGreetings(const Frame& frame);
// The gun time of each banner row for the scroll u (-1: no bullet near that gun).
void ComputeGunTimes(const uint8_t* greets, float u, float times[8]);
