// velmora-pack: creates, lists, extracts and verifies pack files, reading them
// through the framework's own pack handler.
// Exit status: 0 success, 1 bad input or failed check, 2 wrong usage.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/base/endian.h"
#include "framework/base/file.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"
#include "framework/base/path.h"
#include "framework/base/zlib.h"
#include "tools/common/args.h"
#include "tools/pack/packreader.h"
#include "tools/pack/packwriter.h"

namespace {

enum { kOk = 0, kBad = 1, kUsage = 2 };

const char* const kUsageText =
    "usage: velmora-pack <command> [arguments]\n"
    "\n"
    "commands:\n"
    "  create OUT.dat DIR          pack every regular file under DIR\n"
    "  list PACK                   one line per entry: name, stored length, data size, raw/compressed\n"
    "  extract PACK DIR [NAME...]  write the entries (all, or the named ones) below DIR\n"
    "  verify PACK                 read every entry and check every compressed block\n"
    "\n"
    "Run 'velmora-pack <command> --help' for the details of a command.\n";

// The keys must match the command table in run(): a command found there is looked up here with
// at(), which throws for a name that has no text.
const std::map<std::string, const char*> kCommandHelp = {
    {"create",
     "usage: velmora-pack create OUT.dat DIR\n"
     "Packs every regular file below DIR into OUT.dat. Entries are named by their path\n"
     "relative to DIR with '/' separators and stored in byte order of their names; each is\n"
     "stored as a compressed block where that saves space and raw otherwise. The catalogue\n"
     "is compressed. The same folder always gives the same bytes.\n"},
    {"list",
     "usage: velmora-pack list PACK\n"
     "Prints one line per entry, in catalogue order, with tab-separated fields:\n"
     "name, stored length, data size, and 'raw' or 'compressed'.\n"},
    {"extract",
     "usage: velmora-pack extract PACK DIR [NAME...]\n"
     "Writes every entry (or only the named ones) to a file below DIR, creating folders as\n"
     "needed. A pack holding a name that would leave DIR (an absolute path or a '..' part)\n"
     "is refused before anything is written.\n"},
    {"verify",
     "usage: velmora-pack verify PACK\n"
     "Reads every entry through the framework and checks each compressed block: its stated\n"
     "lengths, the CRC-32 of its stream and the stream itself. Exits with 1 naming the first\n"
     "bad entry.\n"},
};

// Hands the given status back so that a caller can report and leave in one return statement. With
// an empty command the separator goes too: "velmora-pack: no command given" against "velmora-pack:
// list: expects PACK".
int complain(const std::string& command, const std::string& text, int status) {
  fprintf(stderr, "velmora-pack: %s%s%s\n", command.c_str(), command.empty() ? "" : ": ", text.c_str());
  return status;
}

int usageError(const std::string& command, const std::string& text) {
  complain(command, text, kUsage);
  // The command brings its own trailing space, which gives 'velmora-pack list --help' for a known
  // command and 'velmora-pack --help' when there is none.
  fprintf(stderr, "Run 'velmora-pack %s--help' for usage.\n", command.empty() ? "" : (command + " ").c_str());
  return kUsage;
}

// Mounts PACK (a regular file) through the framework and returns its record.
SYS_Pack* mountPack(const std::string& path, std::string* error) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    *error = path + ": no such file";
    return nullptr;
  }
  // stat follows links, so a link to a regular file passes, while a folder or a device stops here
  // before the framework is asked to mount it.
  if (!S_ISREG(info.st_mode)) {
    *error = path + ": not a regular file";
    return nullptr;
  }
  // On success the pack stays mounted after this function; main() unmounts it once the command has
  // returned. On failure the framework's own reason is used when it has one, a general text
  // otherwise, and the last error number is appended to either.
  if (SYS_FilePackOpen(path.c_str()) != 0) {
    *error = *SYS_FilePackWhy() ? SYS_FilePackWhy() : path + ": cannot be mounted as a pack";
    *error += " (error " + std::to_string(errPeekLastError()) + ")";
    return nullptr;
  }
  // The open call gives only a status, so the record is fetched separately. This relies on the
  // pack just mounted being the first one; a command that mounted a second pack could not count on
  // getting the right record.
  return SYS_PackGetFirst();
}

int cmdCreate(const std::vector<std::string>& args) {
  if (args.size() != 2) return usageError("create", "expects OUT.dat and DIR");
  velmora::PackWriter writer;
  std::string error;
  // The output path is also the path to skip, so running "create data/out.dat data" a second time
  // does not pack the earlier out.dat into the new one. Write creates its temporary file only
  // after the folder has been walked, so that file is not among the entries either.
  if (!writer.AddDirectory(args[1], &error, args[0]) || !writer.Write(args[0], &error))
    return complain("create", error, kBad);
  printf("%s: %zu entries\n", args[0].c_str(), writer.Count());
  return kOk;
}

