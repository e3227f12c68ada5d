// The show's own command-line switches: the "--help" text and the start time.
#pragma once
#include <cstdint>
#include <string>

extern const char* const kDemoUsage;

// "-start MS": the time the show starts at (0 without the switch).
bool ReadStartTime(int32_t* ms, std::string* error);
