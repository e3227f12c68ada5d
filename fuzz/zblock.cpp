// Decompresses the input as a compressed block, bounded by its real length;
// what decompresses must compress and decompress back to the same bytes.
#include <cstdlib>
#include <cstring>

#include "framework/base/main.h"
#include "framework/base/mem.h"
#include "framework/base/zlib.h"

extern "C" int LLVMFuzzerInitialize(int*, char*** argv) {
  SYS_BaseInit(nullptr, 1, *argv, nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 24) return 0;
  uint8_t* plain = nullptr;
  int32_t plainSize = 0;
  if (SYS_ZUncompressEx(data, int32_t(size), &plain, &plainSize) != 0) {
    if (plain) abort();  // a failure leaves no buffer
    return 0;
  }
  uint8_t* block = nullptr;
  int32_t blockLength = 0;
  uint8_t* back = nullptr;
  int32_t backSize = 0;
  if (SYS_ZCompress(plain, plainSize, &block, &blockLength) != 0 ||
      SYS_ZUncompressEx(block, blockLength, &back, &backSize) != 0 || backSize != plainSize ||
      memcmp(back, plain, size_t(plainSize)) != 0)
    abort();
  SYS_MemFree(&back);
  SYS_MemFree(&block);
  SYS_MemFree(&plain);
  return 0;
}
