// Build-time generator of the single-byte character set tables: asks the C library's
// iconv() for the Unicode code point of every byte 0..255 of each ISO-8859 part named
// on the command line, and writes them as C++ arrays kIso8859_<n>[256].
//
//   iconvgen OUTPUT.inc PART...     (for example: iconvgen tables.inc 1 2 15)
//
// Every byte of every requested part must map to one code point of the Basic
// Multilingual Plane; anything else (an unknown part, a hole in the part) fails the build.
#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Table = std::array<uint32_t, 256>;

bool MapPart(int part, Table& table) {
  const std::string charset = "ISO-8859-" + std::to_string(part);
  iconv_t cd = iconv_open("UTF-32BE", charset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    fprintf(stderr, "iconvgen: %s: %s\n", charset.c_str(), strerror(errno));
    return false;
  }
  bool ok = true;
  for (int byte = 0; byte < 256 && ok; ++byte) {
    char in = char(byte);
    unsigned char out[8] = {};
    char* inPtr = &in;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t inLeft = 1, outLeft = sizeof(out);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // fresh shift state per byte
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1) || inLeft != 0 ||
        sizeof(out) - outLeft != 4) {
      fprintf(stderr, "iconvgen: %s: byte 0x%02X has no single code point\n", charset.c_str(), byte);
      ok = false;
      break;
    }
    table[byte] = uint32_t(out[0]) << 24 | uint32_t(out[1]) << 16 | uint32_t(out[2]) << 8 | out[3];
    if (table[byte] > 0xFFFF) {
      fprintf(stderr, "iconvgen: %s: byte 0x%02X maps outside the BMP\n", charset.c_str(), byte);
      ok = false;
    }
  }
  iconv_close(cd);
  return ok;
}

void WriteTable(FILE* f, int part, const Table& table) {
  fprintf(f, "\n// ISO-8859-%d\nstatic const uint32_t kIso8859_%d[256] = {\n", part, part);
  for (int row = 0; row < 256; row += 8) {
    fputs("   ", f);
    for (int i = row; i < row + 8; ++i) fprintf(f, " 0x%04X,", unsigned(table[i]));
    fputc('\n', f);
  }
  fputs("};\n", f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: iconvgen OUTPUT PART...\n");
    return 2;
  }
  std::vector<int> parts;
  for (int i = 2; i < argc; ++i) {
    char* end = nullptr;
    long part = strtol(argv[i], &end, 10);
    if (*end || part < 1 || part > 16) {
      fprintf(stderr, "iconvgen: not an ISO-8859 part: %s\n", argv[i]);
      return 2;
    }
    parts.push_back(int(part));
  }
  std::vector<Table> tables(parts.size());
  for (size_t i = 0; i < parts.size(); ++i)
    if (!MapPart(parts[i], tables[i])) return 1;

  FILE* f = fopen(argv[1], "w");
  if (!f) {
    fprintf(stderr, "iconvgen: %s: %s\n", argv[1], strerror(errno));
    return 1;
  }
  fputs("// Generated at build time by tools/iconvgen from the C library's iconv tables.\n"
        "// Unicode code point of every byte of each ISO-8859 part. Do not edit.\n",
        f);
  for (size_t i = 0; i < parts.size(); ++i)
    WriteTable(f, parts[i], tables[i]);
  if (fclose(f) != 0) {
    remove(argv[1]);
    return 1;
  }
  return 0;
}
