// The show's schedule: one table of scene blocks in pattern order. A row runs from its first
// pattern to the next row's; it names its scene, gives the time its part time counts from,
// and draws the block: the scene and the layer animations around it, in their order.
#pragma once
#include <cstdint>
#include <span>

#include "demo/frame.h"

enum class Scene {
  Intro,      // patterns 0-1
  Bodies,     // 2-5
  Mosaic,     // 6-7
  Loft,       // 8-9
  Shower,     // 10-11
  Twist,      // 12-13
  Blur,       // 14-15
  Cubes,      // 16-17
  Greetings,  // 18-21
  EndPart,    // 22 and later
};

struct ScheduleRow {
  Scene scene;
  const char* name;  // as "-bench -scene" takes it
  int32_t firstPattern;
  int32_t start;  // part time = T - start (0 for the intro, which counts in T)
  void (*draw)(const Frame& frame);
};

// Every row, in pattern order.
std::span<const ScheduleRow> ScheduleRows();
// The row whose patterns hold the pattern.
const ScheduleRow& ScheduleRowFor(int32_t pattern);
Scene SceneForPattern(int32_t pattern);
// Time the scene's part time counts from (0 for the intro).
int32_t SceneBase(Scene scene);
