// The soundtrack generator: runs velmora-music, decodes its output with
// vorbisfile and checks length, level, spectrum and that the beats fall on the
// show's row grid.
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <cstdlib>

#include "tests/support/command.h"
#include "tests/support/sound_test_util.h"

using namespace soundtest;

namespace {

// Milliseconds of a row of the show's grid: 7007 ms per 64-row pattern up to
// 127,877 ms, 150 ms per row after it.
constexpr double kFastRowMs = 7007.0 / 64.0;
constexpr double kTempoChangeMs = 127877.0;
constexpr double kSlowRowMs = 150.0;

struct Decoded {
  int channels = 0;
  long rate = 0;
  double seconds = 0.0;
  std::vector<float> mono;  // the channels averaged
};

bool Decode(const std::string& path, Decoded& out) {
  OggVorbis_File vf;
  if (ov_fopen(path.c_str(), &vf) != 0) return false;
  const vorbis_info* info = ov_info(&vf, -1);
  out.channels = info->channels;
  out.rate = info->rate;
  out.seconds = ov_time_total(&vf, -1);
  std::vector<int16_t> block(8192);
  int section = 0;
  for (;;) {
    const long got = ov_read(&vf, reinterpret_cast<char*>(block.data()), static_cast<int>(block.size() * 2), 0, 2, 1,
                             &section);
    if (got <= 0) break;
    const long frames = got / 2 / out.channels;
    for (long i = 0; i < frames; ++i) {
      float sum = 0.0f;
      for (int c = 0; c < out.channels; ++c) sum += block[static_cast<size_t>(i * out.channels + c)] / 32768.0f;
      out.mono.push_back(sum / static_cast<float>(out.channels));
    }
  }
  ov_clear(&vf);
  return true;
}

std::vector<float> Filtered(const std::vector<float>& in, double hz, bool highPass) {
  Biquad first(hz, kRate, highPass), second(hz, kRate, highPass);
  std::vector<float> out(in.size());
  for (size_t i = 0; i < in.size(); ++i) out[i] = static_cast<float>(second.Process(first.Process(in[i])));
  return out;
}

double Rms(const std::vector<float>& pcm, double fromSeconds, double toSeconds) {
  const size_t from = static_cast<size_t>(fromSeconds * kRate);
  const size_t to = std::min(pcm.size(), static_cast<size_t>(toSeconds * kRate));
  double sum = 0.0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(pcm[i]) * pcm[i];
  return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

// Share of the rises in loudness (of a high band, whose level follows the onsets closely)
// that start within 12 ms of a row of the grid, between two times. Notes and hits that
// start on the rows put most of the rises there; rows are 109 or 150 ms apart, so a
// score off the grid would put only about a fifth there.
double OnGridShare(const std::vector<float>& pcm, double fromMs, double toMs, double originMs, double rowMs) {
  constexpr int kHop = kRate / 200;  // 5 ms
  double onGrid = 0.0, all = 0.0, previous = -1.0;
  for (double ms = fromMs; ms < toMs; ms += 5.0) {
    const double level = Rms(pcm, ms / 1000.0, ms / 1000.0 + static_cast<double>(kHop) / kRate);
    if (previous >= 0.0 && level > previous) {
      const double rise = level - previous;
      const double sinceRow = std::fmod(ms - originMs, rowMs);
      const double distance = std::min(sinceRow, rowMs - sinceRow);
      all += rise;
      if (distance <= 12.0) onGrid += rise;
    }
    previous = level;
  }
  return all > 0.0 ? onGrid / all : 0.0;
}

// Bass energy just after the beats against the energy just before them.
double OnBeatRatio(const std::vector<float>& bass, const std::vector<double>& beatsMs) {
  double on = 0.0, off = 0.0;
  for (double ms : beatsMs) {
    on += std::pow(Rms(bass, ms / 1000.0, (ms + 50.0) / 1000.0), 2);
    off += std::pow(Rms(bass, (ms - 60.0) / 1000.0, (ms - 10.0) / 1000.0), 2);
  }
  return off > 0.0 ? on / off : 0.0;
}

std::vector<double> BeatsOfBars(int firstBar, int endBar) {
  std::vector<double> beats;
  for (int beat = firstBar * 4; beat < endBar * 4; ++beat) beats.push_back(beat * 4 * kFastRowMs);
  return beats;
}

}  // namespace

// One test: the generator takes several seconds, so the soundtrack is made once.
TEST(MusicGenerator, WritesTheShowsSoundtrack) {
  const TempDir scratch;
  const std::string path = scratch.File("music.ogg");
  const std::string command = std::string(VELMORA_MUSIC_TOOL) + " " + path + " > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);

  Decoded music;
  ASSERT_TRUE(Decode(path, music));
  EXPECT_EQ(music.channels, 2);
  EXPECT_EQ(music.rate, kRate);
  EXPECT_NEAR(music.seconds, 175.0, 0.5);
  EXPECT_NEAR(static_cast<double>(music.mono.size()) / kRate, 175.0, 0.5);

  // Loud enough as a whole, and never silent for long before the end.
  const double total = Rms(music.mono, 0.0, 175.0);
  EXPECT_GT(total, 0.05);
  for (double at = 0.0; at < 170.0; at += 5.0) {
    SCOPED_TRACE(at);
    EXPECT_GT(Rms(music.mono, at, at + 5.0), 0.01);
  }

  // Both ends of the spectrum carry energy: kick and bass below, hats and cymbals above.
  const std::vector<float> bass = Filtered(music.mono, 150.0, false);
  const std::vector<float> treble = Filtered(music.mono, 4000.0, true);
  EXPECT_GT(Rms(bass, 0.0, 175.0), 0.25 * total);
  EXPECT_GT(Rms(treble, 0.0, 175.0), 0.03 * total);

  // Notes and hits start on the rows of the grid: the arpeggio of the intro, the main
  // drop, and the greetings after the tempo change (150 ms rows from 127,877 ms on).
  const double barMs = 16 * kFastRowMs;
  EXPECT_GT(OnGridShare(treble, 2 * barMs, 10 * barMs, 0.0, kFastRowMs), 0.45);
  EXPECT_GT(OnGridShare(treble, 52 * barMs, 58 * barMs, 0.0, kFastRowMs), 0.45);
  EXPECT_GT(OnGridShare(treble, kTempoChangeMs + 2400.0, kTempoChangeMs + 16 * 2400.0, kTempoChangeMs, kSlowRowMs),
            0.45);

  // The kick marks every beat in the drops and leaves the breakdown (bars 34-41).
  EXPECT_GT(OnBeatRatio(bass, BeatsOfBars(11, 18)), 2.0);
  EXPECT_GT(OnBeatRatio(bass, BeatsOfBars(52, 58)), 2.0);
  EXPECT_LT(OnBeatRatio(bass, BeatsOfBars(35, 42)), 1.4);
}

// The showcase's piece: 60 to 90 seconds on its own grid of 125 ms rows, the kick on the
// beats where the showcase's sections drive, and a usage error for an unknown piece.
TEST(MusicGenerator, WritesTheShowcasePiece) {
  const TempDir scratch;
  const std::string path = scratch.File("showcase.ogg");
  const std::string tool = VELMORA_MUSIC_TOOL;
  ASSERT_EQ(std::system((tool + " --piece showcase " + path + " > /dev/null").c_str()), 0);
  EXPECT_NE(std::system((tool + " --piece nonsense " + path + " 2> /dev/null").c_str()), 0);

  Decoded music;
  ASSERT_TRUE(Decode(path, music));
  EXPECT_EQ(music.channels, 2);
  EXPECT_GE(music.seconds, 60.0);
  EXPECT_LE(music.seconds, 90.0);
  for (double at = 0.0; at < 70.0; at += 5.0) {
    SCOPED_TRACE(at);
    EXPECT_GT(Rms(music.mono, at, at + 5.0), 0.01);
  }

  constexpr double kRowMs = 125.0, kBarMs = 16 * kRowMs;
  const std::vector<float> bass = Filtered(music.mono, 150.0, false);
  const std::vector<float> treble = Filtered(music.mono, 4000.0, true);
  EXPECT_GT(OnGridShare(treble, 4 * kBarMs, 16 * kBarMs, 0.0, kRowMs), 0.45);
  // Off the show's grid: the same rises measured against 109 ms rows fall mostly between.
  EXPECT_LT(OnGridShare(treble, 4 * kBarMs, 16 * kBarMs, 0.0, kFastRowMs), 0.45);
  std::vector<double> beats;
  for (int beat = 4 * 4; beat < 16 * 4; ++beat) beats.push_back(beat * 4 * kRowMs);
  EXPECT_GT(OnBeatRatio(bass, beats), 2.0);
}

// Asking for help, or a switch where the file belongs, writes no file: help prints the
// usage and succeeds, a stray switch is a usage error.
TEST(MusicGenerator, HelpAndStraySwitchesWriteNothing) {
  const TempDir scratch;
  const struct {
    const char* args;
    int status;
    const char* says;
  } cases[] = {
      {"--help", 0, "usage: velmora-music"},
      {"-h", 0, "usage: velmora-music"},
      {"--piece showcase --help", 0, "usage: velmora-music"},
      {"-x", 2, "-x is a switch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const CommandRun run =
        RunCommand("cd " + scratch.path().string() + " && " + VELMORA_MUSIC_TOOL + " " + c.args + " 2>&1");
    EXPECT_EQ(run.status, c.status) << run.out;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path())) << "a file was written";
  }
}
