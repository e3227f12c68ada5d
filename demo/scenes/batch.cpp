/*
 * Draws many copies of a mesh or a cube in one GL call by transforming their vertices to eye space
 * on the CPU. Callers prepare a batch once, then add a modelview matrix and colour per copy; Draw
 * sorts the copies nearest first, leaves out hidden work, fills shared arrays and empties the
 * batch. Meshes are culled whole against the view volume, cubes side by side by facing. The matrix
 * helpers follow GL's column-major layout and multiply on the right, so the batched path can
 * repeat the glTranslatef and glScalef sequence of the immediate path. DrawSpunCopies chooses
 * between the two paths.
 */
#include "demo/scenes/batch.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "demo/scenes/scenes.h"
#include "runtime/gl.h"

namespace {

// product = a * b, both column-major, summed in the order GL's own matrix code uses.
Mat4 Multiply(const Mat4& a, const Mat4& b) {
  Mat4 product;
  for (int row = 0; row < 4; ++row) {
    // Element (row, column) lies at m[4 * column + row], so one row of a is picked with steps of
    // four and reused for all four columns.
    const float a0 = a.m[row], a1 = a.m[4 + row], a2 = a.m[8 + row], a3 = a.m[12 + row];
    for (int column = 0; column < 4; ++column) {
      const float* bc = b.m + 4 * column;
      product.m[4 * column + row] = a0 * bc[0] + a1 * bc[1] + a2 * bc[2] + a3 * bc[3];
    }
  }
  return product;
}

// Builds the matrix of a turn about any axis, counterclockwise when the axis points at the viewer.
// With 90 degrees about z, m[0] is 0 and m[1] is 1, so the x axis lands on y.
Mat4 RotationMatrix(float degrees, float x, float y, float z) {
  Mat4 r = IdentityMatrix();
  const float radians = static_cast<float>(degrees * (std::numbers::pi / 180.0));
  const float s = std::sin(radians), c = std::cos(radians);
  const float length = std::sqrt(x * x + y * y + z * z);
  // An axis of length zero has no direction; the identity is returned before the division below
  // could produce NaNs.
  if (length == 0) return r;
  x /= length, y /= length, z /= length;
  const float one = 1 - c;
  r.m[0] = x * x * one + c, r.m[4] = x * y * one - z * s, r.m[8] = x * z * one + y * s;
  r.m[1] = y * x * one + z * s, r.m[5] = y * y * one + c, r.m[9] = y * z * one - x * s;
  r.m[2] = x * z * one - y * s, r.m[6] = y * z * one + x * s, r.m[10] = z * z * one + c;
  return r;
}

// Point and direction of a mesh corner in eye space; the direction is normalised as
// GL_NORMALIZE would (every modelview here is a rotation with a uniform scale).
void TransformCorner(const Mat4& m, const float* v, const float* n, float* position, float* normal) {
  position[0] = m.m[0] * v[0] + m.m[4] * v[1] + m.m[8] * v[2] + m.m[12];
  position[1] = m.m[1] * v[0] + m.m[5] * v[1] + m.m[9] * v[2] + m.m[13];
  position[2] = m.m[2] * v[0] + m.m[6] * v[1] + m.m[10] * v[2] + m.m[14];
  // Directions leave out the translation in m[12] to m[14]. Using the modelview itself, not its
  // inverse transpose, is right only while the scale is uniform.
  float nx = m.m[0] * n[0] + m.m[4] * n[1] + m.m[8] * n[2];
  float ny = m.m[1] * n[0] + m.m[5] * n[1] + m.m[9] * n[2];
  float nz = m.m[2] * n[0] + m.m[6] * n[1] + m.m[10] * n[2];
  float length = std::sqrt(nx * nx + ny * ny + nz * nz);
  // A zero normal stays zero instead of being divided by its length.
  float scale = length > 0 ? 1 / length : 0;
  normal[0] = nx * scale, normal[1] = ny * scale, normal[2] = nz * scale;
}

// Nearest first: the eye looks down -z, so the largest eye-space z of an origin is nearest.
template <typename Record>
void SortNearestFirst(const std::vector<Record>& records, std::vector<int32_t>* order) {
  // Only indices are sorted, so the records with their matrices stay where they are. An origin at
  // z = -5 comes before one at z = -20.
  order->resize(records.size());
  for (size_t i = 0; i < records.size(); ++i) (*order)[i] = static_cast<int32_t>(i);
  std::sort(order->begin(), order->end(),
            [&](int32_t a, int32_t b) { return records[a].modelview.m[14] > records[b].modelview.m[14]; });
}

// Draws eye-space arrays with an identity modelview, the projection left as it is.
void DrawEyeSpaceArrays(GLenum mode, const float* positions, const float* normals, const float* colours,
                        GLsizei count, const uint32_t* indices) {
  // The vertices are already in eye space, so the caller's modelview must not act on them again.
  // It is restored at the end, but GL_MODELVIEW remains the matrix mode.
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, positions);
  glNormalPointer(GL_FLOAT, 0, normals);
  glColorPointer(3, GL_FLOAT, 0, colours);
  // Null indices mean the vertices are already in drawing order, as the cubes' quads are.
  if (indices)
    glDrawElements(mode, count, GL_UNSIGNED_INT, indices);
  else
    glDrawArrays(mode, 0, count);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glPopMatrix();
}

