// The binary track files that sync clients write beside a demo for playing without an
// editor: one file per track, named "sync_" + the track's name with every character
// outside [A-Za-z0-9._/] written as "-" and two lower-case hex digits, + ".track".
// Little-endian, no alignment:
//   int32 key count, then per key: int32 row, float32 value, uint8 interpolation (0..3)
// Keys need not be sorted; a row given twice keeps the later key.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/effects/tracks.h"

std::string SyncTrackDumpName(std::string_view trackName);
// Replaces the track's keys with the file's; false with the reason (the track unchanged)
// when the file is missing, its size does not match its count, or a key is malformed.
bool SyncReadTrackDump(const std::filesystem::path& path, SyncTrack* track, std::string* error);
bool SyncWriteTrackDump(const std::filesystem::path& path, const SyncTrack& track, std::string* error);
