/*
 * Collects named entries, either held in memory or as paths to read later, and turns them into one
 * pack file. Adding only checks names and records sources; file contents are read, compressed and
 * written one entry at a time in Write, so source files must still exist then. The stored bytes go
 * out first, while a catalogue of their lengths and offsets grows in memory; the compressed
 * catalogue follows, and the header that points to it is filled in last. Everything goes to a
 * temporary file that takes the final name only when complete, so a failed write leaves an earlier
 * pack as it was.
 */
#include "tools/pack/packwriter.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "framework/base/endian.h"
#include "framework/base/file.h"
#include "framework/base/mem.h"
#include "framework/base/zlib.h"

namespace fs = std::filesystem;

namespace velmora {
namespace {

// Always returns false, so a caller can set the reason and leave in one statement. The reason is
// dropped when the caller passed no string.
bool fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

bool readWhole(const std::string& path, std::vector<uint8_t>& data, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(error, path + ": cannot be read");
  // Stream buffer iterators copy the bytes unchanged, where formatted input would skip white
  // space.
  data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) return fail(error, path + ": read error");
  return true;
}

// The entry's stored bytes: one compressed block when it is smaller than the data, else the data.
bool storedForm(const std::vector<uint8_t>& data, int32_t level, std::vector<uint8_t>& stored, bool& compressed,
                std::string* error) {
  compressed = false;
  // The framework's compressor takes and returns its lengths as int32_t, so the size is checked
  // before it is narrowed.
  if (data.size() > size_t(INT32_MAX)) return fail(error, "entry larger than 2 GB");
  if (!data.empty()) {
    uint8_t* block = nullptr;
    int32_t length = 0;
    // The compression level is a setting of the framework, not an argument, so the previous one is
    // put back at once, before the result is even checked.
    const int32_t previous = SYS_ZGetCompLevel();
    SYS_ZSetCompLevel(level);
    const int32_t result = SYS_ZCompress(data.data(), int32_t(data.size()), &block, &length);
    SYS_ZSetCompLevel(previous);
    if (result != 0) return fail(error, "compression failed");
    // Strictly smaller: data of 100 bytes whose block also takes 100 stays raw. The block counts
    // with its header, so very short data usually ends up raw, and empty data is never compressed.
    if (size_t(length) < data.size()) {
      stored.assign(block, block + length);
      compressed = true;
    }
    SYS_MemFree(&block);
  }
  if (!compressed) stored = data;
  return true;
}

class OutputFile {
 public:
  // The temporary name sits beside the target, as in "out.dat.tmp412" for process 412, so the
  // final rename stays within one folder.
  explicit OutputFile(const std::string& path) : path_(path + ".tmp" + std::to_string(getpid())) {
    file_ = fopen(path_.c_str(), "wb");
  }
  // Removes the temporary file unless Finish renamed it, which is how every early return in Write
  // cleans up.
  ~OutputFile() {
    if (file_) fclose(file_);
    if (!kept_) remove(path_.c_str());
  }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  bool ok() const { return file_ != nullptr; }
  bool Put(const void* data, size_t length) { return length == 0 || fwrite(data, 1, length, file_) == length; }
  bool PutAt(long offset, const std::vector<uint8_t>& data) {
    return fseek(file_, offset, SEEK_SET) == 0 && Put(data.data(), data.size());
  }
  bool Finish(const std::string& path) {
    // Closing flushes buffered bytes, so a full disk may show only here; the rename happens only
    // if that worked. Clearing file_ keeps the destructor from closing it again, and no Put may
    // follow.
    const bool closed = fclose(file_) == 0;
    file_ = nullptr;
    kept_ = closed && rename(path_.c_str(), path.c_str()) == 0;
    return kept_;
  }

 private:
  std::string path_;
  FILE* file_ = nullptr;
  bool kept_ = false;
};

}  // namespace

