// The effect player: turns a loaded effect project into one frame. For a project time it
// walks every operator and every key of it, and each active key performs its operator
// with the key's value: one small function per operator type, found through the operator
// table of operators.h. The start prepares the textures, random tables and the two
// post-effect programs the operators use. Needs the runtime's GL unit and a current context.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/effects/project.h"
#include "runtime/ife/ife.h"

enum {
  kPlayerNoiseTextures = 32,
  kPlayerNoiseSize = 256,
  kPlayerSmallTextures = 4,
  kPlayerSmallSize = 256,
  kPlayerStars = 20001,
};

// Empties the scene cache, fills the star tables, sets the scale of the window against
// 1024 x 768, and creates the noise, screen and small textures, the engine's frame-buffer
// slots and glow texture (zero-filled, so captures are reproducible), and the post-effect
// programs from "shaders/post1.vert" + ".frag" and "shaders/post2..." when present (0
// otherwise). Run once with the context current, before the first project loads.
void StartPlayer(int32_t width, int32_t height);
// Builds the two post-effect programs anew from the shader files (after they changed). A
// program that fails to compile or link leaves its slot's last good program in place (none
// at the start) and its errors in PlayerShaderErrors.
void PlayerLoadPostPrograms();
// The errors of the last build of the post-effect programs, "FILE:LINE: compiler text".
const std::vector<std::string>& PlayerShaderErrors();
// Deletes what StartPlayer made.
void StopPlayer();

// Performs every active key of every operator at the project time (milliseconds).
// Operators whose indices are out of range for the project are skipped, each with one
// log line when the project is first run.
void RunProject(VQX_Project* project, float t);

// Draws the project once at every time some key starts, then puts back the scenes'
// records and particles, the engine settings, the images of the screen textures and the
// engine's frame-buffer slots and glow texture, the GL state and the run's random
// sequence, and clears the window: the
// driver then has the programs of every state and every texture the frames use before
// the first one. Run after the project loads; answers the number of frames drawn.
int32_t PlayerWarmProject(VQX_Project* project);

class SyncDriver;
// The sync tracks that drive the project's values from now on (null for none): an
// operator's value, a draw-scene camera, a clear colour and the post programs' float
// uniforms come from a track at the row of the project time while it has keys.
void PlayerUseTracks(SyncDriver* tracks);

// What one operator cost in the last RunProject: its index, the value of its last active
// key and the milliseconds its keys took. Filled only while timing is on.
struct PlayerOperatorTime {
  int32_t index;
  float value;
  double ms;
};
void PlayerTimeOperators(bool on);
const std::vector<PlayerOperatorTime>& PlayerOperatorTimes();

// How the project loader loads layer animations: through the engine's host, drawing the
// engine's frame-buffer slot 0 for "RT" and its glow texture for "GLOW" while the player
// runs (0 before it starts and after it stops).
IfeTextures PlayerLayerTextures();

// The texture name of a screen texture (0 to 3), or 0.
uint32_t PlayerScreenTexture(int32_t index);
// The post-effect program handles (0 when the project's folder holds no such shaders).
uint32_t PlayerPostProgram(int32_t which);
