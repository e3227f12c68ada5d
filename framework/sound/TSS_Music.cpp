// TSS music player: OpenAL device and context, music handles and the player
// thread that streams decoded Vorbis data through four rotating buffers.
//
// Threads: the player thread owns the decoder, the buffers and the queue of
// the source. The caller's thread only writes the request fields (pending
// seeks, loop flag, state) and the gain; these are plain 32-bit fields read
// and written atomically on both sides.
#include "framework/sound/TSS_Music.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "framework/base/error.h"
#include "framework/base/log.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"
#include "framework/base/thread.h"
#include "framework/base/time.h"
#include "framework/sound/Vorbis.h"

namespace {

// A non-null device marks the module as initialised. TSS_Init leaves both pointers set or both
// null, and TSS_Done clears them together.
ALCdevice* device = nullptr;
ALCcontext* context = nullptr;

constexpr const char* kDeviceName = "DirectSound3D";
constexpr const char* kPlayerName = "TSS Music Player";

// Acquire here pairs with release in Store: whoever sees a stored flag also sees what was written
// before it. The seek requests depend on this.
int32_t Load(int32_t& field) { return std::atomic_ref<int32_t>(field).load(std::memory_order_acquire); }
void Store(int32_t& field, int32_t value) { std::atomic_ref<int32_t>(field).store(value, std::memory_order_release); }
// Reads and clears the flag in one step, so a request posted at the same moment is either taken
// now or left for the next fill, not lost.
int32_t Take(int32_t& flag) { return std::atomic_ref<int32_t>(flag).exchange(0, std::memory_order_acq_rel); }

// Valid handle whose decoder this module knows.
bool HasDecoder(const TSS_Music_t* music) { return music && music->kind == TSS_KIND_VORBIS && music->stream; }

const char* Text(const char* text) { return text ? text : ""; }

// Mode byte 3 gives 44100. The answer 0, for 0 or anything above 6, makes TSS_Init leave out the
// frequency attribute.
int32_t RateOfMode(int32_t lowByte) {
  static const int32_t rates[] = {0, 11025, 22050, 44100, 48000, 88200, 96000};
  return lowByte >= 1 && lowByte <= 6 ? rates[lowByte] : 0;
}

// ---- buffer filling (player thread) ----

void ApplyPendingSeeks(TSS_Music_t* music, Vorbis_Stream_t* stream) {
  // The flag is cleared before the position is read, so a newer request arriving in between raises
  // it again. With both kinds pending, the time seek runs second and decides the position.
  if (Take(music->seekBytesPending)) {
    // A frame is one 16-bit sample per channel: 4 bytes in stereo. Byte position 10 becomes frame
    // 2, since the division rounds down to a whole frame.
    const int64_t frameBytes = static_cast<int64_t>(stream->channels) * 2;
    Vorbis_SeekPcm(stream, Load(music->seekBytes) / frameBytes);
  }
  if (Take(music->seekMsPending)) {
    const float seconds = static_cast<float>(Load(music->seekMs)) * 0.001f;
    Vorbis_SeekTime(stream, seconds);
  }
}

// Runs on the player thread through music->fill. Pending seeks are applied before decoding, so a
// new position starts with this buffer. The answer is the number of bytes loaded, or 0 when the
// stream has ended.
int32_t FillBuffer(TSS_Music_t* music, uint32_t buffer) {
  auto* stream = static_cast<Vorbis_Stream_t*>(music->stream);
  ApplyPendingSeeks(music, stream);
  alignas(int16_t) char block[TSS_BUFFER_SIZE];
  int32_t bytes = Vorbis_Read(stream, block, TSS_BUFFER_SIZE);
  // Rewinds only when a read gives nothing at all. A short last block is therefore queued as it
  // is, and the next fill starts over. There is one retry, so a stream that yields no data still
  // answers 0 instead of looping forever.
  if (bytes == 0 && Load(music->loop)) {
    Vorbis_SeekPcm(stream, 0);
    bytes = Vorbis_Read(stream, block, TSS_BUFFER_SIZE);
  }
  Store(music->decodedMs, static_cast<int32_t>(std::lround(Vorbis_TimeTell(stream) * 1000.0)));
  if (bytes == 0) return 0;
  // Passes the decoded byte count, not the block size, so a short last block does not play stale
  // bytes from the stack.
  alBufferData(buffer, music->format, block, bytes, stream->rate);
  return bytes;
}

// ---- the player thread ----

ALint SourceInt(ALuint source, ALenum what) {
  ALint value = 0;
  alGetSourcei(source, what, &value);
  return value;
}

// Fills the buffers in order until the stream ends; answers how many were filled.
int32_t Prefill(TSS_Music_t* music) {
  int32_t filled = 0;
  while (filled < TSS_BUFFERS && music->fill(music, music->buffers[filled]) > 0) ++filled;
  return filled;
}

// Refills the processed buffers and queues them again. Answers false once a
// fill finds the end of the stream; the buffers still queued then play out.
bool Refill(TSS_Music_t* music, ALint processed) {
  // The array bounds the count: however many buffers are reported as processed, no more than four
  // are unqueued at once.
  ALuint done[TSS_BUFFERS];
  const ALint count = std::min<ALint>(processed, TSS_BUFFERS);
  alSourceUnqueueBuffers(music->source, count, done);
  // OpenAL hands processed buffers back oldest first, and queueing them in that order keeps the
  // music in sequence. At the end of the stream, the buffer that got no data and those after it
  // stay off the queue.
  bool more = true;
  for (ALint i = 0; i < count && more; ++i) {
    more = music->fill(music, done[i]) > 0;
    if (more) alSourceQueueBuffers(music->source, 1, &done[i]);
  }
  // A source that ran dry before the refill stops; start it again on the new data.
  if (SourceInt(music->source, AL_SOURCE_STATE) == AL_STOPPED && SourceInt(music->source, AL_BUFFERS_QUEUED) > 0)
    alSourcePlay(music->source);
  return more;
}

// Polls about once a millisecond. While the stream lasts it refills processed buffers; once ended
// is true it only waits for the source to run dry. A paused source is not AL_STOPPED, so pausing
// during the last buffers does not end the player.
void Stream(TSS_Music_t* music, SYS_Thread_t* self, bool ended) {
  while (!SYS_ThreadExit(self)) {
    if (ended) {
      if (SourceInt(music->source, AL_SOURCE_STATE) == AL_STOPPED) return;
    } else if (const ALint processed = SourceInt(music->source, AL_BUFFERS_PROCESSED); processed > 0) {
      ended = !Refill(music, processed);
      // Checks again without sleeping, since more buffers may have finished during the decoding.
      continue;
    }
    SYS_Sleep(1);
  }
}

void _TSS_MusicPlayer(void* userData) {
  auto* music = static_cast<TSS_Music_t*>(userData);
  SYS_LOG(SYS_LOG_VERBOSE, "[tss][mus]", "[_TSS_MusicPlayer] start playing...\n");
  SYS_Thread_t* self = SYS_ThreadSelf();
  // A stream shorter than the four buffers plays from the buffers it filled.
  if (const int32_t filled = Prefill(music); filled > 0) {
    SYS_LOG(SYS_LOG_VERBOSE, "[tss][mus]", "[_TSS_MusicPlayer] prefilled buffers: %d\n", filled);
    alSourceQueueBuffers(music->source, filled, music->buffers);
    alSourcePlay(music->source);
    // Fewer than four filled buffers means Prefill already met the end of the stream, so Stream
    // starts in its waiting phase and decodes nothing more.
    Stream(music, self, filled < TSS_BUFFERS);
  }
  // The stop must come first: OpenAL refuses to detach the buffers of a source that is playing or
  // paused.
  alSourceStop(music->source);
  alSourcei(music->source, AL_BUFFER, 0);  // unqueues every buffer of the stopped source
  // Stored after the source has been emptied, so a caller who sees TSS_ENDED finds no buffers left
  // on it.
  Store(music->state, TSS_ENDED);
  SYS_LOG(SYS_LOG_VERBOSE, "[tss][mus]", "[_TSS_MusicPlayer] stop playing...\n");
  SYS_ThreadExit(nullptr);
}

// A player that has ended by itself still holds its thread record; release it.
void ReapEndedPlayer(TSS_Music_t* music) {
  // The thread's own state is tested too, because a pause toggled after the end overwrites
  // TSS_ENDED with TSS_PAUSE_TOGGLED.
  if (music->thread && (Load(music->state) == TSS_ENDED || SYS_ThreadState(music->thread) == SYS_THREAD_ENDED)) {
    SYS_ThreadKill(music->thread);
    music->thread = nullptr;
  }
}

// Under the pause lock, so that a pause toggled at the same time sees a consistent source.
void ResumePausedPlayer(TSS_Music_t* music) {
  SYS_MutexLock(music->lock);
  Store(music->state, TSS_PLAYING);
  if (SourceInt(music->source, AL_SOURCE_STATE) == AL_PAUSED) alSourcePlay(music->source);
  SYS_MutexUnlock(music->lock);
}

// Also serves handles that TSS_NewMusic has only partly built, so the stream is closed only if
// there is one. It does not touch the OpenAL source and buffers; callers delete those first.
void ReleaseHandle(TSS_Music_t** music) {
  if ((*music)->stream) {
    auto* stream = static_cast<Vorbis_Stream_t*>((*music)->stream);
    Vorbis_Close(&stream);
    (*music)->stream = nullptr;
  }
  SYS_MutexDestroy((*music)->lock);
  SYS_MemFree(&(*music)->name);
  SYS_MemFree(music);
}

// The error is set after the release, because Vorbis_Close clears the last error on its way.
TSS_Music_t* ReleaseAndFail(TSS_Music_t* music, int32_t code) {
  ReleaseHandle(&music);
  return errFailNull(code);
}

}  // namespace

