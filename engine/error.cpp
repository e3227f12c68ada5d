// The engine's error record and its text.
#include "engine/error.h"

std::string EngineErrorText(const EngineError& error) {
  return error.where.empty() ? error.what : error.where + ": " + error.what + ".";
}
