// The scene tool's drawing commands over the engine's GL layer: render (one frame of a
// scene into a PNG) and view (a window that plays the scene's camera track). Both open
// their own window, on SDL's offscreen driver when there is no display.
#pragma once
#include <cstdint>
#include <string>

#include "engine/scene/frame.h"

struct DrawOptions {
  std::string scene;
  std::string textures;  // texture folder; empty: "textures" beside the scene file
  float time = 0;        // render: the scene time of the frame
  int32_t width = 640, height = 480;
  int32_t particleRuns = 0;  // render: particle runs, the last one kept (0: no particles)
  SceneFrameOptions frame;
  bool immediate = false;  // particles on the immediate-mode reference path
  int32_t maxFrames = 0;   // view: stop after this many frames (0: until Escape)
};

// Exit statuses, as the scene tool's other commands use them.
enum { kDrawDone = 0, kDrawBadInput = 1 };

// Writes one frame to out (PNG). Failures go to standard error.
int RenderCommand(const DrawOptions& options, const std::string& out);
// Plays the scene until Escape or a close: Space pauses, Left and Right seek one second,
// S, P, F and W switch shadows, particles, flares and wireframes, a left click prints the
// picked object's index and name.
int ViewCommand(DrawOptions options);
