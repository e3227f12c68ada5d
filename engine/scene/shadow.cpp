// The shadow pass: light-facing flags, silhouette and extrusion on the CPU into the
// scene's volume array (no allocation per frame), then two stencil draws of the quads,
// counted in front of or behind the scene's depth per caster.
#include "engine/scene/shadow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/scene/placement.h"
#include "engine/scene/prepare.h"
#include "engine/scene/render-internal.h"
#include "engine/scene/render.h"

namespace {

constexpr int32_t kVerticesPerQuad = 4;
constexpr int32_t kIndicesPerQuad = 6;
constexpr int32_t kEdgesPerFace = 3;
// Pushes the caps and sides of a depth-fail volume a little behind the caster's own
// faces, so that a lit face is never counted as lying behind its own front cap.
constexpr float kCapOffsetFactor = 1, kCapOffsetUnits = 4;
// Widens the near rectangle's ball against rounding in the reach test.
constexpr float kReachMargin = 1.01f;

// Depth clamping (GL 3.2, GL_ARB_depth_clamp or GL_NV_depth_clamp) keeps a volume's far
// cap from being clipped by the far plane.
bool depthClampExists() {
  static int exists = -1;
  if (exists < 0) {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    int major = 0, minor = 0;
    if (version) sscanf(version, "%d.%d", &major, &minor);
    exists = major > 3 || (major == 3 && minor >= 2) ||
             (extensions && (strstr(extensions, "GL_ARB_depth_clamp") || strstr(extensions, "GL_NV_depth_clamp")));
  }
  return exists == 1;
}

float length(_3DK_VECTOR v) { return std::sqrt(Dot(v, v)); }

// The inverse of a column-major 4 x 4 matrix by Gauss-Jordan elimination; false when it
// is singular.
bool invert(const double m[16], double out[16]) {
  double a[4][8];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      a[r][c] = m[c * 4 + r];
      a[r][c + 4] = r == c;
    }
  for (int c = 0; c < 4; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 4; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    if (a[pivot][c] == 0) return false;
    std::swap(a[c], a[pivot]);
    const double scale = 1 / a[c][c];
    for (double& value : a[c]) value *= scale;
    for (int r = 0; r < 4; ++r) {
      if (r == c) continue;
      const double factor = a[r][c];
      for (int k = 0; k < 8; ++k) a[r][k] -= factor * a[c][k];
    }
  }
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[c * 4 + r] = a[r][c + 4];
  return true;
}

// The ball around the near rectangle of the current projection and modelview, in the
// coordinates the volumes are drawn in; false for a singular view.
bool nearBall(ShadowBall* ball) {
  float projection[16], modelview[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
  double view[16], inverse[16];
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += double(projection[k * 4 + r]) * modelview[c * 4 + k];
      view[c * 4 + r] = sum;
    }
  if (!invert(view, inverse)) return false;
  _3DK_VECTOR corners[4];
  for (int i = 0; i < 4; ++i) {
    const double clip[4] = {i & 1 ? 1.0 : -1.0, i & 2 ? 1.0 : -1.0, -1, 1};
    double p[4];
    for (int r = 0; r < 4; ++r) p[r] = inverse[r] * clip[0] + inverse[4 + r] * clip[1] + inverse[8 + r] * clip[2] + inverse[12 + r];
    if (p[3] == 0) return false;
    corners[i] = {float(p[0] / p[3]), float(p[1] / p[3]), float(p[2] / p[3])};
  }
  ball->centre = (corners[0] + corners[1] + corners[2] + corners[3]) * 0.25f;
  ball->radius = 0;
  for (const _3DK_VECTOR& corner : corners) ball->radius = std::max(ball->radius, length(corner - ball->centre));
  ball->radius *= kReachMargin;
  return true;
}

