// The renderer: camera and lights, the material state block, the lit and scene-light
// object draws, the variants, picking, wireframes, silhouettes and the object lookups.
#include "engine/scene/render.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <string>

#include "engine/host.h"
#include "engine/scene/buffers.h"
#include "engine/scene/framebuffer.h"
#include "engine/scene/mirror.h"
#include "engine/scene/placement.h"
#include "engine/scene/render-internal.h"
#include "engine/scene/tracks.h"
#include "framework/base/error.h"
#include "framework/base/file.h"
#include "framework/base/log.h"
#include "runtime/binding.h"

SceneGLSettings sceneGLSettings;

namespace {

constexpr int32_t kSelectBufferSize = 512;
constexpr int32_t kSelectRecordWords = 4;  // name count, minimum depth, maximum depth, name
constexpr int32_t kEnvironmentMode = 3;    // texture cache mode of environment maps and sprites
constexpr float kMaxShininess = 128;       // the largest exponent GL takes

// How an object is drawn: the lit draw of the main variants or the scene-light draw of
// the eye-light variant; worldscale per object except in the mirrored variant.
struct DrawStyle {
  bool sceneLight = false;
  bool worldScale = true;
};

// What sets the variants of the lit passes apart.
struct Variant {
  bool scaled = false;         // projscale on the projection
  bool plainState = false;     // no clip plane, no per-material depth function
  bool eyeLights = false;      // lights before the camera, scene-light draw
  bool mirrored = false;       // worldscale after the camera
};

// The lowest pass number above `after` (and not above maxpass) of a visible object; -1 when none.
int32_t nextPass(const _3DK_SCENE* scene, int64_t after) {
  int32_t next = -1;
  for (int32_t i = 0; i < scene->objectcount; ++i) {
    const _3DK_OBJECT& o = scene->objects[i];
    if (!o.visible || o.passno <= after || o.passno > scene->maxpass) continue;
    if (next < 0 || o.passno < next) next = o.passno;
  }
  return next;
}

// Visits every visible object, pass after pass from 0 to maxpass, in index order inside a
// pass. Only passes that hold objects are walked, so a huge maxpass costs nothing.
template <typename Visit>
void forEachInPassOrder(const _3DK_SCENE* scene, Visit visit) {
  for (int32_t pass = nextPass(scene, -1); pass >= 0; pass = nextPass(scene, pass)) {
    for (int32_t i = 0; i < scene->objectcount; ++i) {
      if (scene->objects[i].visible && scene->objects[i].passno == pass) visit(i);
    }
  }
}

void setMaterialColour(GLenum which, const _3DK_RGB& colour, float scale, float alpha) {
  const GLfloat value[4] = {colour.r * scale, colour.g * scale, colour.b * scale, alpha};
  glMaterialfv(GL_FRONT_AND_BACK, which, value);
}

void setFog(const _3DK_OBJECT& o) {
  if (!o.fog) {
    glDisable(GL_FOG);
    return;
  }
  static constexpr GLint kModes[] = {GL_LINEAR, GL_EXP, GL_EXP2};
  glEnable(GL_FOG);
  glFogi(GL_FOG_MODE, kModes[o.fogmode < 3 ? o.fogmode : 0]);
  glFogf(GL_FOG_DENSITY, o.fogparam.density);
  glFogf(GL_FOG_START, o.fogparam.start);
  glFogf(GL_FOG_END, o.fogparam.end);
  const GLfloat colour[4] = {o.fogcolor.r, o.fogcolor.g, o.fogcolor.b, o.fogcolor.a};
  glFogfv(GL_FOG_COLOR, colour);
}

bool hasTurnTracks(const _3DK_OBJECT& o) {
  return (o.rotkeycount > 0 && o.rotkeys) || (o.scalekeycount > 0 && o.scalekeys);
}

// The rotation and scale tracks at the time (about the current origin).
void applyTurnTracks(const _3DK_SCENE* scene, int32_t index, float time) {
  const _3DK_OBJECT& o = scene->objects[index];
  if (o.rotkeycount > 0 && o.rotkeys) {
    const _3DK_KEYQUAT r = ObjectRotationAt(scene, index, time);
    const float w = r.q[0], x = r.q[1], y = r.q[2], z = r.q[3];
    // Column after column, as GL takes it.
    const GLfloat m[16] = {1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y), 0,
                           2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x), 0,
                           2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y), 0,
                           0, 0, 0, 1};
    glMultMatrixf(m);
  }
  if (o.scalekeycount > 0 && o.scalekeys) {
    const _3DK_VECTOR s = ObjectScaleAt(scene, index, time);
    glScalef(s.x, s.y, s.z);
  }
}

