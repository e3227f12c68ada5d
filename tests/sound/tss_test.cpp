// The music player, heard through OpenAL Soft's "wave" backend: every test
// plays test tones, closes the device and measures what was written.
#include <AL/al.h>
#include <AL/alc.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

#include "framework/base/file.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"
#include "framework/sound/TSS_Music.h"
#include "tests/sound/sound_env.h"

using namespace soundtest;

namespace {

constexpr int kStereoMode = 515;  // 44100 Hz, one stereo source

// Polls every 5 ms. The condition is tested before the clock, so one that already holds succeeds
// even with a zero timeout, and one that comes true during the last sleep still counts.
bool WaitFor(const std::function<bool()>& done, double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void Sleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// Moves on by one character after each match, so overlapping matches count too.
size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// Frames of the measurement windows.
int64_t Frames(double seconds) { return static_cast<int64_t>(seconds * kRate); }

}  // namespace

class Tss : public ::testing::Test {
 protected:
  // The derived parameterised suites inherit this, so each of them writes the same files again and
  // sets the same static paths.
  static void SetUpTestSuite() {
    const TempDir& dir = Scratch();
    tone1s_ = MakeOgg(dir, "tone-1s.ogg", {440.0}, 1.0);
    tone2s_ = MakeOgg(dir, "tone-2s.ogg", {440.0}, 2.0);
    tone4s_ = MakeOgg(dir, "tone-4s.ogg", {440.0}, 4.0);
    steps_ = MakeOgg(dir, "steps.ogg", {300.0, 600.0, 900.0, 1200.0, 1500.0, 1800.0}, 0.5);
    // One second of 16-bit mono is 88,200 bytes, while four buffers hold about 131,000 (0.743 s of
    // stereo at 176,400 bytes per second), so the stream ends during the prefill.
    mono_ = MakeOgg(dir, "mono.ogg", {440.0}, 1.0, 1);  // shorter than the four buffers
    noisy_ = MakeOgg(dir, "noisy-4s.ogg", {440.0}, 4.0, 2, 0.3f);
    surround_ = MakeOgg(dir, "three.ogg", {440.0}, 0.5, 3);
  }

  // Each test opens the device anew, which also starts a new WAV file, so a test measures only its
  // own sound.
  void SetUp() override { ASSERT_EQ(TSS_Init(kStereoMode), 0); }
  void TearDown() override {
    // Still set when an assertion left the test before Finish; the music has to go before the
    // sound system closes.
    if (music_) TSS_FreeMusic(&music_);
    TSS_Done();
  }

  // Keeps the handle in music_ so that TearDown can release it after a failed assertion. A second
  // call would overwrite the first handle, so free that one beforehand.
  TSS_Music_t* Open(const std::string& path) {
    music_ = TSS_NewMusic(TSS_KIND_VORBIS, path.c_str(), 0);
    return music_;
  }
  bool WaitForState(int32_t state, double seconds) {
    return WaitFor([&] { return TSS_GetMusicState(music_) == state; }, seconds);
  }
  // Waits until the player has decoded at least `ms` of the stream.
  bool WaitForDecoded(int32_t ms, double seconds) {
    // The music time tells how far the stream is decoded, not how far it is heard: it runs ahead
    // by whatever is still queued, and stands near 743 ms as soon as the four buffers are
    // prefilled.
    return WaitFor([&] { return TSS_GetMusicTime(music_) >= ms; }, seconds);
  }
  // Releases the music, closes the device and reads what it played.
  Wav Finish() {
    if (music_) TSS_FreeMusic(&music_);
    // The device must be closed before the file is read, because the wave backend completes the
    // WAV header only on closing.
    TSS_Done();
    Wav wav;
    // These are EXPECT checks because googletest's ASSERT macros return without a value and so
    // cannot be used in a function that returns a Wav.
    EXPECT_TRUE(ReadWav(WavPath(), wav));
    EXPECT_EQ(wav.rate, kRate);
    EXPECT_EQ(wav.channels, 2);
    return wav;
  }

