// Opens the input as a soundtrack with TSS_NewMusic over OpenAL's device-less output
// (ALSOFT_DRIVERS=null unless set otherwise), then decodes it buffer by buffer on this
// thread with the handle's own filler, with a pending seek in between, and frees it.
// No player thread runs, so a run is repeatable. The decoding is bounded: a small
// stream may claim hours of sound. Mutated pages get their checksums made right again,
// so that the reader does not throw most of them away unread.
#include <cstdlib>
#include <cstring>

#include "framework/base/endian.h"
#include "framework/sound/TSS_Music.h"
#include "fuzz/scratch.h"

namespace {

constexpr const char* kName = "fuzz.ogg";
constexpr int kMaxFills = 16;

// Ogg's page checksum: CRC-32 with the polynomial 0x04c11db7, not reflected, starting at 0,
// over the whole page with its checksum field zeroed.
uint32_t PageChecksum(const uint8_t* page, size_t size) {
  static const auto table = [] {
    struct Table {
      uint32_t entry[256];
    } t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t r = i << 24;
      for (int bit = 0; bit < 8; ++bit) r = (r & 0x80000000u) ? (r << 1) ^ 0x04c11db7u : r << 1;
      t.entry[i] = r;
    }
    return t;
  }();
  uint32_t crc = 0;
  for (size_t i = 0; i < size; ++i) {
    const uint8_t byte = (i >= 22 && i < 26) ? 0 : page[i];
    crc = (crc << 8) ^ table.entry[((crc >> 24) ^ byte) & 0xff];
  }
  return crc;
}

// Rewrites the checksum of every whole page; bytes between pages are left as they are.
void FixPageChecksums(uint8_t* data, size_t size) {
  constexpr size_t kHeader = 27;
  size_t pos = 0;
  while (pos + kHeader <= size) {
    if (memcmp(data + pos, "OggS", 4) != 0) {
      ++pos;
      continue;
    }
    const size_t segments = data[pos + 26];
    if (pos + kHeader + segments > size) return;
    size_t length = kHeader + segments;
    for (size_t i = 0; i < segments; ++i) length += data[pos + kHeader + i];
    if (pos + length > size) return;
    const uint32_t crc = PageChecksum(data + pos, length);
    SYS_WriteLE32(data + pos + 22, crc);
    pos += length;
  }
}

void DecodeSome(TSS_Music_t* music) {
  for (int i = 0; i < kMaxFills && music->fill(music, music->buffers[i % TSS_BUFFERS]) > 0; ++i) {
    if (i == 2) TSS_SetMusicTime(music, 250);
    if (i == 4) TSS_SetMusicPos(music, 3);
  }
  TSS_GetMusicTime(music);
  if (TSS_GetMusicSize(music) < 0) abort();
}

}  // namespace

// libvorbisfile 1.3.7 loses a serial number list when the second link of a chained
// stream has broken headers, inside ov_open_callbacks, which then fails and leaves
// nothing for its caller to release. Our own blocks are counted per run instead.
extern "C" const char* __lsan_default_suppressions() { return "leak:libvorbisfile.so\n"; }

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int) {
  size = LLVMFuzzerMutate(data, size, maxSize);
  FixPageChecksums(data, size);
  return size;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("ALSOFT_DRIVERS", "null", 0);
  fuzz::StartInScratchFolder("fuzz_music_ogg");
  if (TSS_Init(TSS_STEREO | TSS_RATE_44100) != 0) {
    fprintf(stderr, "no OpenAL output, not even the null one\n");
    abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  fuzz::WriteFile(kName, data, size);
  const fuzz::Balance balance;
  TSS_Music_t* music = TSS_NewMusic(TSS_KIND_VORBIS, kName, 0);
  if (music) {
    DecodeSome(music);
    if (TSS_FreeMusic(&music) != 0 || music) abort();
  }
  balance.Check();
  return 0;
}
