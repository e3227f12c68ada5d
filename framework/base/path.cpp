// Well-known paths, directory chains and wildcard listings on the host file
// system. Built paths use the host separator "/"; a "\\" in a caller's text
// is taken as a separator too.
#include "framework/base/path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/base/cfg.h"
#include "framework/base/error.h"
#include "framework/base/file-internal.h"
#include "framework/base/log.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"

namespace {

// Builds paths to standard places, creates directory chains and lists files by wildcard. Callers'
// paths pass through SYS_FileHostPath first, and the helpers then work on std::string with "/" as
// the separator. Results leave as tracked memory that the caller owns: strings go back through
// SYS_MemFree, listings through SYS_GlobFree. The folder name held here is the one piece of state
// the functions share, and it shapes the configuration path alone.
const char* homeBase = ".tarnwick";

char* tracked(const std::string& text, const char* purpose) {
  auto* copy = static_cast<char*>(SYS_MemGet(text.size() + 1, purpose));
  if (!copy) return errFailNull(SYS_ERR_NO_MEMORY);
  // Copies without the terminator; the extra byte is already 0 because SYS_MemGet zero-fills its
  // blocks.
  memcpy(copy, text.c_str(), text.size());
  return copy;
}

// Gives the part before the last slash: "/opt/app/run" becomes "/opt/app", "/run" becomes "/" and
// "run" becomes ".".
std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The executable's real location; the first command-line argument when the system cannot tell.
std::string programDirectory() {
  char target[PATH_MAX];
  // readlink writes no terminator, so the string is built from the returned length.
  const ssize_t length = readlink("/proc/self/exe", target, sizeof target - 1);
  if (length > 0) return folderOf(std::string(target, size_t(length)));
  return folderOf(SYS_FileHostPath(SYS_CfgArg(0)));
}

// Treats a variable that is set but empty as if it were missing, so callers move on to their next
// choice.
const char* environment(const char* name) {
  const char* value = getenv(name);
  return value && *value ? value : nullptr;
}

std::string home() {
  const char* value = nullptr;
  for (const char* name : {"HOME", "HOMEDRIVE", "HOMEPATH", "USERPROFILE"})
    if ((value = environment(name))) break;
  // A bare root is no usable home directory, so it counts as missing and the program's own
  // directory takes its place.
  if (!value || strcmp(value, "\\") == 0 || strcmp(value, "/") == 0) return programDirectory();
  return SYS_FileHostPath(value);
}

std::string desktop() {
  if (const char* value = environment("XDG_DESKTOP_DIR")) return SYS_FileHostPath(value);
  return home() + "/Desktop";
}

std::string temporary() {
  for (const char* name : {"TMPDIR", "TEMP"})
    if (const char* value = environment(name)) return SYS_FileHostPath(value);
  return "/tmp";
}

// Matches "*" (any run) and "?" (one character); every other character stands for itself.
bool wildcardMatch(const char* pattern, const char* text) {
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*text) {
    if (*pattern == '?' || *pattern == *text) {
      ++pattern;
      ++text;
    } else if (*pattern == '*') {
      star = pattern++;
      resume = text;
    } else if (star) {
      // Goes back to just behind the star and retries one character further on. Earlier stars need
      // no retry, since a later one can absorb the same text.
      pattern = star + 1;
      text = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  // Trailing stars may match nothing, but other leftovers need a character: "ab?" fails on "ab".
  return *pattern == '\0';
}

bool isDotName(const char* name) { return strcmp(name, ".") == 0 || strcmp(name, "..") == 0; }

// Names in `directory` matching `filter`, in the order the system lists them; false when the
// directory cannot be listed or nothing at all matches.
bool listMatches(const std::string& directory, const std::string& filter, std::vector<std::string>& names) {
  DIR* dir = opendir(directory.c_str());
  if (!dir) return false;
  // "*.*" is taken to mean every file; matched literally it would miss names without a dot, such
  // as "Makefile".
  const std::string wanted = filter == "*.*" ? "*" : filter;
  bool any = false;
  while (const dirent* entry = readdir(dir)) {
    if (!wildcardMatch(wanted.c_str(), entry->d_name)) continue;
    // Set before the dot names are dropped, so "*" on an empty directory that lists "." and ".."
    // still counts as a match, with no names returned.
    any = true;
    if (!isDotName(entry->d_name)) names.emplace_back(entry->d_name);
  }
  closedir(dir);
  return any;
}

// Joins base and name into full entries. An empty result is a valid listing with count 0, which
// the zero-filled block already provides.
SYS_Glob_t* newListing(const std::string& base, const std::vector<std::string>& names) {
  auto* listing = static_cast<SYS_Glob_t*>(SYS_MemGet(sizeof(SYS_Glob_t), "SYS_Glob: glob"));
  if (!listing) return nullptr;
  if (names.empty()) return listing;
  listing->entries = static_cast<char**>(SYS_MemGet(names.size() * sizeof(char*), "SYS_Glob: list"));
  if (!listing->entries) {
    SYS_GlobFree(&listing);
    return nullptr;
  }
  for (const std::string& name : names) {
    const std::string path = base + name;
    char* entry = SYS_StrDup(path.c_str());
    if (!entry) {
      SYS_GlobFree(&listing);
      return nullptr;
    }
    SYS_LOG(SYS_VERBOSE(sys_dbg.file), "[file]", "[glob] entry %d: %s\n", listing->count, entry);
    // count grows only once an entry is stored, so SYS_GlobFree releases exactly the entries made
    // when a later copy fails.
    listing->entries[listing->count++] = entry;
  }
  return listing;
}

}  // namespace

// Only composes the text: neither the file nor its directories are created or checked.
// SYS_PATH_NONE gives null without reporting an error.
char* SYS_PathGet(int32_t kind, const char* name) {
  errClear();
  if (kind == SYS_PATH_NONE) return nullptr;
  if (!name || kind < SYS_PATH_NONE || kind > SYS_PATH_TEMP) return errFailNull(SYS_ERR_INVALID);
  const std::string file = SYS_FileHostPath(name);
  switch (kind) {
    case SYS_PATH_PROGRAM:
      return tracked(programDirectory() + "/" + file, "SYS_PathGet: system_dir");
    case SYS_PATH_HOME:
      return tracked(home() + "/" + file, "SYS_PathGet: home_dir");
    case SYS_PATH_CONFIG:
      // With a home of "/home/me" and the default folder, "a.cfg" becomes
      // "/home/me/.tarnwick/config/a.cfg".
      return tracked(home() + "/" + SYS_FileHostPath(homeBase) + "/config/" + file, "SYS_PathGet: home_cfgdir");
    case SYS_PATH_DESKTOP:
      return tracked(desktop() + "/" + file, "SYS_PathGet: desktop");
    default:
      return tracked(temporary() + "/" + file, "SYS_PathGet: tmp");
  }
}

void SYS_PathSetHomeBase(const char* name) {
  errClear();
  // Stores the pointer, not a copy, so the text must stay valid and unchanged for as long as paths
  // are requested.
  if (name) homeBase = name;
}

// Creates missing parents by recursion: for "a/b/c" with nothing there, it descends to "a", then
// makes "a/b" and "a/b/c" on the way back. Returns 0 only if the last directory was newly made;
// one that already exists gives 1.
int32_t SYS_MkDir(const char* path) {
  errClear();
  if (!path) return 1;
  std::string directory = SYS_FileHostPath(path);
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  if (directory.empty()) return 1;
  if (mkdir(directory.c_str(), 0777) == 0) return 0;
  // Only ENOENT points to a missing parent; for other errors, such as an existing directory or
  // denied access, creating parents would not help.
  if (errno != ENOENT) return 1;
  const size_t slash = directory.rfind('/');
  // No parent is left to create, which also ends the recursion.
  if (slash == std::string::npos || slash == 0) return 1;
  SYS_MkDir(directory.substr(0, slash).c_str());  // the parent may also exist by now
  return mkdir(directory.c_str(), 0777) == 0 ? 0 : 1;
}

// Finding nothing is no error: the call returns 0 with an empty listing, which still has to be
// released.
int32_t SYS_Glob(const char* pattern, SYS_Glob_t** result) {
  errClear();
  if (!pattern || !result) return errFail(SYS_ERR_INVALID);
  *result = nullptr;
  const std::string filter = SYS_FileHostPath(pattern);
  std::vector<std::string> names;
  if (!filter.empty()) {
    SYS_LOG(SYS_VERBOSE(sys_dbg.file), "[file]", "[glob] filter: %s\n", filter.c_str());
    const size_t slash = filter.rfind('/');
    const std::string base = slash == std::string::npos ? "" : filter.substr(0, slash + 1);
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : filter.substr(0, slash);
    if (!listMatches(directory, filter.substr(base.size()), names)) {
      SYS_LOG(SYS_VERBOSE(sys_dbg.file), "[file]", "[glob] !!! FindFirstFile returned with NULL.\n");
    } else {
      SYS_LOG(SYS_VERBOSE(sys_dbg.file), "[file]", "[glob] %d file(s) found.\n", int32_t(names.size()));
      if (!names.empty()) SYS_LOG(SYS_VERBOSE(sys_dbg.file), "[file]", "[glob] base: %s\n", base.c_str());
    }
    *result = newListing(base, names);
  } else {
    *result = newListing("", names);
  }
  if (!*result) return errFail(SYS_ERR_NO_MEMORY);
  return 0;
}

int32_t SYS_GlobFree(SYS_Glob_t** result) {
  errClear();
  if (!result || !*result) return errFail(SYS_ERR_INVALID);
  SYS_Glob_t* listing = *result;
  // Entries go first, then the array that holds their pointers, then the listing that holds the
  // array; the reverse order would read released memory.
  for (int32_t i = 0; i < listing->count; ++i) SYS_MemFree(&listing->entries[i]);
  SYS_MemFree(&listing->entries);
  SYS_MemFree(result);
  return 0;
}
