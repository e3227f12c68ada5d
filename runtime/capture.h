// Capture: the timeline driven by a frame counter instead of the clock. Frame k shows the
// time from + 1000 k / fps for every such time before "to", is rendered like a frame of
// the show and written as DIR/frame-NNNNNN.png (NNNNNN = k); a run needs no display and no
// dialog. A program may number frames from time 0 instead (numberFromTimeZero): frame
// number n then shows 1000 n / fps, the capture covers the numbers whose times lie from
// "from" to before "to", and two ranges never overwrite each other's files.
//   velmora -capture DIR [-from MS] [-to MS] [-fps N] [-size WxH]
// The same frames can go into a video file instead (runtime/video.h):
//   velmora -video OUT.mp4 [-from MS] [-to MS] [-fps N] [-size WxH]
// and "-start MS" starts the normal show at a given time.
#pragma once
#include <cstdint>
#include <string>

// The end of a capture without -to (the show's length), and the latest time -from and -to take.
enum : int32_t { kCaptureDefaultEnd = 175000, kCaptureTimeLimit = 10 * kCaptureDefaultEnd };

struct CaptureOptions {
  std::string directory;  // empty: no capture
  std::string video;      // empty: no video export
  int32_t from = 0;
  int32_t to = kCaptureDefaultEnd;
  bool toGiven = false;  // -to was on the command line; else a program may set its own end
  bool numberFromTimeZero = false;
  int32_t fps = 25;
  int32_t width = 0, height = 0;  // 0: the setup dialog's choice
  // Set by the program after ReadCaptureOptions: what draws the frame of a time (required
  // by RunCapture and RunVideoExport), and the video's sound file, read through the
  // framework's files (empty: a silent video).
  void (*drawFrame)(int32_t ms) = nullptr;
  std::string soundtrack = "music.ogg";
};

// True when the command line asks for help ("--help", "-help", "-h", "-?", "/?").
bool WantsHelp(int argc, char** argv);

// Reads the capture or video switches from the command line (the option store). False
// with a message naming the switch when a value is missing or out of range. A video
// without -fps or -size takes the video defaults; its size must be even.
bool ReadCaptureOptions(CaptureOptions* options, std::string* error);
// A whole-number switch of the option store: absent leaves the value; present needs a
// value within the range, else false with a message naming the switch.
bool ReadNumberSwitch(const char* name, int64_t min, int64_t max, int32_t* value, std::string* error);

// The number of the range's first frame (0, or from time 0 the first at or after "from");
// the time of the k-th frame of the range, the number of frames before "to", and the file
// of the k-th frame (named by its number).
int64_t CaptureFirstFrame(const CaptureOptions& options);
int64_t CaptureFrameTime(const CaptureOptions& options, int64_t k);
int32_t CaptureFrameCount(const CaptureOptions& options);
std::string CaptureFramePath(const CaptureOptions& options, int32_t k);

// Reads back the frame being drawn (the back buffer, whole window) and writes it as PNG
// through the image loader's writer. 0, or -1 when it cannot be written.
int32_t SaveFramePng(const char* path, int32_t width, int32_t height);
// Renders and writes every frame, printing progress on standard output; stops early when
// the quit flag is set. Answers 0, or 1 after a failure (reported on standard error).
int32_t RunCapture(const CaptureOptions& options);

// Makes a capture run headless: SDL's offscreen video driver when there is no display.
void UseOffscreenVideoWithoutDisplay();
