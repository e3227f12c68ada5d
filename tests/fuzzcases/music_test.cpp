// Soundtracks whose bytes once upset the music player.
#include <gtest/gtest.h>

#include "framework/sound/TSS_Music.h"
#include "tests/fuzzcases/fuzzcases.h"

namespace {

class MusicCase : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(TSS_Init(515), 0); }
  void TearDown() override {
    if (music_) TSS_FreeMusic(&music_);
    TSS_Done();
  }
  TSS_Music_t* music_ = nullptr;
};

// The last page's granule position claims 2^62 samples: the decoded size in bytes
// overflowed. The stream still opens and plays what it holds; its size is unknown.
TEST_F(MusicCase, LastPageClaimingMoreSamplesThanAByteCountHoldsGivesUnknownSize) {
  music_ = TSS_NewMusic(TSS_KIND_VORBIS, fuzzcases::Input("music_huge_granule.ogg").c_str(), 0);
  ASSERT_NE(music_, nullptr);
  EXPECT_EQ(TSS_GetMusicSize(music_), 0);
  EXPECT_GT(music_->fill(music_, music_->buffers[0]), 0);
}

}  // namespace