// The ball around the object's vertices moved by offset (the centre of their box).
ShadowBall casterBall(const _3DK_OBJECT& o, _3DK_VECTOR offset) {
  _3DK_VECTOR lo = o.vertices[0], hi = o.vertices[0];
  for (int32_t v = 1; v < o.vertexcount; ++v) {
    const _3DK_VECTOR& p = o.vertices[v];
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  const _3DK_VECTOR centre = (lo + hi) * 0.5f;
  float radius = 0;
  for (int32_t v = 0; v < o.vertexcount; ++v) radius = std::max(radius, Dot(o.vertices[v] - centre, o.vertices[v] - centre));
  return {centre + offset, std::sqrt(radius) * kReachMargin};
}

// The cap indices of the last build, kept between frames so that a frame allocates
// nothing once the largest caster has been seen.
std::vector<int32_t>& capIndices() {
  static std::vector<int32_t> indices;
  return indices;
}

// The caps after the side quads (ShadowCaps); false when they do not fit the volume array.
bool writeCaps(_3DK_SCENE* scene, const _3DK_OBJECT& o, _3DK_VECTOR light, _3DK_VECTOR offset, int32_t sideQuads,
               ShadowCaps* caps) {
  const int64_t room = int64_t(scene->volumefaces) * kEdgesPerFace * kVerticesPerQuad;
  if (int64_t(sideQuads) * kVerticesPerQuad + 2 * int64_t(o.vertexcount) > room) return false;
  _3DK_VECTOR* front = scene->volume + int64_t(sideQuads) * kVerticesPerQuad;
  _3DK_VECTOR* back = front + o.vertexcount;
  const float extrusion = scene->volumelength;
  for (int32_t v = 0; v < o.vertexcount; ++v) {
    const _3DK_VECTOR p = o.vertices[v] + offset;
    front[v] = p;
    back[v] = p + (p - light) * extrusion;
  }
  std::vector<int32_t>& indices = capIndices();
  indices.clear();
  for (int32_t f = 0; f < o.facecount; ++f) {
    if (!o.lightvisible[f]) continue;
    indices.insert(indices.end(), {o.faces[f].a, o.faces[f].b, o.faces[f].c});
  }
  caps->vertices = o.vertexcount;
  caps->triangles = int32_t(indices.size() / 3);
  caps->indices = indices.data();
  return true;
}

// Where the volume's vertices are drawn from: the volume vertex buffer or memory.
struct VolumeSource {
  const void* indices;  // of the side quads
  uintptr_t vertices;   // base of the vertex pointer (an offset into the buffer, or an address)

  const void* vertexAt(int64_t bytes) const { return reinterpret_cast<const void*>(vertices + uintptr_t(bytes)); }
};

// The volume's vertices (the side quads' and the caps') into the volume vertex buffer
// (overwritten in place while they fit its room) or, without buffer objects, straight from
// memory.
VolumeSource uploadVolume(const _3DK_SCENE* scene, int32_t quads, const ShadowCaps& caps) {
  const int64_t vertices = int64_t(quads) * kVerticesPerQuad + (caps.indices ? 2 * int64_t(caps.vertices) : 0);
  const int64_t bytes = vertices * int64_t(sizeof(_3DK_VECTOR));
  const bool buffers = scene->volumevertexbuffer && scene->volumeindexbuffer && glBindBufferARB;
  glEnableClientState(GL_VERTEX_ARRAY);
  if (!buffers) {
    glVertexPointer(3, GL_FLOAT, sizeof(_3DK_VECTOR), scene->volume);
    return {scene->volumeindex, reinterpret_cast<uintptr_t>(scene->volume)};
  }
  BindGLBuffer(GL_ARRAY_BUFFER_ARB, scene->volumevertexbuffer);
  const int64_t room = int64_t(scene->maxfaces) * kEdgesPerFace * kVerticesPerQuad * int64_t(sizeof(_3DK_VECTOR));
  if (bytes <= room) {
    glBufferSubDataARB(GL_ARRAY_BUFFER_ARB, 0, bytes, scene->volume);
  } else {
    glBufferDataARB(GL_ARRAY_BUFFER_ARB, bytes, scene->volume, GL_DYNAMIC_DRAW_ARB);
  }
  glVertexPointer(3, GL_FLOAT, sizeof(_3DK_VECTOR), nullptr);
  BindGLBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, scene->volumeindexbuffer);
  return {nullptr, 0};
}