  static std::string tone1s_, tone2s_, tone4s_, steps_, mono_, surround_, noisy_;
  TSS_Music_t* music_ = nullptr;
};
std::string Tss::tone1s_, Tss::tone2s_, Tss::tone4s_, Tss::steps_, Tss::mono_, Tss::surround_, Tss::noisy_;

// A plain TEST, since the fixture would already have opened the device in one fixed mode.
TEST(TssInit, ModeSelectsRateAndSourceKind) {
  struct Case {
    int32_t mode;
    int32_t result;
    ALCint rate;
    ALCint stereoSources;
  };
  // The rows take the mode apart by bytes: 515 is 2 * 256 + 3 and 259 is 1 * 256 + 3, so the same
  // low byte gives the same 44100 Hz and the next byte decides on the stereo source. 771 (3 * 256
  // + 3) and 3 (0 * 256 + 3) have a second byte that is refused, and 0x10203 is 515 with a further
  // bit set above it.
  const Case cases[] = {
      {515, 0, 44100, 1}, {259, 0, 44100, 0}, {516, 0, 48000, 1}, {513, 0, 11025, 1},
      {771, -1, 0, 0},    {3, -1, 0, 0},      {0x10203, -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_EQ(TSS_Init(c.mode), c.result);
    if (c.result != 0) {
      EXPECT_EQ(errGetLastError(), SYS_ERR_INVALID);
      EXPECT_EQ(alcGetCurrentContext(), nullptr);
      continue;
    }
    ALCdevice* device = alcGetContextsDevice(alcGetCurrentContext());
    ASSERT_NE(device, nullptr);
    // The stereo count starts at -1 because 0 is a valid answer (mode 259); a query that wrote
    // nothing would otherwise pass there.
    ALCint rate = 0, stereo = -1;
    alcGetIntegerv(device, ALC_FREQUENCY, 1, &rate);
    alcGetIntegerv(device, ALC_STEREO_SOURCES, 1, &stereo);
    EXPECT_EQ(rate, c.rate);
    EXPECT_EQ(stereo, c.stereoSources);
    // Closes the device before the next row opens it in another mode.
    EXPECT_EQ(TSS_Done(), 0);
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
  }
  const std::string log = LogText();
  EXPECT_NE(log.find("[tss][TSS_Music.cpp:"), std::string::npos);
  EXPECT_NE(log.find("TSS_Init()]  - AL speed of sound: 343.30"), std::string::npos);
}

// Also without the fixture, so that no device is open when the music is asked for.
TEST(TssInit, MusicNeedsTheSoundSystem) {
  EXPECT_EQ(TSS_NewMusic(TSS_KIND_VORBIS, "anything.ogg", 0), nullptr);
  EXPECT_EQ(errGetLastError(), TSS_ERR_NO_DEVICE);
}

TEST_F(Tss, NullHandleIsRefusedEverywhere) {
  // One signature for all calls: the narrower integer results widen to int64_t, and the volume
  // getter's float is cast, so its -1.0 compares equal to -1.
  const std::pair<const char*, std::function<int64_t()>> calls[] = {
      {"play", [] { return TSS_PlayMusic(nullptr); }},
      {"stop", [] { return TSS_StopMusic(nullptr); }},
      {"pause", [] { return TSS_PauseMusic(nullptr); }},
      {"state", [] { return TSS_GetMusicState(nullptr); }},
      {"set loop", [] { return TSS_SetMusicLoop(nullptr, 1); }},
      {"get loop", [] { return TSS_GetMusicLoop(nullptr); }},
      {"set volume", [] { return TSS_SetMusicVolume(nullptr, 0.5f); }},
      {"get volume", [] { return static_cast<int64_t>(TSS_GetMusicVolume(nullptr)); }},
      {"set time", [] { return TSS_SetMusicTime(nullptr, 0); }},
      {"set pos", [] { return TSS_SetMusicPos(nullptr, 0); }},
      {"get time", [] { return TSS_GetMusicTime(nullptr); }},
      {"get size", [] { return TSS_GetMusicSize(nullptr); }},
      {"free null", [] { return TSS_FreeMusic(nullptr); }},
      {"free empty", [] {
         // The other way to pass nothing: the address is valid but the handle it holds is null.
         TSS_Music_t* none = nullptr;
         return TSS_FreeMusic(&none);
       }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    EXPECT_EQ(call(), -1);
    EXPECT_EQ(errGetLastError(), SYS_ERR_INVALID);
  }
}

TEST_F(Tss, OpenFailuresGiveTheirCodeAndLeaveNothingBehind) {
  WriteBytes(Scratch().File("not-ogg.ogg"), NoiseBytes(5000, 99));
  struct Case {
    const char* what;
    int32_t kind;
    std::string name;
    int32_t fromMemory;
    int32_t error;
    const char* logged;
  };
  // Each row differs from a loadable request in one respect. A file that exists but is not Ogg
  // Vorbis reports the same code as a missing one, so callers cannot tell the two apart by the
  // error.
  const Case cases[] = {
      {"from memory", 0, tone1s_, 1, TSS_ERR_FROM_MEMORY, " ! Sorry, loading from memory not implemented.\n"},
      {"unknown kind", 1, tone1s_, 0, SYS_ERR_INVALID, nullptr},
      {"missing file", 0, "no-such-music.ogg", 0, SYS_ERR_NOT_FOUND,
       " ! error when tried to loading vorbis file: no-such-music.ogg -> 1\n"},
      {"not Ogg Vorbis", 0, Scratch().File("not-ogg.ogg"), 0, SYS_ERR_NOT_FOUND, nullptr},
      {"three channels", 0, surround_, 0, SYS_ERR_INVALID, "[TSS_NewMusic] too many channels (3)...\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both counters are taken anew for each row; equal values afterwards show that the failed open
    // released its memory and closed its file, even where the file had been opened before the
    // refusal.
    const int32_t blocks = SYS_MemCount(nullptr);
    const int32_t files = SYS_FileOpenCount();
    EXPECT_EQ(TSS_NewMusic(c.kind, c.name.c_str(), c.fromMemory), nullptr);
    EXPECT_EQ(errGetLastError(), c.error);
    EXPECT_EQ(SYS_MemCount(nullptr), blocks);
    EXPECT_EQ(SYS_FileOpenCount(), files);
    if (c.logged) {
      EXPECT_NE(LogText().find(c.logged), std::string::npos);
    }
  }
}

TEST_F(Tss, PlaysTheWholeStreamToTheEnd) {
  // Taken before the music is opened, so the comparison after the release covers the handle, its
  // buffers and the player's thread record.
  const int32_t blocks = SYS_MemCount(nullptr);
  ASSERT_NE(Open(tone2s_), nullptr);
  EXPECT_EQ(music_->format, AL_FORMAT_STEREO16);
  // Sizes are in decoded bytes: 2 s * 44100 frames * 4 bytes per stereo frame = 352,800, the
  // figure also looked for in the log below.
  EXPECT_EQ(TSS_GetMusicSize(music_), 2 * kRate * 4);
  EXPECT_EQ(TSS_GetMusicState(music_), TSS_STOPPED);
  ASSERT_EQ(TSS_PlayMusic(music_), 0);
  EXPECT_EQ(TSS_GetMusicState(music_), TSS_PLAYING);
  ASSERT_TRUE(WaitForState(TSS_ENDED, 6.0));
  EXPECT_NEAR(TSS_GetMusicTime(music_), 2000, 1);
  // Reaching the end gives TSS_ENDED, which is not yet TSS_STOPPED; the stop call makes that
  // change and leaves no thread in the handle.
  EXPECT_EQ(TSS_StopMusic(music_), 0);
  EXPECT_EQ(TSS_GetMusicState(music_), TSS_STOPPED);
  EXPECT_EQ(music_->thread, nullptr);
  EXPECT_EQ(TSS_FreeMusic(&music_), 0);
  EXPECT_EQ(music_, nullptr);
  EXPECT_EQ(SYS_MemCount(nullptr), blocks);

  // The handle is already null here, so Finish only closes the device and reads the file.
  const Wav wav = Finish();
  const Span heard = Audible(wav);
  EXPECT_NEAR(heard.Seconds(kRate), 2.0, 0.06);  // the last queued buffers are heard too
  EXPECT_EQ(LongestGap(wav, heard), 0.0);
  EXPECT_NEAR(Pitch(wav, heard.first, heard.end), 440.0, 2.0);
  // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt(2), about 0.354.
  EXPECT_NEAR(Rms(wav, heard.first, heard.end), 0.5 / std::sqrt(2.0), 0.08);

  const std::string log = LogText();
  EXPECT_NE(log.find("[tss][mus][TSS_Music.cpp:"), std::string::npos);
  EXPECT_NE(log.find("_TSS_MusicPlayer()] [_TSS_MusicPlayer] prefilled buffers: 4\n"), std::string::npos);
  EXPECT_NE(log.find("[_TSS_MusicPlayer] stop playing...\n"), std::string::npos);
  EXPECT_NE(log.find("[vorbis][Vorbis.cpp:"), std::string::npos);
  EXPECT_NE(log.find(" - size: 352800 bytes\n"), std::string::npos);
  EXPECT_NE(log.find("[TSS_FreeMusic] freeing: " + tone2s_ + "\n"), std::string::npos);
}

TEST_F(Tss, MonoStreamPlays) {
  ASSERT_NE(Open(mono_), nullptr);
  EXPECT_EQ(music_->format, AL_FORMAT_MONO16);
  // Two bytes per mono frame. The WAV still has two channels, as Finish expects, because the
  // device mixes to stereo.
  EXPECT_EQ(TSS_GetMusicSize(music_), kRate * 2);
  ASSERT_EQ(TSS_PlayMusic(music_), 0);
  ASSERT_TRUE(WaitForState(TSS_ENDED, 5.0));
  const Wav wav = Finish();
  const Span heard = Audible(wav);
  EXPECT_NEAR(heard.Seconds(kRate), 1.0, 0.06);
  EXPECT_NEAR(Pitch(wav, heard.first, heard.end), 440.0, 2.0);
}

TEST_F(Tss, StopEndsPlaybackAtOnce) {
  ASSERT_NE(Open(tone4s_), nullptr);
  ASSERT_EQ(TSS_PlayMusic(music_), 0);
  Sleep(1.0);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(TSS_StopMusic(music_), 0);
  // Half a second is less than the 0.74 s that four full buffers last, so a stop that waited for a
  // full queue to play out would fail.
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count(), 0.5);
  EXPECT_EQ(TSS_GetMusicState(music_), TSS_STOPPED);
  EXPECT_EQ(music_->thread, nullptr);
  // The device stays open a little longer, so sound that went on after the stop would be recorded
  // and lengthen what is heard.
  Sleep(0.3);
  const Wav wav = Finish();
  const double heard = Audible(wav).Seconds(kRate);
  EXPECT_GT(heard, 0.7);
  EXPECT_LT(heard, 1.3);
}

TEST_F(Tss, PauseHoldsThePlaybackUntilToggledBack) {
  ASSERT_NE(Open(tone2s_), nullptr);
  ASSERT_EQ(TSS_PlayMusic(music_), 0);
  Sleep(0.6);
  ASSERT_EQ(TSS_PauseMusic(music_), 0);
  EXPECT_EQ(TSS_GetMusicState(music_), TSS_PAUSE_TOGGLED);
  Sleep(0.8);
  EXPECT_EQ(TSS_GetMusicState(music_), TSS_PAUSE_TOGGLED);  // the player keeps waiting
  ASSERT_EQ(TSS_PauseMusic(music_), 0);
  // Toggling back does not return the state to TSS_PLAYING, so this state alone does not tell
  // whether the music is paused or resumed.
  EXPECT_EQ(TSS_GetMusicState(music_), TSS_PAUSE_TOGGLED);
  ASSERT_TRUE(WaitForState(TSS_ENDED, 5.0));
  const Wav wav = Finish();
  const Span heard = Audible(wav);
  const double gap = LongestGap(wav, heard);
  EXPECT_NEAR(gap, 0.8, 0.15);
  // Without the silence the full two seconds remain, so the pause neither dropped nor repeated
  // audio.
  EXPECT_NEAR(heard.Seconds(kRate) - gap, 2.0, 0.1);
}

struct SeekCase {
  const char* name;
  double decodedBeforeSeekMs;  // the seek is asked for once the player has decoded this far
  std::function<int32_t(TSS_Music_t*)> seek;
  double heardLow, heardHigh;  // seconds of audio in total
  double finalPitch;           // the pitch at the end of what is heard
  int32_t finalTimeMs;
};

// googletest finds this by argument type and prints the name in failure messages; without it, it
// would dump the raw bytes of the struct.
void PrintTo(const SeekCase& c, std::ostream* out) { *out << c.name; }

class TssSeek : public Tss, public ::testing::WithParamInterface<SeekCase> {};

// The stream holds six half-second steps: 300, 600, ... 1800 Hz.
TEST_P(TssSeek, SeekIsHeardAfterTheQueuedBuffers) {
  const SeekCase& c = GetParam();
  ASSERT_NE(Open(steps_), nullptr);
  ASSERT_EQ(TSS_PlayMusic(music_), 0);
  ASSERT_TRUE(WaitForDecoded(static_cast<int32_t>(c.decodedBeforeSeekMs), 3.0));
  // On a busy machine the player may have decoded past the mark before the request is made;
  // what it decoded is heard before the seek, so the upper bound grows by as much.
  const double decodedLate = std::max(0.0, TSS_GetMusicTime(music_) - c.decodedBeforeSeekMs) / 1000;
  ASSERT_EQ(c.seek(music_), 0);
  ASSERT_TRUE(WaitForState(TSS_ENDED, 6.0));
  // The position at the end of the stream is the same 3000 ms for all requests, since a seek
  // changes what is played but not the stream's length.
  EXPECT_NEAR(TSS_GetMusicTime(music_), c.finalTimeMs, 1);
  const Wav wav = Finish();
  const Span heard = Audible(wav);
  EXPECT_GT(heard.Seconds(kRate), c.heardLow);
  EXPECT_LT(heard.Seconds(kRate), c.heardHigh + decodedLate);
  // Both pitch windows lie within a single half-second step and keep 0.05 s away from its edges,
  // so that neighbouring tones do not blur the measurement.
  EXPECT_NEAR(Pitch(wav, heard.first + Frames(0.05), heard.first + Frames(0.4)), 300.0, 5.0);
  EXPECT_NEAR(Pitch(wav, heard.end - Frames(0.4), heard.end - Frames(0.05)), c.finalPitch, 15.0);
}

// The bounds come from adding up the parts. Forward: 0.74 + 0.5 = 1.24 s, with room for another
// 0.19 s buffer refilled before the request is seen. The byte target 2500 * 44100 / 1000 * 4 =
// 441,000 is the same 2.5 s. To the start: buffers end at 1.49 and 1.67 s, so 1.5 s is passed at
// 1.67, and 1.67 + 3.0 = 4.67 s. Past the end: the plain 3.0 s.
INSTANTIATE_TEST_SUITE_P(
    Requests, TssSeek,
    ::testing::Values(
        // Four prefilled buffers (0.74 s) are heard first, then the stream from 2.5 s (0.5 s left).
        SeekCase{"TimeForward", 743, [](TSS_Music_t* m) { return TSS_SetMusicTime(m, 2500); }, 1.1, 1.6, 1800.0,
                 3000},
        SeekCase{"BytesForward", 743, [](TSS_Music_t* m) { return TSS_SetMusicPos(m, 2500 * 44100 / 1000 * 4); }, 1.1,
                 1.6, 1800.0, 3000},
        // Back to the start once 1.5 s are decoded: what was decoded (1.67 s), then all of it again.
        SeekCase{"TimeToStart", 1500, [](TSS_Music_t* m) { return TSS_SetMusicTime(m, 0); }, 4.3, 5.0, 1800.0, 3000},
        // Out of the stream: the request is ignored and the stream plays through.
        SeekCase{"PastTheEnd", 743, [](TSS_Music_t* m) { return TSS_SetMusicTime(m, 60000); }, 2.9, 3.2, 1800.0,
                 3000}),
    [](const ::testing::TestParamInfo<SeekCase>& info) { return std::string(info.param.name); });

TEST_F(Tss, NegativeSeekTargetsAreRefused) {
  ASSERT_NE(Open(steps_), nullptr);
  EXPECT_EQ(TSS_SetMusicTime(music_, -1), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_INVALID);
  // -4 is a whole stereo frame, so it is refused for its sign and not for its alignment.
  EXPECT_EQ(TSS_SetMusicPos(music_, -4), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_INVALID);
  // Nothing has been played, so there is no player thread that could have taken a pending request
  // and reset these fields.
  EXPECT_EQ(music_->seekMsPending, 0);
  EXPECT_EQ(music_->seekBytesPending, 0);
}

TEST_F(Tss, SeekWhilePausedWaitsForTheResume) {
  ASSERT_NE(Open(steps_), nullptr);
  ASSERT_EQ(TSS_PlayMusic(music_), 0);
  ASSERT_TRUE(WaitForDecoded(743, 3.0));
  Sleep(0.1);  // the source has started
  ASSERT_EQ(TSS_PauseMusic(music_), 0);
  Sleep(0.15);  // a refill already under way finishes
  // Must be read after the short sleep: a refill still running would move the time and make the
  // later comparison fail.
  const int32_t decoded = TSS_GetMusicTime(music_);
  ASSERT_EQ(TSS_SetMusicTime(music_, 2500), 0);
  Sleep(0.4);
  EXPECT_EQ(TSS_GetMusicTime(music_), decoded);  // nothing is refilled while paused
  ASSERT_EQ(TSS_PauseMusic(music_), 0);
  ASSERT_TRUE(WaitForState(TSS_ENDED, 6.0));
  EXPECT_NEAR(TSS_GetMusicTime(music_), 3000, 1);
  const Wav wav = Finish();
  const Span heard = Audible(wav);
  const double gap = LongestGap(wav, heard);
  // The pause spans the two sleeps, 0.15 + 0.4 = 0.55 s.
  EXPECT_NEAR(gap, 0.55, 0.1);
  EXPECT_GT(heard.Seconds(kRate) - gap, 1.1);
  // Heard are the prefilled 0.74 s, perhaps one refill of 0.19 s, and the last 0.5 s from the seek
  // target: 1.24 to 1.43 s.
  EXPECT_LT(heard.Seconds(kRate) - gap, 1.5);
  EXPECT_NEAR(Pitch(wav, heard.end - Frames(0.4), heard.end - Frames(0.05)), 1800.0, 15.0);
}

TEST_F(Tss, LoopPlaysOnSeamlesslyUntilSwitchedOff) {
  ASSERT_NE(Open(tone1s_), nullptr);
  EXPECT_EQ(TSS_SetMusicLoop(music_, 1), 0);
  EXPECT_EQ(TSS_GetMusicLoop(music_), 1);
  ASSERT_EQ(TSS_PlayMusic(music_), 0);
  // After 2.6 s the third pass is being heard, but the decoder is up to 0.74 s ahead and may
  // already be in the fourth. Switching the loop off lets the pass being decoded finish, so three
  // or four passes are both right.
  Sleep(2.6);
  EXPECT_EQ(TSS_GetMusicState(music_), TSS_PLAYING);
  EXPECT_EQ(TSS_SetMusicLoop(music_, 0), 0);
  ASSERT_TRUE(WaitForState(TSS_ENDED, 4.0));
  const Wav wav = Finish();
  const Span heard = Audible(wav);
  // Whole passes of the one-second stream, without a break between them.
  const double passes = heard.Seconds(kRate);
  EXPECT_GE(passes, 2.95);
  // Accepts any whole number of passes; a loop cut off halfway, say at 3.5, is 0.5 from the
  // nearest one and fails.
  EXPECT_NEAR(passes, std::round(passes), 0.06);
  EXPECT_EQ(LongestGap(wav, heard), 0.0);
  EXPECT_NEAR(Pitch(wav, heard.first, heard.end), 440.0, 2.0);
}

TEST_F(Tss, OnePlayerPerHandle) {
  ASSERT_NE(Open(tone4s_), nullptr);
  // The log covers the whole process, with the players of earlier tests in it, so only the
  // increase counts.
  const size_t created = Count(LogText(), "create thread: \"TSS Music Player\"");
  ASSERT_EQ(TSS_PlayMusic(music_), 0);
  SYS_Thread_t* player = music_->thread;
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(TSS_PlayMusic(music_), 0);
  EXPECT_EQ(music_->thread, player);
  // A paused handle still has its player: playing it again resumes it, without another.
  ALint source = 0;
  // The comma operator queries the source first and then compares. The wait is needed because the
  // player starts the source some time after TSS_PlayMusic returns, and OpenAL pauses only a
  // source that is playing.
  ASSERT_TRUE(WaitFor([&] { return alGetSourcei(music_->source, AL_SOURCE_STATE, &source), source == AL_PLAYING; }, 3.0));
  ASSERT_EQ(TSS_PauseMusic(music_), 0);
  alGetSourcei(music_->source, AL_SOURCE_STATE, &source);
  EXPECT_EQ(source, AL_PAUSED);
  EXPECT_EQ(TSS_PlayMusic(music_), 0);
  EXPECT_EQ(music_->thread, player);
  // Resuming through play restores TSS_PLAYING, unlike a second pause call, which leaves
  // TSS_PAUSE_TOGGLED.
  EXPECT_EQ(TSS_GetMusicState(music_), TSS_PLAYING);
  alGetSourcei(music_->source, AL_SOURCE_STATE, &source);
  EXPECT_EQ(source, AL_PLAYING);
  EXPECT_EQ(Count(LogText(), "create thread: \"TSS Music Player\""), created + 1);
  EXPECT_EQ(TSS_StopMusic(music_), 0);
}

TEST_F(Tss, PlayAfterTheEndStartsAFreshPlayer) {
  const int32_t blocks = SYS_MemCount(nullptr);
  ASSERT_NE(Open(tone1s_), nullptr);
  ASSERT_EQ(TSS_PlayMusic(music_), 0);
  ASSERT_TRUE(WaitForState(TSS_ENDED, 4.0));
  // The stream stands at its end and no player is decoding, so the rewind is requested first and
  // the player started next carries it out.
  ASSERT_EQ(TSS_SetMusicTime(music_, 0), 0);
  ASSERT_EQ(TSS_PlayMusic(music_), 0);
  EXPECT_EQ(TSS_GetMusicState(music_), TSS_PLAYING);
  ASSERT_TRUE(WaitForState(TSS_ENDED, 4.0));
  EXPECT_EQ(TSS_FreeMusic(&music_), 0);
  EXPECT_EQ(SYS_MemCount(nullptr), blocks);  // both thread records are gone
  const Wav wav = Finish();
  const Span heard = Audible(wav);
  // The device stays open between the two plays, so the WAV holds both seconds and the silence
  // before the second player starts; that gap is taken out.
  EXPECT_NEAR(heard.Seconds(kRate) - LongestGap(wav, heard), 2.0, 0.1);
}

TEST_F(Tss, VolumeAcceptsZeroToOneAndScalesTheOutput) {
  ASSERT_NE(Open(tone1s_), nullptr);
  EXPECT_FLOAT_EQ(TSS_GetMusicVolume(music_), 1.0f);
  struct Case {
    float gain;
    int32_t result;
    float after;
  };
  // Order matters: a refused value must leave the one accepted before it, so 1.5 keeps 0.5 and
  // -0.1 keeps 0. NaN is false in every ordered comparison, so a check for "below 0 or above 1"
  // alone would let it through. The last row sets the volume for the playback below.
  const Case cases[] = {
      {0.5f, 0, 0.5f},  {1.5f, -1, 0.5f}, {0.0f, 0, 0.0f},  {-0.1f, -1, 0.0f},
      {1.0f, 0, 1.0f},  {std::numeric_limits<float>::quiet_NaN(), -1, 1.0f}, {0.25f, 0, 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gain);
    EXPECT_EQ(TSS_SetMusicVolume(music_, c.gain), c.result);
    if (c.result != 0) {
      EXPECT_EQ(errGetLastError(), SYS_ERR_INVALID);
    }
    EXPECT_FLOAT_EQ(TSS_GetMusicVolume(music_), c.after);
  }
  ASSERT_EQ(TSS_PlayMusic(music_), 0);
  ASSERT_TRUE(WaitForState(TSS_ENDED, 4.0));
  const Wav wav = Finish();
  // At a quarter of the volume the tone peaks at only 0.125, so the threshold for audible sound is
  // set explicitly low.
  const Span heard = Audible(wav, 0.005f);
  // 0.25 * 0.354 gives about 0.088.
  EXPECT_NEAR(Rms(wav, heard.first, heard.end), 0.25 * 0.5 / std::sqrt(2.0), 0.03);
}

struct DamageCase {
  const char* name;
  // Changes the file's bytes in place and may also resize them.
  std::function<void(std::vector<uint8_t>&)> damage;
  double heardHigh;
};

void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

class TssDamaged : public Tss, public ::testing::WithParamInterface<DamageCase> {};

// A damaged stream still opens; it plays what can be decoded and ends.
TEST_P(TssDamaged, PlaysWhatItCanAndEnds) {
  // The damage is done to a copy in memory and written under a name of its own, so the shared tone
  // stays whole for the other cases.
  std::vector<uint8_t> bytes = ReadBytes(noisy_);
  GetParam().damage(bytes);
  const std::string path = Scratch().File(std::string("damaged-") + GetParam().name + ".ogg");
  WriteBytes(path, bytes);
  ASSERT_NE(Open(path), nullptr);
  ASSERT_EQ(TSS_PlayMusic(music_), 0);
  ASSERT_TRUE(WaitForState(TSS_ENDED, 6.0));
  const Wav wav = Finish();
  const double heard = Audible(wav).Seconds(kRate);
  EXPECT_GT(heard, 0.5);
  EXPECT_LT(heard, GetParam().heardHigh);
}

// Half of the file holds about 2 s of the 4 s tone, hence the bound of 2.3. Garbage inside leaves
// the length of the file alone, so up to the full 4 s may be heard.
INSTANTIATE_TEST_SUITE_P(
    Files, TssDamaged,
    ::testing::Values(DamageCase{"Truncated", [](std::vector<uint8_t>& b) { b.resize(b.size() / 2); }, 2.3},
                      DamageCase{"GarbageInside",
                                 [](std::vector<uint8_t>& b) {
                                   const std::vector<uint8_t> noise = NoiseBytes(4000, 5);
                                   // Overwrites without growing the vector, so the 4000 bytes must
                                   // fit into the last two thirds: the file has to be at least
                                   // 6000 bytes long.
                                   std::copy(noise.begin(), noise.end(), b.begin() + b.size() / 3);
                                 },
                                 4.1}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

TEST_F(Tss, ReadsThroughTheVirtualFileSystem) {
  const std::filesystem::path folder = Scratch().path() / "mounted";
  std::filesystem::create_directories(folder);
  // copy_file throws if the target exists, so this relies on a scratch folder in which the test
  // has not run before.
  std::filesystem::copy_file(tone1s_, folder / "mounted-tone.ogg");
  ASSERT_EQ(SYS_FilePackOpen(folder.string().c_str()), 0);
  // A bare name without the scratch path, so the mounted folder has to lead to the copy.
  ASSERT_NE(Open("mounted-tone.ogg"), nullptr);
  EXPECT_EQ(TSS_GetMusicSize(music_), kRate * 4);
  ASSERT_EQ(TSS_PlayMusic(music_), 0);
  ASSERT_TRUE(WaitForState(TSS_ENDED, 4.0));
  const Wav wav = Finish();
  EXPECT_NEAR(Audible(wav).Seconds(kRate), 1.0, 0.06);
}
