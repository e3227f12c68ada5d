// TSS: the music streaming player. One Ogg Vorbis soundtrack per handle is
// decoded on a thread of its own ("TSS Music Player") and streamed to one
// OpenAL source through four rotating buffers; start, stop, pause, looping,
// volume and seeking. The device and context are process-wide.
#pragma once
#include <cstdint>

struct SYS_Thread_t;
struct SYS_Mutex_t;

enum {
  TSS_BUFFERS = 4,              // rotating buffers per handle
  TSS_BUFFER_SIZE = 0x8000,     // bytes of 16-bit PCM per buffer
  TSS_PLAYER_PRIORITY = 2,      // highest
};

// Handle states.
enum {
  TSS_STOPPED = 0,
  TSS_PLAYING = 1,
  TSS_PAUSE_TOGGLED = 2,
  TSS_ENDED = 3,  // the player thread has ended (end of stream or stop request)
};

enum { TSS_KIND_VORBIS = 0 };

// Error codes beyond the base library's (1 missing or not Ogg Vorbis, 5 no memory,
// 10 invalid argument).
enum {
  TSS_ERR_NO_DEVICE = 2,     // no OpenAL output device or context could be opened
  TSS_ERR_FROM_MEMORY = 16,  // loading from memory is not implemented
};

struct TSS_Music_t;
typedef int32_t (*TSS_Fill_t)(TSS_Music_t* music, uint32_t buffer);

struct TSS_Music_t {
  char* name;                     // owned copy of the file name
  uint32_t buffers[TSS_BUFFERS];  // OpenAL buffer names
  uint32_t source;                // OpenAL source name
  int32_t state;                  // TSS_STOPPED .. TSS_ENDED
  int32_t kind;                   // TSS_KIND_VORBIS
  int32_t format;                 // AL_FORMAT_MONO16 or AL_FORMAT_STEREO16
  int32_t loop;                   // start again at the end of the stream
  TSS_Fill_t fill;                // the buffer filler: bytes loaded into the buffer, 0 at the end
  void* stream;                   // Vorbis_Stream_t
  int32_t seekBytes;              // pending seek to a byte of the decoded data
  int32_t seekBytesPending;
  int32_t seekMs;                 // pending seek to a time in milliseconds
  int32_t seekMsPending;
  SYS_Thread_t* thread;           // the player thread while one exists
  SYS_Mutex_t* lock;              // guards the state change of the pause
  int32_t decodedMs;              // decoder position after the last fill, for TSS_GetMusicTime
};
typedef TSS_Music_t* TSS_Music_p;

// Modes of TSS_Init: an output rate in the low byte (another value leaves the device's
// default) and the source kind in the high byte, e.g. TSS_STEREO | TSS_RATE_44100 (515).
enum {
  TSS_RATE_11025 = 1,
  TSS_RATE_22050 = 2,
  TSS_RATE_44100 = 3,
  TSS_RATE_48000 = 4,
  TSS_RATE_88200 = 5,
  TSS_RATE_96000 = 6,
  TSS_MONO = 1 << 8,    // one mono source
  TSS_STEREO = 2 << 8,  // one stereo source
};

// Opens the output device for a mode of TSS_MONO or TSS_STEREO and a TSS_RATE_*; error 10
// for another source kind.
int32_t TSS_Init(int32_t mode);
int32_t TSS_Done();

// kind 0 opens an Ogg Vorbis file through the virtual file system; fromMemory is not implemented (error 16).
TSS_Music_t* TSS_NewMusic(int32_t kind, const char* name, int32_t fromMemory);
// Stops the music, releases its OpenAL objects and its stream; sets *music to null.
int32_t TSS_FreeMusic(TSS_Music_t** music);

int32_t TSS_PlayMusic(TSS_Music_t* music);
int32_t TSS_StopMusic(TSS_Music_t* music);
int32_t TSS_PauseMusic(TSS_Music_t* music);
int32_t TSS_GetMusicState(TSS_Music_t* music);
int32_t TSS_SetMusicLoop(TSS_Music_t* music, int32_t loop);
int32_t TSS_GetMusicLoop(TSS_Music_t* music);
int32_t TSS_SetMusicVolume(TSS_Music_t* music, float gain);
float TSS_GetMusicVolume(TSS_Music_t* music);
// Seeks take effect at the next buffer fill; the buffers already queued still play first.
int32_t TSS_SetMusicTime(TSS_Music_t* music, int32_t milliseconds);
int32_t TSS_SetMusicPos(TSS_Music_t* music, int32_t bytePosition);
// Decoder position in milliseconds (ahead of what is heard by the queued buffers).
int32_t TSS_GetMusicTime(TSS_Music_t* music);
// Decoded size in bytes.
int64_t TSS_GetMusicSize(TSS_Music_t* music);
