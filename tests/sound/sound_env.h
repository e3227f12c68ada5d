// The process-wide setting of the sound tests: the base library started with
// a log file, and OpenAL Soft sent to its "wave" backend, which writes what the
// device plays into a WAV file (rewritten each time the device is opened).
#pragma once
#include <string>

#include "tests/support/sound_test_util.h"

namespace soundtest {

// Scratch folder of this test process.
const TempDir& Scratch();
// The WAV file the wave backend writes.
std::string WavPath();
// Everything the framework has logged so far.
std::string LogText();

}  // namespace soundtest
