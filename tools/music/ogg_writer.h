// Ogg Vorbis encoding of float PCM with libvorbisenc (quality-based VBR).
#pragma once
#include <cstdint>
#include <string>

namespace music {

// Encodes `frames` frames of interleaved float samples (-1..1) into the file at
// `path`. Answers an empty string on success, else what went wrong.
std::string WriteOggVorbis(const std::string& path, const float* interleaved, int64_t frames, int channels, int rate,
                           float quality);

}  // namespace music