// The rotation and scale tracks about the pivot, for the draws that apply no other
// rotation (silhouettes, wireframes); nothing for an object without those tracks.
void turnAboutPivot(const _3DK_SCENE* scene, int32_t index, float time) {
  const _3DK_OBJECT& o = scene->objects[index];
  if (!hasTurnTracks(o)) return;
  glTranslatef(o.pivot.x, o.pivot.y, o.pivot.z);
  applyTurnTracks(scene, index, time);
  glTranslatef(-o.pivot.x, -o.pivot.y, -o.pivot.z);
}

// Position track, rotation and scale tracks and the rotation angles about the pivot,
// world offset and (when asked) world scale.
void placeObject(const _3DK_SCENE* scene, int32_t index, float time, bool world, bool worldScale) {
  const _3DK_OBJECT& o = scene->objects[index];
  if (o.poskeycount) {
    const _3DK_VECTOR at = ObjectOffsetAt(scene, index, time);
    glTranslatef(at.x, at.y, at.z);
  }
  glTranslatef(o.pivot.x, o.pivot.y, o.pivot.z);
  applyTurnTracks(scene, index, time);
  glRotatef(o.rotation.x, 1, 0, 0);
  glRotatef(o.rotation.y, 0, 1, 0);
  glRotatef(o.rotation.z, 0, 0, 1);
  glTranslatef(-o.pivot.x, -o.pivot.y, -o.pivot.z);
  if (!world) return;
  const _3DK_SETTINGS& s = sceneSettings;
  glTranslatef(s.worldoffset.x, s.worldoffset.y, s.worldoffset.z);
  if (worldScale) glScalef(s.worldscale.x, s.worldscale.y, s.worldscale.z);
}

bool distanceCulled(const _3DK_SCENE* scene, const _3DK_OBJECT& o) {
  if (o.distancecull == 0) return false;
  if (o.distancecull != 1) return true;
  const _3DK_VECTOR d = sceneSettings.eye - o.pivot;
  return std::sqrt(Dot(d, d)) > scene->viewdistance;
}

float maxAnisotropy() {
  static float maximum = 0;
  if (maximum == 0) glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maximum);
  return maximum;
}

// True when the bound texture minifies through mipmaps. Anisotropic filtering is set only
// on those: on a texture of one level (a frame-buffer copy, modes 0 and 1) it buys nothing
// and drives a software rasterizer to minutes per frame at grazing angles.
bool boundTextureHasMipmaps() {
  GLint filter = GL_LINEAR;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
  return filter != GL_LINEAR && filter != GL_NEAREST;
}

void bindMaterialTexture(const _3DK_MATERIAL& m, bool anisotropic) {
  if (!m.textured) {
    glDisable(GL_TEXTURE_2D);
    return;
  }
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, m.texture);
  if (anisotropic && sceneSettings.anisotropic && glExtAnisotropic && m.texture && boundTextureHasMipmaps())
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, maxAnisotropy());
  const GLint wrap = m.texturewrap == 1 ? GL_CLAMP_TO_EDGE : GL_REPEAT;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

// Material colours, shininess and the current colour; true when the vertex colours of the
// object are to be used: in the scene-light draw for an object without scenelight, in the
// lit draw for every object that has them under an opaque material (the colour array
// holds no alpha, so a see-through material keeps its own colours).
bool setMaterialColours(const _3DK_SCENE* scene, const _3DK_OBJECT& o, const _3DK_MATERIAL& m, bool sceneLight) {
  const bool scaled = sceneLight && o.scenelight;
  const float factor = scaled ? scene->lightfactor : 1;
  const float alpha = scaled ? 1 : m.constantalpha;
  setMaterialColour(GL_AMBIENT, m.ambient, 1, m.constantalpha);
  setMaterialColour(GL_DIFFUSE, m.diffuse, factor, alpha);
  setMaterialColour(GL_SPECULAR, m.specular, factor, alpha);
  glShadeModel(GL_SMOOTH);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(static_cast<float>(m.shine), 0.0f, kMaxShininess));
  const _3DK_RGB& current = scaled ? m.diffuse : m.ambient;
  glColor4f(current.r, current.g, current.b, m.constantalpha);
  if (!o.hascolors || !o.colors) return false;
  return sceneLight ? !o.scenelight : m.constantalpha >= 1;
}

