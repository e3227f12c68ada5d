// Binary track files: names, reading with every field checked, writing.
#include "engine/effects/track_dump.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "framework/base/endian.h"

namespace {

// Turns track names into file names and moves keys between a SyncTrack and a flat byte buffer. The
// reader loads the whole file, checks its size against the count, then checks each key before
// storing it; the writer builds all bytes before it opens the file. Both share one layout, a
// 4-byte count and then 9 bytes a key.
constexpr size_t kCountBytes = 4, kKeyBytes = 9;
constexpr int64_t kMaxKeys = 1 << 24;

bool keptAsIs(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '/';
}

}  // namespace

std::string SyncTrackDumpName(std::string_view trackName) {
  std::string out = "sync_";
  for (char c : trackName) {
    // The hyphen is escaped too, as -2d, so a hyphen in the result starts an escape: clear:bg
    // gives sync_clear-3abg.track.
    if (keptAsIs(c)) {
      out += c;
      continue;
    }
    char hex[4];
    snprintf(hex, sizeof hex, "-%02x", static_cast<unsigned char>(c));
    out += hex;
  }
  return out + ".track";
}

bool SyncReadTrackDump(const std::filesystem::path& path, SyncTrack* track, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path.string() + " cannot be opened";
    return false;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file too short to hold a count gets -1 and fails with the negative counts below.
  const int64_t count = bytes.size() >= kCountBytes ? static_cast<int32_t>(SYS_ReadLE32(bytes.data())) : -1;
  // The count is bounded before it is multiplied. Two keys need exactly 4 + 2 * 9 = 22 bytes, so
  // trailing bytes are refused too.
  if (count < 0 || count > kMaxKeys || bytes.size() != kCountBytes + static_cast<size_t>(count) * kKeyBytes) {
    *error = path.string() + ": " + std::to_string(bytes.size()) + " bytes do not hold the key count it gives";
    return false;
  }
  SyncTrack read(track->Name());
  for (int64_t k = 0; k < count; ++k) {
    const uint8_t* p = bytes.data() + kCountBytes + k * kKeyBytes;
    const int32_t row = static_cast<int32_t>(SYS_ReadLE32(p));
    const float value = SYS_ReadLEFloat(p + 4);
    if (row < 0 || !std::isfinite(value) || p[8] >= SYNC_INTERPOLATIONS) {
      *error = path.string() + ": key " + std::to_string(k) + " needs a row from 0, a finite value and interpolation 0 to 3";
      return false;
    }
    read.SetKey({static_cast<uint32_t>(row), value, p[8]});
  }
  *track = std::move(read);
  return true;
}

bool SyncWriteTrackDump(const std::filesystem::path& path, const SyncTrack& track, std::string* error) {
  std::vector<uint8_t> bytes;
  SYS_AppendLE32(bytes, static_cast<uint32_t>(track.Keys().size()));
  for (const SyncKey& key : track.Keys()) {
    // The reader takes rows as signed and refuses negative ones, so a row above 2147483647 could
    // not be read back.
    if (key.row > 0x7fffffffu) {
      *error = track.Name() + ": the row " + std::to_string(key.row) + " does not fit a track file";
      return false;
    }
    SYS_AppendLE32(bytes, key.row);
    SYS_AppendLEFloat(bytes, key.value);
    bytes.push_back(key.interpolation);
  }
  // Opened only after every row has passed, because trunc empties an existing file.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (out.good()) return true;
  *error = "cannot write " + path.string();
  return false;
}
