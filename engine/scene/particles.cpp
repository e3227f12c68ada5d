// The particle pool, spawning, the sprite batch per texture and the immediate-mode
// reference path.
#include "engine/scene/particles.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/host.h"
#include "engine/scene/placement.h"
#include "engine/scene/prepare.h"
#include "engine/scene/render-internal.h"
#include "engine/scene/render.h"
#include "framework/base/error.h"

namespace {

constexpr int32_t kCorners = 4;
constexpr int32_t kVerticesPerSprite = 6;
// Triangle-strip order of the four corners as two separate triangles.
constexpr int32_t kSpriteTriangles[kVerticesPerSprite] = {0, 1, 2, 2, 1, 3};
constexpr float kSpreadScale = 10000;

// Random spread of one velocity component: an integer in [0, trunc(spread × 10000))
// minus trunc(spread × 5000), in units of 1 / 10000.
float spreadComponent(float spread) {
  // Clamping comes before the cast because converting a double outside the int32_t range is
  // undefined.
  const auto truncated = [](double value) {
    return static_cast<int32_t>(std::clamp(value, -2147483647.0, 2147483647.0));
  };
  const int32_t bound = truncated(double(spread) * kSpreadScale);
  const int32_t half = truncated(double(spread) * kSpreadScale / 2);
  // A spread of 0.5 gives bound 5000 and half 2500, so draws of 0 to 4999 become -0.25 to 0.2499.
  // The subtraction is done in 64 bits so that it cannot overflow.
  return static_cast<float>(int64_t(EngineGetHost().random(bound)) - half) / kSpreadScale;
}

// Base colour, attributes and velocity are copied at birth, but size and texture are read from the
// emitter at each draw. Changing an emitter therefore resizes and retextures particles already in
// flight without recolouring or redirecting them.
void spawnOne(_3DK_PARTICLE* p, const _3DK_PARTICLEDATA& emitter, int32_t index, const _3DK_VECTOR& origin) {
  p->free = 0;
  p->attrib = emitter.colorattrib;
  p->power = emitter.power;
  p->deltapower = emitter.deltapower;
  p->emitter = index;
  p->pos = origin;
  p->color = emitter.color;
  p->delta.x = emitter.deltavector.x + spreadComponent(emitter.deltavectorspread.x);
  p->delta.y = emitter.deltavector.y + spreadComponent(emitter.deltavectorspread.y);
  p->delta.z = emitter.deltavector.z + spreadComponent(emitter.deltavectorspread.z);
}

// The live particle's emitter settings, or null (and the slot freed) when its emitter
// index is out of range.
const _3DK_PARTICLEDATA* emitterOf(const _3DK_SCENE* scene, _3DK_PARTICLE* p) {
  if (p->emitter >= 0 && p->emitter < scene->objectcount) return &scene->objects[p->emitter].particles;
  p->free = 1;
  return nullptr;
}

// Size and colour of the sprite after the colorattrib bits.
void spriteLook(const _3DK_PARTICLE& p, const _3DK_PARTICLEDATA& emitter, float* size, _3DK_RGB* colour) {
  // A particle just spawned with nonzero power has f = 1, so FADE_IN starts black and GROW starts
  // at size 0. With an emitter power of 10 and 4 left, f is 0.4: FADE_OUT alone scales the colour
  // by 0.4, while FADE_IN, with or without FADE_OUT, scales it by 0.6.
  const float f = emitter.power != 0 ? p.power / emitter.power : 0;
  float colourScale = 1, sizeScale = 1;
  if (p.attrib & _3DK_PARTICLE_FADE_OUT) colourScale = f;
  if (p.attrib & _3DK_PARTICLE_SHRINK) sizeScale = f;
  if (p.attrib & _3DK_PARTICLE_FADE_IN) colourScale = 1 - f;
  if (p.attrib & _3DK_PARTICLE_GROW) sizeScale = 1 - f;
  *size = emitter.size * sizeScale;
  *colour = {p.color.r * colourScale, p.color.g * colourScale, p.color.b * colourScale};
}

// Runs after the sprite is drawn or written, so power 3 with deltapower 1 shows at 3, 2 and 1
// before the slot is freed. A deltapower of 0 leaves a positive power unchanged, and the particle
// does not expire.
void advance(_3DK_PARTICLE* p) {
  p->power -= p->deltapower;
  p->pos = p->pos + p->delta;
  // The negated comparison also frees a particle whose power is NaN, which a test for power <= 0
  // would keep.
  if (!(p->power > 0)) p->free = 1;
}

// The batch's group of the emitter's sprite texture, made on first use.
int32_t groupOf(const _3DK_SCENE* scene, int32_t emitter, ParticleBatch* batch) {
  // Caches the answer per emitter, so the texture search runs once per emitter and batch. Emitters
  // with equal textures get the same group.
  int32_t& group = batch->emitterGroup[emitter];
  if (group >= 0) return group;
  const uint32_t texture = scene->objects[emitter].particles.particletex;
  const auto found = std::find(batch->textures.begin(), batch->textures.end(), texture);
  // The index is taken before push_back, which may invalidate the iterator.
  group = static_cast<int32_t>(found - batch->textures.begin());
  if (found == batch->textures.end()) {
    batch->textures.push_back(texture);
    batch->count.push_back(0);
  }
  return group;
}

// Must run before groupOf, which relies on -1 meaning that no group is known yet. The vertex array
// only grows and has room for every slot; vertices beyond the counted ranges are leftovers that
// are not drawn.
void startBatch(const _3DK_SCENE* scene, ParticleBatch* batch) {
  batch->textures.clear();
  batch->count.clear();
  batch->emitterGroup.assign(scene->objectcount, -1);
  batch->slotGroup.assign(scene->particlecount, -1);
  const size_t vertices = size_t(scene->particlecount) * kVerticesPerSprite;
  if (batch->vertices.size() < vertices) batch->vertices.resize(vertices);
}

void writeSprite(const _3DK_PARTICLE& p, const _3DK_PARTICLEDATA& emitter, const _3DK_VECTOR& right,
                 const _3DK_VECTOR& up, ParticleVertex* out) {
  float size;
  _3DK_RGB colour;
  spriteLook(p, emitter, &size, &colour);
  _3DK_VECTOR corners[kCorners];
  SpriteCorners(p.pos, size, right, up, corners);
  // Corners 1 and 2 are written twice because both triangles share that edge. Each vertex carries
  // the colour, since one draw call can mix differently coloured particles.
  for (int32_t i = 0; i < kVerticesPerSprite; ++i) {
    const int32_t c = kSpriteTriangles[i];
    out[i] = {corners[c].x, corners[c].y, corners[c].z, kSpriteTexCoords[c][0], kSpriteTexCoords[c][1],
              colour.r, colour.g, colour.b};
  }
}

void drawBatch(const ParticleBatch& batch) {
  // With a buffer object bound, the pointers below would be taken as offsets into it instead of
  // addresses in client memory.
  BindGLBuffer(GL_ARRAY_BUFFER_ARB, 0);
  const ParticleVertex* v = batch.vertices.data();
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(3, GL_FLOAT, sizeof(ParticleVertex), &v->x);
  glTexCoordPointer(2, GL_FLOAT, sizeof(ParticleVertex), &v->u);
  glColorPointer(3, GL_FLOAT, sizeof(ParticleVertex), &v->r);
  for (size_t g = 0; g < batch.textures.size(); ++g) {
    if (batch.count[g] == 0) continue;
    glBindTexture(GL_TEXTURE_2D, batch.textures[g]);
    glDrawArrays(GL_TRIANGLES, batch.first[g], batch.count[g]);
  }
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
}

// The reference: one bind and one strip per particle, in slot order.
void drawImmediate(_3DK_SCENE* scene, const _3DK_VECTOR& right, const _3DK_VECTOR& up) {
  for (int32_t i = 0; i < scene->particlecount; ++i) {
    _3DK_PARTICLE* p = &scene->particlepool[i];
    if (p->free) continue;
    const _3DK_PARTICLEDATA* emitter = emitterOf(scene, p);
    if (!emitter) continue;
    glBindTexture(GL_TEXTURE_2D, emitter->particletex);
    float size;
    _3DK_RGB colour;
    spriteLook(*p, *emitter, &size, &colour);
    _3DK_VECTOR corners[kCorners];
    SpriteCorners(p->pos, size, right, up, corners);
    glColor3f(colour.r, colour.g, colour.b);
    DrawSpriteStrip(corners);
    // Stepping after the draw matches BuildParticleBatch, so both paths show a particle in the
    // same states.
    advance(p);
  }
}

}  // namespace

