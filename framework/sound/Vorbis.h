// Ogg Vorbis streams read through the virtual file system: vorbisfile runs on
// callbacks over one SYS_File_t, so a soundtrack can come from a loose file, a
// mounted directory or a pack entry. Decodes to 16-bit signed little-endian PCM.
#pragma once
#include <cstdint>

struct SYS_File_t;
struct OggVorbis_File;

struct Vorbis_Stream_t {
  SYS_File_t* file;     // the open file the decoder reads
  OggVorbis_File* vf;   // the vorbisfile state
  int64_t size;         // decoded size in bytes: total PCM samples x channels x 2
  int32_t channels;
  int32_t rate;         // samples per second
};
typedef Vorbis_Stream_t* Vorbis_Stream_p;

// Opens the named file as an Ogg Vorbis stream. Null with error 1 when the file
// is missing or not Ogg Vorbis, error 5 when out of memory.
Vorbis_Stream_t* Vorbis_Open(const char* name);
// Releases the decoder, closes the file and frees the records; sets *stream to null.
int32_t Vorbis_Close(Vorbis_Stream_t** stream);

// Decodes up to `bytes` bytes (a multiple of 2 x channels is best) into `buffer`,
// calling the decoder until the block is full or it returns 0 or an error; a
// damaged page (a hole in the data) is skipped. Answers the number of bytes
// decoded; 0 at the end of the stream or on a decoder failure.
int32_t Vorbis_Read(Vorbis_Stream_t* stream, void* buffer, int32_t bytes);
// Seeks to a PCM sample (per channel) or to a time in seconds; 0 on success, -1 otherwise.
int32_t Vorbis_SeekPcm(Vorbis_Stream_t* stream, int64_t sample);
int32_t Vorbis_SeekTime(Vorbis_Stream_t* stream, double seconds);
// Decoder position in seconds (0 when unknown).
double Vorbis_TimeTell(Vorbis_Stream_t* stream);
