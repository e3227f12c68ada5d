// "Dir pack handler": a mounted directory is mapped once, at mount time, into
// a list of relative names ("sub/file.png") of every regular file below it.
// Lookups match those names exactly; the files are then opened as plain files.
#include <sys/stat.h>

#include <cstring>
#include <utility>
#include <vector>

#include "framework/base/error.h"
#include "framework/base/file-internal.h"
#include "framework/base/log.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"
#include "framework/base/path.h"

namespace {

// Serves files from mounted directories. Mounting walks the tree once and stores the names in a
// pack record, which joins the front of a shared list only after the walk has succeeded. Opening,
// sizing and existence checks go through findEntry, which searches that list; opening and sizing
// then join root and name into a host path for the plain-file functions. The list is a snapshot: a
// file created after the mount is not found, and one deleted since is still listed.
struct SYS_DirEntry {
  char* name;  // relative to the root, "/" separated
  int32_t size;
};

struct SYS_DirPack {
  char* root;
  int32_t count;
  // Slots allocated in entries, of which the first count are in use.
  int32_t capacity;
  SYS_DirEntry** entries;
  SYS_DirPack* next;
};

SYS_DirPack* dirPacks = nullptr;  // newest first

// Directories on the path being mapped, so that a link back to an ancestor does not loop.
using DirIdentity = std::pair<dev_t, ino_t>;

// Also releases a half-built pack: addEntry counts an entry only once it is complete, so those
// below count all have a name to free.
void freeDirPack(SYS_DirPack** pack) {
  for (int32_t i = 0; i < (*pack)->count; ++i) {
    SYS_MemFree(&(*pack)->entries[i]->name);
    SYS_MemFree(&(*pack)->entries[i]);
  }
  SYS_MemFree(&(*pack)->entries);
  SYS_MemFree(&(*pack)->root);
  SYS_MemFree(pack);
}

bool addEntry(SYS_DirPack* pack, const std::string& relative, int32_t size) {
  if (pack->count == pack->capacity) {
    // Doubles from 64 slots: 64, 128, 256. The limit keeps the byte size within int32_t: with
    // 8-byte pointers 2^26 slots pass and 2^27 are refused.
    int32_t capacity = pack->capacity ? pack->capacity * 2 : 64;
    if (capacity > INT32_MAX / int32_t(sizeof(SYS_DirEntry*)) / 2) return false;
    if (!SYS_MemRealloc(&pack->entries, capacity * sizeof(SYS_DirEntry*), "SYS_FileMapDir: entries")) return false;
    pack->capacity = capacity;
  }
  auto* entry = static_cast<SYS_DirEntry*>(SYS_MemGet(sizeof(SYS_DirEntry), "SYS_FileMapDir: entry"));
  if (!entry) return false;
  entry->name = SYS_StrDup(relative.c_str());
  if (!entry->name) {
    SYS_MemFree(&entry);
    return false;
  }
  entry->size = size;
  pack->entries[pack->count++] = entry;
  return true;
}

const char* lastComponent(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// Appends every regular file below `directory`; false when memory runs out.
bool SYS_FileMapDir(SYS_DirPack* pack, const std::string& directory, const std::string& prefix,
                    std::vector<DirIdentity>& ancestors) {
  SYS_Glob_t* listing = nullptr;
  if (SYS_Glob((directory + "/*").c_str(), &listing) != 0) return false;
  bool ok = true;
  for (int32_t i = 0; ok && i < listing->count; ++i) {
    const char* path = listing->entries[i];
    const std::string relative = prefix + lastComponent(path);
    struct stat info;
    // stat follows links, so a linked file or directory is mapped like a real one. A name that
    // cannot be examined, such as a dangling link, is left out without failing the mount.
    if (stat(path, &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      DirIdentity identity{info.st_dev, info.st_ino};
      bool loop = false;
      for (const DirIdentity& ancestor : ancestors) loop = loop || ancestor == identity;
      if (loop) continue;
      // The identity stays listed only while its subtree is walked. Two sibling links to one
      // directory are therefore both mapped; only a link back up the path is skipped.
      ancestors.push_back(identity);
      ok = SYS_FileMapDir(pack, path, relative + "/", ancestors);
      ancestors.pop_back();
    } else if (S_ISREG(info.st_mode)) {
      ok = addEntry(pack, relative, info.st_size > INT32_MAX ? -1 : int32_t(info.st_size));
    }
  }
  SYS_GlobFree(&listing);
  return ok;
}

bool isDirectory(const std::string& path, struct stat* info) {
  return stat(path.c_str(), info) == 0 && S_ISDIR(info->st_mode);
}

int32_t SYS_FilePackOpen_dir(const char* path) {
  if (!path) return -1;
  const std::string root = SYS_FileHostPath(path);
  struct stat info;
  if (!isDirectory(root, &info)) return -1;
  // A root already mounted counts as success and is not walked again. The comparison is by text,
  // so "data" and "./data" are two roots.
  for (SYS_DirPack* pack = dirPacks; pack; pack = pack->next)
    if (root == pack->root) return 0;
  SYS_LOG(SYS_VERBOSE(sys_dbg.file), "[file-dir]", "open new pack: %s\n", root.c_str());
  auto* pack = static_cast<SYS_DirPack*>(SYS_MemGet(sizeof(SYS_DirPack), "SYS_FilePackOpen_dir"));
  if (!pack || !(pack->root = SYS_StrDup(root.c_str()))) {
    SYS_MemFree(&pack);
    return errFail(SYS_ERR_NO_MEMORY);
  }
  // The root is the first ancestor, so a link inside the tree that leads back to it is skipped as
  // well.
  std::vector<DirIdentity> ancestors{{info.st_dev, info.st_ino}};
  if (!SYS_FileMapDir(pack, root, "", ancestors)) {
    freeDirPack(&pack);
    return errFail(SYS_ERR_NO_MEMORY);
  }
  pack->next = dirPacks;
  dirPacks = pack;
  return 0;
}

struct Found {
  SYS_DirPack* pack;
  SYS_DirEntry* entry;
};

Found findEntry(const char* name) {
  if (!name) return {};
  // Stored names use "/", so a name given with backslashes is converted before comparing. A newer
  // pack hides the same name in an older one.
  const std::string relative = SYS_FileHostPath(name);
  for (SYS_DirPack* pack = dirPacks; pack; pack = pack->next)
    for (int32_t i = 0; i < pack->count; ++i)
      if (relative == pack->entries[i]->name) return {pack, pack->entries[i]};
  return {};
}

char* fullPath(const Found& found) {
  // Root, slash, name and terminator: "data" with "sub/a.png" needs 4 + 1 + 9 + 1 = 15 bytes. The
  // caller frees the result.
  const size_t length = strlen(found.pack->root) + 1 + strlen(found.entry->name) + 1;
  auto* path = static_cast<char*>(SYS_MemGet(length, "SYS_FileFind"));
  if (path) snprintf(path, length, "%s/%s", found.pack->root, found.entry->name);
  return path;
}

int32_t existsDir(const char* name) { return findEntry(name).entry ? 0 : -1; }

int32_t SYS_FileOpen_dir(SYS_File_t* file) {
  const Found found = findEntry(file->name);
  char* path = found.entry ? fullPath(found) : nullptr;
  SYS_LOG(SYS_VERBOSE(sys_dbg.file), "[file-dir]", "[SYS_FileOpen_dir] open : %s -> %s\n", file->name,
          path ? path : "(none)");
  if (!found.entry) return errFail(SYS_ERR_NOT_FOUND);
  if (!path) return errFail(SYS_ERR_NO_MEMORY);
  // The host path is lent to the handle for the plain open. The requested name goes back before
  // the path is freed, whether or not the open succeeded, so the handle never keeps a freed
  // pointer.
  char* name = file->name;
  file->name = path;
  const int32_t result = SYS_FileOpen_reg(file);
  file->name = name;
  SYS_MemFree(&path);
  return result;
}

int32_t sizeDir(const char* name) {
  const Found found = findEntry(name);
  if (!found.entry) return -1;
  char* path = fullPath(found);
  if (!path) return -1;
  const int32_t size = SYS_FileSize_reg(path);
  SYS_MemFree(&path);
  return size;
}

}  // namespace

void SYS_FileUnmountDirs() {
  while (dirPacks) {
    SYS_DirPack* pack = dirPacks;
    // Unlinked first, because next is read from the record about to be freed.
    dirPacks = pack->next;
    freeDirPack(&pack);
  }
}

const SYS_FileHandler SYS_DirPackHandler = {
    .name = "Dir pack handler",
    .mount = SYS_FilePackOpen_dir,
    .open = SYS_FileOpen_dir,
    .seek = SYS_FileSeek_reg,
    .read = SYS_FileRead_reg,
    .readLine = SYS_FileGetStr_reg,
    .writeLine = SYS_FilePutStr_reg,
    .write = SYS_FileWrite_reg,
    .eof = SYS_FileEof_reg,
    .tell = SYS_FileTell_reg,
    .close = SYS_FileClose_reg,
    .exists = existsDir,
    .size = sizeDir,
};
