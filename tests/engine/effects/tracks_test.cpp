// Sync tracks: the four interpolations against exact values, keys set and deleted in any
// order, the row grid, and the track file read, checked and written back with what the
// reader does not use kept.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/effects/track_file.h"
#include "engine/effects/tracks.h"

namespace {

// The row is a double because playback falls between rows; keys themselves sit on whole rows.
struct ValueCase {
  const char* what;
  uint8_t interpolation;
  double row;
  float expected;
};

// Keys at rows 10 (value 2) and 20 (value 6); the first key's interpolation varies.
TEST(SyncTrack, InterpolatesBetweenKeysByTheFirstKeysType) {
  // With t = (row - 10) / 10 the value is 2 + 4 * f(t), where f is 0 for step, t for linear, t * t
  // * (3 - 2t) for smooth and t * t for ramp. At row 12.5, t is 0.25: smooth gives 0.0625 * 2.5 =
  // 0.15625, and ramp gives 2 + 4 * 0.0625 = 2.25. Outside the keys the nearest key's value holds.
  const ValueCase cases[] = {
      {"step holds", SYNC_STEP, 15, 2},
      {"step just before the next key", SYNC_STEP, 19.99, 2},
      {"linear halfway", SYNC_LINEAR, 15, 4},
      {"linear at a fractional row", SYNC_LINEAR, 12.5, 3},
      {"smooth halfway", SYNC_SMOOTH, 15, 4},
      {"smooth a quarter", SYNC_SMOOTH, 12.5, 2 + 4 * 0.15625f},
      {"ramp halfway", SYNC_RAMP, 15, 3},
      {"ramp a quarter", SYNC_RAMP, 12.5, 2.25f},
      {"at the first key", SYNC_LINEAR, 10, 2},
      {"at the second key", SYNC_LINEAR, 20, 6},
      {"before the first key", SYNC_LINEAR, 3.5, 2},
      {"after the last key", SYNC_RAMP, 1e6, 6},
  };
  for (const ValueCase& c : cases) {
    SyncTrack track("t");
    // The later key goes in first, so a track that did not sort would fail here as well. Its own
    // interpolation has no effect, as no key follows it.
    track.SetKey({20, 6, SYNC_LINEAR});
    track.SetKey({10, 2, c.interpolation});
    EXPECT_NEAR(track.ValueAt(c.row), c.expected, 1e-5) << c.what;
  }
}

TEST(SyncTrack, KeepsKeysSortedAndReplacesTheKeyOfARow) {
  SyncTrack track("t");
  EXPECT_EQ(track.ValueAt(5), 0) << "a track without keys";
  for (uint32_t row : {30u, 10u, 20u}) track.SetKey({row, static_cast<float>(row), SYNC_LINEAR});
  // Row 20 already has a key, so the count stays at three and both the value and the interpolation
  // are replaced.
  track.SetKey({20, -1, SYNC_STEP});
  ASSERT_EQ(track.Keys().size(), 3u);
  EXPECT_EQ(track.Keys()[0].row, 10u);
  EXPECT_EQ(track.Keys()[1].value, -1);
  EXPECT_EQ(track.Keys()[2].row, 30u);
  EXPECT_FLOAT_EQ(track.ValueAt(25), -1) << "the replaced key steps";
  // The result tells whether there was a key to delete, so the second call on the same row returns
  // false.
  EXPECT_TRUE(track.DeleteKey(20));
  EXPECT_FALSE(track.DeleteKey(20));
  EXPECT_FLOAT_EQ(track.ValueAt(20), 20) << "linear from 10 to 30 once the middle key is gone";
  // Comparisons with NaN are false, so a search for the row has to end somewhere defined; the
  // first key is the agreed result.
  EXPECT_FLOAT_EQ(track.ValueAt(NAN), 10) << "a row that is not a number gives the first key";
}

TEST(SyncTiming, MapsMillisecondsToRowsAndBack) {
  // 120 beats a minute are 2 a second, and 8 rows a beat make 16 rows a second, or 62.5 ms a row.
  const SyncTiming standard;  // 120 bpm, 8 rows per beat: 16 rows a second
  EXPECT_DOUBLE_EQ(standard.RowAt(1000), 16);
  EXPECT_DOUBLE_EQ(standard.RowAt(62.5), 1);
  EXPECT_DOUBLE_EQ(standard.MsAt(16), 1000);
  // 90 / 60 * 4 = 6 rows a second, hence 360 rows in a minute.
  const SyncTiming slow{90, 4};
  EXPECT_DOUBLE_EQ(slow.RowAt(60000), 360);
  EXPECT_TRUE(slow.Valid());
  // A zero tempo or zero rows a beat would put the whole time line on row 0, with no way back from
  // a row to milliseconds.
  EXPECT_FALSE((SyncTiming{0, 8}.Valid()));
  EXPECT_FALSE((SyncTiming{120, 0}.Valid()));
}

// A document with more in it than the reader uses: the folded, color and highlightRowStep
// attributes and the bookmarks have no counterpart in SyncTrack or SyncTiming. The timing differs
// from the defaults of 120 and 8, so a reader that ignored those attributes would be caught.
const char kEditorFile[] = R"(<?xml version="1.0" encoding="utf-8"?>
<sync rows="10000">
  <tracks rows="10000" startRow="0" endRow="10000" rowsPerBeat="4" beatsPerMin="90" highlightRowStep="8">
    <track name="clear:bg" folded="0" muteKeyCount="0" color="ffb27474">
      <key row="0" value="1.5" interpolation="1"/>
      <key row="32" value="-2" interpolation="3"/>
    </track>
    <track name="unbound:elsewhere" color="ff00ff00">
      <key row="4" value="7" interpolation="0"/>
    </track>
  </tracks>
  <bookmarks>
    <bookmark track="0" row="16"/>
  </bookmarks>
</sync>
)";

