// Shared by the fuzz case tests: the base library started once, and the saved inputs.
#pragma once
#include <string>

namespace fuzzcases {

// Absolute path of a saved input.
inline std::string Input(const char* name) { return std::string(FUZZCASES_DIR) + "/" + name; }

}  // namespace fuzzcases
