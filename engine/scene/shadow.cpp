// The shadow pass: light-facing flags, silhouette and extrusion on the CPU into the
// scene's volume array (no allocation per frame), then two stencil draws of the quads.
#include "engine/scene/shadow.h"

#include <cstdio>
#include <cstring>

#include "engine/scene/placement.h"
#include "engine/scene/render-internal.h"
#include "engine/scene/render.h"

namespace {

constexpr int32_t kVerticesPerQuad = 4;
constexpr int32_t kIndicesPerQuad = 6;
constexpr int32_t kEdgesPerFace = 3;

// Wrapping stencil increments (GL 1.4 or GL_EXT_stencil_wrap) count right even where more
// than 255 volumes overlap.
bool stencilWraps() {
  static int wraps = -1;
  if (wraps < 0) {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    int major = 0, minor = 0;
    if (version) sscanf(version, "%d.%d", &major, &minor);
    wraps = major > 1 || (major == 1 && minor >= 4) || (extensions && strstr(extensions, "GL_EXT_stencil_wrap"));
  }
  return wraps == 1;
}

// The quads into the volume vertex buffer (overwritten in place while they fit its room)
// or, without buffer objects, straight from memory. Answers the index source.
const void* uploadQuads(const _3DK_SCENE* scene, int32_t quads) {
  const int64_t bytes = int64_t(quads) * kVerticesPerQuad * int64_t(sizeof(_3DK_VECTOR));
  const bool buffers = scene->volumevertexbuffer && scene->volumeindexbuffer && glBindBufferARB;
  glEnableClientState(GL_VERTEX_ARRAY);
  if (!buffers) {
    glVertexPointer(3, GL_FLOAT, sizeof(_3DK_VECTOR), scene->volume);
    return scene->volumeindex;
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
  return nullptr;
}

void stencilQuads(int32_t quads, const void* indices, GLenum operation, GLenum culled) {
  glStencilOp(GL_KEEP, GL_KEEP, operation);
  glCullFace(culled);
  glDrawElements(GL_TRIANGLES, quads * kIndicesPerQuad, GL_UNSIGNED_INT, indices);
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

int32_t BuildShadowVolume(_3DK_SCENE* scene, int32_t object, _3DK_VECTOR light, _3DK_VECTOR offset) {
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
  const float length = scene->volumelength;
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
      out[1] = a + (a - light) * length;
      out[2] = b + (b - light) * length;
      out[3] = b;
      out += kVerticesPerQuad;
      ++quads;
    }
  }
  scene->volumequads = quads;
  return quads;
}

void ShadowPass(_3DK_SCENE* scene, _3DK_VECTOR light, float time) {
  enterShadowState();
  const GLenum increment = stencilWraps() ? GL_INCR_WRAP : GL_INCR;
  const GLenum decrement = stencilWraps() ? GL_DECR_WRAP : GL_DECR;
  for (int32_t i = 0; i < scene->objectcount; ++i) {
    const _3DK_OBJECT& o = scene->objects[i];
    if (!o.visible || !o.castshadow) continue;
    const int32_t quads = BuildShadowVolume(scene, i, light, ObjectOffsetAt(scene, i, time));
    if (quads == 0) continue;
    const void* indices = uploadQuads(scene, quads);
    stencilQuads(quads, indices, increment, GL_BACK);
    stencilQuads(quads, indices, decrement, GL_FRONT);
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