// Centre and radius of a sphere around every vertex of the mesh, with a margin for rounding.
void boundingSphere(const DemoMesh& mesh, float centre[3], float* radius) {
  float low[3], high[3];
  // The bounds start from vertex 0, so the mesh needs at least one vertex; MeshInstances::Prepare
  // checks that before calling.
  for (int axis = 0; axis < 3; ++axis) low[axis] = high[axis] = mesh.vertices[axis];
  for (int32_t v = 1; v < mesh.vertexCount; ++v)
    for (int axis = 0; axis < 3; ++axis) {
      low[axis] = std::min(low[axis], mesh.vertices[3 * v + axis]);
      high[axis] = std::max(high[axis], mesh.vertices[3 * v + axis]);
    }
  // The middle of the bounding box is used as the centre. It need not give the smallest sphere,
  // but the radius measured from it below still reaches every vertex.
  for (int axis = 0; axis < 3; ++axis) centre[axis] = (low[axis] + high[axis]) / 2;
  double farthest = 0;
  for (int32_t v = 0; v < mesh.vertexCount; ++v) {
    const float* p = mesh.vertices + 3 * v;
    const double dx = p[0] - centre[0], dy = p[1] - centre[1], dz = p[2] - centre[2];
    farthest = std::max(farthest, dx * dx + dy * dy + dz * dz);
  }
  *radius = static_cast<float>(std::sqrt(farthest) * 1.01 + 1e-6);
}

}  // namespace

ViewVolume ViewVolume::FromProjection(const Mat4& projection) {
  ViewVolume volume;
  const float* p = projection.m;
  // Row r of the column-major matrix is p[r], p[4 + r], p[8 + r], p[12 + r]; the planes are
  // the last row plus and minus the first two rows, and plus the third (near). The far
  // plane is left out: its row difference cancels to a few float steps, so GL's own far
  // clip is not exact enough to cull against.
  const int kRows[5] = {0, 0, 1, 1, 2};
  // Together with kRows this gives left, right, bottom, top and near, each with its inner side
  // positive.
  const double kSigns[5] = {1, -1, 1, -1, 1};
  for (int k = 0; k < 5; ++k) {
    double plane[4];
    for (int column = 0; column < 4; ++column)
      plane[column] = double{p[4 * column + 3]} + kSigns[k] * double{p[4 * column + kRows[k]]};
    // Dividing by the normal's length turns the plane value into a distance in eye units, which
    // SphereOutside compares with a radius. For a perspective projection with near distance 1, the
    // last plane becomes (0, 0, -1, -1), so a point at z = -3 lies 2 inside.
    const double length = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
    for (int column = 0; column < 4; ++column)
      volume.planes_[k][column] = static_cast<float>(length > 0 ? plane[column] / length : plane[column]);
  }
  return volume;
}

// Being wholly behind a single plane proves the sphere invisible. The reverse does not hold: a
// sphere near a corner of the volume may be outside and still answer false, which costs some work
// but loses no pixels.
bool ViewVolume::SphereOutside(const float centre[3], float radius) const {
  for (const auto& plane : planes_)
    if (plane[0] * centre[0] + plane[1] * centre[1] + plane[2] * centre[2] + plane[3] < -radius) return true;
  return false;
}