// One side of the volume: the side quads and, for a closed volume, both caps (the back
// cap from the extruded vertices with the winding reversed). culled: the faces left out.
void drawVolume(const VolumeSource& source, int32_t quads, const ShadowCaps& caps, GLenum culled) {
  glCullFace(culled);
  glVertexPointer(3, GL_FLOAT, sizeof(_3DK_VECTOR), source.vertexAt(0));
  glDrawElements(GL_TRIANGLES, quads * kIndicesPerQuad, GL_UNSIGNED_INT, source.indices);
  if (!caps.indices || caps.triangles == 0) return;
  BindGLBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
  const int64_t frontBytes = int64_t(quads) * kVerticesPerQuad * int64_t(sizeof(_3DK_VECTOR));
  const int64_t backBytes = frontBytes + int64_t(caps.vertices) * int64_t(sizeof(_3DK_VECTOR));
  glVertexPointer(3, GL_FLOAT, sizeof(_3DK_VECTOR), source.vertexAt(frontBytes));
  glDrawElements(GL_TRIANGLES, 3 * caps.triangles, GL_UNSIGNED_INT, caps.indices);
  GLint front = GL_CCW;
  glGetIntegerv(GL_FRONT_FACE, &front);
  glFrontFace(front == GL_CCW ? GL_CW : GL_CCW);
  glVertexPointer(3, GL_FLOAT, sizeof(_3DK_VECTOR), source.vertexAt(backBytes));
  glDrawElements(GL_TRIANGLES, 3 * caps.triangles, GL_UNSIGNED_INT, caps.indices);
  glFrontFace(front);
}

// The plain (saturating) increment and decrement are enough: each caster's increments are
// drawn before its decrements and its own count never ends below zero (in front of the
// depth from outside the volume, behind it anywhere for a closed volume), so a clamp at
// zero never loses a count, and no pixel lies behind 255 faces of one volume.
void countVolume(const _3DK_SCENE* scene, int32_t quads, const ShadowCaps& caps) {
  const VolumeSource source = uploadVolume(scene, quads, caps);
  if (!caps.indices) {
    glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    drawVolume(source, quads, caps, GL_BACK);
    glStencilOp(GL_KEEP, GL_KEEP, GL_DECR);
    drawVolume(source, quads, caps, GL_FRONT);
    return;
  }
  glEnable(GL_DEPTH_CLAMP);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(kCapOffsetFactor, kCapOffsetUnits);
  glStencilOp(GL_KEEP, GL_INCR, GL_KEEP);
  drawVolume(source, quads, caps, GL_FRONT);
  if (source.indices == nullptr) BindGLBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, scene->volumeindexbuffer);
  glStencilOp(GL_KEEP, GL_DECR, GL_KEEP);
  drawVolume(source, quads, caps, GL_BACK);
  glPolygonOffset(0, 0);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glDisable(GL_DEPTH_CLAMP);
}

void enterShadowState() {
  glEnable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_STENCIL_TEST);
  glDepthMask(GL_FALSE);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glStencilFunc(GL_ALWAYS, 0, ~0u);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
}

void leaveShadowState() {
  glCullFace(GL_BACK);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  glDepthMask(GL_TRUE);
  glEnable(GL_TEXTURE_2D);
}

}  // namespace

