// Phrase tables for translations and the ISO-8859 to UCS-2/UCS-4 converters.
// Phrase files are read through the virtual file system (file) from the program's
// directory (path); keys are found by CRC-32 (zlib). The converter tables are generated
// at build time from the C library's iconv() (tools/iconvgen, tables.cmake).
#include "framework/base/lang.h"

#include <cstring>

#include "framework/base/error.h"
#include "framework/base/file.h"
#include "framework/base/list.h"
#include "framework/base/log.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"
#include "framework/base/path.h"
#include "framework/base/str.h"
#include "framework/base/zlib.h"

#include "iconv_tables.inc"

namespace {

constexpr int32_t kLineSize = 4096;

void ReleasePhrase(SYS_Phrase_t* phrase) {
  SYS_MemFree(&phrase->key);
  SYS_MemFree(&phrase->value);
  SYS_MemFree(&phrase);
}

// Pack entries keep the line end that plain files drop.
void StripLineEnd(char* line) {
  size_t len = strlen(line);
  while (len > 0 && (line[len - 1] == '\n' || line[len - 1] == '\r')) line[--len] = 0;
}

// Key and value of one phrase line, `key = "value"`; false when the line holds no key.
// The value is the text between the first pair of quotes after the "=", empty when there
// is none. key and value hold kLineSize bytes.
bool ParsePhraseLine(char* line, char* key, char* value) {
  SYS_TrimLeft(line);
  SYS_StrSwap(line, '#', 0);
  if (!*line) return false;
  SYS_CutN(line, key, kLineSize, '=', 0);
  SYS_StrSwap(key, ' ', 0);
  if (!*key) return false;
  SYS_CutN(line, value, kLineSize, '=', 1);
  SYS_CutN(value, value, kLineSize, '"', 1);
  return true;
}

SYS_Phrase_t* NewPhrase(const char* key, const char* value) {
  auto* phrase = static_cast<SYS_Phrase_t*>(SYS_MemGet(sizeof(SYS_Phrase_t), "SYS_LangSetFile: item"));
  if (!phrase) return nullptr;
  phrase->crc = SYS_ZCrc32(key, int32_t(strlen(key)));
  phrase->key = SYS_StrDup(key);
  phrase->value = value ? SYS_StrDup(value) : nullptr;
  if (!phrase->key || (value && !phrase->value)) {
    ReleasePhrase(phrase);
    return nullptr;
  }
  return phrase;
}

// Reads every phrase of an open file into a table (newest first). Lines that fill the
// whole line buffer are overlong: they are skipped together with their continuation.
// Answers false when memory runs out; *table then holds what was read so far.
bool ReadPhrases(SYS_File_t* file, SYS_List_t** table, int32_t* count) {
  char line[kLineSize], key[kLineSize], value[kLineSize];
  bool inOverlong = false;
  int32_t lineNumber = 0;
  while (SYS_FileGetStr(file, line, kLineSize)) {
    if (!inOverlong) ++lineNumber;
    const size_t len = strlen(line);
    const bool fillsBuffer = len == size_t(kLineSize - 1) && line[len - 1] != '\n';
    if (fillsBuffer || inOverlong) {
      if (fillsBuffer && !inOverlong) SYS_LOG(SYS_LOG_WARNING, "[lang]", "line %d too long, skipped.\n", lineNumber);
      inOverlong = fillsBuffer;
      continue;
    }
    StripLineEnd(line);
    if (!*line || !ParsePhraseLine(line, key, value)) continue;
    SYS_Phrase_t* phrase = NewPhrase(key, value);
    if (!phrase) return false;
    SYS_List_t* head = SYS_ListAddFirst(*table, phrase);
    if (head == *table) {
      ReleasePhrase(phrase);
      return false;
    }
    *table = head;
    ++*count;
  }
  return true;
}

// Name, encodings, output unit width in bytes and table of one converter.
struct Converter {
  const char* name;
  int32_t from, to, width;
  const uint32_t* table;
};

const Converter kConverters[] = {
    {"ISO88591 to UCS2", 1, SYS_ENC_UCS2, 2, kIso8859_1},
    {"ISO88592 to UCS2", 2, SYS_ENC_UCS2, 2, kIso8859_2},
    {"ISO88594 to UCS2", 4, SYS_ENC_UCS2, 2, kIso8859_4},
    {"ISO88595 to UCS2", 5, SYS_ENC_UCS2, 2, kIso8859_5},
    {"ISO88599 to UCS2", 9, SYS_ENC_UCS2, 2, kIso8859_9},
    {"ISO885910 to UCS2", 10, SYS_ENC_UCS2, 2, kIso8859_10},
    {"ISO885913 to UCS2", 13, SYS_ENC_UCS2, 2, kIso8859_13},
    {"ISO885914 to UCS2", 14, SYS_ENC_UCS2, 2, kIso8859_14},
    {"ISO885915 to UCS2", 15, SYS_ENC_UCS2, 2, kIso8859_15},
    {"ISO88591 to UCS4", 1, SYS_ENC_UCS4, 4, kIso8859_1},
};

const Converter* FindConverter(int32_t from, int32_t to) {
  for (const Converter& c : kConverters)
    if (c.from == from && c.to == to) return c.table ? &c : nullptr;
  return nullptr;
}

}  // namespace