Mat4 CurrentProjection() {
  Mat4 matrix;
  glGetFloatv(GL_PROJECTION_MATRIX, matrix.m);
  return matrix;
}

Mat4 IdentityMatrix() { return {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}; }

Mat4 CurrentModelview() {
  Mat4 matrix;
  glGetFloatv(GL_MODELVIEW_MATRIX, matrix.m);
  return matrix;
}

// Multiplies on the right, as glTranslatef does, so the offset is measured in the matrix's own
// axes: after a scale of 2, x = 3 moves by 6. Only the last column changes, and each row reads
// just its own old value, so updating in place works.
void TranslateMatrix(Mat4* matrix, float x, float y, float z) {
  float* m = matrix->m;
  for (int row = 0; row < 4; ++row) m[12 + row] = m[row] * x + m[4 + row] * y + m[8 + row] * z + m[12 + row];
}

// Stops before m[12], so the origin stays put and only what is added afterwards is scaled.
void ScaleMatrix(Mat4* matrix, float s) {
  for (int i = 0; i < 12; ++i) matrix->m[i] *= s;
}

void RotateMatrix(Mat4* matrix, float degrees, float x, float y, float z) {
  *matrix = Multiply(*matrix, RotationMatrix(degrees, x, y, z));
}

// Takes the place of SpinInstance on the batched path, so both have to turn a copy alike. All
// three axes share the speed from R1 and differ in their starting angle: with R1[i] = 0.5 and T =
// 1000, s is 50 and the z angle 230 degrees. The index must lie within R1, R2 and R3.
void SpinMatrix(Mat4* matrix, int32_t i, float T) {
  float s = R1[i] * T / 10.0f;
  RotateMatrix(matrix, s + 360.0f * R1[i], 0, 0, 1);
  RotateMatrix(matrix, s + 360.0f * R2[i], 0, 1, 0);
  RotateMatrix(matrix, s + 360.0f * R3[i], 1, 0, 0);
}

void MeshInstances::Prepare(const DemoMesh* mesh, int32_t maxInstances) {
  // Cleared first so that an unusable mesh or count leaves the batch off; Add and Draw then return
  // at once.
  mesh_ = nullptr;
  if (!mesh || mesh->faceCount <= 0 || mesh->vertexCount <= 0 || maxInstances <= 0) return;
  // Only the pointer is kept and Draw reads the vertices through it, so the mesh must outlive the
  // batch.
  mesh_ = mesh;
  boundingSphere(*mesh, centre_, &radius_);
  capacity_ = maxInstances;
  instances_.clear();
  instances_.reserve(maxInstances);
  order_.reserve(maxInstances);
  // The cast comes before the multiplications so that the product is formed in size_t and cannot
  // overflow 32 bits on the way.
  const size_t floats = 3 * static_cast<size_t>(mesh->vertexCount) * maxInstances;
  // The arrays start uninitialised; Draw writes each vertex it hands to GL first.
  positions_ = std::make_unique_for_overwrite<float[]>(floats);
  normals_ = std::make_unique_for_overwrite<float[]>(floats);
  colours_ = std::make_unique_for_overwrite<float[]>(floats);
  indices_ = std::make_unique_for_overwrite<uint32_t[]>(3 * static_cast<size_t>(mesh->faceCount) * maxInstances);
  // The indices depend only on the slot, so they are built once here and not per frame. With 100
  // vertices per mesh, slot 2 adds 200 to every face index.
  for (int32_t slot = 0; slot < maxInstances; ++slot) {
    uint32_t* to = indices_.get() + 3 * static_cast<size_t>(mesh->faceCount) * slot;
    const uint32_t base = static_cast<uint32_t>(slot) * static_cast<uint32_t>(mesh->vertexCount);
    for (int32_t k = 0; k < 3 * mesh->faceCount; ++k) to[k] = base + static_cast<uint32_t>(mesh->faces[k]);
  }
}