TEST(SyncTrackFile, ReadsTheEditorsDocument) {
  SyncTrackFile file;
  std::string error;
  ASSERT_TRUE(SyncParseTrackXml(kEditorFile, &file, &error)) << error;
  EXPECT_DOUBLE_EQ(file.timing.beatsPerMin, 90);
  EXPECT_EQ(file.timing.rowsPerBeat, 4);
  ASSERT_EQ(file.tracks.size(), 2u);
  const SyncTrack* bg = file.Find("clear:bg");
  ASSERT_NE(bg, nullptr);
  ASSERT_EQ(bg->Keys().size(), 2u);
  EXPECT_EQ(bg->Keys()[1].row, 32u);
  EXPECT_FLOAT_EQ(bg->Keys()[1].value, -2);
  // The file stores interpolations as numbers, and 3 is the ramp.
  EXPECT_EQ(bg->Keys()[1].interpolation, SYNC_RAMP);
}

TEST(SyncTrackFile, WritesBackWhatItDoesNotUse) {
  SyncTrackFile file;
  std::string error;
  ASSERT_TRUE(SyncParseTrackXml(kEditorFile, &file, &error)) << error;
  // One change to an existing track and one new track, so the writer has to merge its keys into
  // the kept document and not merely return the text it read.
  file.Find("clear:bg")->SetKey({64, 0.25f, SYNC_SMOOTH});
  file.tracks.emplace_back("draw-scene:0.eye.x");
  file.tracks.back().SetKey({1, 3, SYNC_LINEAR});
  const std::string written = SyncTrackXml(file);
  for (const char* kept : {"highlightRowStep=\"8\"", "startRow=\"0\"", "color=\"ffb27474\"", "folded=\"0\"",
                           "<bookmark track=\"0\" row=\"16\"/>", "name=\"unbound:elsewhere\""})
    EXPECT_NE(written.find(kept), std::string::npos) << kept << " lost in\n" << written;
  // Reading the result again proves that it is still well-formed and that the edits arrived, which
  // the text search above cannot show.
  SyncTrackFile again;
  ASSERT_TRUE(SyncParseTrackXml(written, &again, &error)) << error << "\n" << written;
  EXPECT_EQ(again.timing.rowsPerBeat, 4);
  ASSERT_EQ(again.tracks.size(), 3u);
  const SyncTrack* bg = again.Find("clear:bg");
  ASSERT_NE(bg, nullptr);
  ASSERT_EQ(bg->Keys().size(), 3u);
  EXPECT_FLOAT_EQ(bg->Keys()[2].value, 0.25f);
  EXPECT_EQ(bg->Keys()[2].interpolation, SYNC_SMOOTH);
  ASSERT_NE(again.Find("draw-scene:0.eye.x"), nullptr);
  EXPECT_EQ(again.Find("unbound:elsewhere")->Keys().size(), 1u);
}

TEST(SyncTrackFile, KeepsValuesExactThroughTheText) {
  SyncTrackFile file;
  file.tracks.emplace_back("v");
  // Values that a short decimal text would lose: 0.1 and a third have no exact binary form, a
  // float needs up to nine significant digits to come back unchanged, and 3.4e38 lies just below
  // the float limit. 16777217 is already rounded to 16777216 by the literal, and that float is
  // what must return.
  const float values[] = {0.1f, -1e-20f, 3.4e38f, 16777217.0f, 1.0f / 3};
  for (uint32_t i = 0; i < std::size(values); ++i) file.tracks[0].SetKey({i, values[i], SYNC_LINEAR});
  // The largest row allowed must pass the range check on reading; it sorts last, after the small
  // rows.
  file.tracks[0].SetKey({kSyncMaxRow, 1, SYNC_STEP});
  SyncTrackFile again;
  std::string error;
  ASSERT_TRUE(SyncParseTrackXml(SyncTrackXml(file), &again, &error)) << error;
  ASSERT_EQ(again.tracks[0].Keys().size(), std::size(values) + 1);
  // Compared with EXPECT_EQ on purpose, since a tolerance would hide lost digits.
  for (uint32_t i = 0; i < std::size(values); ++i) EXPECT_EQ(again.tracks[0].Keys()[i].value, values[i]);
  EXPECT_EQ(again.tracks[0].Keys().back().row, kSyncMaxRow);
}

