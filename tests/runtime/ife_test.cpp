// Layer animation files: parsing (comments, fields, counts, malformed files) and the
// evaluation of a layer's keys at a time.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "framework/base/file.h"
#include "runtime/ife/ife.h"
#include "tests/support/base_run.h"

namespace {

// Each test parses into the same ife_ and error_, and the parsed layers must outlive the closed
// file. A test that parses twice has to free ife_ in between.
class IfeFileTest : public testing::Test {
 protected:
  void SetUp() override { dir_ = std::make_unique<TempDir>(); }
  void TearDown() override {
    // Also runs after a failed parse, when ife_ holds no layers.
    IfeFree(&ife_);
    dir_.reset();
  }
  // Parses the text as "test.ife"; answers the parser's result.
  int32_t Parse(const std::string& text) {
    WriteText(dir_->path() / "test.ife", text);
    SYS_File_t* file = SYS_FileOpen("test.ife", SYS_FILE_TEXT);
    EXPECT_NE(file, nullptr);
    // -2 keeps a file that could not be opened apart from the parser's own failure, -1.
    if (!file) return -2;
    int32_t result = IfeParse(file, "test.ife", &ife_, &error_);
    SYS_FileClose(file);
    return result;
  }

  ife_interface ife_{};
  std::string error_;

