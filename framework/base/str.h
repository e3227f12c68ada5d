// In-place string editing, field cutting and percent encoding. All strings are
// byte strings; every call clears the error state first.
#pragma once
#include <cstdint>

// Removes leading spaces in place; answers s (null stays null).
char* SYS_TrimLeft(char* s);
// Removes leading and trailing spaces in place; answers s.
char* SYS_Trim(char* s);
// Replaces every byte `from` by `to` in place; with to = 0 the string ends at the first `from`.
char* SYS_StrSwap(char* s, char from, char to);
// ASCII letters only, in place.
char* SYS_StrLwr(char* s);
char* SYS_StrUpr(char* s);
// Number of occurrences of byte c in s (0 for null or empty).
int32_t SYS_Items(const char* s, char c);
// New tracked string with every occurrence of pattern replaced (left to right, no overlap).
// A missing argument gives error 10, no memory error 5; both answer null. An empty pattern
// answers an unchanged copy.
char* SYS_StrRep(const char* s, const char* pattern, const char* replacement);

// Copies field n (0-based) of s, split at `separator`, into out and answers out; null for a
// null s or out or a zero separator. A field is never longer than s, so out must hold
// strlen(s) + 1 bytes. out may be s itself.
char* SYS_Cut(const char* s, char* out, char separator, int32_t n);
// The same, never writing more than size bytes (the field is cut to size - 1 characters).
char* SYS_CutN(const char* s, char* out, int32_t size, char separator, int32_t n);
// Field n converted as a decimal integer, unsigned decimal or decimal float;
// 0 for a missing field, error 10 for a null s or zero separator.
int32_t SYS_Cuti(const char* s, char separator, int32_t n);
uint32_t SYS_Cutu(const char* s, char separator, int32_t n);
float SYS_Cutf(const char* s, char separator, int32_t n);

// Percent-encodes s into out (letters, digits and "." stay, every other byte becomes "%XX");
// out must hold 3 * strlen(s) + 1 bytes. Answers out, or null for a null argument.
char* SYS_Str2Uri(const char* s, char* out);
// Decodes "%XX" sequences into out (strlen(s) + 1 bytes always suffice; out may be s).
// Answers out, or null for a null argument.
char* SYS_Uri2Str(const char* s, char* out);
