// The Velmora soundtracks: the show's 175-second score on the show's row grid, and the
// shorter piece of the engine showcase on its own grid (below).
//
// Grid: 64 rows per pattern, four rows per beat. Up to 127.877 s a pattern
// lasts 7007 ms (137 beats per minute); from there on a row lasts 150 ms
// (100 beats per minute). The show changes scene half a pattern after each
// 7007 ms pattern start, so the score's sections begin on those bars: bar b
// of the first part starts at b x 1751.75 ms, and scenes start on bars 10,
// 26, 34, 42, 50, 58, 66 and (after the tempo change) on bars 0 and 16 of the
// second part.
#pragma once
#include <cstdint>
#include <vector>

namespace music {

constexpr double kSoundtrackSeconds = 175.0;
constexpr double kRowMsFast = 7007.0 / 64.0;
constexpr double kTempoChangeMs = 127877.0;
constexpr double kRowMsSlow = 150.0;

// The whole soundtrack, interleaved stereo at 44100 Hz, mastered and faded out.
std::vector<float> RenderSoundtrack();

// The engine showcase's piece: 120 beats per minute (a row of 125 ms, 64 rows a
// pattern), one 8-second pattern per section of the showcase, nine sections and a
// short ring-out.
constexpr double kShowcaseSeconds = 75.0;
constexpr double kShowcaseRowMs = 125.0;
std::vector<float> RenderShowcase();

}  // namespace music