void setTextureMatrix(const _3DK_OBJECT& o, const _3DK_MATERIAL& m, float time, bool scroll) {
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glScalef(m.utile, m.vtile, 1);
  if (scroll) glTranslatef(time * o.texscroll.x, time * o.texscroll.y, time * o.texscroll.z);
  glMatrixMode(GL_MODELVIEW);
}

// A client array from the object's buffer object when it has one (and buffers are asked
// for), from memory otherwise.
const void* arraySource(bool buffers, uint32_t buffer, const void* memory) {
  const bool useBuffer = buffers && buffer && glBindBufferARB;
  BindGLBuffer(GL_ARRAY_BUFFER_ARB, useBuffer ? buffer : 0);
  return useBuffer ? nullptr : memory;
}

void bindObjectArrays(const _3DK_OBJECT& o, const _3DK_MATERIAL& m, bool buffers, bool colours) {
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, sizeof(_3DK_VECTOR), arraySource(buffers, o.vertexbuffer, o.vertices));
  if (o.hasnormals && (o.normals || (buffers && o.normalbuffer))) {
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, sizeof(_3DK_VECTOR), arraySource(buffers, o.normalbuffer, o.normals));
  }
  if (o.hasuv && m.textured && (o.uvs || (buffers && o.uvbuffer))) {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, sizeof(_3DK_TEXTCOORD), arraySource(buffers, o.uvbuffer, o.uvs));
  }
  if (colours) {
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(3, GL_FLOAT, sizeof(_3DK_RGB), arraySource(false, 0, o.colors));
  }
  BindGLBuffer(GL_ARRAY_BUFFER_ARB, 0);
}

void unbindObjectArrays() {
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  BindGLBuffer(GL_ARRAY_BUFFER_ARB, 0);
  BindGLBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
}

// Triangles to draw: all, or the first facefraction of them (never more than all).
int32_t facesToDraw(const _3DK_OBJECT& o, float fraction) {
  if (fraction < 0) return o.facecount;
  const double part = static_cast<double>(o.facecount) * std::min(fraction, 1.0f);
  return static_cast<int32_t>(part);
}

void drawFaces(const _3DK_OBJECT& o, bool buffers, int32_t faces) {
  const bool useBuffer = buffers && o.indexbuffer && glBindBufferARB;
  if (faces <= 0 || (!useBuffer && !o.faces)) return;
  BindGLBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, useBuffer ? o.indexbuffer : 0);
  glDrawElements(GL_TRIANGLES, 3 * faces, GL_UNSIGNED_INT, useBuffer ? nullptr : o.faces);
}

void environmentPass(const _3DK_OBJECT& o, const _3DK_MATERIAL& m, bool buffers) {
  glBindTexture(GL_TEXTURE_2D, m.envtexture);
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  glEnable(GL_TEXTURE_GEN_S);
  glEnable(GL_TEXTURE_GEN_T);
  glDepthFunc(GL_EQUAL);
  glEnable(GL_BLEND);
  if (m.envalphablend) {
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    glBlendFunc(GL_ONE, GL_ONE);
  }
  glColor4f(m.envcolor.r, m.envcolor.g, m.envcolor.b, m.envalpha);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  drawFaces(o, buffers, o.facecount);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glDisable(GL_BLEND);
}

// The lit draw (from the buffer objects) or the scene-light draw (from memory).
void drawObject(const _3DK_SCENE* scene, int32_t index, float time, DrawStyle style) {
  const _3DK_OBJECT& o = scene->objects[index];
  const _3DK_MATERIAL* m = ObjectMaterial(scene, index);
  if (!m) return;
  const bool lit = !style.sceneLight;
  if (lit) setFog(o);
  glPushMatrix();
  placeObject(scene, index, time, lit, style.worldScale);
  if (!distanceCulled(scene, o)) {
    if (o.backfacecull) {
      glEnable(GL_CULL_FACE);
    } else {
      glDisable(GL_CULL_FACE);
    }
    if (m->receivelight) {
      glEnable(GL_LIGHTING);
    } else {
      glDisable(GL_LIGHTING);
    }
    bindMaterialTexture(*m, lit);
    const bool colours = setMaterialColours(scene, o, *m, style.sceneLight);
    setTextureMatrix(o, *m, time, lit);
    bindObjectArrays(o, *m, lit, colours);
    // A scale track scales the normals too: lighting needs them of unit length again.
    const bool scaled = o.scalekeycount > 0 && o.scalekeys;
    if (scaled) glEnable(GL_NORMALIZE);
    // In the lit draw the vertex colours are the surface's ambient and diffuse colours.
    const bool colourMaterial = lit && colours;
    if (colourMaterial) {
      glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
      glEnable(GL_COLOR_MATERIAL);
    }
    drawFaces(o, lit, lit ? facesToDraw(o, sceneSettings.facefraction) : o.facecount);
    if (colourMaterial) glDisable(GL_COLOR_MATERIAL);
    if (lit && m->envmap) environmentPass(o, *m, lit);
    if (scaled) glDisable(GL_NORMALIZE);
    unbindObjectArrays();
  }
  glPopMatrix();
  glDisable(GL_FOG);
}

