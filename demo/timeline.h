// The show's timeline and main loop: the time in milliseconds becomes a position on the
// soundtrack's 64-row pattern grid, the pattern picks the scene, and each frame draws the
// scene, the frames-per-second text and, in debug mode, the overlay with its seek keys.
// The same frame routine serves the clock-driven show and the frame-counted capture.
#pragma once
#include <cstdint>
#include <string>

#include "demo/frame.h"
#include "demo/schedule.h"
#include "framework/sound/TSS_Music.h"
#include "runtime/music.h"
#include "runtime/window.h"

enum { kShowLength = 175000 };  // milliseconds

// 109.489 ms per row, scene changes half a pattern after each multiple of 7007 ms; from
// 127,878 ms on, 150 ms per row and 9,600 ms per pattern.
MusicPosition TimeToPosition(int32_t ms);


// The demo time of the frame being drawn.
extern int32_t demoTime;


// Frames-per-second text: "FPS : [" + value + "]" and a character 0.
const std::string& FramesPerSecondText();
void ResetFramesPerSecond();

// Draws the first frame of every scene block once, without presenting it, and puts back
// everything those frames changed (GL state, BUF0's image, the trumpet's working
// vertices, the time, the frames-per-second count), with no seek key acting: the GL
// driver builds its code for the states of every scene here rather than on the scene's
// first frame in the show. Answers the number of frames drawn.
int32_t WarmShowScenes();
// Loads every asset with the loading screen, draws every scene ahead once behind it, and
// rewinds the show to time 0 with a fresh frames-per-second count; the window is open.
// Every way of running the show starts here.
void PrepareShow();
// The state a process starts with, for another run in the same process (as the tests make):
// no quit request and no key code, debug mode off, the fast path on, an empty texture cache.
void ResetRunState();

// Draws one frame of the show at the time (viewport, letterbox, the scene block of the
// schedule with the frame's record, fps, swap interval, debug overlay and seek keys)
// without presenting it.
void DrawShowFrame(int32_t ms);
// The main loop: frames from the framework timer until 175 s or the quit flag. Answers
// the number of frames drawn; with start-up times, logs them at the first frame.
struct StartupTimes;
int32_t RunMainLoop(StartupTimes* startup = nullptr);

// The show once the window is open: load every asset with the loading screen, start the
// soundtrack (unless sound is off) and the timer (at startMs), run the main loop, stop the
// music and close the window. Answers the exit code (0); framesDrawn may be null.
int32_t PlayShow(int32_t startMs, int32_t* framesDrawn);
