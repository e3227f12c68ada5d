// Reads the input as a sync track file (the editors' XML). A malformed document must give an
// error text and nothing else; a document that reads must write back into one that reads to
// the same timing and tracks, key for key.
#include <cstdlib>
#include <string>

#include "engine/effects/track_file.h"

namespace {

bool sameTracks(const SyncTrackFile& a, const SyncTrackFile& b) {
  if (a.tracks.size() != b.tracks.size() || a.timing.rowsPerBeat != b.timing.rowsPerBeat ||
      a.timing.beatsPerMin != b.timing.beatsPerMin)
    return false;
  for (size_t i = 0; i < a.tracks.size(); ++i) {
    const auto &x = a.tracks[i].Keys(), &y = b.tracks[i].Keys();
    if (a.tracks[i].Name() != b.tracks[i].Name() || x.size() != y.size()) return false;
    for (size_t k = 0; k < x.size(); ++k)
      if (x[k].row != y[k].row || x[k].value != y[k].value || x[k].interpolation != y[k].interpolation) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  SyncTrackFile file;
  std::string error;
  if (!SyncParseTrackXml(std::string(reinterpret_cast<const char*>(data), size), &file, &error)) {
    if (error.empty() || !file.tracks.empty()) abort();
    return 0;
  }
  for (const SyncTrack& t : file.tracks) t.ValueAt(static_cast<double>(size) / 3);
  SyncTrackFile again;
  if (!SyncParseTrackXml(SyncTrackXml(file), &again, &error) || !sameTracks(file, again)) abort();
  return 0;
}