// Winding that keeps front faces in front under a scale with this sign of its determinant.
void frontFaceFor(float determinant) { glFrontFace(determinant < 0 ? GL_CW : GL_CCW); }

float determinant(const _3DK_VECTOR& scale) { return scale.x * scale.y * scale.z; }

// States every variant leaves behind.
void finishVariant() {
  glDisable(GL_ALPHA_TEST);
  glDepthMask(GL_TRUE);
  glDisable(GL_CLIP_PLANE0);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_FOG);
  glFrontFace(GL_CCW);
}

void renderVariant(_3DK_SCENE* scene, float time, Variant variant) {
  if (!SceneCameraReady(scene, kCameraLogRender)) return;
  LoadSceneProjection(scene, time, variant.scaled ? sceneSettings.projscale : 1);
  if (variant.eyeLights) SetSceneLights(scene, time);
  LoadCameraModelview();
  if (variant.mirrored) {
    const _3DK_VECTOR& s = sceneSettings.worldscale;
    glScalef(s.x, s.y, s.z);
    frontFaceFor(determinant(s));
  }
  if (!variant.plainState && sceneSettings.clipenabled) {
    glClipPlane(GL_CLIP_PLANE0, sceneSettings.clipplane);
    glEnable(GL_CLIP_PLANE0);
  }
  if (!variant.eyeLights) SetSceneLights(scene, time);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glDisable(GL_LIGHTING);
  glColor3f(1, 1, 1);
  const DrawStyle style{variant.eyeLights, !variant.mirrored};
  forEachInPassOrder(scene, [&](int32_t i) {
    ApplyMaterialState(ObjectMaterial(scene, i), !variant.plainState);
    drawObject(scene, i, time, style);
  });
  finishVariant();
}

void drawInPassOrderBut(const _3DK_SCENE* scene, int32_t skipped, float time) {
  forEachInPassOrder(scene, [&](int32_t i) {
    if (i == skipped) return;
    ApplyMaterialState(ObjectMaterial(scene, i), true);
    drawObject(scene, i, time, DrawStyle{});
  });
}

// The object's placement (track, rotation about the pivot, world offset and scale) as
// the lit draw applies it.
Matrix4 placementMatrix(const _3DK_SCENE* scene, int32_t object, float time) {
  Matrix4 model{};
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  placeObject(scene, object, time, true, true);
  glGetFloatv(GL_MODELVIEW_MATRIX, model.data());
  glPopMatrix();
  return model;
}

// Stencil 1 where the mirror is seen (depth-tested, nothing else written), 0 elsewhere.
void markMirrorPixels(const _3DK_SCENE* scene, int32_t mirror, float time) {
  glClearStencil(0);
  glClear(GL_STENCIL_BUFFER_BIT);
  LoadCameraModelview();
  ApplyMaterialState(ObjectMaterial(scene, mirror), true);
  glDisable(GL_ALPHA_TEST);
  glDepthMask(GL_FALSE);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_ALWAYS, 1, ~0u);
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  drawObject(scene, mirror, time, DrawStyle{});
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

