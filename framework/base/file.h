// The virtual file system: one handle type opened by name through three
// handlers tried in order (plain files, mounted directories, pack files).
#pragma once
#include <cstdint>

enum : uint32_t {
  SYS_FILE_TEXT = 0x08,    // line ends translated
  SYS_FILE_WRITE = 0x10,   // create or truncate, read and write
  SYS_FILE_APPEND = 0x20,
};

struct SYS_File_t;
struct SYS_Pack;

int32_t SYS_FilePackOpen(const char* path);
SYS_Pack* SYS_FindPack(const char* name);
SYS_File_t* SYS_FileOpen(const char* name, uint32_t flags);
int32_t SYS_FileSeek(SYS_File_t* file, int32_t offset);
int32_t SYS_FileRead(SYS_File_t* file, void* buffer, int32_t count);
int32_t SYS_FileWrite(SYS_File_t* file, const void* buffer, int32_t count);
char* SYS_FileGetStr(SYS_File_t* file, char* buffer, int32_t capacity);
int32_t SYS_FilePutStr(SYS_File_t* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
int32_t SYS_FileTell(SYS_File_t* file);
int32_t SYS_FileEof(SYS_File_t* file);
int32_t SYS_FileClose(SYS_File_t* file);
int32_t SYS_FileExist(const char* name);
int32_t SYS_FileSize(const char* name);
// Size recorded when the handle was opened, or -1 when unknown.
int32_t SYS_FileHandleSize(const SYS_File_t* file);
void SYS_FileDone();
