// "Pack handler": read-only pack files.
//
// Layout (little-endian, offsets from the start of the file):
//   0   "TWPK"
//   4   entry count
//   8   catalogue offset
//   12  entry data, each entry's stored bytes at its data offset
//   catalogue offset .. end of file: the catalogue, one compressed block
// The catalogue inflates to `count` records placed back to back:
//   stored length (4), data offset (4), flags (1, bit 0: compressed block),
//   name length n (2), n name bytes.
// A raw entry's stored bytes are its data; a compressed entry's are one
// compressed block whose first field is the entry's data size.
//
// Every field is checked against the bytes really there when the pack is
// mounted, so that reading an entry later can neither run past the file nor
// allocate more than its block can hold.
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/error.h"
#include "framework/base/file-internal.h"
#include "framework/base/log.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"
#include "framework/base/zlib.h"

namespace {

// Mounts pack files and serves their entries from memory. A mount reads the header, inflates the
// catalogue, checks the records and links the pack into the shared list only when all of that
// succeeded; the pack's own file handle then stays open. Opening an entry finds it by name, or by
// index in SYS_PackOpenEntry, and loads its whole content into the entry's buffer, which later
// reads use. Buffer and read position belong to the entry, not the handle, so handles on one entry
// share both. Closing frees the buffer; unmounting detaches open handles first.
SYS_Pack* packs = nullptr;  // newest first
// Reason for the latest failure, or empty. A mount clears it first, and so does loading an entry's
// content, so an old reason does not outlive a later success.
std::string packWhy;

// Keeps why the path is not mounted as a pack for SYS_FilePackWhy; returns code.
int32_t recordWhy(const char* path, int32_t code, const std::string& reason) {
  SYS_FilePackSetWhy(std::string(path) + ": " + reason);
  return code;
}

// The same for a damaged pack, which also gets an error line in the log.
int32_t recordRefusal(const char* path, int32_t code, const std::string& reason) {
  recordWhy(path, code, reason);
  SYS_LOG(SYS_LOG_ERROR, "[file-pack]", "%s\n", packWhy.c_str());
  return code;
}

void freeEntries(SYS_PackEntry** entries, int32_t count) {
  // The null test covers a mount that failed before the entry array existed, when count may
  // already be set.
  for (int32_t i = 0; *entries && i < count; ++i) {
    SYS_MemFree(&(*entries)[i].name);
    SYS_MemFree(&(*entries)[i].buffer);
  }
  SYS_MemFree(entries);
}

bool readAt(SYS_File_t* file, uint32_t offset, void* buffer, uint32_t length) {
  // Seeking each time makes a read independent of where the last one left the handle, which the
  // whole pack shares. The casts hold because the mount keeps offsets and lengths within a file
  // size that fits int32_t.
  if (SYS_FileSeek(file, int32_t(offset)) != 0) return false;
  return length == 0 || SYS_FileRead(file, buffer, int32_t(length)) == int32_t(length);
}

// The catalogue block, inflated; empty with the error set when it cannot be had.
struct Catalogue {
  uint8_t* bytes = nullptr;
  int32_t size = 0;
  // Frees the inflated bytes on every way out of readPack, its early returns included.
  ~Catalogue() { SYS_MemFree(&bytes); }
};

int32_t readCatalogue(const char* path, SYS_File_t* file, uint32_t offset, Catalogue& catalogue) {
  // readPack has checked that the offset is not beyond the file size, so this cannot wrap. An
  // offset equal to the size gives 0 and is refused by the next test.
  const uint32_t length = uint32_t(file->size) - offset;
  if (length < SYS_ZBLOCK_HEADER)
    return errFail(recordRefusal(path, SYS_ERR_NOT_PACK, "catalogue is shorter than a block header"));
  std::vector<uint8_t> block(length);
  if (!readAt(file, offset, block.data(), length))
    return errFail(recordRefusal(path, SYS_ERR_NOT_PACK, "catalogue cannot be read"));
  if (SYS_ZUncompressEx(block.data(), int32_t(length), &catalogue.bytes, &catalogue.size) != 0)
    return errFail(recordRefusal(path, errPeekLastError(), "catalogue is not a valid compressed block"));
  return 0;
}

// Fills the entry's data size: the record's stored length for a raw entry,
// the block's uncompressed size for a compressed one.
int32_t readDataSize(const char* path, SYS_File_t* file, SYS_PackEntry& entry) {
  if (!(entry.flags & SYS_PACK_COMPRESSED)) {
    entry.dataSize = entry.storedLength;
    return 0;
  }
  uint8_t header[SYS_ZBLOCK_HEADER];
  // The length test comes first: it keeps the header read inside the entry and the subtraction
  // further down from wrapping.
  if (entry.storedLength < SYS_ZBLOCK_HEADER || !readAt(file, entry.dataOffset, header, sizeof header))
    return errFail(recordRefusal(path, SYS_ERR_NOT_PACK,
                                 "entry '" + std::string(entry.name) + "' is too short for a compressed block"));
  entry.dataSize = SYS_ReadLE32(header);
  const uint32_t streamLength = SYS_ReadLE32(header + 4);
  // The stream may fill what follows the block header and no more. A shorter stream, with bytes
  // left over behind it, is accepted here.
  if (streamLength > entry.storedLength - SYS_ZBLOCK_HEADER)
    return errFail(recordRefusal(path, SYS_ERR_NOT_PACK,
                                 "entry '" + std::string(entry.name) + "' states a stream longer than it is"));
  // The size is later cast to int32_t for the handle and bounds the content kept in memory, so it
  // must fit that type and must not exceed what a stream of this length can inflate to.
  if (entry.dataSize > INT32_MAX || int64_t(entry.dataSize) > SYS_ZMaxUncompressed(streamLength))
    return errFail(recordRefusal(path, SYS_ERR_NOT_PACK,
                                 "entry '" + std::string(entry.name) + "' states an impossible size (" +
                                     std::to_string(entry.dataSize) + " bytes from " + std::to_string(streamLength) +
                                     ")"));
  return 0;
}

// Parses `count` catalogue records into `entries`.
int32_t parseRecords(const char* path, SYS_File_t* file, uint32_t dataEnd, const Catalogue& catalogue,
                     SYS_PackEntry* entries, int32_t count) {
  const uint8_t* bytes = catalogue.bytes;
  const uint32_t size = uint32_t(catalogue.size);
  uint32_t at = 0;
  SYS_LOG(SYS_VERBOSE(sys_dbg.file), "[file-pack]", " - files:\n");
  for (int32_t i = 0; i < count; ++i) {
    const std::string record = "catalogue record " + std::to_string(i);
    // The position never passes size, so the subtraction cannot wrap; the name check below keeps
    // it that way for the next record.
    if (size - at < SYS_PACK_RECORD)
      return errFail(recordRefusal(path, SYS_ERR_NOT_PACK, record + " runs past the catalogue"));
    SYS_PackEntry& entry = entries[i];
    entry.storedLength = SYS_ReadLE32(bytes + at);
    entry.dataOffset = SYS_ReadLE32(bytes + at + 4);
    entry.flags = bytes[at + 8];
    entry.nameLength = SYS_ReadLE16(bytes + at + 9);
    at += SYS_PACK_RECORD;
    if (entry.nameLength > size - at)
      return errFail(recordRefusal(path, SYS_ERR_NOT_PACK, record + ": name runs past the catalogue"));
    // One byte more than the name, for the terminator. The catalogue stores none and none is
    // written here, so the code relies on SYS_MemGet handing out zeroed memory.
    entry.name = static_cast<char*>(SYS_MemGet(entry.nameLength + 1, "SYS_FilePackOpen: name"));
    if (!entry.name) return errFail(recordRefusal(path, SYS_ERR_NO_MEMORY, "out of memory"));
    memcpy(entry.name, bytes + at, entry.nameLength);
    at += entry.nameLength;
    // Added in 64 bits: offset 0xFFFFFFF0 plus length 0x20 would wrap to 0x10 in 32 bits and pass.
    // The limit is the catalogue's offset, so an entry's bytes cannot reach into the catalogue.
    if (uint64_t(entry.dataOffset) + entry.storedLength > dataEnd)
      return errFail(recordRefusal(path, SYS_ERR_NOT_PACK,
                                   "entry '" + std::string(entry.name) + "' runs past the entry data (offset " +
                                       std::to_string(entry.dataOffset) + ", length " +
                                       std::to_string(entry.storedLength) + ")"));
    // Runs after the range check, because for a compressed entry it reads from the file at the
    // entry's offset.
    if (readDataSize(path, file, entry) != 0) return -1;
    SYS_LOG(SYS_VERBOSE(sys_dbg.file), "[file-pack]", "    - %s\n", entry.name);
  }
  return 0;
}

// Reads the header and the catalogue of an open pack file into a new record.
int32_t readPack(const char* path, SYS_File_t* file, SYS_Pack* pack) {
  uint8_t header[SYS_PACK_HEADER];
  if (SYS_FileRead(file, header, sizeof header) != int32_t(sizeof header) ||
      memcmp(header, SYS_PACK_SIGNATURE, 4) != 0)
    return errFail(recordRefusal(path, SYS_ERR_NOT_PACK, "not a pack file (no \"" SYS_PACK_SIGNATURE "\" signature)"));
  const uint32_t count = SYS_ReadLE32(header + 4);
  const uint32_t catalogueOffset = SYS_ReadLE32(header + 8);
  SYS_LOG(SYS_VERBOSE(sys_dbg.file), "[file-pack]", "%s\n", path);
  SYS_LOG(SYS_VERBOSE(sys_dbg.file), "[file-pack]", " - number of entries: %d\n", int32_t(count));
  SYS_LOG(SYS_VERBOSE(sys_dbg.file), "[file-pack]", " - catalog's offset: %u\n", catalogueOffset);
  // Has to precede the casts to uint32_t below, which would turn a negative size into a huge one.
  if (file->size < 0) return errFail(recordRefusal(path, SYS_ERR_NOT_PACK, "file size unknown or above 2 GB"));
  if (catalogueOffset < SYS_PACK_HEADER || catalogueOffset > uint32_t(file->size))
    return errFail(recordRefusal(path, SYS_ERR_NOT_PACK,
                                 "catalogue offset " + std::to_string(catalogueOffset) + " lies outside the file (" +
                                     std::to_string(file->size) + " bytes)"));
  Catalogue catalogue;
  if (readCatalogue(path, file, catalogueOffset, catalogue) != 0) return -1;
  // Bounds the count before it is cast to int32_t and sizes an allocation. With records of 11
  // bytes plus name, a catalogue of 40 bytes can hold at most 40 / 11 = 3 of them. Names are
  // checked record by record later.
  if (count > uint32_t(catalogue.size) / SYS_PACK_RECORD)
    return errFail(recordRefusal(path, SYS_ERR_NOT_PACK,
                                 "entry count " + std::to_string(count) + " does not fit a catalogue of " +
                                     std::to_string(catalogue.size) + " bytes"));
  // Set before the records are parsed, so that freePack also releases the names already read when
  // a later record is refused.
  pack->count = int32_t(count);
  if (count > 0) {
    pack->entries = static_cast<SYS_PackEntry*>(SYS_MemGet(count * sizeof(SYS_PackEntry), "SYS_FilePackOpen: entries"));
    if (!pack->entries) return errFail(recordRefusal(path, SYS_ERR_NO_MEMORY, "out of memory for the catalogue"));
  }
  return parseRecords(path, file, catalogueOffset, catalogue, pack->entries, pack->count);
}

// Leaves the pack's file handle open; the callers close it themselves, since during a mount the
// handle is not yet stored in the record.
void freePack(SYS_Pack** pack) {
  freeEntries(&(*pack)->entries, (*pack)->count);
  SYS_MemFree(&(*pack)->path);
  SYS_MemFree(pack);
}

int32_t SYS_FilePackOpen_pack(const char* path) {
  SYS_FilePackSetWhy("");
  if (!path) return errFail(SYS_ERR_INVALID);
  struct stat info;
  // A missing path or a directory ends here, before anything is opened, with a reason kept but no
  // error line in the log.
  if (stat(SYS_FileHostPath(path).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return errFail(recordWhy(path, SYS_ERR_NOT_FOUND, "no such file"));
  SYS_File_t* file = SYS_FileOpen(path, 0);
  if (!file) return errFail(recordWhy(path, SYS_ERR_NOT_FOUND, "cannot be opened"));
  auto* pack = static_cast<SYS_Pack*>(SYS_MemGet(sizeof(SYS_Pack), "SYS_FilePackOpen_pack"));
  if (!pack || !(pack->path = SYS_StrDup(path))) {
    SYS_MemFree(&pack);
    SYS_FileClose(file);
    return errFail(recordWhy(path, SYS_ERR_NO_MEMORY, "out of memory"));
  }
  if (readPack(path, file, pack) != 0) {
    // Saved before the cleanup, so that the mount reports why reading failed whatever the calls
    // below do to the last error.
    const int32_t code = errPeekLastError();
    freePack(&pack);
    SYS_FileClose(file);
    return errFail(code);
  }
  // Linked last, so that lookups never meet a pack that failed its checks.
  pack->file = file;
  pack->next = packs;
  packs = pack;
  return 0;
}

struct Found {
  SYS_Pack* pack;
  SYS_PackEntry* entry;
};

// Names must match byte for byte; backslashes are not converted as they are for directories. The
// newest pack wins, and within a pack the first entry of that name. Both pointers are null when
// nothing matches.
Found findEntry(const char* name) {
  if (name)
    for (SYS_Pack* pack = packs; pack; pack = pack->next)
      for (int32_t i = 0; i < pack->count; ++i)
        if (strcmp(pack->entries[i].name, name) == 0) return {pack, &pack->entries[i]};
  return {};
}

void entryFailed(const SYS_Pack* pack, const SYS_PackEntry* entry, const char* reason) {
  SYS_FilePackSetWhy(std::string(pack->path) + ": entry '" + entry->name + "' " + reason);
  SYS_LOG(SYS_LOG_ERROR, "[file-pack]", "%s\n", packWhy.c_str());
}

// Reads (and inflates) the whole entry into its buffer; on failure the entry stays without one.
void loadEntry(const SYS_Pack* pack, SYS_PackEntry* entry) {
  // Content already in memory is used again, so a second open of the same entry reads nothing from
  // the file.
  if (entry->buffer) return;
  SYS_FilePackSetWhy("");
  if (!(entry->flags & SYS_PACK_COMPRESSED)) {
    // One spare byte, so that an empty entry still has a buffer.
    auto* data = static_cast<uint8_t*>(SYS_MemGet(entry->dataSize + 1, "SYS_FileOpen_pack: data"));
    if (data && readAt(pack->file, entry->dataOffset, data, entry->dataSize)) {
      entry->buffer = data;
      return;
    }
    SYS_MemFree(&data);
    entryFailed(pack, entry, data ? "cannot be read" : "does not fit in memory");
    return;
  }
  // The non-throwing form lets a failed allocation take the same error path as a failed read.
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[entry->storedLength]);
  if (!block || !readAt(pack->file, entry->dataOffset, block.get(), entry->storedLength)) {
    entryFailed(pack, entry, "cannot be read");
    return;
  }
  uint8_t* data = nullptr;
  int32_t size = 0;
  // The inflated size must equal the one noted at mount, because the handle's size and the limits
  // of later reads come from dataSize.
  if (SYS_ZUncompressEx(block.get(), int32_t(entry->storedLength), &data, &size) != 0 ||
      uint32_t(size) != entry->dataSize) {
    SYS_MemFree(&data);
    entryFailed(pack, entry, "holds a damaged compressed block");
    return;
  }
  entry->buffer = data;
}

void attach(SYS_File_t* file, SYS_Pack* pack, SYS_PackEntry* entry) {
  // A failed load does not fail the open: the handle is set up all the same, and reads through it
  // then fail because the entry has no buffer.
  loadEntry(pack, entry);
  entry->position = 0;
  // Ties the handle to its pack: SYS_FileUnmountPacks passes this same pointer to
  // SYS_FileForgetStream to find the handles it must detach.
  file->stream = pack->file;
  file->entry = entry;
  file->size = int32_t(entry->dataSize);
}

int32_t SYS_FileOpen_pack(SYS_File_t* file) {
  // Packs are read-only, so a request to write or append is refused before the name is even looked
  // up.
  if (file->flags & (SYS_FILE_WRITE | SYS_FILE_APPEND)) return errFail(SYS_ERR_NO_HANDLER);
  const Found found = findEntry(file->name);
  if (!found.entry) return errFail(SYS_ERR_NOT_FOUND);
  attach(file, found.pack, found.entry);
  return 0;
}

int32_t existsPack(const char* name) {
  if (findEntry(name).entry) return 0;
  return errFail(SYS_ERR_NOT_FOUND);
}

int32_t sizePack(const char* name) {
  const Found found = findEntry(name);
  // The size was worked out at mount, so the answer needs no reading or inflating.
  if (found.entry) return int32_t(found.entry->dataSize);
  return errFail(SYS_ERR_NOT_FOUND);
}

int32_t seekPack(SYS_File_t* file, int32_t offset) {
  SYS_PackEntry* entry = file->entry;
  if (!entry || offset < 0) return errFail(SYS_ERR_INVALID);
  // An offset equal to the size is allowed and means end of data; one beyond it lands on the last
  // byte. For 10 bytes, offset 10 gives position 10 and offset 11 gives position 9.
  if (uint32_t(offset) > entry->dataSize)
    entry->position = entry->dataSize > 0 ? entry->dataSize - 1 : 0;
  else
    entry->position = uint32_t(offset);
  return 0;
}

uint32_t bytesLeft(const SYS_PackEntry* entry) {
  return entry->position < entry->dataSize ? entry->dataSize - entry->position : 0;
}

int32_t readPackEntry(SYS_File_t* file, void* buffer, int32_t count) {
  SYS_PackEntry* entry = file->entry;
  if (!entry || !entry->buffer) return errFail(SYS_ERR_NOT_FOUND);
  // Asking for 10 bytes with 4 left copies 4, and the next call returns 0. A zero or negative
  // count also copies nothing.
  const uint32_t length = count > 0 ? std::min(uint32_t(count), bytesLeft(entry)) : 0;
  memcpy(buffer, entry->buffer + entry->position, length);
  entry->position += length;
  return int32_t(length);
}

// A line keeps its line feed. The position advances by the bytes copied, so
// that a zero byte inside the text cannot stall the reader.
char* readLinePack(SYS_File_t* file, char* buffer, int32_t capacity) {
  if (!buffer || capacity <= 0) return errFailNull(SYS_ERR_INVALID);
  SYS_PackEntry* entry = file->entry;
  if (!entry || !entry->buffer) return errFailNull(SYS_ERR_NOT_FOUND);
  // Clearing the whole buffer supplies the terminator, since at most capacity - 1 bytes are
  // copied.
  memset(buffer, 0, size_t(capacity));
  const uint8_t* from = entry->buffer + entry->position;
  const uint32_t limit = std::min(uint32_t(capacity - 1), bytesLeft(entry));
  uint32_t length = 0;
  // The increment sits inside the test, so the line feed is counted too: "ab\ncd" stops at length
  // 3. A line longer than the limit comes in pieces: with capacity 4, "abcdef\n" is read as "abc",
  // "def" and "\n".
  while (length < limit && from[length++] != '\n') {
  }
  memcpy(buffer, from, length);
  entry->position += length;
  // Null without an error code means that nothing was copied, as at the end of the entry.
  return length > 0 ? buffer : nullptr;
}

int32_t writeLinePack(SYS_File_t*, const char*) {
  return errFail(SYS_ERR_NO_HANDLER);
}

int32_t writePack(SYS_File_t*, const void*, int32_t) {
  return errFail(SYS_ERR_NO_HANDLER);
}

// Answers 1 as soon as the last byte has been consumed, without needing a read that fails first.
// An empty entry is at its end at once, and a detached handle counts as ended.
int32_t eofPack(SYS_File_t* file) { return !file->entry || bytesLeft(file->entry) == 0 ? 1 : 0; }

int32_t tellPack(SYS_File_t* file) { return file->entry ? int32_t(file->entry->position) : -1; }

int32_t closePack(SYS_File_t* file) {
  // Only the content goes; the entry and its name stay in the pack, so it can be opened and loaded
  // again. The stream is the pack's own handle and is not closed here.
  if (file->entry) SYS_MemFree(&file->entry->buffer);
  file->entry = nullptr;
  file->stream = nullptr;
  return 0;
}

}  // namespace

const SYS_FileHandler SYS_PackHandler = {
    .name = "Pack handler",
    .mount = SYS_FilePackOpen_pack,
    .open = SYS_FileOpen_pack,
    .seek = seekPack,
    .read = readPackEntry,
    .readLine = readLinePack,
    .writeLine = writeLinePack,
    .write = writePack,
    .eof = eofPack,
    .tell = tellPack,
    .close = closePack,
    .exists = existsPack,
    .size = sizePack,
};

void SYS_FilePackSetWhy(const std::string& text) { packWhy = text; }

// The pointer is good only until the text is next replaced, which the next mount does; copy it to
// keep it.
const char* SYS_FilePackWhy() { return packWhy.c_str(); }

SYS_Pack* SYS_FindPack(const char* name) { return findEntry(name).pack; }

SYS_Pack* SYS_PackGetFirst() { return packs; }

const char* SYS_PackGetPath(const SYS_Pack* pack) { return pack ? pack->path : nullptr; }

int32_t SYS_PackGetCount(const SYS_Pack* pack) { return pack ? pack->count : -1; }

// Indexes run from 0 to count - 1, in catalogue order. The name length is the one the record
// states, which exceeds strlen of the name when the name holds a zero byte.
int32_t SYS_PackGetEntry(const SYS_Pack* pack, int32_t index, SYS_PackEntryInfo_t* info) {
  errClear();
  if (!pack || !info || index < 0 || index >= pack->count) return errFail(SYS_ERR_INVALID);
  const SYS_PackEntry& entry = pack->entries[index];
  *info = {entry.name, entry.nameLength, entry.storedLength, entry.dataSize, entry.dataOffset, entry.flags};
  return 0;
}

// Opens by index without a name search, so it also reaches an entry whose name is hidden by a
// newer pack or an earlier entry. The handle is attached before it joins the list of open files.
SYS_File_t* SYS_PackOpenEntry(SYS_Pack* pack, int32_t index) {
  errClear();
  if (!pack || index < 0 || index >= pack->count) return errFailNull(SYS_ERR_INVALID);
  SYS_PackEntry* entry = &pack->entries[index];
  SYS_File_t* file = SYS_FileNewHandle(entry->name, 0, &SYS_PackHandler);
  if (!file) return errFailNullEx(SYS_ERR_NO_MEMORY, entry->name);
  attach(file, pack, entry);
  SYS_FileLinkOpen(file);
  return file;
}

void SYS_FileUnmountPacks() {
  while (packs) {
    SYS_Pack* pack = packs;
    packs = pack->next;
    // Open handles point at entries of this pack, so they are detached before its file is closed
    // and its entries are freed.
    SYS_FileForgetStream(pack->file);
    SYS_FileClose(pack->file);
    freePack(&pack);
  }
}
