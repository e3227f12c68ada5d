// Opens the input as a soundtrack with TSS_NewMusic over OpenAL's device-less output
// (ALSOFT_DRIVERS=null unless set otherwise), then decodes it buffer by buffer on this
// thread with the handle's own filler, with a pending seek in between, and frees it.
// No player thread runs, so a run is repeatable. The decoding is bounded: a small
// stream may claim hours of sound.
#include <cstdlib>

#include "framework/sound/TSS_Music.h"
#include "fuzz/scratch.h"

namespace {

constexpr const char* kName = "fuzz.ogg";
constexpr int kMaxFills = 16;

void DecodeSome(TSS_Music_t* music) {
  for (int i = 0; i < kMaxFills && music->fill(music, music->buffers[i % TSS_BUFFERS]) > 0; ++i) {
    if (i == 2) TSS_SetMusicTime(music, 250);
    if (i == 4) TSS_SetMusicPos(music, 3);
  }
  TSS_GetMusicTime(music);
  if (TSS_GetMusicSize(music) < 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("ALSOFT_DRIVERS", "null", 0);
  fuzz::StartInScratchFolder("fuzz_music_ogg");
  if (TSS_Init(515) != 0) {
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
