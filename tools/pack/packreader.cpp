// Reading entries out of a mounted pack and writing them below a folder.
#include "tools/pack/packreader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "framework/base/path.h"
#include "tools/pack/packwriter.h"

namespace velmora {

SYS_PackEntryInfo_t PackEntryInfo(SYS_Pack* pack, int32_t index) {
  // The record starts as zeros and the call's result is not looked at, so a field the framework
  // does not fill in reads as zero.
  SYS_PackEntryInfo_t info{};
  SYS_PackGetEntry(pack, index, &info);
  return info;
}

// The entry's content as the framework reads it.
bool PackReadEntry(SYS_Pack* pack, int32_t index, std::vector<uint8_t>& data, std::string* error) {
  const SYS_PackEntryInfo_t info = PackEntryInfo(pack, index);
  SYS_File_t* file = SYS_PackOpenEntry(pack, index);
  if (!file) {
    *error = std::string("entry '") + info.name + "' cannot be opened";
    return false;
  }
  data.assign(info.dataSize, 0);
  uint8_t spare;
  // An empty vector may return a null data(), so an entry of no bytes is read into a spare byte
  // that gives the call a real address.
  const int32_t count = SYS_FileRead(file, data.empty() ? &spare : data.data(), int32_t(info.dataSize));
  SYS_FileClose(file);
  // A short read counts as failure, not only an error result. The vector already has its full size
  // by then, so callers must not use it after false.
  if (count != int32_t(info.dataSize)) {
    *error =
        *SYS_FilePackWhy() ? std::string(SYS_FilePackWhy()) : std::string("entry '") + info.name + "' cannot be read";
    return false;
  }
  return true;
}

// Why an entry name cannot be written below the target folder, or "".
std::string PackUnsafeName(const SYS_PackEntryInfo_t& info) {
  // The catalogue's length is compared with the C string's because a zero byte would hide the rest
  // of a name: "a.txt", a zero byte and "exe" make 9 bytes, but strlen sees 5.
  if (strlen(info.name) != info.nameLength || !velmora::PackNameIsSafe(info.name))
    return std::string("entry '") + info.name + "': name would leave the target folder or is not a file name";
  return "";
}

// Writes `data` to `relative` below the open folder `root`, never through a symbolic link.
bool PackWriteBelow(int root, const std::string& relative, const std::vector<uint8_t>& data, std::string* error) {
  // Works on a duplicate so that each folder can be closed on the way down while the caller's root
  // stays open. The path must already have passed PackUnsafeName and use '/', as nothing here
  // rejects "..".
  int folder = dup(root);
  size_t start = 0;
  for (size_t slash; folder >= 0 && (slash = relative.find('/', start)) != std::string::npos; start = slash + 1) {
    const std::string part = relative.substr(start, slash - start);
    // The result is ignored because the folder may exist already; if it could not be made, the
    // openat below fails. O_NOFOLLOW there refuses a link standing in for a folder.
    mkdirat(folder, part.c_str(), 0777);
    const int next = openat(folder, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    close(folder);
    folder = next;
  }
  if (folder < 0) {
    *error = relative + ": cannot create its folder (" + strerror(errno) + ")";
    return false;
  }
  // After the loop start is at the last part: for "a/b/c.txt" it is 4, leaving "c.txt". An
  // existing file is emptied and rewritten, but a link in its place is refused.
  const int file = openat(folder, relative.c_str() + start, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0666);
  close(folder);
  if (file < 0) {
    *error = relative + ": cannot be created (" + strerror(errno) + ")";
    return false;
  }
  size_t done = 0;
  // write may take fewer bytes than asked, for example 6 of 10, so the loop goes on from where it
  // stopped.
  while (done < data.size()) {
    const ssize_t written = write(file, data.data() + done, data.size() - done);
    if (written <= 0) break;
    done += size_t(written);
  }
  // close comes first in the condition so that it runs even after a failed write.
  const bool ok = close(file) == 0 && done == data.size();
  if (!ok) *error = relative + ": write error";
  return ok;
}

bool PackExtract(SYS_Pack* pack, const std::vector<int32_t>& entries, const std::string& folder, std::string* error) {
  // A separate pass over all names comes first, so one bad name stops the extraction before the
  // folder is even created.
  for (int32_t index : entries) {
    *error = PackUnsafeName(PackEntryInfo(pack, index));
    if (!error->empty()) return false;
  }
  SYS_MkDir(folder.c_str());
  // This open decides whether the folder is usable, whether it was just made or existed before.
  // Without O_NOFOLLOW, the target folder itself may be a link.
  const int root = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (root < 0) {
    *error = folder + ": not a folder that can be written";
    return false;
  }
  bool done = true;
  for (int32_t index : entries) {
    std::vector<uint8_t> data;
    const std::string path = PackNameToPath(PackEntryInfo(pack, index).name);
    // The first failure ends the extraction; files written before it stay.
    if (!PackReadEntry(pack, index, data, error) || !PackWriteBelow(root, path, data, error)) {
      done = false;
      break;
    }
  }
  close(root);
  return done;
}

}  // namespace velmora
