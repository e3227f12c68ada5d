// Buffer objects of a prepared scene: static ones per object, the volume index buffer
// (filled once) and the volume vertex buffer (overwritten by every shadow pass).
#include "engine/scene/buffers.h"

#include <SDL.h>

#include "engine/scene/placement.h"
#include "engine/scene/prepare.h"
#include "engine/scene/render-internal.h"
#include "runtime/gl.h"

namespace {

// Sizes count up from faces: 10 faces make 30 quads, hence 120 vertices or 180 indices. The
// constants are 64-bit, so the products built on them are too.
constexpr int64_t kQuadsPerFace = 3;
constexpr int64_t kVerticesPerQuad = 4;
constexpr int64_t kIndicesPerQuad = 6;

// A context alone is not enough: the ARB entry points are pointers that can be null, and calling a
// null one would crash.
bool buffersAvailable() {
  return SDL_GL_GetCurrentContext() && glGenBuffersARB && glBindBufferARB && glBufferDataARB && glDeleteBuffersARB;
}

// A new buffer object bound to the target with the bytes (data may be null: room only).
uint32_t newBuffer(GLenum target, int64_t bytes, const void* data, GLenum usage) {
  GLuint name = 0;
  glGenBuffersARB(1, &name);
  glBindBufferARB(target, name);
  glBufferDataARB(target, static_cast<GLsizeiptrARB>(bytes), data, usage);
  // Unbinding matters because GL reads later array pointers as offsets into whatever buffer is
  // still bound.
  glBindBufferARB(target, 0);
  return name;
}

// Overwrites the object's buffer names without deleting them, so the old ones must be released
// first, as PrepareSceneBuffers does.
void prepareObjectBuffers(const _3DK_SCENE* scene, int32_t index) {
  _3DK_OBJECT& o = scene->objects[index];
  const int64_t vertices = o.vertexcount;
  if (vertices > 0 && o.vertices)
    o.vertexbuffer = newBuffer(GL_ARRAY_BUFFER_ARB, vertices * int64_t(sizeof(_3DK_VECTOR)), o.vertices,
                               GL_STATIC_DRAW_ARB);
  if (o.facecount > 0 && o.faces)
    o.indexbuffer = newBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, o.facecount * int64_t(sizeof(_3DK_FACE)), o.faces,
                              GL_STATIC_DRAW_ARB);
  // Without normals the object still gets a buffer, of zero bytes, so a non-zero name here does
  // not prove that there is data. The UV buffer below works the same way.
  const bool normals = o.hasnormals && o.normals;
  o.normalbuffer = newBuffer(GL_ARRAY_BUFFER_ARB, normals ? vertices * int64_t(sizeof(_3DK_VECTOR)) : 0,
                             normals ? o.normals : nullptr, GL_STATIC_DRAW_ARB);
  const _3DK_MATERIAL* m = ObjectMaterial(scene, index);
  const bool uvs = o.hasuv && o.uvs && m && m->textured;
  o.uvbuffer = newBuffer(GL_ARRAY_BUFFER_ARB, uvs ? vertices * int64_t(sizeof(_3DK_TEXTCOORD)) : 0,
                         uvs ? o.uvs : nullptr, GL_STATIC_DRAW_ARB);
}

void deleteBuffer(uint32_t* name, bool current) {
  if (*name && current) glDeleteBuffersARB(1, name);
  *name = 0;
}

}  // namespace

void PrepareSceneBuffers(_3DK_SCENE* scene) {
  // This return comes before the release, so names the scene already holds stay as they are.
  if (!buffersAvailable()) return;
  ReleaseSceneBuffers(scene);  // a scene prepared again keeps no old buffers
  if (scene->volumeindex && scene->volumefaces > 0) {
    const int64_t quads = scene->volumefaces * kQuadsPerFace;
    scene->volumeindexbuffer = newBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, quads * kIndicesPerQuad * int64_t(sizeof(int32_t)),
                                         scene->volumeindex, GL_DYNAMIC_DRAW_ARB);
    // Sized by maxfaces, not volumefaces: the buffer holds one object's quads at a time, while the
    // index buffer covers volumefaces.
    const int64_t objectQuads = int64_t(scene->maxfaces) * kQuadsPerFace;
    scene->volumevertexbuffer = newBuffer(GL_ARRAY_BUFFER_ARB,
                                          objectQuads * kVerticesPerQuad * int64_t(sizeof(_3DK_VECTOR)), nullptr,
                                          GL_DYNAMIC_DRAW_ARB);
  }
  for (int32_t i = 0; scene->objects && i < scene->objectcount; ++i) prepareObjectBuffers(scene, i);
}

void ReleaseSceneBuffers(_3DK_SCENE* scene) {
  const bool current = buffersAvailable();
  deleteBuffer(&scene->volumeindexbuffer, current);
  deleteBuffer(&scene->volumevertexbuffer, current);
  for (int32_t i = 0; scene->objects && i < scene->objectcount; ++i) {
    _3DK_OBJECT& o = scene->objects[i];
    // Goes through pointers so that deleteBuffer can zero the fields themselves, which makes a
    // second release harmless.
    for (uint32_t* name : {&o.vertexbuffer, &o.indexbuffer, &o.normalbuffer, &o.uvbuffer}) deleteBuffer(name, current);
  }
}

void SceneBuffersStart() { SceneSetGLHooks(PrepareSceneBuffers, ReleaseSceneBuffers); }
