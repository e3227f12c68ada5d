// Drawing a project once while it loads, so that the GL driver compiles the programs of
// every state its frames use and takes in every texture before the first frame, then
// putting back everything that drawing changed.
#include <algorithm>
#include <set>
#include <vector>

#include "engine/effects/operators.h"
#include "engine/effects/player.h"
#include "engine/host.h"
#include "engine/scene/framebuffer.h"
#include "engine/scene/scene.h"
#include "runtime/gl.h"
#include "runtime/glstate.h"

namespace {

// The images every frame-copying operator may write: the screen textures and the engine's
// frame-buffer slots and glow texture.
class SavedImages {
 public:
  SavedImages() : engine_(SaveFrameBufferImages()) {
    for (int32_t i = 0; i < kVqxScreenTextures; ++i)
      if (PlayerScreenTexture(i)) screens_.push_back(SaveTextureImage(PlayerScreenTexture(i)));
  }
  void Restore() const {
    for (const TextureImage& image : screens_) RestoreTextureImage(image);
    RestoreFrameBufferImages(engine_);
  }

 private:
  FrameBufferImages engine_;
  std::vector<TextureImage> screens_;
};

// A scene record with its object records and particles, as they were.
struct SceneCopy {
  _3DK_SCENE* scene;
  _3DK_SCENE record;
  std::vector<_3DK_OBJECT> objects;
  std::vector<_3DK_PARTICLE> particles;
};

SceneCopy copyScene(_3DK_SCENE* scene) {
  SceneCopy copy{scene, *scene, {}, {}};
  if (scene->objects) copy.objects.assign(scene->objects, scene->objects + scene->objectcount);
  if (scene->particlepool) copy.particles.assign(scene->particlepool, scene->particlepool + scene->particlecount);
  return copy;
}

void restoreScene(const SceneCopy& copy) {
  *copy.scene = copy.record;
  std::copy(copy.objects.begin(), copy.objects.end(), copy.scene->objects);
  std::copy(copy.particles.begin(), copy.particles.end(), copy.scene->particlepool);
}

// The random numbers of the warm-up come from a generator of its own, so the run's
// sequence is the same as without it.
uint32_t warmSeed = 1;
int32_t warmRandom(int32_t n) {
  if (n <= 0) return 0;
  warmSeed = warmSeed * 1664525u + 22695477u;
  return static_cast<int32_t>((warmSeed >> 8) % static_cast<uint32_t>(n));
}

// The times at which some key starts: each draws the operators that come in then.
std::vector<float> keyStarts(const VQX_Project& project) {
  std::set<int32_t> starts;
  for (int32_t i = 0; i < project.operatorcount; ++i)
    for (int32_t k = 0; k < project.operators[i].keycount; ++k) starts.insert(project.operators[i].keys[k].start);
  return {starts.begin(), starts.end()};
}

}  // namespace

int32_t PlayerWarmProject(VQX_Project* project) {
  if (!project || project->operatorcount <= 0) return 0;
  std::vector<SceneCopy> scenes;
  for (int32_t i = 0; i < project->scenecount; ++i) scenes.push_back(copyScene(&project->scenes[i]));
  const _3DK_SETTINGS settings = sceneSettings;
  const EngineHost host = EngineGetHost();
  EngineHost warmHost = host;
  warmHost.random = warmRandom;
  EngineSetHost(warmHost);
  const std::vector<float> starts = keyStarts(*project);
  {
    SavedGLState saved;
    const SavedImages images;
    for (float t : starts) RunProject(project, t);
    images.Restore();
    glClearColor(0, 0, 0, 0);
    glClearDepth(1);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glFinish();
  }
  EngineSetHost(host);
  sceneSettings = settings;
  for (auto copy = scenes.rbegin(); copy != scenes.rend(); ++copy) restoreScene(*copy);
  return static_cast<int32_t>(starts.size());
}
