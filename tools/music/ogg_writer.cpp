// Ogg Vorbis encoder: analysis blocks from libvorbisenc, packets into one
// logical Ogg stream with a fixed serial number so the output is reproducible.
#include "tools/music/ogg_writer.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace music {

namespace {

constexpr int kSerial = 0x564c4d41;  // fixed: equal input gives equal files
// Frames handed to the encoder at a time. 2500 frames go in as 1024, 1024 and 452.
constexpr int64_t kChunk = 1024;

// Lets unique_ptr close the file on every return path; unique_ptr does not call it for a null
// pointer.
struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

// Owns the libvorbis and libogg state of one file. The calls must come in the order Start, Feed,
// Finish, each only if the one before returned an empty string.
class Encoder {
 public:
  // These two are initialised here rather than in Start so that the destructor can clear them even
  // if Start failed or never ran.
  Encoder() {
    vorbis_info_init(&info_);
    vorbis_comment_init(&comment_);
  }
  ~Encoder() {
    // Tears down in the reverse order of the set-up. The stream, block and analysis state exist
    // only once Start got past its format check, which started_ records; info_ goes last because
    // dsp_ refers to it.
    if (started_) {
      ogg_stream_clear(&stream_);
      vorbis_block_clear(&block_);
      vorbis_dsp_clear(&dsp_);
    }
    vorbis_comment_clear(&comment_);
    vorbis_info_clear(&info_);
  }
  // The library structs hold pointers to one another, such as block_ to dsp_, so a copied encoder
  // would point into the original.
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  std::string Start(FILE* out, int channels, int rate, float quality) {
    out_ = out;
    if (vorbis_encode_init_vbr(&info_, channels, rate, quality) != 0) return "vorbis encoder rejects the format";
    vorbis_comment_add_tag(&comment_, "TITLE", "Velmora");
    vorbis_comment_add_tag(&comment_, "ENCODER", "velmora-music");
    vorbis_analysis_init(&dsp_, &info_);
    vorbis_block_init(&dsp_, &block_);
    ogg_stream_init(&stream_, kSerial);
    started_ = true;
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&dsp_, &comment_, &header, &comments, &codebooks);
    ogg_stream_packetin(&stream_, &header);
    ogg_stream_packetin(&stream_, &comments);
    ogg_stream_packetin(&stream_, &codebooks);
    ogg_page page;
    // Flushing forces the three header packets out now instead of waiting for a full page. Vorbis
    // requires the audio to begin on a fresh page after the headers.
    while (ogg_stream_flush(&stream_, &page) != 0)
      if (!WritePage(page)) return "write error";
    return {};
  }

  std::string Feed(const float* interleaved, int64_t frames, int channels) {
    for (int64_t done = 0; done < frames; done += kChunk) {
      const int count = static_cast<int>(std::min(kChunk, frames - done));
      float** buffer = vorbis_analysis_buffer(&dsp_, count);
      // Splits the interleaved input into one array per channel. For stereo with done at 1024,
      // frame 3 of the right channel comes from index (1024 + 3) * 2 + 1 = 2055.
      for (int i = 0; i < count; ++i)
        for (int c = 0; c < channels; ++c) buffer[c][i] = interleaved[(done + i) * channels + c];
      vorbis_analysis_wrote(&dsp_, count);
      if (!Drain()) return "write error";
    }
    return {};
  }

  std::string Finish() {
    // A count of zero tells libvorbis that the input has ended. The last packet then carries the
    // end-of-stream mark, which makes Drain write the final, partly filled page.
    vorbis_analysis_wrote(&dsp_, 0);
    return Drain() ? std::string() : std::string("write error");
  }

 private:
  bool WritePage(const ogg_page& page) {
    return std::fwrite(page.header, 1, static_cast<size_t>(page.header_len), out_) ==
               static_cast<size_t>(page.header_len) &&
           std::fwrite(page.body, 1, static_cast<size_t>(page.body_len), out_) == static_cast<size_t>(page.body_len);
  }

  // Moves everything that is ready through the chain: analysis block, bitrate manager, packets,
  // pages, file. Feed calls it after every chunk so that little data piles up in the library.
  bool Drain() {
    while (vorbis_analysis_blockout(&dsp_, &block_) == 1) {
      // No packet is requested here because the bitrate manager hands the packets out below.
      vorbis_analysis(&block_, nullptr);
      vorbis_bitrate_addblock(&block_);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp_, &packet) == 1) {
        ogg_stream_packetin(&stream_, &packet);
        ogg_page page;
        while (ogg_stream_pageout(&stream_, &page) != 0)
          if (!WritePage(page)) return false;
      }
    }
    return true;
  }

  // Borrowed from WriteOggVorbis, which closes it.
  FILE* out_ = nullptr;
  bool started_ = false;
  vorbis_info info_;
  vorbis_comment comment_;
  vorbis_dsp_state dsp_;
  vorbis_block block_;
  ogg_stream_state stream_;
};

}  // namespace

std::string WriteOggVorbis(const std::string& path, const float* interleaved, int64_t frames, int channels, int rate,
                           float quality) {
  // A null buffer is accepted only together with zero frames.
  if (channels < 1 || rate < 1 || frames < 0 || (!interleaved && frames > 0)) return "bad arguments";
  std::unique_ptr<FILE, FileCloser> out(std::fopen(path.c_str(), "wb"));
  if (!out) return "cannot create " + path;
  Encoder encoder;
  std::string error = encoder.Start(out.get(), channels, rate, quality);
  if (error.empty()) error = encoder.Feed(interleaved, frames, channels);
  if (error.empty()) error = encoder.Finish();
  // Flushing here brings a late write error, such as a full disk, into the answer; the closer
  // discards the result of fclose.
  if (error.empty() && std::fflush(out.get()) != 0) error = "write error";
  return error;
}

}  // namespace music