int32_t CreateParticlePool(_3DK_SCENE* scene, int32_t count) {
  errClear();
  if (count < 1 || count > _3DK_MAX_ELEMENTS)
    return errFailEx(SYS_ERR_RANGE, ("particle pool of " + std::to_string(count) + " particles").c_str());
  const std::string name = std::string(scene->name.view()) + " particle info";
  auto* pool = static_cast<_3DK_PARTICLE*>(SceneMemGet(int64_t(count) * int64_t(sizeof(_3DK_PARTICLE)), name.c_str()));
  if (!pool)
    return errFailEx(SYS_ERR_NO_MEMORY,
                     ("cannot allocate " + std::to_string(count) + " particles (\"" + name + "\")").c_str());
  // The old pool is freed only once the new one exists, so a failed allocation leaves the scene
  // unchanged.
  SceneMemFree(&scene->particlepool);
  // The block arrives zero-filled, and free = 0 means live, so each slot has to be marked free
  // explicitly.
  for (int32_t i = 0; i < count; ++i) pool[i].free = 1;
  scene->particlepool = pool;
  scene->particlecount = count;
  return 0;
}

void ReleaseParticlePool(_3DK_SCENE* scene) {
  SceneMemFree(&scene->particlepool);
  // The zero count keeps drawImmediate, which does not test the pool pointer, from visiting any
  // slot.
  scene->particlecount = 0;
}