TEST(SyncTrackFile, RefusesMalformedDocumentsWithTheReason) {
  struct Case {
    const char* text;
    // A part of the expected message, enough to show that the document was refused for the
    // intended fault. Row 4294967296 is 2^32, which would wrap to 0 in 32 bits. 1e39 is a valid
    // double but too large for a float, and a missing value is reported like one that is not
    // finite.
    const char* reason;
  } cases[] = {
      {"", "not well-formed"},
      {"<sync><tracks>", "not well-formed"},
      {"<other/>", "root element is <other>"},
      {"<sync><tracks><track name=\"a\"><key row=\"-1\" value=\"0\"/></track></tracks></sync>", "track a: key"},
      {"<sync><tracks><track name=\"a\"><key row=\"4294967296\" value=\"0\"/></track></tracks></sync>", "no row"},
      {"<sync><tracks><track name=\"a\"><key row=\"1\" value=\"nan\"/></track></tracks></sync>", "finite"},
      {"<sync><tracks><track name=\"a\"><key row=\"1\" value=\"1e39\"/></track></tracks></sync>", "finite"},
      {"<sync><tracks><track name=\"a\"><key row=\"1\"/></track></tracks></sync>", "finite"},
      {"<sync><tracks><track name=\"a\"><key row=\"1\" value=\"1\" interpolation=\"4\"/></track></tracks></sync>",
       "interpolation 4"},
      {"<sync><tracks><track><key row=\"1\" value=\"1\"/></track></tracks></sync>", "no name"},
      {"<sync><tracks><track name=\"a\"/><track name=\"a\"/></tracks></sync>", "twice"},
      {"<sync><tracks beatsPerMin=\"0\"/></sync>", "beatsPerMin"},
      {"<sync><tracks rowsPerBeat=\"x\"/></sync>", "rowsPerBeat"},
      {"<sync><tracks rowsPerBeat=\"3270008263\"/></sync>", "rowsPerBeat"},
  };
  for (const Case& c : cases) {
    SyncTrackFile file;
    std::string error;
    const bool read = SyncParseTrackXml(c.text, &file, &error);
    if (!*c.reason) continue;  // only that it ends
    EXPECT_FALSE(read) << c.text;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << ": " << error;
    // The caller's file must stay empty even when the fault comes after a track has been started.
    EXPECT_TRUE(file.tracks.empty()) << "a refused document left tracks behind: " << c.text;
  }
  // Five thousand nested elements that are left open. The parser has to come back with a refusal
  // at this depth too.
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += "<a>";
  // Declared entities are not expanded: nested ones end quickly, refused or kept as written.
  std::string bomb = "<!DOCTYPE sync [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">";
  // The entities b to k each refer ten times to the one before, so &k; stands for 10^10 copies of
  // a's text and the track name for twice that. Expanding them would exhaust memory or time.
  for (char e = 'b'; e <= 'k'; ++e) {
    bomb += std::string("<!ENTITY ") + e + " \"";
    for (int i = 0; i < 10; ++i) bomb += std::string("&") + char(e - 1) + ";";
    bomb += "\">";
  }
  bomb += "]><sync><tracks><track name=\"&k;&k;\"/></tracks></sync>";
  SyncTrackFile bombed;
  std::string why;
  // Either outcome is accepted, as long as the call returns. If the document is read, the name
  // must still hold the references as written.
  if (SyncParseTrackXml(bomb, &bombed, &why)) {
    ASSERT_EQ(bombed.tracks.size(), 1u);
    EXPECT_EQ(bombed.tracks[0].Name(), "&k;&k;");
  }
  SyncTrackFile file;
  std::string error;
  EXPECT_FALSE(SyncParseTrackXml("<sync>" + deep, &file, &error));
}

TEST(SyncTrackFile, WritesAtomicallyOverTheOldFile) {
  const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "sync_track_file";
  std::filesystem::create_directories(dir);
  const std::filesystem::path path = dir / "demo.rocket";
  std::ofstream(path) << "old";
  SyncTrackFile file;
  file.tracks.emplace_back("a");
  file.tracks[0].SetKey({2, 5, SYNC_RAMP});
  std::string error;
  ASSERT_TRUE(SyncWriteTrackFile(path, file, &error)) << error;
  // The new content goes through a temporary file beside the target; a finished write must not
  // leave it behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "demo.rocket.tmp"));
  std::ifstream in(path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("<key row=\"2\" value=\"5\" interpolation=\"3\"/>"), std::string::npos) << text;
  // The writer does not create missing folders; it fails and says so.
  EXPECT_FALSE(SyncWriteTrackFile(dir / "missing" / "x.rocket", file, &error));
  EXPECT_NE(error.find("cannot"), std::string::npos);
  std::filesystem::remove_all(dir);
}

}  // namespace
