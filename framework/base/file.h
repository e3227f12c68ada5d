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

// ---- Pack file layout, shared with the pack writer ----
enum {
  SYS_PACK_HEADER = 12,        // "TWPK", entry count, catalogue offset
  SYS_PACK_RECORD = 11,        // catalogue record without its name bytes
  SYS_PACK_COMPRESSED = 0x01,  // record flag: the stored bytes are one compressed block
};
#define SYS_PACK_SIGNATURE "TWPK"

// ---- Catalogue access and housekeeping for tools, tests and diagnostics ----
struct SYS_PackEntryInfo_t {
  const char* name;       // terminated copy of the name
  uint32_t nameLength;    // name length as the record states it
  uint32_t storedLength;  // bytes the entry occupies in the pack file
  uint32_t dataSize;      // bytes the entry holds when read
  uint32_t dataOffset;    // where the stored bytes begin
  uint8_t flags;          // SYS_PACK_COMPRESSED
};

// Newest mounted pack, or null.
SYS_Pack* SYS_PackGetFirst();
const char* SYS_PackGetPath(const SYS_Pack* pack);
int32_t SYS_PackGetCount(const SYS_Pack* pack);
// Facts of the index-th catalogue entry; 0, or -1 with error 10.
int32_t SYS_PackGetEntry(const SYS_Pack* pack, int32_t index, SYS_PackEntryInfo_t* info);
// Opens the index-th entry of this pack directly, whatever else the search order would find.
SYS_File_t* SYS_PackOpenEntry(SYS_Pack* pack, int32_t index);
// Why the last pack mount or entry read failed ("" when it did not).
const char* SYS_FilePackWhy();
// Releases every mounted directory and pack; the base library's shutdown does it last,
// after the leak report, and tools may do it earlier.
void SYS_FileUnmountAll();
// Number of handles currently open.
int32_t SYS_FileOpenCount();
