// The show's own command-line switches.
#include "demo/switches.h"

#include "demo/timeline.h"
#include "runtime/capture.h"

// Holds the help text as one literal and reads the start time through the shared number-switch
// reader. The defaults and limits quoted in the text are plain words, not built from the
// constants, so a change to the show length or to a default has to be made here by hand as well.
const char* const kDemoUsage =
    "Usage: velmora [switches]\n"
    "  -default              skip the setup dialog and keep its initial choices\n"
    "  -debug                overlay with time, frame, fps, row and pattern; seek keys\n"
    "                        (Left/Right 1 s, Page Up/Page Down 5 s, Home restarts)\n"
    "  -start MS             start the show at MS milliseconds\n"
    "  -capture DIR          write frames to DIR/frame-NNNNNN.png instead of playing\n"
    "  -from MS              first captured time (default 0)\n"
    "  -to MS                capture the times before MS (default 175000)\n"
    "  -fps N                captured frames per second (default 25)\n"
    "  -size WxH             capture size (default: the setup dialog's choice); the blur\n"
    "                        scene needs at least 512x512 for its full picture\n"
    "  -video OUT.mp4        render the show into an H.264/AAC video with its soundtrack\n"
    "                        through ffmpeg (found on PATH); takes -from, -to, -fps\n"
    "                        (default 60) and -size (default 1280x720, even numbers)\n"
    "  -immediate            draw every mesh literally in immediate mode (the reference\n"
    "                        for the fast path's pictures)\n"
    "  -bench                time frames from the middle of every scene, the fast path\n"
    "                        against immediate mode, and print a table\n"
    "  -frames N             frames a scene for -bench (default 20)\n"
    "  -scene NAME           only this scene for -bench (intro, bodies, mosaic, loft,\n"
    "                        shower, twist, blur, cubes, greets, end)\n"
    "  -csv FILE             also write the -bench table as CSV\n"
    "  -v, -c, -debug-...    the framework's diagnostic log switches\n"
    "  --help                this text\n";

// The 0 stored first is the start time of a run without the switch; the range check and the error
// text are left to ReadNumberSwitch.
bool ReadStartTime(int32_t* ms, std::string* error) {
  *ms = 0;
  // The last allowed start is 174999: at 175000 the main loop would draw a single frame and then
  // find demoTime at kShowLength.
  return ReadNumberSwitch("start", 0, kShowLength - 1, ms, error);
}
