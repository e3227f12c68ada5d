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

namespace {

// A screen texture's image (RGB, of the size the last copy into it gave it).
struct ScreenImage {
  uint32_t texture = 0;
  GLint width = 0, height = 0;
  std::vector<uint8_t> bytes;
};

ScreenImage saveScreenImage(uint32_t texture) {
  ScreenImage image{texture, 0, 0, {}};
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &image.width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &image.height);
  image.bytes.resize(size_t(image.width) * size_t(image.height) * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  if (!image.bytes.empty()) glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, image.bytes.data());
  return image;
}

void restoreScreenImage(const ScreenImage& image) {
  glBindTexture(GL_TEXTURE_2D, image.texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, image.width, image.height, 0, GL_RGB, GL_UNSIGNED_BYTE,
               image.bytes.empty() ? nullptr : image.bytes.data());
}

// The images every frame-copying operator may write: the screen textures and the engine's
// frame-buffer slots and glow texture.
class SavedImages {
 public:
  SavedImages() : engine_(SaveFrameBufferImages()) {
    for (int32_t i = 0; i < kVqxScreenTextures; ++i)
      if (PlayerScreenTexture(i)) screens_.push_back(saveScreenImage(PlayerScreenTexture(i)));
  }
  void Restore() const {
    for (const ScreenImage& image : screens_) restoreScreenImage(image);
    RestoreFrameBufferImages(engine_);
  }

 private:
  FrameBufferImages engine_;
  std::vector<ScreenImage> screens_;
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

// Every GL state the operators set, the bound buffers and program, the three matrices.
class SavedGLState {
 public:
  SavedGLState() {
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode_);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program_);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING_ARB, &arrayBuffer_);
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING_ARB, &elementBuffer_);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    for (GLenum mode : kModes) glMatrixMode(mode), glPushMatrix();
  }
  ~SavedGLState() {
    for (GLenum mode : kModes) glMatrixMode(mode), glPopMatrix();
    glPopClientAttrib();
    glPopAttrib();
    glMatrixMode(static_cast<GLenum>(matrixMode_));
    if (glUseProgramObjectARB) glUseProgramObjectARB(static_cast<GLhandleARB>(program_));
    if (glBindBufferARB) {
      glBindBufferARB(GL_ARRAY_BUFFER_ARB, static_cast<GLuint>(arrayBuffer_));
      glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, static_cast<GLuint>(elementBuffer_));
    }
  }
  SavedGLState(const SavedGLState&) = delete;
  SavedGLState& operator=(const SavedGLState&) = delete;

 private:
  static constexpr GLenum kModes[] = {GL_PROJECTION, GL_TEXTURE, GL_MODELVIEW};
  GLint matrixMode_ = GL_MODELVIEW, program_ = 0, arrayBuffer_ = 0, elementBuffer_ = 0;
};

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