int32_t TSS_Init(int32_t mode) {
  errClear();
  SYS_LOG(SYS_LOG_VERBOSE, "[tss]", "initialize...\n");
  // The high byte picks the source kind: 515 is 0x203, so this gives 2 (stereo) and the low byte 3
  // asks for 44100 Hz.
  const int32_t sources = mode >> 8;
  if (sources != 1 && sources != 2) return errFail(SYS_ERR_INVALID);
  // A second call succeeds but ignores its mode; call TSS_Done first to change the rate or source
  // kind.
  if (device) {
    SYS_LOG(SYS_LOG_WARNING, "[tss]", "already initialised\n");
    return 0;
  }
  // Room for four name and value pairs plus the terminating zero. Another attribute needs a larger
  // array.
  ALCint attributes[9];
  int n = 0;
  if (const int32_t rate = RateOfMode(mode & 0xff)) {
    attributes[n++] = ALC_FREQUENCY;
    attributes[n++] = rate;
  }
  attributes[n++] = ALC_MONO_SOURCES;
  attributes[n++] = sources == 1 ? 1 : 0;
  attributes[n++] = ALC_STEREO_SOURCES;
  attributes[n++] = sources == 2 ? 1 : 0;
  attributes[n++] = ALC_SYNC;
  attributes[n++] = ALC_FALSE;
  attributes[n] = 0;

  // Only Windows' OpenAL offers "DirectSound3D"; elsewhere the default output is used.
  device = alcOpenDevice(kDeviceName);
  if (!device) device = alcOpenDevice(nullptr);
  if (device) context = alcCreateContext(device, attributes);
  // Covers both failures, since without a device no context is created. The device is closed and
  // reset so that a later TSS_Init can try again.
  if (!context) {
    SYS_LOG(SYS_LOG_ERROR, "[tss]", "no OpenAL output device could be opened\n");
    if (device) alcCloseDevice(device);
    device = nullptr;
    return errFail(TSS_ERR_NO_DEVICE);
  }
  alcMakeContextCurrent(context);

  SYS_LOG(SYS_LOG_VERBOSE, "[tss]", " - default device: %s\n",
          Text(alcGetString(nullptr, ALC_DEFAULT_DEVICE_SPECIFIER)));
  const char* specifier = alcGetString(device, ALC_DEVICE_SPECIFIER);
  if (specifier && *specifier) SYS_LOG(SYS_LOG_VERBOSE, "[tss]", " - device specifier: %s\n", specifier);
  ALCint major = 0, minor = 0;
  alcGetIntegerv(device, ALC_MAJOR_VERSION, 1, &major);
  alcGetIntegerv(device, ALC_MINOR_VERSION, 1, &minor);
  SYS_LOG(SYS_LOG_VERBOSE, "[tss]", " - ALC version: %d.%d\n", major, minor);
  SYS_LOG(SYS_LOG_VERBOSE, "[tss]", " - ALC extensions: %s\n", Text(alcGetString(device, ALC_EXTENSIONS)));
  SYS_LOG(SYS_LOG_VERBOSE, "[tss]", " - AL vendor: %s\n", Text(alGetString(AL_VENDOR)));
  SYS_LOG(SYS_LOG_VERBOSE, "[tss]", " - AL version: %s\n", Text(alGetString(AL_VERSION)));
  SYS_LOG(SYS_LOG_VERBOSE, "[tss]", " - AL renderer: %s\n", Text(alGetString(AL_RENDERER)));
  SYS_LOG(SYS_LOG_VERBOSE, "[tss]", " - AL extensions: %s\n", Text(alGetString(AL_EXTENSIONS)));
  SYS_LOG(SYS_LOG_VERBOSE, "[tss]", " - AL speed of sound: %.2f\n", static_cast<double>(alGetFloat(AL_SPEED_OF_SOUND)));
  return 0;
}