// The depth of the marked pixels back to the far plane: the depth of the mirror image lies
// behind the mirror and must hide nothing drawn after it (nor feed a later shadow pass).
void farDepthInMarkedPixels() {
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_CULL_FACE);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_ALWAYS);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glBegin(GL_QUADS);
  glVertex3f(-1, -1, 1), glVertex3f(1, -1, 1), glVertex3f(1, 1, 1), glVertex3f(-1, 1, 1);
  glEnd();
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glDepthFunc(GL_LESS);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// The scene's mirror image, lights included, inside the marked pixels: only what lies on
// the viewer's side of the mirror is reflected (clip plane 1). The stencil is cleared again
// afterwards, so a stencil shadow drawn next starts from zero.
void drawReflected(const _3DK_SCENE* scene, int32_t mirror, const MirrorPlane& plane, float time) {
  const float side = Dot(plane.normal, sceneSettings.eye) + plane.offset < 0 ? -1.0f : 1.0f;
  const GLdouble behind[4] = {-side * plane.normal.x, -side * plane.normal.y, -side * plane.normal.z,
                              -side * plane.offset};
  glStencilFunc(GL_EQUAL, 1, ~0u);
  LoadCameraModelview();
  glClipPlane(GL_CLIP_PLANE1, behind);
  glEnable(GL_CLIP_PLANE1);
  glMultMatrixf(ReflectionMatrix(plane).data());
  SetSceneLights(scene, time);
  glFrontFace(GL_CW);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glDisable(GL_LIGHTING);
  glColor3f(1, 1, 1);
  drawInPassOrderBut(scene, mirror, time);
  glFrontFace(GL_CCW);
  glDisable(GL_CLIP_PLANE1);
  farDepthInMarkedPixels();
  glDisable(GL_STENCIL_TEST);
  glClear(GL_STENCIL_BUFFER_BIT);
}

// Perspective of the scene times a uniform scale of the eye space (which moves the clip
// range: near / scale to far / scale).
void multiplyPerspective(const _3DK_SCENE* scene, float scale) {
  gluPerspective(scene->camerafov * 180.0 / M_PI, 4.0 / 3.0, scene->cameranear, scene->camerafar);
  if (scale != 1) glScalef(scale, scale, scale);
}

// The name of the nearest hit (the first on equal depths); records that do not fit the
// buffer are not read.
int32_t nearestHit(const GLuint* buffer, GLint hits) {
  int32_t best = _3DK_NO_PICK;
  GLuint bestDepth = std::numeric_limits<GLuint>::max();
  for (int32_t at = 0, hit = 0; hit < hits && at + kSelectRecordWords <= kSelectBufferSize; ++hit) {
    const GLuint names = buffer[at];
    if (names == 1 && (best == _3DK_NO_PICK || buffer[at + 1] < bestDepth)) {
      best = static_cast<int32_t>(buffer[at + 3]);
      bestDepth = buffer[at + 1];
    }
    at += 3 + static_cast<int32_t>(names);
  }
  return best;
}

bool sameName(const _3DK_OBJECT& o, const char* name) { return name && o.name.view() == name; }

void setVisible(_3DK_SCENE* scene, const char* name, uint8_t visible) {
  for (int32_t i = 0; i < scene->objectcount; ++i) {
    if (sameName(scene->objects[i], name)) scene->objects[i].visible = visible;
  }
}

// One texture a scene names: its file name, load mode and where the handle and the
// bits per pixel go (bits may be null).
struct TextureUse {
  const _3DK_STRING* name;
  int32_t mode;
  uint32_t* handle;
  uint8_t* bits;
};

// The textures the scene's flags ask for, or (`whatever` set) every texture field whatever
// its flag says now: a flag switched off after the load leaves its texture loaded.
template <typename Visit>
void forEachTextureUse(_3DK_SCENE* scene, Visit visit, bool whatever = false) {
  for (int32_t i = 0; i < scene->materialcount; ++i) {
    _3DK_MATERIAL& m = scene->materials[i];
    if (m.textured || whatever) visit(TextureUse{&m.texturename, m.magtype, &m.texture, &m.texturebits});
    if (m.envmap || whatever) visit(TextureUse{&m.envmaptexture, kEnvironmentMode, &m.envtexture, nullptr});
  }
  for (int32_t i = 0; i < scene->objectcount; ++i) {
    _3DK_PARTICLEDATA& p = scene->objects[i].particles;
    if (p.particleenabled || whatever)
      visit(TextureUse{&p.particletexture, kEnvironmentMode, &p.particletex, nullptr});
  }
}

bool isFrameBufferName(const _3DK_STRING& name) { return name.view() == _3DK_FRAMEBUFFER_TEXTURE; }

std::string texturePath(const char* folder, const _3DK_STRING& name) {
  return std::string(folder ? folder : "") + "/" + std::string(name.view());
}

// Every file a scene names exists and its path fits a short string: 0, or the framework
// code of the first that does not, described in failure.
int32_t checkTextureFiles(_3DK_SCENE* scene, const char* folder, EngineError* failure) {
  int32_t code = 0;
  forEachTextureUse(scene, [&](const TextureUse& use) {
    if (code || use.name->length == 0 || isFrameBufferName(*use.name)) return;
    const std::string path = texturePath(folder, *use.name);
    if (path.size() > sizeof(ShortString::text)) {
      code = SYS_ERR_RANGE;
      *failure = EngineError{path, "texture path too long: " + path, ""};
    } else if (SYS_FileExist(path.c_str()) != 0) {
      code = SYS_ERR_NOT_FOUND;
      *failure = EngineError{path, "texture not found: " + path, ""};
    }
  });
  return code;
}

