// One frame of a scene as the tools and the effect player's draw-scene operator draw it: a
// tool's frame starts from the identity modelview (so a frame drawn on its own matches the
// same frame in continuous play, the eye-light render included) and clears colour, depth
// and stencil; then the scene is drawn (shadowed or lit) and the particles run; flares and
// wireframes go on top.
#pragma once
#include <cstdint>

#include "engine/error.h"
#include "engine/scene/scene.h"

struct SceneFrameOptions {
  // Identity modelview and cleared buffers first; off for the effect player, which draws
  // the scene into the frame its earlier operators made.
  bool startsFrame = true;
  bool shadows = false;    // eye-light render, shadow pass with light slot 0, lit render where unshadowed
  bool particles = false;  // one particle run after the scene
  bool flares = false;     // flare test before the frame, flare pass on top
  bool wireframe = false;  // wireframe of every visible object on top
};

// Grey level of the wireframe overlay.
inline constexpr float kSceneWireframeGrey = 1.0f;

// For programs without the show's start-up (tools, tests, benchmarks), with a window's
// context current: starts the runtime's GL and GLU units (extensions checked), the texture
// cache (uploads in RGB order, as the show's loading sets them) and the engine with its GL
// layer. Stop releases the frame-buffer textures and the GLU unit before the window goes.
// -1 with the reason in error (when given) if the GL or GLU library cannot be loaded.
int32_t StartSceneGLProgram(EngineError* error = nullptr);
void StopSceneGLProgram();

// The flare test on a cleared frame (identity modelview), when the options ask for flares.
void MeasureSceneFlares(_3DK_SCENE* scene, float time, const SceneFrameOptions& options);
// Identity modelview and clear when the options start the frame, the scene, and with
// particles one particle run.
void DrawSceneFrame(_3DK_SCENE* scene, float time, const SceneFrameOptions& options);
// The flare pass and the wireframes the options ask for, over the frame (the wireframes
// after a depth clear, so they show on top of everything).
void DrawSceneOverlays(_3DK_SCENE* scene, float time, const SceneFrameOptions& options);