int32_t TSS_Done() {
  errClear();
  if (context) {
    // A context must not be current when it is destroyed, and a device can be closed only once its
    // contexts are gone, hence this order.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
  }
  if (device) alcCloseDevice(device);
  context = nullptr;
  device = nullptr;
  return 0;
}

TSS_Music_t* TSS_NewMusic(int32_t kind, const char* name, int32_t fromMemory) {
  errClear();
  auto* music = static_cast<TSS_Music_t*>(SYS_MemGet(sizeof(TSS_Music_t), "new handle"));
  if (!music) return errFailNull(SYS_ERR_NO_MEMORY);
  if (fromMemory) {
    SYS_LOG(SYS_LOG_VERBOSE, "[tss][mus]", " ! Sorry, loading from memory not implemented.\n");
    return ReleaseAndFail(music, TSS_ERR_FROM_MEMORY);
  }
  music->kind = kind;
  music->name = SYS_StrDup(Text(name));
  if (!music->name) return ReleaseAndFail(music, SYS_ERR_NO_MEMORY);
  if (kind != TSS_KIND_VORBIS) return ReleaseAndFail(music, SYS_ERR_INVALID);
  // The OpenAL source and buffers below can only be created in a current context, so this is
  // checked before the file is opened.
  if (!alcGetCurrentContext()) {
    SYS_LOG(SYS_LOG_ERROR, "[tss][mus]", "no sound device: TSS_Init has not run\n");
    return ReleaseAndFail(music, TSS_ERR_NO_DEVICE);
  }

  Vorbis_Stream_t* stream = Vorbis_Open(name);
  if (!stream) {
    const int32_t code = errPeekLastError();
    SYS_LOG(SYS_LOG_VERBOSE, "[tss][mus]", " ! error when tried to loading vorbis file: %s -> %d\n", music->name, code);
    return ReleaseAndFail(music, code);
  }
  // The handle takes the stream over before the channel check, so the failure path below closes it
  // too.
  music->stream = stream;
  if (stream->channels == 1) {
    music->format = AL_FORMAT_MONO16;
  } else if (stream->channels == 2) {
    music->format = AL_FORMAT_STEREO16;
  } else {
    SYS_LOG(SYS_LOG_VERBOSE, "[tss][mus]", "[TSS_NewMusic] too many channels (%d)...\n", stream->channels);
    return ReleaseAndFail(music, SYS_ERR_INVALID);
  }
  music->fill = FillBuffer;
  alGenBuffers(TSS_BUFFERS, music->buffers);
  alGenSources(1, &music->source);
  music->lock = SYS_MutexCreate();
  if (!music->lock) {
    alDeleteSources(1, &music->source);
    alDeleteBuffers(TSS_BUFFERS, music->buffers);
    return ReleaseAndFail(music, SYS_ERR_NO_MEMORY);
  }
  music->state = TSS_STOPPED;
  return music;
}

