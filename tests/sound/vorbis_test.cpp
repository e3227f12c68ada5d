// The Vorbis stream layer: facts of a stream, decoding, seeking, and damaged
// files that must fail or end cleanly.
#include <gtest/gtest.h>

#include "framework/base/file.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"
#include "framework/sound/Vorbis.h"
#include "tests/sound/sound_env.h"

using namespace soundtest;

namespace {

// Decodes to the end; answers the bytes decoded, or -1 if the decoder ran on far past the stream's size.
int64_t DecodeAll(Vorbis_Stream_t* stream) {
  // One block of 32 KiB is reused for each read, since only the byte count matters here.
  std::vector<char> block(0x8000);
  int64_t total = 0;
  for (;;) {
    const int32_t got = Vorbis_Read(stream, block.data(), static_cast<int32_t>(block.size()));
    // Zero and negative results both end the loop, so a read error after some audio still answers
    // the bytes decoded before it.
    if (got <= 0) return total;
    total += got;
    // The allowance is 1 MiB over the stated size. A stream whose size is 0 or less has no such
    // limit and relies on the decoder to stop.
    if (total > stream->size + (1 << 20) && stream->size > 0) return -1;
  }
}

// Pitch of the decoded PCM (16-bit, interleaved) on channel 0.
double DecodedPitch(Vorbis_Stream_t* stream, int32_t bytes) {
  // Two bytes make one sample, so 0x8000 bytes hold 16384 samples, or 8192 frames in stereo.
  std::vector<int16_t> pcm(static_cast<size_t>(bytes) / 2);
  const int32_t got = Vorbis_Read(stream, pcm.data(), bytes);
  Wav wav;
  wav.channels = stream->channels;
  wav.rate = stream->rate;
  // Dividing by 32768 brings samples into -1 to just under 1. A failed read leaves the wave empty,
  // because the loop never runs.
  for (int32_t i = 0; i < got / 2; ++i) wav.samples.push_back(pcm[static_cast<size_t>(i)] / 32768.0f);
  return Pitch(wav, 0, wav.Frames());
}

// A snapshot of tracked memory blocks and open files; equal snapshots before and after show that
// nothing was left behind.
struct Usage {
  int32_t blocks;
  int32_t files;
};
Usage Now() { return {SYS_MemCount(nullptr), SYS_FileOpenCount()}; }

}  // namespace

// The files are encoded once for the whole suite. Tests that damage one work on a copy of its
// bytes and write that under another name, so the tests stay independent.
class VorbisStream : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    stereo_ = MakeOgg(Scratch(), "vorbis-stereo.ogg", {300.0, 900.0, 1500.0}, 1.0, 2);
    mono_ = MakeOgg(Scratch(), "vorbis-mono.ogg", {440.0}, 0.75, 1);
    noisy_ = MakeOgg(Scratch(), "vorbis-noisy.ogg", {440.0}, 3.0, 2, 0.3f);
  }
  static std::string stereo_, mono_, noisy_;
};
std::string VorbisStream::stereo_, VorbisStream::mono_, VorbisStream::noisy_;

TEST_F(VorbisStream, ReportsItsFactsAndDecodesExactlyItsSize) {
  struct Case {
    const std::string* path;
    int32_t channels;
    int64_t frames;
  };
  for (const Case& c : {Case{&stereo_, 2, 3 * kRate}, Case{&mono_, 1, kRate * 3 / 4}}) {
    SCOPED_TRACE(*c.path);
    const Usage before = Now();
    Vorbis_Stream_t* stream = Vorbis_Open(c.path->c_str());
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->channels, c.channels);
    EXPECT_EQ(stream->rate, kRate);
    // Two bytes per sample: the stereo file has 3 * kRate frames, which makes 12 * kRate bytes.
    EXPECT_EQ(stream->size, c.frames * c.channels * 2);
    EXPECT_EQ(DecodeAll(stream), stream->size);
    EXPECT_EQ(Vorbis_Close(&stream), 0);
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(Now().blocks, before.blocks);
    EXPECT_EQ(Now().files, before.files);
  }
}