// One cursor serves all emitters, so the pool is scanned at most once per call. It need not step
// past a slot just filled, because spawnOne clears free and the next search skips it.
void SpawnParticles(_3DK_SCENE* scene, float time) {
  if (!scene->particlepool || scene->particlecount <= 0) return;
  const int32_t last = scene->particlecount - 1;
  int32_t cursor = 0;  // slots before it are taken
  for (int32_t i = 0; i < scene->objectcount; ++i) {
    const _3DK_OBJECT& o = scene->objects[i];
    if (!o.particles.particleenabled) continue;
    const _3DK_VECTOR origin = o.pivot + ObjectOffsetAt(scene, i, time);
    for (int32_t n = 0; n < o.particles.newparticle; ++n) {
      while (cursor <= last && !scene->particlepool[cursor].free) ++cursor;
      // A full pool overwrites its last slot: of the spawns left only the last one stays.
      if (cursor > last) n = o.particles.newparticle - 1;
      // With slots 1 and 3 of four free and five spawns due, the first two take slots 1 and 3. The
      // third finds the pool full, jumps n to 4 and overwrites slot 3, ending this emitter's loop.
      // Each later emitter with spawns due overwrites that slot again.
      spawnOne(&scene->particlepool[std::min(cursor, last)], o.particles, i, origin);
    }
  }
}

// A counting sort in two passes: the first assigns groups and counts vertices, the second writes
// each sprite into its group's range. Slot order is kept within a group.
int32_t BuildParticleBatch(_3DK_SCENE* scene, _3DK_VECTOR right, _3DK_VECTOR up, ParticleBatch* batch) {
  startBatch(scene, batch);
  if (!scene->particlepool) return 0;
  for (int32_t i = 0; i < scene->particlecount; ++i) {
    _3DK_PARTICLE* p = &scene->particlepool[i];
    if (p->free || !emitterOf(scene, p)) continue;
    const int32_t group = groupOf(scene, p->emitter, batch);
    batch->slotGroup[i] = group;
    batch->count[group] += kVerticesPerSprite;
  }
  batch->first.assign(batch->count.size(), 0);
  // Counts of 12 and 6 give starts of 0 and 12.
  for (size_t g = 1; g < batch->count.size(); ++g) batch->first[g] = batch->first[g - 1] + batch->count[g - 1];
  // This destroys the emitter-to-group cache, so groupOf must not be called again until startBatch
  // has reset it.
  std::vector<int32_t>& next = batch->emitterGroup;  // reused as the write position of each group
  next.assign(batch->first.begin(), batch->first.end());
  int32_t sprites = 0;
  for (int32_t i = 0; i < scene->particlecount; ++i) {
    // The group recorded in the first pass decides here; slots that were free or lost their
    // emitter still hold -1.
    const int32_t group = batch->slotGroup[i];
    if (group < 0) continue;
    _3DK_PARTICLE* p = &scene->particlepool[i];
    writeSprite(*p, scene->objects[p->emitter].particles, right, up, &batch->vertices[next[group]]);
    next[group] += kVerticesPerSprite;
    advance(p);
    ++sprites;
  }
  return sprites;
}

void RunParticles(_3DK_SCENE* scene, float time) {
  glDisable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  // Depth testing stays on, so nearer scene geometry hides sprites, but without depth writes
  // sprites cannot hide each other.
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  // Colours are added unscaled, so a sprite faded to black adds nothing.
  glBlendFunc(GL_ONE, GL_ONE);
  glEnable(GL_TEXTURE_2D);
  _3DK_VECTOR right, up;
  if (!BillboardAxes(&right, &up)) return;
  // Spawning comes first, so new particles are drawn in this same call, still at their origin.
  SpawnParticles(scene, time);
  if (sceneGLSettings.immediate) {
    drawImmediate(scene, right, up);
  } else {
    // Static so that the vectors keep their memory between calls; startBatch resets the contents
    // each time.
    static ParticleBatch batch;
    BuildParticleBatch(scene, right, up, &batch);
    drawBatch(batch);
  }
  glDepthMask(GL_TRUE);
}