bool MeshInstances::OutsideView(const Mat4& modelview, const ViewVolume& view) const {
  const float* m = modelview.m;
  const float eye[3] = {m[0] * centre_[0] + m[4] * centre_[1] + m[8] * centre_[2] + m[12],
                        m[1] * centre_[0] + m[5] * centre_[1] + m[9] * centre_[2] + m[13],
                        m[2] * centre_[0] + m[6] * centre_[1] + m[10] * centre_[2] + m[14]};
  // Every modelview here is a rotation with a uniform scale: the first column's length.
  const float scale = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
  // The radius grows with the copy's scale, and the small extra factor covers rounding in the
  // matrix, so a copy touching the edge is kept.
  return view.SphereOutside(eye, radius_ * scale * 1.001f);
}

void MeshInstances::Add(const Mat4& modelview, const Vec3& colour) {
  if (!mesh_) return;
  // A full batch is drawn early instead of growing past its arrays. Add can therefore issue GL
  // calls, and nearest-first order then holds only within each part.
  if (static_cast<int32_t>(instances_.size()) == capacity_) Draw();
  instances_.push_back({modelview, colour});
}

void MeshInstances::Draw() {
  if (!mesh_ || instances_.empty()) return;
  SortNearestFirst(instances_, &order_);
  // Copies wholly outside the view would draw no pixel: they keep their place in the order
  // (so copies at equal depth keep theirs) but their vertices are never transformed.
  const ViewVolume view = ViewVolume::FromProjection(CurrentProjection());
  const int32_t vertices = mesh_->vertexCount;
  // Counts visible copies only. They are packed without gaps, so the first slots of the prepared
  // indices always fit them.
  size_t slot = 0;
  for (int32_t index : order_) {
    const Instance& instance = instances_[index];
    if (OutsideView(instance.modelview, view)) continue;
    float* position = positions_.get() + 3 * vertices * slot;
    float* normal = normals_.get() + 3 * vertices * slot;
    float* colour = colours_.get() + 3 * vertices * slot;
    for (int32_t v = 0; v < vertices; ++v) {
      TransformCorner(instance.modelview, mesh_->vertices + 3 * v, mesh_->normals + 3 * v, position + 3 * v,
                      normal + 3 * v);
      colour[3 * v] = instance.colour.x, colour[3 * v + 1] = instance.colour.y, colour[3 * v + 2] = instance.colour.z;
    }
    ++slot;
  }
  // Only the filled part is drawn: 5 visible copies of a 12-face mesh take 180 indices, and none
  // visible gives a count of 0.
  DrawEyeSpaceArrays(GL_TRIANGLES, positions_.get(), normals_.get(), colours_.get(),
                     static_cast<GLsizei>(3 * mesh_->faceCount * slot), indices_.get());
  instances_.clear();
}

namespace {

void drawCopiesBatched(const Frame& frame, const CopyLayout& layout, MeshInstances* batch) {
  // Read once for all copies, because each one starts from the caller's modelview just as
  // glPushMatrix arranges on the immediate path.
  const Mat4 base = CurrentModelview();
  for (int32_t i = 0; i < layout.count; ++i) {
    const CopyPlace copy = layout.place(frame, i);
    Mat4 modelview = base;
    // The order decides whether the position is scaled too: with scale 0.5 and x = 10, scaling
    // first moves the copy by 5, scaling later by 10. drawCopiesImmediate has to keep the same
    // order.
    if (layout.scaleFirst) ScaleMatrix(&modelview, layout.scale);
    TranslateMatrix(&modelview, copy.position.x, copy.position.y, copy.position.z);
    if (!layout.scaleFirst) ScaleMatrix(&modelview, layout.scale);
    SpinMatrix(&modelview, i, static_cast<float>(frame.time));
    batch->Add(modelview, copy.colour);
  }
  batch->Draw();
}

// Copies are drawn in index order here, without sorting or culling, each between a push and a pop
// so that its transform does not reach the next.
void drawCopiesImmediate(const Frame& frame, const DemoMesh& mesh, const CopyLayout& layout) {
  const float s = layout.scale;
  for (int32_t i = 0; i < layout.count; ++i) {
    const CopyPlace copy = layout.place(frame, i);
    glPushMatrix();
    glColor3f(copy.colour.x, copy.colour.y, copy.colour.z);
    if (layout.scaleFirst) glScalef(s, s, s);
    glTranslatef(copy.position.x, copy.position.y, copy.position.z);
    if (!layout.scaleFirst) glScalef(s, s, s);
    SpinInstance(i, static_cast<float>(frame.time));
    DrawMesh(mesh, frame.fastPath);
    glPopMatrix();
  }
}

// A side faces the eye when the eye (the origin) lies on the outer side of its plane.
bool SideFacesEye(const Mat4& m, const CubeFace& side) {
  // The normal also serves as a point on the side, which relies on its tip lying in the side's
  // plane.
  const float* n = side.normal;
  float cx = m.m[0] * n[0] + m.m[4] * n[1] + m.m[8] * n[2] + m.m[12];
  float cy = m.m[1] * n[0] + m.m[5] * n[1] + m.m[9] * n[2] + m.m[13];
  float cz = m.m[2] * n[0] + m.m[6] * n[1] + m.m[10] * n[2] + m.m[14];
  float nx = m.m[0] * n[0] + m.m[4] * n[1] + m.m[8] * n[2];
  float ny = m.m[1] * n[0] + m.m[5] * n[1] + m.m[9] * n[2];
  float nz = m.m[2] * n[0] + m.m[6] * n[1] + m.m[10] * n[2];
  // With a cube unrotated at z = -5, the side with normal (0, 0, 1) has its centre at -4 and gives
  // -4, so it is drawn; the opposite one, at -6, gives 6 and is skipped.
  return nx * cx + ny * cy + nz * cz < 0;
}

}  // namespace