int32_t BuildShadowVolume(_3DK_SCENE* scene, int32_t object, _3DK_VECTOR light, _3DK_VECTOR offset,
                          ShadowCaps* caps) {
  scene->volumequads = 0;
  if (object < 0 || object >= scene->objectcount) return 0;
  const _3DK_OBJECT& o = scene->objects[object];
  if (!o.facenormals || !o.facecenters || !o.lightvisible || !o.contour || !o.faces || !o.vertices ||
      !scene->volume || o.facecount > scene->volumefaces)
    return 0;
  // A face faces the light when dot(centre + offset - L, normal) > 0.
  const _3DK_VECTOR origin = light - offset;
  uint8_t* lit = o.lightvisible;
  for (int32_t f = 0; f < o.facecount; ++f) lit[f] = Dot(o.facecenters[f] - origin, o.facenormals[f]) > 0;
  // Silhouette edges of lit faces, extruded by volumelength in the same face and edge order.
  const float extrusion = scene->volumelength;
  _3DK_VECTOR* out = scene->volume;
  int32_t quads = 0;
  for (int32_t f = 0; f < o.facecount; ++f) {
    uint8_t* contour = o.contour + kEdgesPerFace * f;
    for (int32_t k = 0; k < kEdgesPerFace; ++k) {
      const int32_t n = o.neighbours ? o.neighbours[f].at(k) : -1;
      contour[k] = lit[f] && (n < 0 || n >= o.facecount || !lit[n]);
      if (!contour[k]) continue;
      const _3DK_VECTOR a = o.vertices[o.faces[f].at(k)] + offset;
      const _3DK_VECTOR b = o.vertices[o.faces[f].at((k + 1) % kEdgesPerFace)] + offset;
      out[0] = a;
      out[1] = a + (a - light) * extrusion;
      out[2] = b + (b - light) * extrusion;
      out[3] = b;
      out += kVerticesPerQuad;
      ++quads;
    }
  }
  if (caps) {
    *caps = ShadowCaps{};
    writeCaps(scene, o, light, offset, quads, caps);
  }
  scene->volumequads = quads;
  return quads;
}

bool ShadowMayReach(const ShadowBall& caster, _3DK_VECTOR light, const ShadowBall& view) {
  const _3DK_VECTOR toCaster = caster.centre - light;
  const float reach = length(toCaster);
  if (reach <= caster.radius) return true;
  const _3DK_VECTOR axis = toCaster * (1 / reach);
  const float sine = caster.radius / reach, cosine = std::sqrt(1 - sine * sine);
  // In the plane of the axis and the view's centre: the distance to the cone's side line
  // (negative inside the cone), or to the light when the nearest point of that line lies
  // behind the light.
  const _3DK_VECTOR toView = view.centre - light;
  const float along = Dot(toView, axis);
  const float across = length(toView - axis * along);
  const float alongSide = along * cosine + across * sine;
  const float distance = alongSide < 0 ? length(toView) : across * cosine - along * sine;
  return distance <= view.radius;
}

ShadowCount ChooseShadowCount(const _3DK_SCENE* scene, int32_t object, _3DK_VECTOR light, _3DK_VECTOR offset) {
  const _3DK_OBJECT& o = scene->objects[object];
  if (!depthClampExists() || o.vertexcount <= 0 || !o.vertices || !ObjectIsClosed(o)) return ShadowCount::kDepthPass;
  ShadowBall view;
  if (!nearBall(&view)) return ShadowCount::kDepthFail;
  return ShadowMayReach(casterBall(o, offset), light, view) ? ShadowCount::kDepthFail : ShadowCount::kDepthPass;
}

void ShadowPass(_3DK_SCENE* scene, _3DK_VECTOR light, float time) {
  enterShadowState();
  for (int32_t i = 0; i < scene->objectcount; ++i) {
    const _3DK_OBJECT& o = scene->objects[i];
    if (!o.visible || !o.castshadow) continue;
    const _3DK_VECTOR offset = ObjectOffsetAt(scene, i, time);
    ShadowCaps caps;
    const bool closed = ChooseShadowCount(scene, i, light, offset) == ShadowCount::kDepthFail;
    const int32_t quads = BuildShadowVolume(scene, i, light, offset, closed ? &caps : nullptr);
    if (quads == 0 && caps.triangles == 0) continue;
    countVolume(scene, quads, caps);
    glDisableClientState(GL_VERTEX_ARRAY);
    BindGLBuffer(GL_ARRAY_BUFFER_ARB, 0);
    BindGLBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
  }
  leaveShadowState();
}
void RenderSceneShadowed(_3DK_SCENE* scene, float time) {
  RenderSceneEyeLights(scene, time);
  ShadowPass(scene, LightPositionOf(scene, 0, time), time);
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_EQUAL, 0, ~0u);
  RenderScene(scene, time);
  glDisable(GL_STENCIL_TEST);
}
