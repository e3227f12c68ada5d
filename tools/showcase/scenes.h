// The showcase's scenes, built by code. The core scene is the project's scene 0: the
// player's built-in sparks, lightning and particle switch expect objects 0 to 4, 99,
// 105, 111 and 114 there.
#pragma once
#include <string>

#include "tools/showcase/scenebuild.h"

namespace showcase {

// Object indices of the core scene that the project names.
enum : int32_t {
  kCoreSphere = 0,          // the lightning strikes its faces
  kCoreFirstElectrode = 1,  // 1 to 4: the lightning's sources
  kCoreFirstFountain = 5,   // 5 to 8: one particle fountain per colorattrib effect
  kCoreOrb = 99,            // shows its particles instead of itself when switched
};
// The three spark emitters the random sparks switch.
constexpr int32_t kCoreSparks[] = {105, 111, 114};

SceneSpec CoreScene();     // the machine: sphere, electrodes, fountains, crystals, orb
SceneSpec HallScene();     // the colonnade: shadows, fog, distance culling
SceneSpec NightScene();    // the monolith with flares that hide behind it
SceneSpec MirrorScene();   // the mirror floor, chrome, glass and a scrolling band
SceneSpec ScreensScene();  // a wall of screens showing the last frame

// Index of the mirror scene's floor, the object it reflects in.
int32_t MirrorFloorIndex();

}  // namespace showcase
