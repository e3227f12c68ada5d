// Internals of the virtual file system shared by its handlers: the handler
// table, the file handle record and the pack records.
#pragma once
#include <cstdint>
#include <string>

#include "framework/base/endian.h"
#include "framework/base/file.h"

// A file handler: a name and twelve operations; a missing operation is null.
struct SYS_FileHandler {
  const char* name;
  int32_t (*mount)(const char* path);
  int32_t (*open)(SYS_File_t* file);
  int32_t (*seek)(SYS_File_t* file, int32_t offset);
  int32_t (*read)(SYS_File_t* file, void* buffer, int32_t count);
  char* (*readLine)(SYS_File_t* file, char* buffer, int32_t capacity);
  int32_t (*writeLine)(SYS_File_t* file, const char* text);
  int32_t (*write)(SYS_File_t* file, const void* buffer, int32_t count);
  int32_t (*eof)(SYS_File_t* file);
  int32_t (*tell)(SYS_File_t* file);
  int32_t (*close)(SYS_File_t* file);
  int32_t (*exists)(const char* name);
  int32_t (*size)(const char* name);
};

struct SYS_PackEntry {
  uint32_t storedLength;
  uint32_t dataSize;
  uint32_t position;    // read position of the open entry
  uint32_t dataOffset;
  uint8_t flags;
  uint32_t nameLength;  // as the catalogue record states it
  char* name;
  uint8_t* buffer;      // whole content while open, else null
};

struct SYS_Pack {
  char* path;
  SYS_File_t* file;  // the pack file's own handle, open while mounted
  int32_t count;
  SYS_PackEntry* entries;
  SYS_Pack* next;
};

struct SYS_File_t {
  char* name;
  uint32_t flags;
  void* stream;  // plain and directory files: FILE*; pack entries: the pack's SYS_File_t*
  int32_t size;
  const SYS_FileHandler* handler;
  // Copies of the handler's operations, so that calls dispatch without consulting it.
  int32_t (*seek)(SYS_File_t* file, int32_t offset);
  int32_t (*read)(SYS_File_t* file, void* buffer, int32_t count);
  char* (*readLine)(SYS_File_t* file, char* buffer, int32_t capacity);
  int32_t (*writeLine)(SYS_File_t* file, const char* text);
  int32_t (*write)(SYS_File_t* file, const void* buffer, int32_t count);
  int32_t (*eof)(SYS_File_t* file);
  int32_t (*tell)(SYS_File_t* file);
  int32_t (*close)(SYS_File_t* file);
  int32_t (*exists)(const char* name);
  int32_t (*sizeOf)(const char* name);
  SYS_PackEntry* entry;
  // The list of open handles, newest first.
  SYS_File_t* newer;
  SYS_File_t* older;
};

extern const SYS_FileHandler SYS_RegularFileHandler;
extern const SYS_FileHandler SYS_DirPackHandler;
extern const SYS_FileHandler SYS_PackHandler;

// Handle life cycle shared by SYS_FileOpen and the direct pack-entry open.
SYS_File_t* SYS_FileNewHandle(const char* name, uint32_t flags, const SYS_FileHandler* handler);
void SYS_FileFreeHandle(SYS_File_t** file);
void SYS_FileLinkOpen(SYS_File_t* file);
// Detaches every open handle reading through `stream` (a pack being unmounted).
void SYS_FileForgetStream(void* stream);

// A path for the host file system: every "\\" becomes "/".
std::string SYS_FileHostPath(const char* name);

// Plain-file operations, reused by the directory handler.
int32_t SYS_FileOpen_reg(SYS_File_t* file);
int32_t SYS_FileSize_reg(const char* name);
int32_t SYS_FileSeek_reg(SYS_File_t* file, int32_t offset);
int32_t SYS_FileRead_reg(SYS_File_t* file, void* buffer, int32_t count);
char* SYS_FileGetStr_reg(SYS_File_t* file, char* buffer, int32_t capacity);
int32_t SYS_FilePutStr_reg(SYS_File_t* file, const char* text);
int32_t SYS_FileWrite_reg(SYS_File_t* file, const void* buffer, int32_t count);
int32_t SYS_FileEof_reg(SYS_File_t* file);
int32_t SYS_FileTell_reg(SYS_File_t* file);
int32_t SYS_FileClose_reg(SYS_File_t* file);

// Pack mount failure text, kept for SYS_FilePackWhy.
void SYS_FilePackSetWhy(const std::string& text);

void SYS_FileUnmountDirs();
void SYS_FileUnmountPacks();

