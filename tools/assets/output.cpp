/*
 * Puts finished byte buffers on disk and gives folder-filling generators a shared main routine.
 * The helpers return failures as text, and RunFolderGenerator prints that text and turns it into
 * the exit status.
 */
#include "tools/assets/output.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "framework/base/main.h"

namespace gen {

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) {
    *error = "cannot create " + path;
    return false;
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  // Closing comes first in the test so the file is closed even after a short write; a failed final
  // flush also counts as an error.
  if (std::fclose(out) != 0 || !ok) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

bool MakeFolder(const std::string& path, std::string* error) {
  // The result is ignored because an existing folder makes mkdir fail too; the stat below decides.
  mkdir(path.c_str(), 0755);
  struct stat info;
  if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
  *error = path + " is not a folder";
  return false;
}

int RunFolderGenerator(int argc, char** argv, const char* name, const char* usage, const FolderFiller& fill) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(usage, stdout);
    return 0;
  }
  if (argc != 2 || argv[1][0] == '-') {
    std::fputs(usage, stderr);
    return 2;
  }
  std::string error;
  bool ok = MakeFolder(argv[1], &error);
  if (ok) {
    char* args[] = {argv[0], nullptr};
    SYS_BaseInit(nullptr, 1, args, nullptr);
    ok = fill(argv[1], &error);
    // Runs even when fill failed, so every start is paired with a stop.
    SYS_BaseDone();
  }
  if (ok) return 0;
  std::fprintf(stderr, "%s: %s\n", name, error.c_str());
  return 1;
}

}  // namespace gen
