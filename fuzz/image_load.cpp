// Fuzzes txLoad over every filter: the input is served from memory and loaded
// twice, once keeping DXT blocks, once decoding them with every image policy on;
// every image loaded is then normalised as the image tool and the texture manager do.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "framework/base/mem.h"
#include "framework/image/TL.h"

namespace {

void LoadWith(int32_t keep, int32_t quality, int32_t flip, int32_t order) {
  txOptions(TX_OPT_KEEP_COMPRESSED, keep);
  txOptions(TX_GL_DXT1, keep);
  txOptions(TX_GL_DXT3, keep);
  txOptions(TX_GL_DXT5, keep);
  txOptions(TX_OPT_QUALITY, quality);
  txOptions(TX_OPT_FLIP, flip);
  txOptions(TX_OPT_COLOUR_ORDER, order);
  pxBitmap bitmap = txLoad("fuzz.img");
  // What convert and the texture manager do next: bring the layout to colour or grey.
  if (bitmap) txNormalise(bitmap, order);
  if (bitmap) txFree(&bitmap);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool initialised = [] {
    txInit(txMemoryFunctions());
    return true;
  }();
  (void)initialised;
  if (size > (1u << 24)) return 0;
  txMemoryClear();
  txMemoryAdd("fuzz.img", data, (int32_t)size);
  // The alpha map of "fuzz.img" is the same data, so the merge runs too.
  txMemoryAdd("fuzz_a.img", data, (int32_t)size);
  // Tracked blocks stay listed, so a block a failed load forgets is no leak to the
  // leak checker; the count shows it.
  uint32_t bytesBefore = 0, bytesAfter = 0;
  const int32_t blocksBefore = SYS_MemCount(&bytesBefore);
  LoadWith(1, 0, 0, 0);
  LoadWith(0, 2, 1, 1);
  txMemoryClear();
  if (SYS_MemCount(&bytesAfter) != blocksBefore || bytesAfter != bytesBefore) {
    fprintf(stderr, "a load left tracked blocks behind\n");
    SYS_MemInfo("/dev/stderr");
    abort();
  }
  return 0;
}