void DrawSpunCopies(const Frame& frame, const DemoMesh& mesh, const CopyLayout& layout, MeshInstances* batch) {
  // The batch is touched only on the fast path; a batch that is not ready falls back to drawing
  // copy by copy.
  if (frame.fastPath && batch->Ready())
    drawCopiesBatched(frame, layout, batch);
  else
    drawCopiesImmediate(frame, mesh, layout);
}

void CubeInstances::Prepare(int32_t maxCubes) {
  // A count of zero or less becomes 0, which makes Add ignore every cube.
  capacity_ = maxCubes > 0 ? maxCubes : 0;
  cubes_.clear();
  cubes_.reserve(capacity_);
  order_.reserve(capacity_);
  // Room for all six sides with four corners of three floats, 72 per cube, so Draw needs no bounds
  // test whatever sides face the eye.
  const size_t floats = static_cast<size_t>(capacity_) * 6 * 4 * 3;
  positions_ = std::make_unique_for_overwrite<float[]>(floats);
  normals_ = std::make_unique_for_overwrite<float[]>(floats);
  colours_ = std::make_unique_for_overwrite<float[]>(floats);
}

void CubeInstances::Add(const Mat4& modelview, float frontGrey, float sideGrey) {
  if (capacity_ == 0) return;
  // As with meshes, a full batch is drawn and emptied before the next cube goes in.
  if (static_cast<int32_t>(cubes_.size()) == capacity_) Draw();
  cubes_.push_back({modelview, frontGrey, sideGrey});
}

void CubeInstances::Draw() {
  if (cubes_.empty()) return;
  SortNearestFirst(cubes_, &order_);
  // Advances only for corners written, so skipped sides leave no gaps and every four entries form
  // one quad.
  size_t corner = 0;
  for (int32_t index : order_) {
    const Cube& cube = cubes_[index];
    for (int s = 0; s < 6; ++s) {
      const CubeFace& side = kCubeFaces[s];
      if (!SideFacesEye(cube.modelview, side)) continue;
      // DrawCube sets the front grey for sides 0 and 1 and the side grey from side 1 on.
      const float grey = s == 0 ? cube.frontGrey : cube.sideGrey;
      for (const auto& point : side.corners) {
        TransformCorner(cube.modelview, point, side.normal, &positions_[3 * corner], &normals_[3 * corner]);
        colours_[3 * corner] = colours_[3 * corner + 1] = colours_[3 * corner + 2] = grey;
        ++corner;
      }
    }
  }
  DrawEyeSpaceArrays(GL_QUADS, positions_.get(), normals_.get(), colours_.get(), static_cast<GLsizei>(corner),
                     nullptr);
  cubes_.clear();
}