// Loads every texture through the host: 0, or the framework code of the first that does
// not load, described in failure; nothing stays loaded then.
int32_t loadTextures(_3DK_SCENE* scene, const char* folder, EngineError* failure) {
  const EngineHost& host = EngineGetHost();
  int32_t code = 0;
  forEachTextureUse(scene, [&](const TextureUse& use) {
    if (code) return;
    if (isFrameBufferName(*use.name)) {
      *use.handle = FrameBufferTexture(0);
    } else if (use.name->length > 0) {
      const std::string path = texturePath(folder, *use.name);
      std::string why;
      *use.handle = host.loadTexture(ShortString(path), use.mode, &why);
      if (*use.handle == 0) {
        code = SYS_ERR_INVALID;
        *failure = EngineError{path, "texture not loaded: " + path + " (" + why + ")", ""};
      } else if (use.bits) {
        *use.bits = static_cast<uint8_t>(host.textureBits(*use.handle));
      }
    }
  });
  if (code) ReleaseSceneTextures(scene);
  return code;
}

}  // namespace

bool SceneCameraReady(const _3DK_SCENE* scene, CameraLogLine line) {
  if (scene->camposcount > 0 && scene->camtargetcount > 0 && scene->camposease && scene->camtargetease) return true;
  SYS_DbgLog(line == kCameraLogRender
                 ? "P3DKELVO: Scene not renderable without camera animation target and position track\n"
                 : "P3DKelvo: Scene not renderable without camera animation target and position track\n");
  return false;
}

void LoadSceneProjection(const _3DK_SCENE* scene, float time, float scale) {
  glEnable(GL_DEPTH_TEST);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  multiplyPerspective(scene, scale);
  glMatrixMode(GL_MODELVIEW);
  CameraAt(scene, time, &sceneSettings.eye, &sceneSettings.target);
}

void LoadCameraModelview() {
  const _3DK_VECTOR& e = sceneSettings.eye;
  const _3DK_VECTOR& t = sceneSettings.target;
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluLookAt(e.x, e.y, e.z, t.x, t.y, t.z, 0, 0, 1);
}

void SetSceneLights(const _3DK_SCENE* scene, float time) {
  for (int32_t i = 0; i < _3DK_LIGHTS; ++i) {
    const _3DK_LIGHT& light = scene->lights[i];
    const GLenum id = GL_LIGHT0 + i;
    if (!light.enabled) {
      glDisable(id);
      continue;
    }
    glEnable(id);
    const GLfloat ambient[4] = {light.ambient.r, light.ambient.g, light.ambient.b, 1};
    const GLfloat diffuse[4] = {light.diffuse.r, light.diffuse.g, light.diffuse.b, 1};
    const GLfloat specular[4] = {light.specular.r, light.specular.g, light.specular.b, 1};
    const _3DK_VECTOR at = LightPositionOf(scene, i, time);
    const GLfloat position[4] = {at.x, at.y, at.z, 1};
    glLightfv(id, GL_AMBIENT, ambient);
    glLightfv(id, GL_DIFFUSE, diffuse);
    glLightfv(id, GL_SPECULAR, specular);
    glLightf(id, GL_SPOT_CUTOFF, 180);
    glLightfv(id, GL_POSITION, position);
  }
}

void ApplyMaterialState(const _3DK_MATERIAL* m, bool depthFunction) {
  if (!m) return;
  if (m->alphatest == 0) {
    glDisable(GL_ALPHA_TEST);
  } else {
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, m->alphatest);
  }
  static constexpr GLenum kBlend[][2] = {{GL_ONE, GL_ZERO},
                                         {GL_ONE, GL_ONE},
                                         {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
                                         {GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA},
                                         {GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR}};
  if (m->blend == 0) {
    glDisable(GL_BLEND);
  } else if (m->blend < std::size(kBlend)) {
    glEnable(GL_BLEND);
    glBlendFunc(kBlend[m->blend][0], kBlend[m->blend][1]);
  }
  if (m->depthtest <= 3) {
    glDepthMask(m->depthtest == 0 || m->depthtest == 2 ? GL_TRUE : GL_FALSE);
    if (m->depthtest <= 1) {
      glEnable(GL_DEPTH_TEST);
    } else {
      glDisable(GL_DEPTH_TEST);
    }
  }
  if (!depthFunction) return;
  static constexpr GLenum kDepth[] = {GL_LESS, GL_LEQUAL, GL_EQUAL, GL_GREATER, GL_GEQUAL};
  glDepthFunc(m->depthfunc < std::size(kDepth) ? kDepth[m->depthfunc] : GL_LESS);
}