TEST_F(VorbisStream, SeeksByTimeAndBySample) {
  Vorbis_Stream_t* stream = Vorbis_Open(stereo_.c_str());
  ASSERT_NE(stream, nullptr);
  // The three tones last one second each, so the pitch read after a seek shows where decoding
  // really resumed: 2.2 s lies in the third tone.
  ASSERT_EQ(Vorbis_SeekTime(stream, 2.2), 0);
  EXPECT_NEAR(Vorbis_TimeTell(stream), 2.2, 0.001);
  EXPECT_NEAR(DecodedPitch(stream, 0x8000), 1500.0, 15.0);
  // This is 1.1 s counted in frames, a backward seek into the 900 Hz tone.
  ASSERT_EQ(Vorbis_SeekPcm(stream, kRate + kRate / 10), 0);
  EXPECT_NEAR(Vorbis_TimeTell(stream), 1.1, 0.001);
  EXPECT_NEAR(DecodedPitch(stream, 0x8000), 900.0, 10.0);
  ASSERT_EQ(Vorbis_SeekTime(stream, 0.0), 0);
  EXPECT_NEAR(DecodedPitch(stream, 0x8000), 300.0, 5.0);
  EXPECT_NE(Vorbis_SeekTime(stream, 10.0), 0);  // past the end
  Vorbis_Close(&stream);
}

TEST_F(VorbisStream, DamagedOrMissingFilesFailWithErrorOne) {
  const std::vector<uint8_t> good = ReadBytes(stereo_);
  ASSERT_GT(good.size(), 8000u);
  std::vector<uint8_t> badSignature = good;
  // An Ogg page header with one segment takes 28 bytes and the packet type one more, so the
  // signature starts at 29. The page checksum is not recomputed.
  std::memcpy(&badSignature[29], "xorbis", 6);  // inside the first packet, after the page header
  const std::vector<uint8_t> noise = NoiseBytes(4096, 12345);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool write;
  };
  const Case cases[] = {
      {"missing.ogg", {}, false},
      {"empty.ogg", {}, true},
      {"noise.ogg", noise, true},
      {"first-page-cut.ogg", std::vector<uint8_t>(good.begin(), good.begin() + 40), true},
      {"headers-cut.ogg", std::vector<uint8_t>(good.begin(), good.begin() + 400), true},
      {"bad-signature.ogg", badSignature, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Scratch().File(c.name);
    // The missing file is never written, so that case opens a path that does not exist.
    if (c.write) WriteBytes(path, c.bytes);
    const Usage before = Now();
    EXPECT_EQ(Vorbis_Open(path.c_str()), nullptr);
    // Damaged files must report the same code as a missing one.
    EXPECT_EQ(errGetLastError(), SYS_ERR_NOT_FOUND);
    EXPECT_EQ(Now().blocks, before.blocks);
    EXPECT_EQ(Now().files, before.files);
  }
}

// Cuts the file at many points: each either fails to open or decodes to a clean end.
TEST_F(VorbisStream, EveryTruncationFailsOrEndsCleanly) {
  const std::vector<uint8_t> good = ReadBytes(noisy_);
  const std::string path = Scratch().File("cut.ogg");
  int opened = 0, refused = 0;
  // Steps of 97 bytes probe the headers closely; from 6000 on, steps of a fortieth of the file
  // keep the number of rounds small.
  for (size_t cut = 0; cut < good.size(); cut += cut < 6000 ? 97 : good.size() / 40) {
    SCOPED_TRACE(cut);
    WriteBytes(path, std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)));
    Vorbis_Stream_t* stream = Vorbis_Open(path.c_str());
    if (!stream) {
      ++refused;
      continue;
    }
    ++opened;
    const int64_t decoded = DecodeAll(stream);
    EXPECT_GE(decoded, 0);
    // Three seconds of 16-bit stereo is the most the whole file holds. The check above catches the
    // -1 of a runaway decode.
    EXPECT_LE(decoded, 3 * kRate * 4);
    if (cut > good.size() / 2) {
      EXPECT_GT(decoded, kRate * 4);  // more than a second survives a cut past the middle
    }
    Vorbis_Close(&stream);
  }
  // Both outcomes must occur, or the loop would have tested only one path.
  EXPECT_GT(refused, 0);
  EXPECT_GT(opened, 0);
}

TEST_F(VorbisStream, GarbageInsideTheAudioIsSkippedOrEndsTheStream) {
  std::vector<uint8_t> bytes = ReadBytes(noisy_);
  const std::vector<uint8_t> noise = NoiseBytes(3000, 777);
  // The noise overwrites 3000 bytes in place from the middle, so the file keeps its length and its
  // end.
  std::copy(noise.begin(), noise.end(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2));
  const std::string path = Scratch().File("garbage.ogg");
  WriteBytes(path, bytes);
  Vorbis_Stream_t* stream = Vorbis_Open(path.c_str());
  ASSERT_NE(stream, nullptr);
  const int64_t decoded = DecodeAll(stream);
  EXPECT_GT(decoded, 0);
  // Lost audio must make the decode shorter than the stated size.
  EXPECT_LT(decoded, stream->size);
  Vorbis_Close(&stream);
}
