// The soundtrack of a running production and the seek keys that move its time: the
// framework timer gives the time, and the music follows every seek.
#pragma once
#include "framework/sound/TSS_Music.h"

// The music handle while the soundtrack plays (null with sound off).
extern TSS_Music_t* demoMusic;
// Starts the sound system and plays the file; failures are fatal.
void StartMusic(const char* name);
void StopMusic();
// The playing time of an Ogg Vorbis file in milliseconds, or -1 when it cannot be read.
int32_t MusicLengthMs(const char* name);

// The debug overlay's seek keys on a key code: Left/Right 1 s, Page Up/Down 5 s, Home
// restarts; the timer moves and the music follows. The show passes lastKeyCode, so a
// press and a release in different frames seek twice; the player passes lastKeyPress.
// True when the key was a seek key.
bool HandleDebugSeekKeys(int32_t keyCode);
