// Runs a shell command line for a test and collects what it writes on standard output and
// how it ended, as a user at a terminal would see it.
#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <string>

struct CommandRun {
  int status;       // the exit code, or -1 when the command did not exit normally
  std::string out;  // standard output (with "2>&1" in the command line, standard error too)
};

inline CommandRun RunCommand(const std::string& command) {
  CommandRun run{-1, {}};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, got);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}
