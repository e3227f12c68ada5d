// The engine's one error record: what a failed load or save of a project, scene,
// configuration file, layer animation or texture tells its caller. The engine never ends
// the program; the caller shows the text or stops, as it sees fit.
#pragma once
#include <string>

struct EngineError {
  std::string file;   // the file that failed to load
  std::string what;   // what is wrong with it, worded as the loader words it (naming the file)
  std::string where;  // the load that named the file ("Effect project p.vqx"), or "" for a load of its own
};

// The text shown to the user: what alone, or "WHERE: WHAT." when another load named the
// file (no second full stop when what ends with one).
std::string EngineErrorText(const EngineError& error);

// Records a failed load or save of the file in error, for a load of its own; nothing when
// error is null (the caller does not want the reason).
void SetEngineError(EngineError* error, const std::string& file, const std::string& what);