void DrawSpriteStrip(const _3DK_VECTOR corners[4]) {
  glBegin(GL_TRIANGLE_STRIP);
  for (int32_t k = 0; k < 4; ++k) {
    glTexCoord2fv(kSpriteTexCoords[k]);
    glVertex3fv(&corners[k].x);
  }
  glEnd();
}

void DrawObjectSilhouette(const _3DK_SCENE* scene, int32_t index, float time) {
  const _3DK_OBJECT& o = scene->objects[index];
  if (!o.vertices) return;
  glPushMatrix();
  const _3DK_VECTOR at = ObjectOffsetAt(scene, index, time);
  glTranslatef(at.x, at.y, at.z);
  turnAboutPivot(scene, index, time);
  if (o.backfacecull) {
    glEnable(GL_CULL_FACE);
  } else {
    glDisable(GL_CULL_FACE);
  }
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  unbindObjectArrays();
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, sizeof(_3DK_VECTOR), o.vertices);
  glColor4f(0, 0, 0, 1);
  if (o.rendermode == 1 && o.strip && o.stripcount > 0) {
    glDrawElements(GL_TRIANGLE_STRIP, o.stripcount, GL_UNSIGNED_SHORT, o.strip);
  } else if (o.faces && o.facecount > 0) {
    glDrawElements(GL_TRIANGLES, 3 * o.facecount, GL_UNSIGNED_INT, o.faces);
  }
  glDisableClientState(GL_VERTEX_ARRAY);
  glPopMatrix();
}

void BindGLBuffer(GLenum target, uint32_t buffer) {
  if (glBindBufferARB) glBindBufferARB(target, buffer);
}

void CurrentFrameSize(int32_t* width, int32_t* height) {
  int w = 0, h = 0;
  if (SDL_Window* window = SDL_GL_GetCurrentWindow()) SDL_GL_GetDrawableSize(window, &w, &h);
  *width = w;
  *height = h;
}

void SceneGLStart() {
  sceneGLSettings = SceneGLSettings{};
  SceneBuffersStart();
}

int32_t LoadSceneTextures(_3DK_SCENE* scene, const char* folder, EngineError* error) {
  errClear();
  EngineError failure;
  int32_t code = checkTextureFiles(scene, folder, &failure);
  if (code == 0) code = loadTextures(scene, folder, &failure);
  if (code == 0) return 0;
  if (error) *error = failure;
  return errFailEx(code, failure.what.c_str());
}

void ReleaseSceneTextures(_3DK_SCENE* scene) {
  forEachTextureUse(
      scene,
      [&](const TextureUse& use) {
        if (*use.handle && !isFrameBufferName(*use.name)) EngineGetHost().releaseTexture(*use.handle);
        *use.handle = 0;
      },
      true);
}

void RenderScene(_3DK_SCENE* scene, float time) { renderVariant(scene, time, Variant{}); }

void RenderSceneMirrored(_3DK_SCENE* scene, float time) {
  renderVariant(scene, time, Variant{.mirrored = true});
}

void RenderSceneScaled(_3DK_SCENE* scene, float time) {
  renderVariant(scene, time, Variant{.scaled = true, .plainState = true});
}

void RenderSceneEyeLights(_3DK_SCENE* scene, float time) {
  renderVariant(scene, time, Variant{.scaled = true, .eyeLights = true});
}

void RenderSceneReflection(_3DK_SCENE* scene, int32_t mirror, float time) {
  if (mirror < 0 || mirror >= scene->objectcount) return;
  if (!SceneCameraReady(scene, kCameraLogCamera)) return;
  const std::optional<MirrorPlane> plane = MirrorPlaneOf(scene->objects[mirror], placementMatrix(scene, mirror, time));
  if (!plane)
    SYS_DbgLog(("P3DKelvo: Mirror object " + std::to_string(mirror) + " spans no plane; drawn without reflection\n").c_str());
  LoadSceneProjection(scene, time, 1);
  if (plane) {
    markMirrorPixels(scene, mirror, time);
    drawReflected(scene, mirror, *plane, time);
  }
  LoadCameraModelview();
  SetSceneLights(scene, time);
  ApplyMaterialState(ObjectMaterial(scene, mirror), true);
  drawObject(scene, mirror, time, DrawStyle{});
  drawInPassOrderBut(scene, mirror, time);
  finishVariant();
}

