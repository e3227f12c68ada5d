// The soundtrack's start and stop, and the seek keys on the framework timer.
#include "runtime/music.h"

#include <algorithm>
#include <cstdint>

#include "framework/base/time.h"
#include "framework/sound/Vorbis.h"
#include "framework/window/WM.h"
#include "runtime/binding.h"

// Plays one soundtrack through a shared handle that start fills and stop frees, while a seek key
// moves the framework timer first and then sets the music to the timer's time.
TSS_Music_t* demoMusic = nullptr;

namespace {

void SeekMusicToTimer() {
  if (demoMusic && !demoSettings.noSound) TSS_SetMusicTime(demoMusic, SYS_TimerGet());
}

}  // namespace

bool HandleDebugSeekKeys(int32_t keyCode) {
  switch (keyCode) {
    case WMK_RIGHT: SYS_TimerSetAdjust(-1000); break;
    case WMK_LEFT: SYS_TimerSetAdjust(1000); break;
    case WMK_HOME: SYS_TimerReset(); break;
    case WMK_PAGEUP: SYS_TimerSetAdjust(5000); break;
    case WMK_PAGEDOWN: SYS_TimerSetAdjust(-5000); break;
    default: return false;
  }
  // Reads the timer back, so it must come after the adjustment.
  SeekMusicToTimer();
  return true;
}

void StartMusic(const char* name) {
  if (TSS_Init(TSS_STEREO | TSS_RATE_44100) != 0) FatalError("Unable to initialise sound system.");
  demoMusic = TSS_NewMusic(0, name, 0);
  if (!demoMusic) FatalError("Unable to load music.");
  TSS_PlayMusic(demoMusic);
}

void StopMusic() {
  TSS_StopMusic(demoMusic);
  TSS_FreeMusic(&demoMusic);
  TSS_Done();
}

int32_t MusicLengthMs(const char* name) {
  Vorbis_Stream_t* stream = Vorbis_Open(name);
  if (!stream) return -1;
  // Bytes per second for two-byte samples: stereo at 44100 gives 2 * 2 * 44100 = 176400, so a size
  // of 1764000 is 10000 ms. A zero rate gives -1 instead of a division by zero.
  const int64_t bytesPerSecond = int64_t{2} * stream->channels * stream->rate;
  const int64_t ms = bytesPerSecond > 0 ? stream->size * 1000 / bytesPerSecond : -1;
  Vorbis_Close(&stream);
  return static_cast<int32_t>(std::min<int64_t>(ms, INT32_MAX));
}
