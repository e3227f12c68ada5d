// Ogg Vorbis streams over the virtual file system. vorbisfile reads through
// callbacks over SYS_FileRead/SYS_FileSeek/SYS_FileTell/SYS_FileClose; the
// virtual file system seeks only to absolute positions, so relative and
// end-relative seeks are turned into absolute ones with the handle's size.
#include "framework/sound/Vorbis.h"

#include <vorbis/vorbisfile.h>

#include <climits>
#include <cstdio>
#include <new>

#include "framework/base/error.h"
#include "framework/base/file.h"
#include "framework/base/log.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"

namespace {

constexpr int kMaxHoles = 64;  // damaged pages skipped per read before the stream counts as ended

size_t ReadCallback(void* buffer, size_t size, size_t count, void* source) {
  if (size == 0 || count == 0) return 0;
  size_t wanted = count > SIZE_MAX / size ? SIZE_MAX : size * count;
  if (wanted > INT32_MAX) wanted = INT32_MAX;
  const int32_t got = SYS_FileRead(static_cast<SYS_File_t*>(source), buffer, static_cast<int32_t>(wanted));
  return got > 0 ? static_cast<size_t>(got) / size : 0;
}

// A file of unknown size cannot be seeked from its end; failing every seek then
// makes vorbisfile treat it as a plain stream instead of misreading its length.
int SeekCallback(void* source, ogg_int64_t offset, int whence) {
  auto* file = static_cast<SYS_File_t*>(source);
  const int64_t size = SYS_FileHandleSize(file);
  if (size < 0) return -1;
  int64_t base = 0;
  if (whence == SEEK_CUR) {
    base = SYS_FileTell(file);
    if (base < 0) return -1;
  } else if (whence == SEEK_END) {
    base = size;
  } else if (whence != SEEK_SET) {
    return -1;
  }
  if (offset > size || offset < -size) return -1;
  const int64_t target = base + offset;
  if (target < 0 || target > size) return -1;
  return SYS_FileSeek(file, static_cast<int32_t>(target)) == 0 ? 0 : -1;
}

long TellCallback(void* source) { return SYS_FileTell(static_cast<SYS_File_t*>(source)); }

int CloseCallback(void* source) {
  SYS_FileClose(static_cast<SYS_File_t*>(source));
  return 0;
}

const ov_callbacks kFileCallbacks = {ReadCallback, SeekCallback, CloseCallback, TellCallback};

void FreeRecords(Vorbis_Stream_t** stream) {
  SYS_MemFree(&(*stream)->vf);
  SYS_MemFree(stream);
}

}  // namespace

Vorbis_Stream_t* Vorbis_Open(const char* name) {
  errClear();
  if (!name) return errFailNull(SYS_ERR_NOT_FOUND);
  auto* stream = static_cast<Vorbis_Stream_t*>(SYS_MemGet(sizeof(Vorbis_Stream_t), "struct"));
  if (!stream) return errFailNull(SYS_ERR_NO_MEMORY);
  stream->vf = static_cast<OggVorbis_File*>(SYS_MemGet(sizeof(OggVorbis_File), "file struct"));
  if (!stream->vf) {
    FreeRecords(&stream);
    return errFailNull(SYS_ERR_NO_MEMORY);
  }
  stream->file = SYS_FileOpen(name, 0);
  if (!stream->file) {
    FreeRecords(&stream);
    return errFailNull(SYS_ERR_NOT_FOUND);
  }
  // On failure vorbisfile leaves the file to its caller.
  if (ov_open_callbacks(stream->file, stream->vf, nullptr, 0, kFileCallbacks) != 0) {
    SYS_FileClose(stream->file);
    FreeRecords(&stream);
    return errFailNull(SYS_ERR_NOT_FOUND);
  }
  const vorbis_info* info = ov_info(stream->vf, -1);
  stream->channels = info ? info->channels : 0;
  stream->rate = info ? static_cast<int32_t>(info->rate) : 0;
  const ogg_int64_t samples = ov_pcm_total(stream->vf, -1);
  const int64_t frameBytes = static_cast<int64_t>(stream->channels) * 2;
  // A damaged last page can claim more samples than a byte count holds: the size is then unknown, as for a stream
  // without a length.
  stream->size = samples > 0 && frameBytes > 0 && samples <= INT64_MAX / frameBytes ? samples * frameBytes : 0;

  SYS_LOG(SYS_LOG_VERBOSE, "[vorbis]", "stream: %s\n", name);
  SYS_LOG(SYS_LOG_VERBOSE, "[vorbis]", " - channels: %d\n", stream->channels);
  SYS_LOG(SYS_LOG_VERBOSE, "[vorbis]", " - rate: %dHz\n", stream->rate);
  SYS_LOG(SYS_LOG_VERBOSE, "[vorbis]", " - size: %lld bytes\n", static_cast<long long>(stream->size));
  return stream;
}

int32_t Vorbis_Close(Vorbis_Stream_t** stream) {
  errClear();
  if (!stream || !*stream) return errFail(SYS_ERR_INVALID);
  ov_clear((*stream)->vf);  // closes the file through the close callback
  FreeRecords(stream);
  return 0;
}

int32_t Vorbis_Read(Vorbis_Stream_t* stream, void* buffer, int32_t bytes) {
  if (!stream || !buffer || bytes <= 0) return 0;
  auto* out = static_cast<char*>(buffer);
  int32_t filled = 0;
  int holes = 0;
  while (filled < bytes) {
    int section = 0;
    const long got = ov_read(stream->vf, out + filled, bytes - filled, 0, 2, 1, &section);
    // A hole is a damaged or missing page; decoding goes on behind it.
    if (got == OV_HOLE && ++holes <= kMaxHoles) continue;
    if (got <= 0) break;
    filled += static_cast<int32_t>(got);
  }
  return filled;
}

int32_t Vorbis_SeekPcm(Vorbis_Stream_t* stream, int64_t sample) {
  if (!stream) return -1;
  return ov_pcm_seek(stream->vf, sample) == 0 ? 0 : -1;
}

int32_t Vorbis_SeekTime(Vorbis_Stream_t* stream, double seconds) {
  if (!stream) return -1;
  return ov_time_seek(stream->vf, seconds) == 0 ? 0 : -1;
}

double Vorbis_TimeTell(Vorbis_Stream_t* stream) {
  if (!stream) return 0.0;
  const double seconds = ov_time_tell(stream->vf);
  return seconds > 0.0 ? seconds : 0.0;
}
