// Particles: textured, additive, camera-facing sprites born at an emitting object's pivot
// that fly with a constant velocity, fade or grow with their life (the colorattrib bits)
// and die when their power runs out. All emitters of a scene share one fixed pool; one
// call per frame spawns, draws and advances by one step (per call, not per unit of time).
//
// Sprites are drawn batched: one vertex array per sprite texture, additive with depth
// writes off, so the order does not matter. sceneGLSettings.immediate (render.h) draws
// them one triangle strip per particle in immediate mode instead, the reference path.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/scene/scene.h"

// colorattrib bits, evaluated with the life fraction f = power / emitter power. For the
// same quantity the later bit wins.
enum : uint8_t {
  _3DK_PARTICLE_FADE_OUT = 1,  // colour × f
  _3DK_PARTICLE_SHRINK = 2,    // size × f
  _3DK_PARTICLE_FADE_IN = 4,   // colour × (1 - f)
  _3DK_PARTICLE_GROW = 8,      // size × (1 - f)
};

// Allocates the pool of count particles (named scene name + " particle info"), every slot
// free. 0, or -1 with the framework's error set: SYS_ERR_RANGE for a count outside 1 to
// the element limit, SYS_ERR_NO_MEMORY when the allocation fails; the old pool stays.
int32_t CreateParticlePool(_3DK_SCENE* scene, int32_t count);
void ReleaseParticlePool(_3DK_SCENE* scene);

// Spawns, draws and advances every particle of the scene, with the camera of the last
// render still set (eye and target of the engine settings).
void RunParticles(_3DK_SCENE* scene, float time);

// The CPU half of a run, for measuring.
struct ParticleVertex {
  float x, y, z, u, v, r, g, b;
};
struct ParticleBatch {
  std::vector<ParticleVertex> vertices;  // six per sprite (two triangles), grouped by texture
  std::vector<uint32_t> textures;        // sprite texture of each group
  std::vector<int32_t> first, count;     // vertex range of each group
  std::vector<int32_t> emitterGroup, slotGroup;  // scratch, kept between runs
};
// New particles of every enabled emitter at the time (first free slot; a full pool
// overwrites its last slot).
void SpawnParticles(_3DK_SCENE* scene, float time);
// Writes the sprite of every live particle into the batch, grouped by texture, then
// advances it; answers the number of sprites.
int32_t BuildParticleBatch(_3DK_SCENE* scene, _3DK_VECTOR right, _3DK_VECTOR up, ParticleBatch* batch);