 private:
  std::unique_ptr<TempDir> dir_;
};

// The layer count and a second header number come first. Each layer then has three text lines, the
// key count, the blend mode and its key lines. A key line holds time, x, y, easing, angle, width,
// height, red, green, blue and alpha.
const char* const kTwoLayers =
    "2\n"
    "7\n"
    "white.tga\n"
    "second\n"
    "third\n"
    "2\n"
    "2\n"
    "0 640 360 1 0 1280 720 255 255 255 0\n"
    "# a comment between keys\n"
    "1000 640 360 0 90 1280 720 255 128 0 255\n"
    "# a comment before a layer\n"
    "BUF0.JPG\n"
    "\n"
    "  padded third  \n"
    "1\n"
    "261\n"
    "-5 10.5 -20 2 0 64 32 1 2 3 4\n";

TEST_F(IfeFileTest, ReadsLayersKeysAndCommentsBetweenThem) {
  ASSERT_EQ(Parse(kTwoLayers), 0) << error_;
  ASSERT_EQ(ife_.layerCount, 2);
  EXPECT_EQ(ife_.header2, 7);
  const ife_layer& white = ife_.layers[0];
  EXPECT_EQ(white.name.view(), "white.tga");
  EXPECT_EQ(white.text2.view(), "second");
  EXPECT_EQ(white.text3.view(), "third");
  EXPECT_EQ(white.blend, 2);
  ASSERT_EQ(white.keyCount, 2);
  EXPECT_EQ(white.keys[0].time, 0);
  EXPECT_EQ(white.keys[0].easing, 1);
  EXPECT_FLOAT_EQ(white.keys[0].width, 1280);
  EXPECT_EQ(white.keys[1].time, 1000);
  EXPECT_FLOAT_EQ(white.keys[1].angle, 90);
  EXPECT_FLOAT_EQ(white.keys[1].green, 128);
  EXPECT_FLOAT_EQ(white.keys[1].alpha, 255);

  const ife_layer& buf = ife_.layers[1];
  EXPECT_EQ(buf.name.view(), "BUF0.JPG");
  EXPECT_EQ(buf.text2.view(), "");  // an empty line is a used line, not a comment
  EXPECT_EQ(buf.text3.view(), "padded third");
  EXPECT_EQ(buf.blend, 5);  // 261: the low 8 bits
  ASSERT_EQ(buf.keyCount, 1);
  EXPECT_EQ(buf.keys[0].time, -5);
  EXPECT_FLOAT_EQ(buf.keys[0].x, 10.5f);
  EXPECT_FLOAT_EQ(buf.keys[0].y, -20);
  EXPECT_EQ(buf.keys[0].easing, 2);
  EXPECT_FLOAT_EQ(buf.keys[0].blue, 3);
  // Parsing leaves the texture at 0.
  EXPECT_EQ(buf.texture, 0u);
}

// Truncation would turn 10.6 into 10 and 0.7 into 0; rounding gives 11 and 1.
TEST_F(IfeFileTest, RoundsTimeAndEasingToTheNearestInteger) {
  ASSERT_EQ(Parse("1\n0\na.tga\nb\nc\n2\n0\n"
                  "10.6 0 0 0.7 0 1 1 1 1 1 1\n"
                  "20.5 0 0 1.2 0 1 1 1 1 1 1\n"),
            0)
      << error_;
  EXPECT_EQ(ife_.layers[0].keys[0].time, 11);
  EXPECT_EQ(ife_.layers[0].keys[0].easing, 1);
  EXPECT_EQ(ife_.layers[0].keys[1].time, 20);  // halves to even
  EXPECT_EQ(ife_.layers[0].keys[1].easing, 1);
}

// Fields are split at every single space, so the second space after 100 yields an empty field 2,
// read as 0. Each later number moves on by one field: y gets 1, easing 2, and alpha, field 11,
// gets 9.
TEST_F(IfeFileTest, TwoSpacesMakeAnEmptyFieldAndShiftTheRest) {
  ASSERT_EQ(Parse("1\n0\na.tga\nb\nc\n1\n0\n"
                  "100  1 2 3 4 5 6 7 8 9 10\n"),
            0)
      << error_;
  const ife_keys& key = ife_.layers[0].keys[0];
  EXPECT_EQ(key.time, 100);
  EXPECT_FLOAT_EQ(key.x, 0);  // the empty field
  EXPECT_FLOAT_EQ(key.y, 1);
  EXPECT_EQ(key.easing, 2);
  EXPECT_FLOAT_EQ(key.angle, 3);
  EXPECT_FLOAT_EQ(key.alpha, 9);  // 10 is never read
}

TEST_F(IfeFileTest, AcceptsZeroLayersAndLayersWithoutKeys) {
  ASSERT_EQ(Parse("0\n0\n"), 0) << error_;
  EXPECT_EQ(ife_.layerCount, 0);
  IfeFree(&ife_);
  // The two empty lines are the second and third text; the key count 0 and the blend mode 1
  // follow.
  ASSERT_EQ(Parse("1\n0\nempty.tga\n\n\n0\n1\n"), 0) << error_;
  EXPECT_EQ(ife_.layers[0].keyCount, 0);
  EXPECT_EQ(ife_.layers[0].keys, nullptr);
}

TEST_F(IfeFileTest, MalformedFilesNameTheFileAndTheLine) {
  const struct {
    const char* text;
    const char* expected;  // part of the message
  } cases[] = {
      {"", "test.ife: the file ends after line 0 where the layer count is expected"},
      {"two\n0\n", "test.ife, line 1: the layer count \"two\""},
      {"1\n0\na.tga\nb\nc\n", "the file ends after line 5 where the key count is expected"},
      {"1\n0\na.tga\nb\nc\n2\n0\n0 0 0 0 0 1 1 1 1 1 1\n", "the file ends after line 8 where a key line is expected"},
      {"1\n0\na.tga\nb\nc\n1\n0\n0 0 0 0 0 1 1 1 1\n", "line 8: the key line"},
      {"1\n0\na.tga\nb\nc\n1\n0\n0 0 zero 0 0 1 1 1 1 1 1\n", "line 8: field 3 of the key line, \"zero\""},
      {"1\n0\na.tga\nb\nc\n1\nx\n0 0 0 0 0 1 1 1 1 1 1\n", "line 7: the blend mode \"x\""},
      {"-1\n0\n", "the layer count -1 is outside 0..1001"},
      {"1\n0\na.tga\nb\nc\n99999999\n0\n", "line 6: the key count 99999999 is outside 0..10001"},
      {"1\n0\na.tga\nb\nc\n1\n0\n1e30 0 0 0 0 1 1 1 1 1 1\n", "the key time is out of range"},
      {"1\n0\na.tga\nb\nc\n1\n0\nnan 0 0 0 0 1 1 1 1 1 1\n", "field 1 of the key line"},
      {"1\n0\na.tga\nb\nc\n2 keys\n0\n", "line 6: the key count \"2 keys\""},
  };
  for (const auto& c : cases) {
    IfeFree(&ife_);
    // Cleared so that a message from the case before cannot satisfy this one.
    error_.clear();
    EXPECT_EQ(Parse(c.text), -1) << c.text;
    EXPECT_NE(error_.find("Malformed layer animation test.ife"), std::string::npos) << error_;
    EXPECT_NE(error_.find(c.expected), std::string::npos) << "message: " << error_ << "\nexpected: " << c.expected;
    // Several cases fail after the layer count was accepted, yet no half-read layer may remain.
    EXPECT_EQ(ife_.layers, nullptr);
    EXPECT_EQ(ife_.layerCount, 0);
  }
}

// Fields are numbered from 1. An empty field and a field past the end both give an empty string,
// so the result alone does not tell them apart.
TEST(IfeWord, ScansFieldsSeparatedBySingleSpaces) {
  EXPECT_EQ(IfeWord("a bb ccc", 1), "a");
  EXPECT_EQ(IfeWord("a bb ccc", 2), "bb");
  EXPECT_EQ(IfeWord("a bb ccc", 3), "ccc");
  EXPECT_EQ(IfeWord("a bb ccc", 4), "");
  EXPECT_EQ(IfeWord("a  b", 2), "");
  EXPECT_EQ(IfeWord("a  b", 3), "b");
  EXPECT_EQ(IfeWord("a\tb c", 1), "a\tb");  // only spaces separate; a tab inside a field stays
  EXPECT_EQ(IfeWord("", 1), "");
}

// A layer whose keys are given as (time, x, easing).
class IfeEvaluateTest : public testing::Test {
 protected:
  // layer_.keys points into keys_, which owns the memory. Changing keys_ in another way could
  // leave that pointer dangling, and the layer must not be passed to IfeFree.
  void SetKeys(std::initializer_list<ife_keys> keys) {
    keys_.assign(keys);
    layer_.keyCount = static_cast<int32_t>(keys_.size());
    layer_.keys = keys_.data();
  }
  // y, angle and red are derived from x, so one number per key is enough to check several
  // channels. Width and height are the same in every key.
  static ife_keys Key(int32_t time, float x, uint8_t easing = 0) {
    return ife_keys{time, x, 2 * x, easing, x / 10, 100, 50, x, 0, 0, 255};
  }
  // Expects success, so a layer without keys has to call IfeEvaluate directly.
  IfeValues At(float time) {
    IfeValues v{};
    EXPECT_TRUE(IfeEvaluate(layer_, time, &v));
    return v;
  }

