// Mounts the input as a pack file and reads every entry every way a caller can:
// whole, in odd-sized pieces, line by line and after seeks. Whatever the bytes,
// nothing may crash, hang, leak or allocate beyond what the input can hold.
#include <sys/stat.h>

#include <initializer_list>

#include "fuzz/scratch.h"

namespace {

void readEverything(SYS_File_t* file) {
  char buffer[97];
  while (SYS_FileRead(file, buffer, sizeof buffer) > 0) {
  }
  SYS_FileSeek(file, 0);
  while (SYS_FileGetStr(file, buffer, sizeof buffer)) {
  }
  const int32_t size = SYS_FileHandleSize(file);
  for (int32_t offset : {size + 5, size, size / 2, 0}) {
    SYS_FileSeek(file, offset);
    SYS_FileRead(file, buffer, 13);
    SYS_FileGetStr(file, buffer, 3);
  }
}

bool onDisk(const char* name) {
  struct stat info;
  return stat(name, &info) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // An empty folder of our own, so that entry names find no loose files.
  fuzz::StartInScratchFolder("fuzz_pack_mount");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteFile("fuzz.dat", data, size);
  const fuzz::Balance balance;
  if (SYS_FilePackOpen("fuzz.dat") == 0) {
    SYS_Pack* pack = SYS_PackGetFirst();
    for (int32_t i = 0; i < SYS_PackGetCount(pack); ++i) {
      SYS_File_t* file = SYS_PackOpenEntry(pack, i);
      if (file) {
        readEverything(file);
        SYS_FileClose(file);
      }
      SYS_PackEntryInfo_t info;
      if (SYS_PackGetEntry(pack, i, &info) == 0 && !onDisk(info.name) && (file = SYS_FileOpen(info.name, 0))) {
        readEverything(file);
        SYS_FileClose(file);
      }
    }
    SYS_FileUnmountAll();
  }
  balance.Check();
  return 0;
}
