// The fast path's batching: many small instances gathered on the CPU during a frame and sent
// to GL in one draw. Each instance's modelview is composed here exactly as the fixed-function
// calls would compose it; vertices and normals go to eye space, the instances are drawn
// nearest first (so hidden fragments fail the depth test before they are textured), and GL
// draws the lot with an identity modelview. Sphere mapping, colour and depth then see the
// same eye-space values as the immediate-mode path, up to float rounding.
//
// The buffers are sized once, when the scenes are prepared: nothing is allocated per frame.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "demo/assets.h"
#include "demo/frame.h"
#include "runtime/draw.h"

// A 4x4 matrix in GL's column-major order.
struct Mat4 {
  float m[16];
};

Mat4 IdentityMatrix();
// The current modelview matrix of the GL context.
Mat4 CurrentModelview();
// Right-multiplies like glTranslatef, glScalef and glRotatef.
void TranslateMatrix(Mat4* matrix, float x, float y, float z);
void ScaleMatrix(Mat4* matrix, float s);
void RotateMatrix(Mat4* matrix, float degrees, float x, float y, float z);
// The same rotations as SpinInstance.
void SpinMatrix(Mat4* matrix, int32_t i, float T);

// The current projection matrix of the GL context.
Mat4 CurrentProjection();

// The space a projection shows, as its four side planes and its near plane in eye space.
class ViewVolume {
 public:
  static ViewVolume FromProjection(const Mat4& projection);
  // True when the whole sphere lies outside the view, so nothing inside it can be drawn.
  bool SphereOutside(const float centre[3], float radius) const;

 private:
  float planes_[5][4];  // inward normal and offset; inside where the sum is not negative
};

// Copies of one mesh, each with its own modelview and colour.
class MeshInstances {
 public:
  // Sizes the buffers for up to maxInstances copies of mesh.
  void Prepare(const DemoMesh* mesh, int32_t maxInstances);
  bool Ready() const { return mesh_ != nullptr; }
  void Clear() { instances_.clear(); }
  // Adds a copy; a full batch is drawn first.
  void Add(const Mat4& modelview, const Vec3& colour);
  // Draws every copy nearest first in one call, leaving out those wholly outside the view
  // of the current projection, then clears the batch.
  void Draw();

 private:
  struct Instance {
    Mat4 modelview;
    Vec3 colour;
  };
  // True when the copy under this modelview lies wholly outside the view.
  bool OutsideView(const Mat4& modelview, const ViewVolume& view) const;

  const DemoMesh* mesh_ = nullptr;
  float centre_[3] = {}, radius_ = 0;  // a sphere around the mesh
  int32_t capacity_ = 0;
  std::vector<Instance> instances_;
  std::vector<int32_t> order_;
  std::unique_ptr<float[]> positions_, normals_, colours_;  // eye space, written every frame
  std::unique_ptr<uint32_t[]> indices_;  // the mesh's faces repeated for every slot, made once
};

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
// Draws the copies: batched on the fast path once the batch is prepared, else one by one
// in immediate mode.
void DrawSpunCopies(const Frame& frame, const DemoMesh& mesh, const CopyLayout& layout, MeshInstances* batch);

// The cube wall's cubes: only the faces that look towards the eye are sent (a cube is
// convex and closed, so the others are always hidden behind it).
class CubeInstances {
 public:
  void Prepare(int32_t maxCubes);
  bool Ready() const { return capacity_ > 0; }
  // Adds a cube; a full batch is drawn first.
  void Add(const Mat4& modelview, float frontGrey, float sideGrey);
  void Draw();

 private:
  struct Cube {
    Mat4 modelview;
    float frontGrey, sideGrey;
  };
  int32_t capacity_ = 0;
  std::vector<Cube> cubes_;
  std::vector<int32_t> order_;
  std::unique_ptr<float[]> positions_, normals_, colours_;
};
