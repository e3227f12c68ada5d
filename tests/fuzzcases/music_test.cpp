// Soundtracks whose bytes once upset the music player.
#include <gtest/gtest.h>

#include "framework/base/file.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"
#include "framework/sound/TSS_Music.h"
#include "tests/fuzzcases/fuzzcases.h"

// libvorbisfile 1.3.7 loses a serial number list inside ov_open_callbacks when the second
// link of a chained stream has broken headers; nothing of it reaches the caller.
extern "C" const char* __lsan_default_suppressions() { return "leak:libvorbisfile.so\n"; }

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

// A chained stream whose second link is not Vorbis: the decoder refuses the whole file
// and hands the open file back; the player closes it and keeps no block of its own.
TEST_F(MusicCase, ChainedStreamWithBrokenSecondLinkIsRefusedWithoutLeftovers) {
  uint32_t bytesBefore = 0, bytesAfter = 0;
  const int32_t blocksBefore = SYS_MemCount(&bytesBefore);
  music_ = TSS_NewMusic(TSS_KIND_VORBIS, fuzzcases::Input("music_chain_bad_second_link.ogg").c_str(), 0);
  EXPECT_EQ(music_, nullptr);
  EXPECT_EQ(errGetLastError(), SYS_ERR_NOT_FOUND);
  EXPECT_EQ(SYS_FileOpenCount(), 0);
  EXPECT_EQ(SYS_MemCount(&bytesAfter), blocksBefore);
  EXPECT_EQ(bytesAfter, bytesBefore);
}

}  // namespace
