// The loader's I/O sets: the default one reads whole files through the virtual
// file system; the memory one serves buffers registered by name.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/base/error.h"
#include "framework/base/file.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"
#include "framework/image/filters.h"

namespace {

// ---- virtual file system ----

SYS_File_t* openFile = nullptr;
std::string openName;
// -1 while nothing is open. It changes together with openFile, so vfsSize can answer it without
// asking the file system again.
int32_t openSize = -1;

// Also works with nothing open. vfsOpen relies on that and calls it first, so at most one file is
// held at a time.
int32_t vfsClose() {
  if (openFile) SYS_FileClose(openFile);
  openFile = nullptr;
  openName.clear();
  openSize = -1;
  return 0;
}

// A null name counts as size -1 and so fails before SYS_FileOpen. The shared state is written only
// after the open succeeds, which leaves the set closed after a failure.
int32_t vfsOpen(const char* name) {
  vfsClose();
  int32_t size = name ? SYS_FileSize(name) : -1;
  SYS_File_t* file = size >= 0 ? SYS_FileOpen(name, 0) : nullptr;
  if (!file) return errFail(SYS_ERR_NOT_FOUND);
  openFile = file;
  openName = name;
  openSize = size;
  return 0;
}

// The caller owns the returned buffer of openSize bytes. An empty file fails as a short read
// instead of giving an empty buffer.
void* vfsRead() {
  if (!openFile || openSize <= 0) return errFailNull(TX_ERR_SHORT_READ);
  void* buffer = SYS_MemGet(openSize, "txIRead");
  if (!buffer) return errFailNull(SYS_ERR_NO_MEMORY);
  int32_t got = SYS_FileRead(openFile, buffer, openSize);
  if (got != openSize) {
    // The notice goes to standard output, whether or not a log is open.
    printf("! %s\n", strerror(errno));
    fflush(stdout);
    SYS_MemFree(&buffer);
    return errFailNull(TX_ERR_SHORT_READ);
  }
  return buffer;
}

int32_t vfsSize() { return openSize; }

// Answers the size, not a flag: 0 means an existing empty file, so callers must test for a
// negative value.
int32_t vfsExist(const char* name) { return SYS_FileSize(name); }

const txFunctions defaultSet = {vfsOpen, vfsRead, vfsSize, vfsClose, vfsExist};

// ---- memory ----

struct MemoryFile {
  std::string name;
  const void* data;
  int32_t size;
};
std::vector<MemoryFile>& memoryFiles() {
  static std::vector<MemoryFile> files;
  return files;
}
const MemoryFile* memoryOpen = nullptr;

const MemoryFile* findMemoryFile(const char* name) {
  if (!name) return nullptr;
  for (const MemoryFile& f : memoryFiles())
    if (f.name == name) return &f;
  return nullptr;
}

int32_t memOpen(const char* name) {
  memoryOpen = findMemoryFile(name);
  if (!memoryOpen) return errFail(SYS_ERR_NOT_FOUND);
  return 0;
}

// Hands out a copy, so the caller can free the result just as with vfsRead while the registered
// data stays untouched.
void* memRead() {
  if (!memoryOpen || memoryOpen->size <= 0) return errFailNull(TX_ERR_SHORT_READ);
  void* buffer = SYS_MemGet(memoryOpen->size, "txIRead");
  if (!buffer) return errFailNull(SYS_ERR_NO_MEMORY);
  memcpy(buffer, memoryOpen->data, (size_t)memoryOpen->size);
  return buffer;
}

int32_t memSize() { return memoryOpen ? memoryOpen->size : -1; }

int32_t memClose() {
  memoryOpen = nullptr;
  return 0;
}

int32_t memExist(const char* name) {
  const MemoryFile* f = findMemoryFile(name);
  return f ? f->size : -1;
}

const txFunctions memorySet = {memOpen, memRead, memSize, memClose, memExist};

}  // namespace

const txFunctions* txDefaultFunctions() { return &defaultSet; }

const txFunctions* txMemoryFunctions() { return &memorySet; }

// Keeps the pointer, not a copy: data must stay valid until it is replaced or the list is cleared.
// Adding a known name replaces its entry. Null data is accepted only with size 0.
int32_t txMemoryAdd(const char* name, const void* data, int32_t size) {
  errClear();
  if (!name || (!data && size != 0) || size < 0) return errFail(SYS_ERR_INVALID);
  for (MemoryFile& f : memoryFiles())
    if (f.name == name) {
      f.data = data;
      f.size = size;
      return 0;
    }
  memoryFiles().push_back({name, data, size});
  return 0;
}

void txMemoryClear() {
  // memoryOpen points into the list, so it is dropped before the entries go.
  memoryOpen = nullptr;
  memoryFiles().clear();
}
