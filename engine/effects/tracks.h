// Sync tracks: named columns of keyed rows that a sync-tracker editor edits and the player
// follows. A key sets a value at a row; its interpolation governs the segment up to the
// next key. Rows map to project time through the beats per minute and the rows per beat.
// No GL: the player, the project tool and the link all use it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// How a key's segment runs from its value to the next key's.
enum SyncInterpolation : uint8_t {
  SYNC_STEP = 0,    // holds the key's value up to the next key
  SYNC_LINEAR = 1,  // straight line
  SYNC_SMOOTH = 2,  // t^2 (3 - 2t)
  SYNC_RAMP = 3,    // t^2
  SYNC_INTERPOLATIONS = 4,
};

struct SyncKey {
  uint32_t row = 0;
  float value = 0;
  uint8_t interpolation = SYNC_STEP;
};

class SyncTrack {
 public:
  SyncTrack() = default;
  explicit SyncTrack(std::string name) : name_(std::move(name)) {}

  const std::string& Name() const { return name_; }
  const std::vector<SyncKey>& Keys() const { return keys_; }
  bool Empty() const { return keys_.empty(); }

  // Sets the key at its row (replacing one already there); keys stay sorted by row.
  void SetKey(const SyncKey& key);
  // Removes the key at the row; false when there is none.
  bool DeleteKey(uint32_t row);
  void Clear() { keys_.clear(); }

  // The value at a fractional row: the key at or before floor(row) and the way to the next
  // key; the first key's value before it, the last key's after it; 0 without keys.
  float ValueAt(double row) const;

 private:
  std::string name_;
  std::vector<SyncKey> keys_;
};

// The eased share of the way t (0..1) through a segment of the interpolation.
float SyncEase(uint8_t interpolation, float t);

// The musical grid of a project: rows per minute = bpm x rowsPerBeat.
struct SyncTiming {
  double beatsPerMin = 120;
  int32_t rowsPerBeat = 8;

  double RowAt(double ms) const { return ms * beatsPerMin * rowsPerBeat / 60000.0; }
  double MsAt(double row) const { return row * 60000.0 / (beatsPerMin * rowsPerBeat); }
  // Whether both are positive and finite (a bpm above 0, at least one row per beat).
  bool Valid() const;
};
