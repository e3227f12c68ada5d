// The virtual file system: SYS_File_t handles opened by name through three
// handlers asked in a fixed order (plain files, mounted directories, pack
// files), so that a loose file overrides a pack entry of the same name.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "framework/base/error.h"
#include "framework/base/file-internal.h"
#include "framework/base/log.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"

namespace {

const SYS_FileHandler* const handlers[] = {&SYS_RegularFileHandler, &SYS_DirPackHandler, &SYS_PackHandler};

SYS_File_t* openHandles = nullptr;  // newest first; kept for bookkeeping only

void unlinkOpen(SYS_File_t* file) {
  if (file->newer) file->newer->older = file->older;
  if (file->older) file->older->newer = file->newer;
  if (openHandles == file) openHandles = file->older;
  file->newer = file->older = nullptr;
}

const SYS_FileHandler* handlerFor(const char* name) {
  for (const SYS_FileHandler* handler : handlers)
    if (handler->exists && handler->exists(name) == 0) return handler;
  return nullptr;
}

bool usable(SYS_File_t* file) { return file && file->stream; }

}  // namespace

std::string SYS_FileHostPath(const char* name) {
  std::string path(name ? name : "");
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

SYS_File_t* SYS_FileNewHandle(const char* name, uint32_t flags, const SYS_FileHandler* handler) {
  auto* file = static_cast<SYS_File_t*>(SYS_MemGet(sizeof(SYS_File_t), "SYS_FileOpen"));
  if (!file) return nullptr;
  file->name = SYS_StrDup(name);
  if (!file->name) {
    SYS_MemFree(&file);
    return nullptr;
  }
  file->flags = flags;
  file->size = -1;
  file->handler = handler;
  file->seek = handler->seek;
  file->read = handler->read;
  file->readLine = handler->readLine;
  file->writeLine = handler->writeLine;
  file->write = handler->write;
  file->eof = handler->eof;
  file->tell = handler->tell;
  file->close = handler->close;
  file->exists = handler->exists;
  file->sizeOf = handler->size;
  return file;
}

void SYS_FileFreeHandle(SYS_File_t** file) {
  if (!file || !*file) return;
  SYS_MemFree(&(*file)->name);
  SYS_MemFree(file);
}

void SYS_FileLinkOpen(SYS_File_t* file) {
  file->older = openHandles;
  file->newer = nullptr;
  if (openHandles) openHandles->newer = file;
  openHandles = file;
}

void SYS_FileForgetStream(void* stream) {
  for (SYS_File_t* file = openHandles; file; file = file->older)
    if (file->stream == stream) {
      file->stream = nullptr;
      file->entry = nullptr;
    }
}

int32_t SYS_FilePackOpen(const char* path) {
  errClear();
  for (const SYS_FileHandler* handler : handlers)
    if (handler->mount && handler->mount(path) == 0) return 0;
  return errFail(SYS_ERR_NO_HANDLER);
}

SYS_File_t* SYS_FileOpen(const char* name, uint32_t flags) {
  errClear();
  if (!name) return errFailNull(SYS_ERR_INVALID);
  SYS_LOG(SYS_VERBOSE(sys_dbg.file), "[file]", "opening %s...\n", name);
  const SYS_FileHandler* handler = handlerFor(name);
  if (!handler && (flags & SYS_FILE_WRITE)) handler = &SYS_RegularFileHandler;
  if (!handler) return errFailNullEx(SYS_ERR_NO_HANDLER, name);
  errClear();
  SYS_File_t* file = SYS_FileNewHandle(name, flags, handler);
  if (!file) return errFailNullEx(SYS_ERR_NO_MEMORY, name);
  if (handler->open(file) != 0) {
    SYS_FileFreeHandle(&file);
    return errFailNullEx(errPeekLastError(), name);
  }
  SYS_FileLinkOpen(file);
  return file;
}

int32_t SYS_FileSeek(SYS_File_t* file, int32_t offset) {
  errClear();
  if (!usable(file) || !file->seek) return errFail(SYS_ERR_INVALID);
  return file->seek(file, offset);
}

// Read, like write, read-line, tell and end-of-file, hands the call straight to the
// handler and leaves the last error alone. The music player thread reads its stream
// through here every few milliseconds; clearing the process-wide error on each read
// would erase a code the main thread has just set, before its caller could look at it.
int32_t SYS_FileRead(SYS_File_t* file, void* buffer, int32_t count) {
  if (!usable(file) || !file->read || !buffer || count < 0) return errFail(SYS_ERR_INVALID);
  return file->read(file, buffer, count);
}

int32_t SYS_FileWrite(SYS_File_t* file, const void* buffer, int32_t count) {
  if (!usable(file) || !file->write || (!buffer && count != 0) || count < 0) return errFail(SYS_ERR_INVALID);
  return file->write(file, buffer, count);
}

char* SYS_FileGetStr(SYS_File_t* file, char* buffer, int32_t capacity) {
  if (!usable(file) || !file->readLine) return errFailNull(SYS_ERR_INVALID);
  return file->readLine(file, buffer, capacity);
}

int32_t SYS_FilePutStr(SYS_File_t* file, const char* format, ...) {
  errClear();
  if (!usable(file) || !format || !file->writeLine) return errFail(SYS_ERR_INVALID);
  char line[2048];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  return file->writeLine(file, line);
}

int32_t SYS_FileTell(SYS_File_t* file) {
  if (!usable(file) || !file->tell) return errFail(SYS_ERR_INVALID);
  return file->tell(file);
}

int32_t SYS_FileEof(SYS_File_t* file) {
  if (!usable(file) || !file->eof) return errFail(SYS_ERR_INVALID);
  return file->eof(file);
}

int32_t SYS_FileClose(SYS_File_t* file) {
  if (!file) return errFail(SYS_ERR_INVALID);
  unlinkOpen(file);
  int32_t result = file->close ? file->close(file) : 0;
  SYS_FileFreeHandle(&file);
  return result;
}

int32_t SYS_FileExist(const char* name) {
  errClear();
  if (name && handlerFor(name)) {
    errClear();
    return 0;
  }
  return errFail(SYS_ERR_NOT_FOUND);
}

int32_t SYS_FileSize(const char* name) {
  errClear();
  const SYS_FileHandler* handler = name ? handlerFor(name) : nullptr;
  if (!handler) return errFail(SYS_ERR_NOT_FOUND);
  errClear();
  return handler->size ? handler->size(name) : -1;
}

int32_t SYS_FileHandleSize(const SYS_File_t* file) { return file ? file->size : -1; }

int32_t SYS_FileOpenCount() {
  int32_t count = 0;
  for (SYS_File_t* file = openHandles; file; file = file->older) ++count;
  return count;
}

void SYS_FileUnmountAll() {
  SYS_FileUnmountPacks();
  SYS_FileUnmountDirs();
}

// Mounted packs and directories stay mounted until the process ends: the base library's
// shutdown lists them in the leak report and only then releases them (SYS_BaseDone).
void SYS_FileDone() { errClear(); }
