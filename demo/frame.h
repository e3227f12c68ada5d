// The frame a scene draws: one record built by the frame routine for every frame and handed
// to the scene block that runs, so that no scene reads the time, its own start time, the
// music position or the drawing path from anywhere else.
#pragma once
#include <cstdint>

#include "demo/assets.h"

// A place on the soundtrack's grid of 64-row patterns.
struct MusicPosition {
  int32_t pattern;
  int32_t row;
};

struct Frame {
  int32_t time;              // the demo time T in milliseconds
  int32_t partTime;          // T minus the start time of the running scene block; one value for
                             // the scene and every layer animation of the block
  MusicPosition position;    // pattern and row of T
  const DemoAssets& assets;  // read only, but for the trumpet's working copy of its vertices
  bool fastPath;             // display lists and arrays, or the literal immediate mode
};
