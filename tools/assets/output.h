// Writing a generated file: the bytes built in memory go to one file, and a failure
// comes back as a message.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace gen {

// Creates (or truncates) `path` and writes `bytes` to it; false with "cannot create PATH"
// or "cannot write PATH" in *error.
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);

}  // namespace gen