  ife_layer layer_{};
  std::vector<ife_keys> keys_;
};

TEST_F(IfeEvaluateTest, ClampsBeforeTheFirstAndAfterTheLastKey) {
  SetKeys({Key(100, 10), Key(200, 20), Key(300, 40)});
  EXPECT_FLOAT_EQ(At(-1000).x, 10);
  EXPECT_FLOAT_EQ(At(99.9f).x, 10);
  EXPECT_FLOAT_EQ(At(300.1f).x, 40);
  // Key() sets y to twice x, so the last key's 40 gives 80.
  EXPECT_FLOAT_EQ(At(1e6f).y, 80);
}

TEST_F(IfeEvaluateTest, ExactlyOnAKeyGivesThatKey) {
  SetKeys({Key(100, 10, 1), Key(200, 20, 2), Key(300, 40)});
  EXPECT_FLOAT_EQ(At(200).x, 20);
  // The key's angle is 20 / 10.
  EXPECT_FLOAT_EQ(At(200).angle, 2);
  EXPECT_FLOAT_EQ(At(100).x, 10);
  EXPECT_FLOAT_EQ(At(300).x, 40);
}

// Time 125 lies a quarter of the way from 100 to 200 and uses the curve of the key at 100: sin(pi
// / 8) is about 0.383, giving 138.3. Time 225 uses the key at 200 and gives about 207.6. The 7 on
// the last key has no effect, since no segment starts there.
TEST_F(IfeEvaluateTest, EasingComesFromTheEarlierKey) {
  SetKeys({Key(0, 0, 0), Key(100, 100, 1), Key(200, 200, 2), Key(300, 300, 7)});
  EXPECT_FLOAT_EQ(At(25).x, 25);                                         // linear
  EXPECT_NEAR(At(125).x, 100 + 100 * std::sin(0.25 * M_PI / 2), 1e-3);  // sine ease-out
  EXPECT_NEAR(At(225).x, 200 + 100 * (1 - std::sin(0.25 * M_PI / 2 + M_PI / 2)), 1e-3);  // sine ease-in
  // Every channel follows the same curve.
  EXPECT_NEAR(At(125).red, 100 + 100 * std::sin(0.25 * M_PI / 2), 1e-3);
  EXPECT_FLOAT_EQ(At(150).width, 100);
}

TEST_F(IfeEvaluateTest, UnknownEasingCodesAreLinear) {
  SetKeys({Key(0, 0, 9), Key(100, 100)});
  EXPECT_FLOAT_EQ(At(40).x, 40);
}

// The segment between the two keys at 100 has length zero, and dividing by it would give a NaN or
// an infinity. Exactly at 100 either key is accepted. On both sides the nearer one counts: 50 lies
// halfway from 0 to 10, and 150 halfway from 50 to 60.
TEST_F(IfeEvaluateTest, TwoKeysWithTheSameTimeDoNotDivideByZero) {
  SetKeys({Key(0, 0), Key(100, 10), Key(100, 50), Key(200, 60)});
  IfeValues v = At(100);
  EXPECT_TRUE(std::isfinite(v.x));
  EXPECT_TRUE(v.x == 10 || v.x == 50) << v.x;
  EXPECT_FLOAT_EQ(At(50).x, 5);
  EXPECT_FLOAT_EQ(At(150).x, 55);
}

TEST_F(IfeEvaluateTest, LayerWithoutKeysIsNotEvaluated) {
  IfeValues v{};
  // layer_ is still zeroed here, so its key count is 0; the caller learns from the false result
  // that there is nothing to draw.
  EXPECT_FALSE(IfeEvaluate(layer_, 0, &v));
}

// With one key there is no segment to interpolate, so the same values hold before, on and after
// its time.
TEST_F(IfeEvaluateTest, SingleKeyHoldsItsValuesAtEveryTime) {
  SetKeys({Key(500, 7)});
  EXPECT_FLOAT_EQ(At(0).x, 7);
  EXPECT_FLOAT_EQ(At(500).x, 7);
  EXPECT_FLOAT_EQ(At(900).x, 7);
}

}  // namespace
