// The engine's error record and its text.
#include "engine/error.h"

std::string EngineErrorText(const EngineError& error) {
  return error.where.empty() ? error.what : error.where + ": " + error.what + ".";
}

void SetEngineError(EngineError* error, const std::string& file, const std::string& what) {
  if (error) *error = EngineError{file, what, ""};
}
