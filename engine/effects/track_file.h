// The track file of a project, "NAME.rocket" beside it: the XML document the sync-tracker
// editors read and write,
//   <sync rows="N">
//     <tracks rowsPerBeat="8" beatsPerMin="120" ...>
//       <track name="clear:bg">
//         <key row="R" value="V" interpolation="I"/> ...
//       </track> ...
//     </tracks>
//   </sync>
// where R is an unsigned row, V a finite float and I 0 step, 1 linear, 2 smooth, 3 ramp.
// Elements and attributes this reader does not use (an editor's window layout, bookmarks,
// start and end rows, colours) are kept and written back unchanged; a track of the file that
// no operator of the project drives is kept too. Comments and processing instructions are
// not kept. Parsed with libxml2 (no network, no entity expansion).
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/effects/tracks.h"

// An element as read: its attributes in document order, its child elements, and its text
// when it has no child elements.
struct SyncXmlElement {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<SyncXmlElement> children;
  std::string text;

  const std::string* Attribute(std::string_view key) const;
  void SetAttribute(std::string_view key, std::string value);
};

struct SyncTrackFile {
  SyncTiming timing;
  std::vector<SyncTrack> tracks;  // in file order
  SyncXmlElement document;        // the root element as read, the frame for writing back

  SyncTrack* Find(std::string_view name);
  const SyncTrack* Find(std::string_view name) const;
};

inline constexpr uint32_t kSyncMaxRow = 0xffffffffu;

// Reads the document; false with the reason (naming the track and row of a bad key) when it
// is not XML, its root is not "sync", or a key, the bpm or the rows per beat is malformed.
bool SyncParseTrackXml(std::string_view text, SyncTrackFile* file, std::string* error);
// Reads "name" through the framework's files (a loose file or a pack entry).
bool SyncReadTrackFile(const char* name, SyncTrackFile* file, std::string* error);
// The document with the file's timing and tracks, everything else as it was read.
std::string SyncTrackXml(const SyncTrackFile& file);
// Writes the document to a temporary file beside the path and renames it over the path, so
// a reader never sees half a file. False with the reason.
bool SyncWriteTrackFile(const std::filesystem::path& path, const SyncTrackFile& file, std::string* error);