int cmdList(const std::vector<std::string>& args) {
  if (args.size() != 1) return usageError("list", "expects PACK");
  std::string error;
  SYS_Pack* pack = mountPack(args[0], &error);
  if (!pack) return complain("list", error, kBad);
  for (int32_t i = 0; i < SYS_PackGetCount(pack); ++i) {
    const SYS_PackEntryInfo_t info = velmora::PackEntryInfo(pack, i);
    printf("%s\t%u\t%u\t%s\n", info.name, info.storedLength, info.dataSize,
           info.flags & SYS_PACK_COMPRESSED ? "compressed" : "raw");
  }
  return kOk;
}

// The entries to extract: the named ones, or all of them; empty with `error` set on bad input.
std::vector<int32_t> selectEntries(SYS_Pack* pack, const std::vector<std::string>& names, std::string* error) {
  std::map<std::string, int32_t> byName;
  std::vector<int32_t> all;
  for (int32_t i = 0; i < SYS_PackGetCount(pack); ++i) {
    const SYS_PackEntryInfo_t info = velmora::PackEntryInfo(pack, i);
    // emplace refuses a name that is already present, so the first of several entries with one
    // name wins, both in the lookup and in the full list: names a, b, a give the indices 0 and 1.
    if (byName.emplace(info.name, i).second) all.push_back(i);
  }
  if (names.empty()) return all;
  std::vector<int32_t> chosen;
  for (const std::string& name : names) {
    // Names must match the catalogue byte for byte, including the kind of separator. The result
    // follows the order of the arguments, and a name given twice is chosen twice.
    const auto found = byName.find(name);
    if (found == byName.end()) {
      *error = "no entry '" + name + "'";
      return {};
    }
    chosen.push_back(found->second);
  }
  return chosen;
}

int cmdExtract(const std::vector<std::string>& args) {
  if (args.size() < 2) return usageError("extract", "expects PACK and DIR");
  std::string error;
  SYS_Pack* pack = mountPack(args[0], &error);
  if (!pack) return complain("extract", error, kBad);
  const std::vector<int32_t> chosen =
      selectEntries(pack, std::vector<std::string>(args.begin() + 2, args.end()), &error);
  // The text is tested rather than the list, because a pack without entries gives an empty
  // selection that is not an error.
  if (!error.empty()) return complain("extract", error, kBad);
  for (int32_t index : chosen) {
    // Every chosen name is checked before the first file is written. PackExtract makes the same
    // check for its own callers; finding the name here puts the pack's path in the message.
    const std::string why = velmora::PackUnsafeName(velmora::PackEntryInfo(pack, index));
    if (!why.empty()) return complain("extract", args[0] + ": " + why, kBad);
  }
  if (!velmora::PackExtract(pack, chosen, args[1], &error)) return complain("extract", error, kBad);
  return kOk;
}

// Checks one compressed block: stated lengths, CRC-32 of the stream and the stream itself.
std::string checkBlock(const SYS_PackEntryInfo_t& info, const std::vector<uint8_t>& block) {
  const std::string entry = std::string("entry '") + info.name + "': ";
  // A block keeps its stream length in bytes 4 to 7 and the CRC-32 in bytes 8 to 11, both
  // little-endian. The stream follows the header, and the CRC covers the stream alone.
  const uint32_t streamLength = SYS_ReadLE32(block.data() + 4);
  const uint32_t storedCrc = SYS_ReadLE32(block.data() + 8);
  // This comes before the CRC because the stated length then serves as the number of bytes to
  // hash. A block with 50 bytes after its header that states 60 is reported here and is not
  // hashed.
  if (streamLength != block.size() - SYS_ZBLOCK_HEADER)
    return entry + "block states " + std::to_string(streamLength) + " stream bytes but holds " +
           std::to_string(block.size() - SYS_ZBLOCK_HEADER);
  const uint32_t crc = uint32_t(SYS_ZCrc32(block.data() + SYS_ZBLOCK_HEADER, int32_t(streamLength)));
  if (crc != storedCrc) {
    char text[96];
    snprintf(text, sizeof text, "CRC-32 mismatch (stored 0x%08x, computed 0x%08x)", storedCrc, crc);
    return entry + text;
  }
  uint8_t* data = nullptr;
  int32_t size = 0;
  const bool inflated = SYS_ZUncompressEx(block.data(), int32_t(block.size()), &data, &size) == 0;
  // The buffer belongs to this function and is released before either result is judged, so both
  // error returns below leave nothing allocated. Only the size is needed from here on.
  SYS_MemFree(&data);
  if (!inflated) return entry + "damaged compressed stream";
  // A stream can be intact and still disagree with the size the framework reports for the entry.
  if (uint32_t(size) != info.dataSize) return entry + "inflates to a size other than its data size";
  return "";
}