bool PackNameIsSafe(const std::string& name) {
  // The length limit matches the 16-bit name length of a catalogue record.
  if (name.empty() || name.size() > 0xFFFF || name.find('\0') != std::string::npos) return false;
  const std::string path = PackNameToPath(name);
  if (path.front() == '/') return false;
  size_t start = 0;
  // The loop also runs at start == size, so a trailing slash is caught: "a/" has an empty part at
  // position 2. "a\..\b" fails at its second part, while "a..b" passes.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

std::string PackNameToPath(const std::string& name) {
  std::string path = name;
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

bool PackWriter::Accept(const std::string& name, std::string* error) const {
  if (!PackNameIsSafe(name)) return fail(error, "'" + name + "': not a usable entry name");
  for (const Entry& entry : entries_)
    if (entry.name == name) return fail(error, "'" + name + "': added twice");
  return true;
}

bool PackWriter::AddData(const std::string& name, std::vector<uint8_t> data, std::string* error) {
  if (!Accept(name, error)) return false;
  entries_.push_back({name, "", std::move(data)});
  return true;
}

bool PackWriter::AddFile(const std::string& name, const std::string& path, std::string* error) {
  if (!Accept(name, error)) return false;
  entries_.push_back({name, path, {}});
  return true;
}

bool PackWriter::AddDirectory(const std::string& directory, std::string* error, const std::string& skipPath) {
  std::error_code code;
  if (!fs::is_directory(directory, code)) return fail(error, directory + ": not a directory");
  fs::recursive_directory_iterator it(directory, fs::directory_options::none, code);
  for (; !code && it != fs::recursive_directory_iterator(); it.increment(code)) {
    std::error_code ignored;
    // This follows links, so a link to a regular file is packed under the link's name, whereas the
    // walk does not descend into linked folders.
    if (!it->is_regular_file(ignored)) continue;
    // Compares the files themselves rather than the spelling of their paths. A skipPath that does
    // not exist yet matches nothing.
    if (!skipPath.empty() && fs::equivalent(it->path(), skipPath, ignored)) continue;
    const std::string name = it->path().lexically_relative(directory).generic_string();
    if (!AddFile(name, it->path().string(), error)) return false;
  }
  // A failed step ends the loop and leaves its code here. Entries added before it stay in the
  // writer.
  if (code) return fail(error, directory + ": " + code.message());
  return true;
}

bool PackWriter::Write(const std::string& path, std::string* error) const {
  if (entries_.empty()) return fail(error, "nothing to pack");
  std::vector<const Entry*> order;
  for (const Entry& entry : entries_) order.push_back(&entry);
  // Folder walks come in no fixed order, so sorting is what makes the output repeatable. Names
  // compare by unsigned byte, "Z" before "a"; sorting pointers leaves entries_ untouched.
  std::sort(order.begin(), order.end(), [](const Entry* a, const Entry* b) { return a->name < b->name; });

  OutputFile out(path);
  if (!out.ok()) return fail(error, path + ": cannot be created");
  // Zeros hold the header's place, because the catalogue's offset is known only after all entries
  // are written.
  std::vector<uint8_t> header(SYS_PACK_HEADER, 0);
  if (!out.Put(header.data(), header.size())) return fail(error, path + ": write error");

  std::vector<uint8_t> catalogue;
  uint64_t offset = SYS_PACK_HEADER;
  for (const Entry* entry : order) {
    std::vector<uint8_t> fileData;
    if (!entry->path.empty() && !readWhole(entry->path, fileData, error)) return false;
    const std::vector<uint8_t>& data = entry->path.empty() ? entry->data : fileData;
    std::vector<uint8_t> stored;
    bool compressed = false;
    std::string why;
    if (!storedForm(data, level_, stored, compressed, &why)) return fail(error, entry->name + ": " + why);
    // The sum is made in 64 bits so that it cannot wrap before it is compared with the limit.
    if (offset + stored.size() > uint64_t(INT32_MAX)) return fail(error, "pack would exceed 2 GB");
    if (!out.Put(stored.data(), stored.size())) return fail(error, path + ": write error");
    // A record is stored length, offset, flag and name length, then the name without a terminator:
    // 11 bytes plus the name, so 18 for "a/b.txt".
    SYS_AppendLE32(catalogue, uint32_t(stored.size()));
    SYS_AppendLE32(catalogue, uint32_t(offset));
    catalogue.push_back(compressed ? SYS_PACK_COMPRESSED : 0);
    SYS_AppendLE16(catalogue, uint32_t(entry->name.size()));
    catalogue.insert(catalogue.end(), entry->name.begin(), entry->name.end());
    // With a header of H bytes and entries storing 100 and 40, the offsets are H and H + 100, and
    // the catalogue starts at H + 140.
    offset += stored.size();
  }

  uint8_t* block = nullptr;
  int32_t blockLength = 0;
  const int32_t previous = SYS_ZGetCompLevel();
  SYS_ZSetCompLevel(level_);
  // Unlike an entry, the catalogue is stored as a block even when that saves nothing.
  const int32_t result = SYS_ZCompress(catalogue.data(), int32_t(catalogue.size()), &block, &blockLength);
  SYS_ZSetCompLevel(previous);
  if (result != 0) return fail(error, "catalogue compression failed");
  const bool written = offset + uint64_t(blockLength) <= uint64_t(INT32_MAX) && out.Put(block, size_t(blockLength));
  SYS_MemFree(&block);
  if (!written) return fail(error, path + ": write error");

  header.clear();
  for (int i = 0; i < 4; ++i) header.push_back(uint8_t(SYS_PACK_SIGNATURE[i]));
  SYS_AppendLE32(header, uint32_t(order.size()));
  // offset was not advanced past the catalogue, so it still holds the catalogue's start.
  SYS_AppendLE32(header, uint32_t(offset));
  if (!out.PutAt(0, header) || !out.Finish(path)) return fail(error, path + ": write error");
  return true;
}

}  // namespace velmora
