// Baking value tracks into keys: every interpolation stays within 0.5 of the track at every
// whole millisecond of the operator's keys, steps and lines need few keys, other tracks are
// left alone, and a track that needs more keys than a project holds is refused; and the
// binary track files: names, round trip and malformed files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/effects/operators.h"
#include "engine/effects/track_bake.h"
#include "engine/effects/track_dump.h"

namespace {

// One empty list for each post program, so SyncBindings adds no shader tracks and the bindings
// come from the operators alone.
const std::vector<std::string> kNoUniforms[kSyncPostPrograms] = {};

// One value track and the most keys its baking may take. The tracks use the default timing of 16
// rows a second, so row 8 is 500 ms, row 16 is 1000 ms and row 32 is 2000 ms, the end of the
// operator's key.
struct BakeCase {
  const char* what;
  std::vector<SyncKey> keys;
  size_t maxKeys;  // the baked keys of the one operator key [0, 2000]
};

TEST(SyncBake, StaysWithinHalfOfTheTrackAtEveryMillisecond) {
  // The limits follow from the shapes. Three steps starting at 0, 500 and 1000 ms fit three
  // constant keys, and a straight line over the whole two seconds fits one linear key, with one to
  // spare. Smooth and ramp curves have to be approximated piece by piece, so their limits are
  // looser.
  const BakeCase cases[] = {
      {"steps", {{0, 100, SYNC_STEP}, {8, 300, SYNC_STEP}, {16, -50, SYNC_STEP}}, 3},
      {"a line", {{0, 0, SYNC_LINEAR}, {32, 1000, SYNC_STEP}}, 2},
      {"smooth", {{0, 0, SYNC_SMOOTH}, {16, 1000, SYNC_STEP}}, 60},
      {"ramp", {{0, 100, SYNC_RAMP}, {16, 0, SYNC_STEP}}, 60},
      {"fractional values", {{0, 0.3f, SYNC_LINEAR}, {20, 77.7f, SYNC_SMOOTH}, {30, 10.25f, SYNC_STEP}}, 80},
  };
  for (const BakeCase& c : cases) {
    VQX_Project project;
    ASSERT_EQ(VqxAllocate(&project, 0, 0, 2), 0);
    project.operators[0].type = VQX_OP_CLEAR;
    project.operators[0].name = ShortString("bg");
    project.operators[1].type = VQX_OP_NOISE;
    for (VQX_Operator* op : {&project.operators[0], &project.operators[1]}) {
      ASSERT_EQ(VqxAllocateKeys(op, 1), 0);
      // The fourth member is `from`, here 5. That value shows further down whether a key survived
      // untouched.
      op->keys[0] = VQX_Key{0, 2000, VQX_EASE_LINEAR, 5, 6, 7};
    }
    SyncTrackFile file;
    file.tracks.emplace_back("clear:bg");
    for (const SyncKey& k : c.keys) file.tracks[0].SetKey(k);
    // A component track of the same operator, with a key of its own. It must not leak into the
    // baked values, which are compared with the value track, tracks[0], only.
    file.tracks.emplace_back("clear:bg.red");
    file.tracks[1].SetKey({0, 9, SYNC_LINEAR});
    SyncDriver driver;
    // Bind has to come before the baking, because SyncBakeValues takes the tracks from the driver
    // and not from the file.
    driver.Bind(project, SyncBindings(project, kNoUniforms), file);
    std::string error;
    ASSERT_TRUE(SyncBakeValues(&project, driver, &error)) << c.what << ": " << error;
    const VQX_Operator& op = project.operators[0];
    EXPECT_LE(static_cast<size_t>(op.keycount), c.maxKeys) << c.what;
    // The baked keys together still span exactly the old key, from 0 to 2000.
    EXPECT_EQ(op.keys[0].start, 0) << c.what;
    EXPECT_EQ(op.keys[op.keycount - 1].end, 2000) << c.what;
    for (int32_t k = 0; k < op.keycount; ++k) {
      if (k > 0) {
        // A key's end belongs to the key, so the next one starts a millisecond later: a key ending
        // at 499 is followed by one starting at 500.
        EXPECT_EQ(op.keys[k].start, op.keys[k - 1].end + 1) << c.what << ": keys neither gap nor overlap";
      }
      // Checks the baked key against the original track and not against the driver. The 0.001
      // above one half leaves room for floating-point rounding.
      EXPECT_LE(SyncBakeError(op.keys[k], file.tracks[0], file.timing), 0.501) << c.what << " key " << k;
    }
    // The noise operator has no name and the file holds no track for it, so its single key and the
    // `from` of 5 must come through unchanged.
    EXPECT_EQ(project.operators[1].keycount, 1) << "an operator without a value track keeps its keys";
    EXPECT_EQ(project.operators[1].keys[0].from, 5);
    VqxFree(&project);
  }
}

TEST(SyncBake, RefusesAnOperatorThatWouldNeedTooManyKeys) {
  VQX_Project project;
  ASSERT_EQ(VqxAllocate(&project, 0, 0, 1), 0);
  project.operators[0].type = VQX_OP_CLEAR;
  ASSERT_EQ(VqxAllocateKeys(&project.operators[0], 1), 0);
  project.operators[0].keys[0] = VQX_Key{0, 60000, VQX_EASE_LINEAR, 5, 6, 7};
  SyncTrackFile file;
  file.tracks.emplace_back("clear:0");
  // Rows are 62.5 ms apart, so 900 rows cover 56.25 s of the 60 s key. The value jumps by 100 from
  // row to row, so no key can span two rows and stay within 0.5. The operator would need at least
  // 900 keys.
  for (uint32_t row = 0; row < 900; ++row) file.tracks[0].SetKey({row, static_cast<float>(row % 2 * 100), SYNC_STEP});
  SyncDriver driver;
  driver.Bind(project, SyncBindings(project, kNoUniforms), file);
  std::string error;
  EXPECT_FALSE(SyncBakeValues(&project, driver, &error));
  // The operator has no name, so the message must identify it by its index, as clear:0.
  EXPECT_NE(error.find("clear:0"), std::string::npos) << error;
  EXPECT_EQ(project.operators[0].keycount, 1) << "the project stays as it was";
  VqxFree(&project);
}

// A byte that cannot stay as it is becomes a dash and two hex digits: the colon turns into -3a and
// the space into -20. Letters, digits, dots, underscores and slashes stay, so a slash in a track
// name leads into a subfolder. The byte 0xff must give exactly -ff, which needs it treated as
// unsigned.
TEST(SyncTrackDump, NamesFilesAsTheClientsDo) {
  EXPECT_EQ(SyncTrackDumpName("clear:bg.red"), "sync_clear-3abg.red.track");
  EXPECT_EQ(SyncTrackDumpName("a b/c_D9"), "sync_a-20b/c_D9.track");
  EXPECT_EQ(SyncTrackDumpName("\xff"), "sync_-ff.track");
}

TEST(SyncTrackDump, RoundTripsAndRefusesMalformedFiles) {
  const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "sync_dump";
  std::filesystem::create_directories(dir);
  SyncTrack track("t");
  track.SetKey({0, 1.5f, SYNC_RAMP});
  track.SetKey({99, -2, SYNC_SMOOTH});
  std::string error;
  ASSERT_TRUE(SyncWriteTrackDump(dir / "t.track", track, &error)) << error;
  // The file is a four-byte key count followed by nine bytes a key: four for the row, four for the
  // value and one for the interpolation. Two keys make 22 bytes.
  EXPECT_EQ(std::filesystem::file_size(dir / "t.track"), 4u + 2 * 9);
  SyncTrack read("t");
  ASSERT_TRUE(SyncReadTrackDump(dir / "t.track", &read, &error)) << error;
  ASSERT_EQ(read.Keys().size(), 2u);
  EXPECT_EQ(read.Keys()[1].row, 99u);
  EXPECT_EQ(read.Keys()[1].value, -2);
  EXPECT_EQ(read.Keys()[0].interpolation, SYNC_RAMP);

  struct Bad {
    const char* what;
    // A std::string with explicit lengths, because the bytes contain zeros that would end a C
    // string early.
    std::string bytes;
  } bad[] = {
      {"empty", ""},
      {"count beyond the file", std::string("\x02\0\0\0", 4) + std::string(9, '\0')},
      {"negative count", std::string("\xff\xff\xff\xff", 4)},
      {"negative row", std::string("\x01\0\0\0\xff\xff\xff\xff\0\0\0\0\0", 13)},
      {"interpolation 4", std::string("\x01\0\0\0\0\0\0\0\0\0\0\0\x04", 13)},
      {"not a number", std::string("\x01\0\0\0\0\0\0\0\0\0\xc0\x7f\x01", 13)},
  };
  for (const Bad& b : bad) {
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // the read below.
    std::ofstream(dir / "bad.track", std::ios::binary) << b.bytes;
    // A fresh copy with two keys for each case, so a reader that cleared or partly filled the
    // track before refusing would be noticed.
    SyncTrack kept = read;
    EXPECT_FALSE(SyncReadTrackDump(dir / "bad.track", &kept, &error)) << b.what;
    EXPECT_EQ(kept.Keys().size(), 2u) << b.what << ": the track stays as it was";
  }
  EXPECT_FALSE(SyncReadTrackDump(dir / "missing.track", &read, &error));
  std::filesystem::remove_all(dir);
}

}  // namespace
