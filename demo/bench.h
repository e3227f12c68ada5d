// The scene benchmark: "velmora -default -bench [-frames N] [-csv FILE]" renders frames
// from the middle of every scene, first with static meshes in display lists (the fast
// path), then in literal immediate mode, and prints milliseconds per frame for both, with the
// process CPU time of each scene's first frame in the run against its median.
#pragma once
#include <cstdint>

// True when the command line asks for the benchmark.
bool WantsBenchmark();
// Runs the benchmark on the open demo window with the assets loaded. Answers 0, 1 when
// the CSV file cannot be written, 2 for a bad "-frames" value.
int32_t RunSceneBenchmark();
