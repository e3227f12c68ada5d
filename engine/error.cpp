// The engine's error record and its text.
#include "engine/error.h"

// Formats an error record for display, putting the outer load in front when there is one, and
// fills records for loads of their own.
std::string EngineErrorText(const EngineError& error) {
  if (error.where.empty()) return error.what;
  const bool ended = !error.what.empty() && error.what.back() == '.';
  return error.where + ": " + error.what + (ended ? "" : ".");
}

void SetEngineError(EngineError* error, const std::string& file, const std::string& what) {
  if (error) *error = EngineError{file, what, ""};
}
