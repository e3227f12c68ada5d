// Reading a mounted pack's entries through the framework's pack handler, and writing them
// below a folder without ever leaving it (no unsafe names, no symbolic links followed).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "framework/base/file.h"

namespace velmora {

// The facts of the index-th entry (zeroed for an index outside the catalogue).
SYS_PackEntryInfo_t PackEntryInfo(SYS_Pack* pack, int32_t index);
// The entry's content as the framework reads it; false with the reason.
bool PackReadEntry(SYS_Pack* pack, int32_t index, std::vector<uint8_t>& data, std::string* error);
// Why an entry name cannot be written below the target folder, or "".
std::string PackUnsafeName(const SYS_PackEntryInfo_t& info);
// Writes `data` to `relative` below the open folder `root`, never through a symbolic link.
bool PackWriteBelow(int root, const std::string& relative, const std::vector<uint8_t>& data, std::string* error);
// Writes the entries (checked with PackUnsafeName first) below the folder, made when
// missing. False with the reason.
bool PackExtract(SYS_Pack* pack, const std::vector<int32_t>& entries, const std::string& folder, std::string* error);

}  // namespace velmora
