// The frame of a scene: scene, shadows, particles, flares and wireframes in the player's
// order, for the tools and the player's draw-scene operator.
#include "engine/scene/frame.h"

#include <string>

#include "engine/scene/framebuffer.h"
#include "engine/scene/particles.h"
#include "engine/scene/render-internal.h"
#include "engine/scene/render.h"
#include "engine/scene/shadow.h"
#include "framework/image/TL.h"
#include "runtime/units.h"

namespace {

void startFrame() {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  SceneClear();
}

}  // namespace

int32_t StartSceneGLProgram(EngineError* error) {
  std::string why;
  // The units come first, so a failure here returns before the texture options are set or the
  // engine is started.
  if (StartRuntimeUnits(0, nullptr, {.onOpenWindow = true}, &why) != 0) {
    if (error) *error = EngineError{"", why, ""};
    return -1;
  }
  txOptions(TX_OPT_COLOUR_ORDER, 1);
  SceneEngineStart();
  SceneGLStart();
  return 0;
}

void StopSceneGLProgram() {
  ReleaseFrameBufferTextures();
  DoneGLUUnit();
}

// TestFlares leaves its points and silhouettes in the colour buffer, stores each flare object's
// flarecolor for DrawFlares and sets its visible to 0. Call this before DrawSceneFrame, whose
// clear (with startsFrame) then wipes the measuring picture.
void MeasureSceneFlares(_3DK_SCENE* scene, float time, const SceneFrameOptions& options) {
  if (!options.flares) return;
  startFrame();
  TestFlares(scene, time);
}

void DrawSceneFrame(_3DK_SCENE* scene, float time, const SceneFrameOptions& options) {
  if (options.startsFrame) startFrame();
  if (options.shadows) {
    RenderSceneShadowed(scene, time);
  } else {
    RenderScene(scene, time);
  }
  if (!options.particles) return;
  // The identity goes to the texture matrix only; the modelview is selected again with its
  // contents kept. With lighting on, GL would take colours from material and lights instead of the
  // current colour.
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glDisable(GL_LIGHTING);
  RunParticles(scene, time);
}

void DrawSceneOverlays(_3DK_SCENE* scene, float time, const SceneFrameOptions& options) {
  if (options.flares) DrawFlares(scene, time);
  if (!options.wireframe) return;
  glClear(GL_DEPTH_BUFFER_BIT);
  for (int32_t i = 0; i < scene->objectcount; ++i) {
    // A flare object still hidden by TestFlares gets no wireframe either.
    if (scene->objects[i].visible) DrawWireframe(scene, i, kSceneWireframeGrey, time);
  }
}
