// Well-known paths (program directory, home, per-user configuration folder,
// desktop, temporary folder), directory chains and wildcard listings.
#pragma once
#include <cstdint>

enum {
  SYS_PATH_NONE = 0,
  SYS_PATH_PROGRAM = 1,  // the program's directory
  SYS_PATH_HOME = 2,
  SYS_PATH_CONFIG = 3,   // home, home base name, "config"
  SYS_PATH_DESKTOP = 4,
  SYS_PATH_TEMP = 5,
};

// A listing: count paths, each the pattern's folder part followed by the name found.
struct SYS_Glob_t {
  int32_t count;
  char** entries;
};

// A new tracked string "<folder of kind>/<name>", or null (kind 0; error 10 for an unknown kind).
char* SYS_PathGet(int32_t kind, const char* name);
// Replaces the home base name (initially ".tarnwick"); the caller keeps the text alive.
void SYS_PathSetHomeBase(const char* name);
// Creates the directory and any missing parents: 0, or 1 when it cannot be created (or exists).
int32_t SYS_MkDir(const char* path);
// Lists the files and directories matching wildcards ("*", "?") in the pattern's last component.
int32_t SYS_Glob(const char* pattern, SYS_Glob_t** result);
int32_t SYS_GlobFree(SYS_Glob_t** result);
