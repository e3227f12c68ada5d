// Helpers shared by the harnesses that read their input through the file system: a
// private empty working folder, the input written to a file there, and a check that a
// run gave back every tracked block and closed every file it opened.
#pragma once
#include <dirent.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/base/file.h"
#include "framework/base/log.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"

namespace fuzz {

inline char scratchFolder[] = "/tmp/velmora-fuzz-XXXXXX";

// Removes the scratch folder and the files the runs wrote into it.
inline void RemoveScratchFolder() {
  if (DIR* dir = opendir(scratchFolder)) {
    while (const dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') unlink((std::string(scratchFolder) + "/" + entry->d_name).c_str());
    closedir(dir);
  }
  rmdir(scratchFolder);
}

// Starts the base library quietly and moves into a new empty folder under /tmp, removed at exit.
inline void StartInScratchFolder(const char* program) {
  static char name[64];
  snprintf(name, sizeof name, "%s", program);
  static char* argv[] = {name, nullptr};
  SYS_BaseInit(nullptr, 1, argv, nullptr);
  SYS_DbgSetFlag(0);
  if (!mkdtemp(scratchFolder) || chdir(scratchFolder) != 0) abort();
  atexit(RemoveScratchFolder);
}

// The whole file, or "" when it does not open.
inline std::string ReadFile(const char* name) {
  std::string bytes;
  if (FILE* in = fopen(name, "rb")) {
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, in)) > 0;) bytes.append(buffer, got);
    fclose(in);
  }
  return bytes;
}

inline void WriteFile(const char* name, const uint8_t* data, size_t size) {
  FILE* out = fopen(name, "wb");
  if (!out) abort();
  if (size && fwrite(data, 1, size, out) != size) abort();
  fclose(out);
}

// Tracked blocks and open files before a run; Check aborts when the run left any behind.
class Balance {
 public:
  Balance() : blocks_(SYS_MemCount(&bytes_)) {}
  void Check() const {
    uint32_t bytes = 0;
    const int32_t blocks = SYS_MemCount(&bytes);
    if (blocks != blocks_ || bytes != bytes_ || SYS_FileOpenCount() != 0) {
      fprintf(stderr, "run left %d tracked blocks (%u bytes), %d open files\n", blocks - blocks_,
              bytes - bytes_, SYS_FileOpenCount());
      SYS_MemInfo("/dev/stderr");
      abort();
    }
  }

 private:
  uint32_t bytes_ = 0;
  int32_t blocks_;
};

}  // namespace fuzz
