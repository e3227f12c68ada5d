// velmora-player's -debug overlay: the frame rate over a sliding window of real time, the
// overlay's text as a list of lines, and its drawing as scaled text on a dark box.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "engine/effects/player.h"
#include "engine/effects/project.h"

// Frames per second over the last second of real time. A seek or a loop resets it, so
// the rate never mixes frames from before a jump.
class FrameRate {
 public:
  void Frame(double seconds);  // a frame presented at this real time (seconds, rising)
  void Reset();
  double Value() const;  // 0 until two frames lie in the window

 private:
  std::deque<double> frames_;
};

// What the overlay shows for one frame.
struct OverlayInput {
  int32_t ms = 0;  // project time
  double fps = 0;
  const VQX_Project* project = nullptr;
  const std::vector<PlayerOperatorTime>* times = nullptr;  // the operators that ran
  const std::vector<std::string>* shaderErrors = nullptr;
};

// The overlay's lines: time, rate and the frame's total operator milliseconds; one line
// per operator that ran (index, its own name, its type name, value, milliseconds); then
// one line per shader error.
std::vector<std::string> OverlayLines(const OverlayInput& input);

// How many times the overlay's 4x6 font is enlarged on a window of this width, so that a
// character is at least 8 pixels wide.
int32_t OverlayScale(int32_t width);
// The lines that fit on the window at that scale; a longer list ends in a line saying how
// many were left out.
std::vector<std::string> FitOverlayLines(std::vector<std::string> lines, int32_t scale);

// Draws the lines at the top left on a dark box (over whatever the frame holds), with the
// font texture given; the caller's GL state is not restored.
void DrawOverlayLines(const std::vector<std::string>& lines, int32_t width, int32_t height, uint32_t fontTexture);
