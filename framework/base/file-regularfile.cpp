// "Regular file handler": plain files of the host file system, named relative
// to the current directory, read and written through C file streams.
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "framework/base/error.h"
#include "framework/base/file-internal.h"
#include "framework/base/log.h"
#include "framework/base/main.h"

namespace {

// Backs the handler table at the end with C stream calls. Open stores a FILE* in the handle's
// stream member, the other handle calls work on that stream, and close gives it back and clears
// the member. The exists and size calls take a name instead and need no handle. Failure is -1 or
// null, but only open and a bad line buffer record an error code.
FILE* streamOf(SYS_File_t* file) { return static_cast<FILE*>(file->stream); }

// Write wins when append is set too: 0x10 | 0x20 gives "wb+", which truncates.
const char* modeOf(uint32_t flags) {
  const bool text = flags & SYS_FILE_TEXT;
  if (flags & SYS_FILE_WRITE) return text ? "wt+" : "wb+";
  if (flags & SYS_FILE_APPEND) return text ? "at" : "ab";
  return text ? "rt" : "rb";
}

// 2147483647 bytes is the largest size reported; one byte more, or anything but a regular file,
// gives -1.
int32_t sizeOfStat(const struct stat& info) {
  if (!S_ISREG(info.st_mode) || info.st_size > INT32_MAX) return -1;
  return int32_t(info.st_size);
}

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

int32_t existsReg(const char* name) {
  struct stat info;
  return stat(SYS_FileHostPath(name).c_str(), &info) == 0 ? 0 : -1;
}

void logOpenError(const char* name, const char* mode, int error) {
  SYS_LOG(SYS_LOG_VERBOSE, "[file-regularfile]", "file open error: %s (%s) -> %s (%d)\n", name, mode, strerror(error),
          error);
}

}  // namespace

int32_t SYS_FileSeek_reg(SYS_File_t* file, int32_t offset) { return fseek(streamOf(file), offset, SEEK_SET) == 0 ? 0 : -1; }

int32_t SYS_FileRead_reg(SYS_File_t* file, void* buffer, int32_t count) {
  return int32_t(fread(buffer, 1, size_t(count), streamOf(file)));
}

// Null also marks end of file or a read error, then without an error code. A line longer than
// capacity - 1 characters arrives in pieces over several calls.
char* SYS_FileGetStr_reg(SYS_File_t* file, char* buffer, int32_t capacity) {
  if (!buffer || capacity < 2) return errFailNull(SYS_ERR_INVALID);
  if (!fgets(buffer, capacity, streamOf(file))) return nullptr;
  size_t length = strlen(buffer);
  // Two rounds cover a CR LF pair: "abc\r\n" becomes "abc", and a blank line becomes "", not null.
  for (int i = 0; i < 2 && length > 0 && isLineEnd(buffer[length - 1]); ++i) buffer[--length] = '\0';
  return buffer;
}

int32_t SYS_FilePutStr_reg(SYS_File_t* file, const char* text) { return fputs(text, streamOf(file)) >= 0 ? 0 : -1; }

int32_t SYS_FileWrite_reg(SYS_File_t* file, const void* buffer, int32_t count) {
  // SYS_FileWrite lets a null buffer through when count is 0, so fwrite must not see it.
  if (count == 0) return 0;
  return fwrite(buffer, 1, size_t(count), streamOf(file)) == size_t(count) ? 0 : -1;
}

int32_t SYS_FileEof_reg(SYS_File_t* file) { return feof(streamOf(file)) ? 1 : 0; }

int32_t SYS_FileTell_reg(SYS_File_t* file) {
  // A failed ftell yields -1, which passes through the cast unchanged.
  long position = ftell(streamOf(file));
  return position > INT32_MAX ? -1 : int32_t(position);
}

int32_t SYS_FileClose_reg(SYS_File_t* file) {
  // fclose flushes buffered output, so a late write failure shows up here.
  int32_t result = file->stream ? fclose(streamOf(file)) : 0;
  file->stream = nullptr;
  return result == 0 ? 0 : -1;
}

int32_t SYS_FileOpen_reg(SYS_File_t* file) {
  const std::string path = SYS_FileHostPath(file->name);
  const char* mode = modeOf(file->flags);
  SYS_LOG(SYS_VERBOSE(sys_dbg.file), "[file-regularfile]", "[SYS_FileOpen_reg] open : %s -> %s\n", file->name,
          path.c_str());
  FILE* stream = fopen(path.c_str(), mode);
  struct stat info;
  // Saved at once, because the fstat and fclose below may overwrite errno.
  int error = errno;
  if (stream && fstat(fileno(stream), &info) == 0 && S_ISDIR(info.st_mode)) {
    // A directory opens as a stream on this host but cannot be read as a file.
    fclose(stream);
    stream = nullptr;
    error = EISDIR;
  }
  if (!stream) {
    logOpenError(file->name, mode, error);
    return errFail(SYS_ERR_OPEN);
  }
  file->stream = stream;
  // A snapshot that later writes do not update; an unknown size does not fail the open.
  file->size = fstat(fileno(stream), &info) == 0 ? sizeOfStat(info) : -1;
  return 0;
}

int32_t SYS_FileSize_reg(const char* name) {
  struct stat info;
  if (stat(SYS_FileHostPath(name).c_str(), &info) != 0) return -1;
  return sizeOfStat(info);
}

// With mount null, SYS_FilePackOpen skips this handler. SYS_FileNewHandle copies the call pointers
// into each handle.
const SYS_FileHandler SYS_RegularFileHandler = {
    .name = "Regular file handler",
    .mount = nullptr,
    .open = SYS_FileOpen_reg,
    .seek = SYS_FileSeek_reg,
    .read = SYS_FileRead_reg,
    .readLine = SYS_FileGetStr_reg,
    .writeLine = SYS_FilePutStr_reg,
    .write = SYS_FileWrite_reg,
    .eof = SYS_FileEof_reg,
    .tell = SYS_FileTell_reg,
    .close = SYS_FileClose_reg,
    .exists = existsReg,
    .size = SYS_FileSize_reg,
};
