// Where the start-up time goes: milliseconds since the kernel started the process, and the
// report the show logs once its first frame is on the screen.
#pragma once

// Milliseconds since the process started (10 ms resolution), or -1 where unknown.
double MillisecondsSinceProcessStart();

struct StartupTimes {
  double setupDone = -1;    // window, GL and the units ready; the show begins to load
  double loaded = -1;       // assets loaded and the scenes' geometry prepared
  double loadingPauses = 0; // of the loading time, the loading screen's own pauses
  double musicStarted = -1;
  double firstFrame = -1;   // the first frame of the timeline presented
};

// Logs "start-up: ..." with the phases of the times.
void LogStartupTimes(const StartupTimes& times);