int32_t TSS_FreeMusic(TSS_Music_t** slot) {
  errClear();
  if (!slot || !*slot) return errFail(SYS_ERR_INVALID);
  TSS_Music_t* music = *slot;
  SYS_LOG(SYS_LOG_VERBOSE, "[tss][mus]", "[TSS_FreeMusic] freeing: %s\n", Text(music->name));
  // The player must be gone before its source and buffers are deleted, as it uses them until it
  // ends.
  TSS_StopMusic(music);
  alSourceStop(music->source);
  alSourcei(music->source, AL_BUFFER, 0);
  alDeleteSources(1, &music->source);
  alDeleteBuffers(TSS_BUFFERS, music->buffers);
  ReleaseHandle(slot);
  return 0;
}

// Starts a player thread or resumes the existing one. The thread record decides which, so a player
// that has ended is reaped first; otherwise it would be taken for a paused one.
int32_t TSS_PlayMusic(TSS_Music_t* music) {
  errClear();
  if (!HasDecoder(music)) return errFail(SYS_ERR_INVALID);
  if (Load(music->state) == TSS_PLAYING) return 0;
  ReapEndedPlayer(music);
  // A paused player is still running: it resumes, since a second one would share its
  // decoder and source.
  if (music->thread) {
    ResumePausedPlayer(music);
    return 0;
  }
  // Set before the thread exists: a very short stream may end at once, and storing this afterwards
  // would overwrite its TSS_ENDED.
  Store(music->state, TSS_PLAYING);
  music->thread = SYS_ThreadCreate(_TSS_MusicPlayer, music, TSS_PLAYER_PRIORITY, kPlayerName);
  if (!music->thread) {
    Store(music->state, TSS_STOPPED);
    return -1;
  }
  return 0;
}

