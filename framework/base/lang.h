// Phrase tables loaded from text files for translations, and the table-driven
// conversion of single-byte ISO 8859 character sets to UCS-2 and UCS-4.
#pragma once
#include <cstdint>

struct SYS_List_t;

// One phrase of a table: CRC-32 of the key, owned key, owned value (null: no translation).
struct SYS_Phrase_t {
  int32_t crc;
  char* key;
  char* value;
};

// Encoding numbers: n for ISO-8859-n.
enum { SYS_ENC_UTF8 = 20, SYS_ENC_UCS2 = 30, SYS_ENC_UCS4 = 31 };

// Loads the phrase file `name` from the program's directory; answers the table (a list of
// SYS_Phrase_t, newest first), or null (error 1: missing, 2: cannot be opened, 10: null name).
// Lines read `key = "value"`; "#" starts a comment. Lines longer than the 4096-byte line
// buffer are skipped whole.
SYS_List_t* SYS_LangSetFile(const char* name);
// The translation of phrase, or phrase itself when the table has none.
// A null table or phrase gives error 10 and null.
const char* SYS_LangGetPhrase(SYS_List_t* table, const char* phrase);
// Releases keys, values, items and nodes; 0, or -1 with error 10 for a null table.
int32_t SYS_LangDestroy(SYS_List_t* table);

// Converts `length` bytes of src from encoding `from` to encoding `to` into dst, one output
// unit per byte (big-endian, 2 bytes for UCS-2, 4 for UCS-4); stores the output size in bytes
// in *outLength and answers 0. dst must hold length * unit bytes; it is not terminated.
// No converter for the pair gives error 11, a missing pointer or negative length error 10.
int32_t SYS_IConvToUCS(int32_t from, int32_t to, const void* src, int32_t length, void* dst,
                       int32_t* outLength);
