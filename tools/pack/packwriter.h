// Writes pack files for the framework's pack handler: the header, every entry
// (one compressed block where that saves space, raw otherwise) in byte order
// of the names, and the compressed catalogue. The same input always gives the
// same bytes. Compression goes through the framework, so the base library must
// be initialised (SYS_BaseInit) before Write is called.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

// True when `name` can only ever name a file below the folder it is extracted to:
// not empty, relative, no empty, "." or ".." parts ("/" and "\\" both separate parts).
bool PackNameIsSafe(const std::string& name);

// The same name as a relative path of the host ("\\" becomes "/").
std::string PackNameToPath(const std::string& name);

class PackWriter {
 public:
  // Adds an entry held in memory.
  bool AddData(const std::string& name, std::vector<uint8_t> data, std::string* error);
  // Adds an entry read from a file when the pack is written.
  bool AddFile(const std::string& name, const std::string& path, std::string* error);
  // Adds every regular file below `directory`, named relative to it with "/" separators.
  // `skipPath`, when given, is left out (the pack being written inside that folder).
  bool AddDirectory(const std::string& directory, std::string* error, const std::string& skipPath = "");
  // Compression level 0..9 (default 9).
  void SetLevel(int32_t level) { level_ = level; }
  size_t Count() const { return entries_.size(); }
  // Writes the pack to `path` (through a temporary file renamed into place).
  bool Write(const std::string& path, std::string* error) const;

 private:
  struct Entry {
    std::string name;
    std::string path;  // empty: data holds the content
    std::vector<uint8_t> data;
  };
  bool Accept(const std::string& name, std::string* error) const;

  std::vector<Entry> entries_;
  int32_t level_ = 9;
};

}  // namespace velmora
