// The show's timeline and main loop: the time in milliseconds becomes a position on the
// soundtrack's 64-row pattern grid, the pattern picks the scene, and each frame draws the
// scene, the frames-per-second text and, in debug mode, the overlay with its seek keys.
// The same frame routine serves the clock-driven show and the frame-counted capture.
#pragma once
#include <cstdint>
#include <string>

#include "framework/sound/TSS_Music.h"

enum { kShowLength = 175000 };  // milliseconds

struct MusicPosition {
  int32_t pattern;
  int32_t row;
};
// 109.489 ms per row, scene changes half a pattern after each multiple of 7007 ms; from
// 127,878 ms on, 150 ms per row and 9,600 ms per pattern.
MusicPosition TimeToPosition(int32_t ms);

// The scene blocks of the schedule, one per pattern range.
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
Scene SceneForPattern(int32_t pattern);
// Time the scene's part time counts from (0 for the intro).
int32_t SceneBase(Scene scene);

// The demo window's size, set by the main program once the window is open.
extern int32_t screenWidth, screenHeight;
// round(width / 16 * 9), rounding halves to even.
int32_t LetterboxHeight(int32_t width);
// The 16:9 band in the middle of the window.
void SetLetterboxViewport();

// The demo time and position of the frame being drawn, and the part time of the scene.
extern int32_t demoTime;
extern MusicPosition demoPosition;
extern int32_t partTime;

// The music handle while the soundtrack plays (null with sound off).
extern TSS_Music_t* demoMusic;
// Starts the sound system and plays the file; failures are fatal.
void StartMusic(const char* name);
void StopMusic();

// Frames-per-second text: "FPS : [" + value + "]" and a character 0.
const std::string& FramesPerSecondText();
void ResetFramesPerSecond();

// Draws one frame of the show at the time (viewport, letterbox, scene, fps, swap interval,
// debug overlay and seek keys) without presenting it. Answers the time it drew.
void DrawShowFrame(int32_t ms);
// The debug overlay's seek keys on the last key code: Left/Right 1 s, Page Up/Down 5 s,
// Home restarts; the timer moves and the music follows.
void HandleDebugSeekKeys();
// Presents the frame: swap buffers, clear the last key code, pump window messages, and
// write pending GL errors as "GL_ERROR:" lines on standard output.
void PresentFrame();
// The main loop: frames from the framework timer until 175 s or the quit flag. Answers
// the number of frames drawn; with start-up times, logs them at the first frame.
struct StartupTimes;
int32_t RunMainLoop(StartupTimes* startup = nullptr);

// The show once the window is open: load every asset with the loading screen, start the
// soundtrack (unless sound is off) and the timer (at startMs), run the main loop, stop the
// music and close the window. Answers the exit code (0); framesDrawn may be null.
int32_t PlayShow(int32_t startMs, int32_t* framesDrawn);