// The state is stored after the kill, replacing the TSS_ENDED of the player. The decoder is not
// rewound, so a later play goes on from the decoder's position unless a seek is posted.
int32_t TSS_StopMusic(TSS_Music_t* music) {
  errClear();
  if (!music) return errFail(SYS_ERR_INVALID);
  if (music->thread) SYS_ThreadKill(music->thread);
  music->thread = nullptr;
  Store(music->state, TSS_STOPPED);
  return 0;
}

// A second call resumes. Both directions store TSS_PAUSE_TOGGLED, so the state alone does not tell
// whether music is heard; the source's own state does.
int32_t TSS_PauseMusic(TSS_Music_t* music) {
  errClear();
  if (!music) return errFail(SYS_ERR_INVALID);
  SYS_MutexLock(music->lock);
  Store(music->state, TSS_PAUSE_TOGGLED);
  if (SourceInt(music->source, AL_SOURCE_STATE) == AL_PLAYING)
    alSourcePause(music->source);
  else
    alSourcePlay(music->source);
  SYS_MutexUnlock(music->lock);
  return 0;
}

int32_t TSS_GetMusicState(TSS_Music_t* music) {
  errClear();
  if (!music) return errFail(SYS_ERR_INVALID);
  return Load(music->state);
}

int32_t TSS_SetMusicLoop(TSS_Music_t* music, int32_t loop) {
  errClear();
  if (!music) return errFail(SYS_ERR_INVALID);
  Store(music->loop, loop);
  return 0;
}

int32_t TSS_GetMusicLoop(TSS_Music_t* music) {
  errClear();
  if (!music) return errFail(SYS_ERR_INVALID);
  return Load(music->loop);
}

int32_t TSS_SetMusicVolume(TSS_Music_t* music, float gain) {
  errClear();
  // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
  if (!music || !(gain >= 0.0f && gain <= 1.0f)) return errFail(SYS_ERR_INVALID);
  alSourcef(music->source, AL_GAIN, gain);
  return 0;
}

float TSS_GetMusicVolume(TSS_Music_t* music) {
  errClear();
  if (!music) return static_cast<float>(errFail(SYS_ERR_INVALID));
  ALfloat gain = 0.0f;
  alGetSourcef(music->source, AL_GAIN, &gain);
  return gain;
}

int32_t TSS_SetMusicTime(TSS_Music_t* music, int32_t milliseconds) {
  errClear();
  if (!HasDecoder(music) || milliseconds < 0) return errFail(SYS_ERR_INVALID);
  // The value goes in before the flag; the other way round, the player could take the request and
  // seek to the old time. There is one slot, so a later request replaces one not yet taken.
  Store(music->seekMs, milliseconds);
  Store(music->seekMsPending, 1);
  return 0;
}

int32_t TSS_SetMusicPos(TSS_Music_t* music, int32_t bytePosition) {
  errClear();
  if (!HasDecoder(music) || bytePosition < 0) return errFail(SYS_ERR_INVALID);
  // Counts bytes of decoded 16-bit data, not of the file. With no player running, the request
  // waits for the first fill of the next play.
  Store(music->seekBytes, bytePosition);
  Store(music->seekBytesPending, 1);
  return 0;
}

int32_t TSS_GetMusicTime(TSS_Music_t* music) {
  errClear();
  if (!HasDecoder(music)) return errFail(SYS_ERR_INVALID);
  // Changes only when a buffer is filled, so after a seek it still shows the old position until
  // the player has decoded again.
  return Load(music->decodedMs);
}

int64_t TSS_GetMusicSize(TSS_Music_t* music) {
  errClear();
  if (!HasDecoder(music)) return errFail(SYS_ERR_INVALID);
  // Worked out once when the stream was opened; 0 means the length is unknown or the stream is
  // empty.
  return static_cast<Vorbis_Stream_t*>(music->stream)->size;
}