// Looks at an entry from two sides: the stored bytes, read directly from the pack file, and the
// content as the framework delivers it. A compressed entry has its block checked before the
// framework reads it; a raw one must come out identical to its stored bytes. Returns "" when all
// is well.
std::string verifyEntry(SYS_Pack* pack, SYS_File_t* packFile, int32_t index) {
  const SYS_PackEntryInfo_t info = velmora::PackEntryInfo(pack, index);
  std::string why = velmora::PackUnsafeName(info);
  if (!why.empty()) return why;
  std::vector<uint8_t> stored(info.storedLength);
  // Offsets count from the start of the pack file, and seeking for each entry makes the shared
  // handle's earlier position irrelevant. An entry of no bytes needs only the seek, since an empty
  // vector may have no address to read into.
  if (SYS_FileSeek(packFile, int32_t(info.dataOffset)) != 0 ||
      (!stored.empty() && SYS_FileRead(packFile, stored.data(), int32_t(stored.size())) != int32_t(stored.size())))
    return std::string("entry '") + info.name + "': stored bytes cannot be read";
  if (info.flags & SYS_PACK_COMPRESSED) {
    why = checkBlock(info, stored);
    if (!why.empty()) return why;
  }
  std::vector<uint8_t> data;
  if (!velmora::PackReadEntry(pack, index, data, &why)) return why;
  // A compressed entry's stored bytes are its block, not its content, so the comparison makes
  // sense only for raw entries.
  if (!(info.flags & SYS_PACK_COMPRESSED) && data != stored)
    return std::string("entry '") + info.name + "': content differs from its stored bytes";
  return "";
}

int cmdVerify(const std::vector<std::string>& args) {
  if (args.size() != 1) return usageError("verify", "expects PACK");
  std::string error;
  SYS_Pack* pack = mountPack(args[0], &error);
  if (!pack) return complain("verify", error, kBad);
  // A second handle on the same file, beside the mounted pack, gives verifyEntry the bytes as they
  // are stored, without the framework's unpacking.
  SYS_File_t* packFile = SYS_FileOpen(args[0].c_str(), 0);
  if (!packFile) return complain("verify", args[0] + ": cannot be opened", kBad);
  const int32_t count = SYS_PackGetCount(pack);
  // error is still empty after a successful mount, so it doubles as the stop condition: the first
  // bad entry fills it and ends the loop. The handle is then closed on both outcomes before
  // anything is reported.
  for (int32_t i = 0; i < count && error.empty(); ++i) error = verifyEntry(pack, packFile, i);
  SYS_FileClose(packFile);
  if (!error.empty()) return complain("verify", args[0] + ": " + error, kBad);
  printf("%s: %d entries OK\n", args[0].c_str(), count);
  return kOk;
}

int run(const velmora::ToolArgs& args) {
  const std::vector<std::string>& positional = args.Positional();
  const bool help = args.Has("help") || args.Has("h");
  if (positional.empty() && !help) return usageError("", "no command given");
  // "--help" alone and "help" both print the general text with status 0, while no arguments at all
  // is a usage error.
  if (positional.empty() || positional[0] == "help") {
    fputs(kUsageText, stdout);
    return kOk;
  }
  const std::map<std::string, std::function<int(const std::vector<std::string>&)>> commands = {
      {"create", cmdCreate}, {"list", cmdList}, {"extract", cmdExtract}, {"verify", cmdVerify}};
  const auto command = commands.find(positional[0]);
  // The name is looked up before the help switch is considered, so an unknown command followed by
  // --help is still a usage error, and the help lookup below receives only known names.
  if (command == commands.end()) return usageError("", "unknown command '" + positional[0] + "'");
  if (help) {
    fputs(kCommandHelp.at(positional[0]), stdout);
    return kOk;
  }
  return command->second(std::vector<std::string>(positional.begin() + 1, positional.end()));
}

}  // namespace

int main(int argc, char** argv) {
  velmora::ToolArgs args;
  std::string error;
  const bool parsed = args.Parse(argc, argv, {{"help", 0}, {"h", 0}}, &error);
  // The framework is started even when the arguments did not parse, so every run passes through
  // the same shutdown. It has to be up before run(), since mounting and compression go through it.
  SYS_BaseInit(nullptr, args.FrameworkArgc(), args.FrameworkArgv(), nullptr);
  const int status = parsed ? run(args) : usageError("", error);
  // The commands leave their pack mounted, so it is released here, while the framework is still
  // running. The status is already fixed and cleanup does not change it.
  SYS_FileUnmountAll();
  SYS_BaseDone();
  return status;
}
