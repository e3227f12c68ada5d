// String helpers of the base library: in-place editing, field cutting and the
// percent-encoding pair. Depends on the error state (main) and tracked memory (mem).
#include "framework/base/str.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "framework/base/error.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"

char* SYS_TrimLeft(char* s) {
  errClear();
  if (!s) return nullptr;
  size_t skip = strspn(s, " ");
  if (skip) memmove(s, s + skip, strlen(s + skip) + 1);
  return s;
}

char* SYS_Trim(char* s) {
  if (!SYS_TrimLeft(s)) return nullptr;
  size_t len = strlen(s);
  while (len > 0 && s[len - 1] == ' ') s[--len] = 0;
  return s;
}

char* SYS_StrSwap(char* s, char from, char to) {
  errClear();
  if (!s) return nullptr;
  for (char* p = s; *p; ++p) {
    if (*p != from) continue;
    *p = to;
    if (to == 0) break;
  }
  return s;
}

char* SYS_StrLwr(char* s) {
  errClear();
  if (!s) return nullptr;
  for (char* p = s; *p; ++p)
    if (*p >= 'A' && *p <= 'Z') *p = char(*p - 'A' + 'a');
  return s;
}

char* SYS_StrUpr(char* s) {
  errClear();
  if (!s) return nullptr;
  for (char* p = s; *p; ++p)
    if (*p >= 'a' && *p <= 'z') *p = char(*p - 'a' + 'A');
  return s;
}

int32_t SYS_Items(const char* s, char c) {
  errClear();
  if (!s || !c) return 0;
  int32_t count = 0;
  for (const char* p = s; *p; ++p)
    if (*p == c) ++count;
  return count;
}

char* SYS_StrRep(const char* s, const char* pattern, const char* replacement) {
  errClear();
  if (!s || !pattern || !replacement) return errFailNull(SYS_ERR_INVALID);
  const size_t patLen = strlen(pattern), repLen = strlen(replacement), srcLen = strlen(s);
  size_t hits = 0;
  if (patLen)
    for (const char* p = strstr(s, pattern); p; p = strstr(p + patLen, pattern)) ++hits;

  // Size of the result, refusing anything the tracked allocator cannot describe.
  const size_t grow = repLen > patLen ? repLen - patLen : 0;
  if (grow && hits > (size_t(INT32_MAX) - srcLen - 1) / grow) return errFailNull(SYS_ERR_NO_MEMORY);
  const size_t outLen = srcLen - hits * patLen + hits * repLen;
  char* out = static_cast<char*>(SYS_MemGet(outLen + 1, "SYS_StrRep: new buffer"));
  if (!out) return errFailNull(SYS_ERR_NO_MEMORY);
  if (!hits) {
    memcpy(out, s, srcLen + 1);
    return out;
  }
  char* w = out;
  const char* r = s;
  for (const char* p = strstr(r, pattern); p; p = strstr(r, pattern)) {
    memcpy(w, r, size_t(p - r));
    w += p - r;
    memcpy(w, replacement, repLen);
    w += repLen;
    r = p + patLen;
  }
  strcpy(w, r);
  return out;
}

// Walks s counting separators, the current byte first; from the n-th separator on every
// byte that is not a separator is copied, and the walk stops where the next byte is one.
// Writes at most size - 1 bytes (size < 0: no limit, the caller guarantees the room).
static char* CutField(const char* s, char* out, int64_t size, char separator, int32_t n) {
  int32_t seen = 0;
  int64_t written = 0;
  for (size_t i = 0; s[i]; ++i) {
    if (s[i] == separator) ++seen;
    if (seen < n) continue;
    if (s[i] != separator && (size < 0 || written < size - 1)) out[written++] = s[i];
    if (s[i + 1] == separator) break;
  }
  out[written] = 0;
  return out;
}

char* SYS_Cut(const char* s, char* out, char separator, int32_t n) {
  errClear();
  if (!s || !out || !separator) return nullptr;
  return CutField(s, out, -1, separator, n);
}

char* SYS_CutN(const char* s, char* out, int32_t size, char separator, int32_t n) {
  errClear();
  if (!s || !out || size <= 0 || !separator) return nullptr;
  return CutField(s, out, size, separator, n);
}

// Cuts field n into a tracked copy and hands it to convert; 0 when it cannot.
template <typename T, typename Convert>
static T CutConverted(const char* s, char separator, int32_t n, Convert convert) {
  errClear();
  if (!s || !separator) {
    errSetLastError(SYS_ERR_INVALID);
    return T(0);
  }
  char* field = static_cast<char*>(SYS_MemGet(strlen(s) + 1, "SYS_Cut: field"));
  if (!field) {
    errSetLastError(SYS_ERR_NO_MEMORY);
    return T(0);
  }
  CutField(s, field, -1, separator, n);
  T value = convert(field);
  SYS_MemFree(&field);
  return value;
}

int32_t SYS_Cuti(const char* s, char separator, int32_t n) {
  return CutConverted<int32_t>(s, separator, n, [](const char* f) {
    long v = strtol(f, nullptr, 10);
    return int32_t(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
  });
}

uint32_t SYS_Cutu(const char* s, char separator, int32_t n) {
  return CutConverted<uint32_t>(s, separator, n, [](const char* f) {
    unsigned long v = strtoul(f, nullptr, 10);
    return uint32_t(v > UINT32_MAX ? UINT32_MAX : v);
  });
}

float SYS_Cutf(const char* s, char separator, int32_t n) {
  return CutConverted<float>(s, separator, n, [](const char* f) { return strtof(f, nullptr); });
}

static bool StaysInUri(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.';
}

char* SYS_Str2Uri(const char* s, char* out) {
  errClear();
  if (!s || !out) return nullptr;
  static const char digits[] = "0123456789ABCDEF";
  char* w = out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p) {
    if (StaysInUri(*p)) {
      *w++ = char(*p);
      continue;
    }
    *w++ = '%';
    *w++ = digits[*p >> 4];
    *w++ = digits[*p & 15];
  }
  *w = 0;
  return out;
}

static int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char* SYS_Uri2Str(const char* s, char* out) {
  errClear();
  if (!s || !out) return nullptr;
  size_t r = 0, w = 0;
  while (s[r]) {
    // The second digit is looked at only when the first is one, so a "%" at the end
    // never reads past the terminator.
    int high = s[r] == '%' ? HexValue(s[r + 1]) : -1;
    int low = high >= 0 ? HexValue(s[r + 2]) : -1;
    if (low >= 0) {
      out[w++] = char(high * 16 + low);
      r += 3;
    } else {
      out[w++] = s[r++];
    }
  }
  out[w] = 0;
  return out;
}
