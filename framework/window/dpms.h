// Screen-saver guard: keeps the screen saver and monitor power-off from interrupting the
// show and puts the user's setting back at the end. Both settings are served by SDL's one
// screen-saver switch, so the two states read here always agree.
#pragma once
#include <cstdint>

// Reads and logs the screen-saver and power-off settings; 0.
int32_t dpmsInit();
// Switches screen saver and power-off on (1) or off (0); 0.
int32_t dpmsEnable(int32_t flag);
// Puts back the settings read by dpmsInit; 0.
int32_t dpmsRestore();