int32_t PickObject(_3DK_SCENE* scene, float time) {
  if (!SceneCameraReady(scene, kCameraLogCamera)) return _3DK_NO_PICK;
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  GLuint buffer[kSelectBufferSize] = {};
  glSelectBuffer(kSelectBufferSize, buffer);
  glRenderMode(GL_SELECT);
  glInitNames();
  glPushName(0);
  LoadSceneProjection(scene, time, 1);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  const GLdouble y = viewport[1] + viewport[3] - 1 - sceneSettings.picky;
  gluPickMatrix(sceneSettings.pickx, y, 1, 1, viewport);
  multiplyPerspective(scene, sceneSettings.projscale);
  LoadCameraModelview();
  forEachInPassOrder(scene, [&](int32_t i) {
    ApplyMaterialState(ObjectMaterial(scene, i), true);
    glLoadName(static_cast<GLuint>(i));
    drawObject(scene, i, time, DrawStyle{});
  });
  const GLint hits = glRenderMode(GL_RENDER);
  finishVariant();
  return nearestHit(buffer, hits < 0 ? kSelectBufferSize / kSelectRecordWords : hits);
}

namespace {

// The camera is folded into the projection: perspective × look-at. (A uniform scale of
// the eye space between them would only move the clip range, pushing every object
// nearer than cameranear / scale out of the picture, so none is applied.)
void loadCameraProjection(const _3DK_SCENE* scene, _3DK_VECTOR eye, _3DK_VECTOR target) {
  sceneSettings.eye = eye;
  sceneSettings.target = target;
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  multiplyPerspective(scene, 1);
  gluLookAt(eye.x, eye.y, eye.z, target.x, target.y, target.z, 0, 0, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_DEPTH_TEST);
}

}  // namespace

void SetCamera(_3DK_SCENE* scene, float time) {
  if (!SceneCameraReady(scene, kCameraLogCamera)) return;
  _3DK_VECTOR eye, target;
  CameraAt(scene, time, &eye, &target);
  loadCameraProjection(scene, eye, target);
}

// As set camera, with the given eye and target: a scene without its camera tracks is
// not renderable here either.
void SetCameraAt(_3DK_SCENE* scene, _3DK_VECTOR eye, _3DK_VECTOR target) {
  if (SceneCameraReady(scene, kCameraLogCamera)) loadCameraProjection(scene, eye, target);
}

void DrawWireframe(_3DK_SCENE* scene, int32_t object, float grey, float time) {
  if (object < 0 || object >= scene->objectcount) return;
  const _3DK_OBJECT& o = scene->objects[object];
  if (!o.vertices || !o.faces) return;
  glLineWidth(2);
  glDepthFunc(GL_LESS);
  glPushMatrix();
  const _3DK_VECTOR at = ObjectOffsetAt(scene, object, time);
  glTranslatef(at.x, at.y, at.z);
  turnAboutPivot(scene, object, time);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glColor4f(grey, grey, grey, 1);
  glBegin(GL_LINES);
  for (int32_t f = 0; f < o.facecount; ++f) {
    for (int32_t k = 0; k < 3; ++k) {
      glVertex3fv(&o.vertices[o.faces[f].at(k)].x);
      glVertex3fv(&o.vertices[o.faces[f].at((k + 1) % 3)].x);
    }
  }
  glEnd();
  glPopMatrix();
}

void DrawSilhouette(_3DK_SCENE* scene, int32_t object, float time) {
  if (object >= 0 && object < scene->objectcount) DrawObjectSilhouette(scene, object, time);
}

void ShowObjects(_3DK_SCENE* scene, const char* name) { setVisible(scene, name, 1); }
void HideObjects(_3DK_SCENE* scene, const char* name) { setVisible(scene, name, 0); }

int32_t FindObject(const _3DK_SCENE* scene, const char* name) {
  int32_t found = _3DK_NOT_FOUND;
  for (int32_t i = 0; i < scene->objectcount; ++i) {
    if (sameName(scene->objects[i], name)) found = i;
  }
  return found;
}

void SetWorldOffset(float x, float y, float z) { sceneSettings.worldoffset = {x, y, z}; }

void SceneClear() {
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}