SYS_List_t* SYS_LangSetFile(const char* name) {
  errClear();
  if (!name) return errFailNull(SYS_ERR_INVALID);
  char* path = SYS_PathGet(1, name);
  if (!path) {
    if (!errPeekLastError()) errSetLastError(SYS_ERR_NO_MEMORY);
    return nullptr;
  }
  SYS_LOG(SYS_LOG_VERBOSE, "[lang]", "language file: %s...\n", path);
  if (SYS_FileExist(path) != 0) {
    SYS_LOG(SYS_LOG_VERBOSE, "[lang]", "...not found.\n");
    SYS_MemFree(&path);
    return errFailNull(SYS_ERR_NOT_FOUND);
  }
  SYS_File_t* file = SYS_FileOpen(path, SYS_FILE_TEXT);
  SYS_MemFree(&path);
  if (!file) {
    SYS_LOG(SYS_LOG_VERBOSE, "[lang]", "...open error.\n");
    return errFailNull(SYS_ERR_OPEN);
  }
  SYS_List_t* table = nullptr;
  int32_t count = 0;
  const bool complete = ReadPhrases(file, &table, &count);
  SYS_FileClose(file);
  if (!complete) {
    if (table) SYS_LangDestroy(table);
    return errFailNull(SYS_ERR_NO_MEMORY);
  }
  SYS_LOG(SYS_LOG_VERBOSE, "[lang]", "...added %d items.\n", count);
  errClear();
  return table;
}

const char* SYS_LangGetPhrase(SYS_List_t* table, const char* phrase) {
  errClear();
  if (!phrase || !table) return errFailNull(SYS_ERR_INVALID);
  const int32_t crc = *phrase ? SYS_ZCrc32(phrase, int32_t(strlen(phrase))) : 0;
  for (SYS_List_t* node = table; node && *phrase; node = node->next) {
    const auto* item = static_cast<const SYS_Phrase_t*>(node->item);
    if (item->crc != crc || strcmp(item->key, phrase) != 0) continue;
    if (item->value) return item->value;
    break;
  }
  errClear();
  SYS_LOG(SYS_LOG_VERBOSE, "[lang]", "unknown phrase: '%s'\n", phrase);
  return phrase;
}

int32_t SYS_LangDestroy(SYS_List_t* table) {
  errClear();
  if (!table) return errFail(SYS_ERR_INVALID);
  for (SYS_List_t* node = table; node; node = node->next) ReleasePhrase(static_cast<SYS_Phrase_t*>(node->item));
  return SYS_ListRemove(table);
}

int32_t SYS_IConvToUCS(int32_t from, int32_t to, const void* src, int32_t length, void* dst, int32_t* outLength) {
  errClear();
  const Converter* conv = FindConverter(from, to);
  if (!conv) return errFail(SYS_ERR_NO_HANDLER);
  if ((length > 0 && (!src || !dst)) || !outLength || length < 0 || length > INT32_MAX / conv->width) {
    return errFail(SYS_ERR_INVALID);
  }
  const auto* in = static_cast<const unsigned char*>(src);
  auto* out = static_cast<unsigned char*>(dst);
  for (int32_t i = 0; i < length; ++i) {
    uint32_t unit = conv->table[in[i]];
    for (int32_t b = conv->width - 1; b >= 0; --b) {
      *out++ = static_cast<unsigned char>(unit >> (8 * b));
    }
  }
  *outLength = length * conv->width;
  return 0;
}
