// Which tracks drive a project: the labels of operators, the documented order of the
// names, the float uniforms of shaders, and the values a driver hands the player.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/effects/operators.h"
#include "engine/effects/track_binding.h"

namespace {

struct OperatorRow {
  int32_t type;
  const char* name;
};

// A project of records only, freed when the test ends.
class Records {
 public:
  // Allocates operators only, without scenes or layers filled in. The position in the list becomes
  // the operator's index, which the tests rely on for labels and driver calls.
  explicit Records(std::initializer_list<OperatorRow> rows) {
    VqxAllocate(&project, 0, 0, static_cast<int32_t>(rows.size()));
    int32_t i = 0;
    for (const OperatorRow& r : rows) {
      project.operators[i].type = r.type;
      project.operators[i++].name = ShortString(r.name);
    }
  }
  ~Records() { VqxFree(&project); }
  VQX_Project project;
};

const std::vector<std::string> kNoUniforms[kSyncPostPrograms] = {};

std::vector<std::string> names(const std::vector<SyncBinding>& bindings) {
  std::vector<std::string> out;
  for (const SyncBinding& b : bindings) out.push_back(b.name);
  return out;
}

TEST(SyncBinding, LabelsAreNamesOrIndices) {
  // A name serves as the label only if it is unambiguous within its type. The two clears and the
  // viewport show that "bg" may occur again under another type, since the type is part of the
  // track name. "grain" occurs twice among the noises, so both fall back to their indices 2 and 3.
  // The name "42" gives way to index 5, because it would read like the index of another operator.
  Records r({{VQX_OP_CLEAR, "bg"},
             {VQX_OP_CLEAR, ""},
             {VQX_OP_NOISE, "grain"},
             {VQX_OP_NOISE, "grain"},
             {VQX_OP_VIEWPORT, "bg"},
             {VQX_OP_VIEWPORT, "42"}});
  const char* expected[] = {"bg", "1", "2", "3", "bg", "5"};
  for (int32_t i = 0; i < r.project.operatorcount; ++i)
    EXPECT_EQ(SyncOperatorLabel(r.project, i), expected[i]) << "operator " << i;
}

TEST(SyncBinding, ListsEveryTrackInTheDocumentedOrder) {
  Records r({{VQX_OP_CLEAR, "bg"}, {VQX_OP_DRAW_SCENE, "hall"}, {VQX_OP_NOISE, ""}, {5004, "picture"}});
  // The outer position is the program, counted from 0 here and from 1 in the track names: the
  // first list gives post1 and the second post2. Lists not filled in add no names.
  const std::vector<std::string> uniforms[kSyncPostPrograms] = {{"SIZE", "warp"}, {"glow"}};
  // Operators come in project order, with the value track before its components, and the post
  // programs follow. The prefix for type 5004 depends on whether that type is registered: its own
  // name if VqxFindOperator knows it, otherwise operator-5004.
  const std::vector<std::string> expected = {
      "clear:bg",   "clear:bg.red",  "clear:bg.green", "clear:bg.blue", "draw-scene:hall",
      "draw-scene:hall.eye.x",      "draw-scene:hall.eye.y",          "draw-scene:hall.eye.z",
      "draw-scene:hall.target.x",   "draw-scene:hall.target.y",       "draw-scene:hall.target.z",
      "noise:2",    VqxFindOperator(5004) ? std::string(VqxFindOperator(5004)->name) + ":picture"
                                          : std::string("operator-5004:picture"),
      "post1:SIZE", "post1:warp",    "post2:glow"};
  EXPECT_EQ(names(SyncBindings(r.project, uniforms)), expected);
}

TEST(SyncBinding, FindsTheFloatUniformsOfAShader) {
  // The cases pin down the scanner's edges: a declaration may list several names, a repeated name
  // counts once, arrays and other types are skipped, "uniform" must be a whole word, and comments
  // do not count. A last name is taken even when the text ends without a semicolon.
  struct Case {
    const char* source;
    std::vector<std::string> expected;
  } cases[] = {
      {"uniform float SIZE;\nuniform sampler2D texture;\nvoid main(){}", {"SIZE"}},
      {"uniform  float a, b ,c;uniform vec2 d; uniform float a;", {"a", "b", "c"}},
      {"uniform float weights[4]; uniform float w;", {"w"}},
      {"myuniform float no; // uniform float", {}},
      {"uniform float", {}},
      {"uniform float x", {"x"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SyncShaderFloatUniforms(c.source), c.expected) << c.source;
}

TEST(SyncDriver, DrivesOnlyWhereTracksHaveKeys) {
  Records r({{VQX_OP_CLEAR, "bg"}, {VQX_OP_DRAW_SCENE, "hall"}});
  const std::vector<std::string> uniforms[kSyncPostPrograms] = {{"SIZE", "warp"}, {}};
  SyncTrackFile file;
  file.timing = {60, 4};
  // Adds a track that rises by one a row from `value` at row 0 to `value + 10` at row 10, so the
  // expected result at row r is simply value + r up to row 10.
  auto keyed = [&](const char* name, float value) {
    file.tracks.emplace_back(name);
    file.tracks.back().SetKey({0, value, SYNC_LINEAR});
    file.tracks.back().SetKey({10, value + 10, SYNC_STEP});
  };
  keyed("clear:bg.green", 100);
  keyed("draw-scene:hall.eye.z", 5);
  keyed("post1:warp", 0);
  // Matches no binding of the project. It must not drive anything, yet has to survive the Store at
  // the end.
  keyed("elsewhere", 1);
  SyncDriver driver;
  driver.Bind(r.project, SyncBindings(r.project, uniforms), file);
  EXPECT_EQ(driver.Timing().rowsPerBeat, 4);

  float value = -1;
  EXPECT_FALSE(driver.Value(0, 5, &value)) << "the clear's value track has no keys";
  EXPECT_FALSE(driver.Value(7, 5, &value)) << "no such operator";
  float rgb[3] = {1, 2, 3};
  // Only green has keys, so 100 + 5 replaces the 2 while red and blue keep what the caller passed
  // in. The caller's defaults therefore have to be set before the call.
  driver.ClearColour(0, 5, rgb);
  EXPECT_EQ(rgb[0], 1);
  EXPECT_FLOAT_EQ(rgb[1], 105);
  EXPECT_EQ(rgb[2], 3);
  float eye[3] = {1, 2, 3}, target[3] = {4, 5, 6};
  // The row may be fractional: eye.z is 5 + 2.5 = 7.5, and the other five components stay as
  // given.
  driver.Camera(1, 2.5, eye, target);
  EXPECT_FLOAT_EQ(eye[2], 7.5f);
  EXPECT_EQ(eye[0], 1);
  EXPECT_EQ(target[2], 6);
  // SIZE is bound but has no keys, so it is left out of the result instead of being reported as 0,
  // and the shader's own value is not overridden.
  const auto set = driver.Uniforms(0, 10);
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0].first, "warp");
  EXPECT_FLOAT_EQ(set[0].second, 10);
  // Lists the tracks that supplied a value since the frame began, in the order they were asked
  // for. The two refused Value calls left no entry.
  EXPECT_EQ(driver.Used(), (std::vector<std::string>{"clear:bg.green", "draw-scene:hall.eye.z", "post1:warp"}));
  driver.BeginFrame();
  EXPECT_TRUE(driver.Used().empty());

  // Edits the driver's own track list, which follows the binding order and also holds bound tracks
  // that the file lacks. The new key takes effect without another Bind, and as the only key it
  // gives 250 at row 99 too.
  driver.Tracks()[0].SetKey({3, 250, SYNC_STEP});  // the clear's value track
  ASSERT_TRUE(driver.Value(0, 99, &value));
  EXPECT_EQ(value, 250);
  SyncTrackFile saved = file;
  // Merges into a copy of the file: driver tracks with keys are added, while foreign tracks and
  // the timing stay.
  driver.Store(&saved);
  ASSERT_NE(saved.Find("clear:bg"), nullptr) << "a track with keys is added";
  EXPECT_EQ(saved.Find("clear:bg.red"), nullptr) << "an empty new track is not";
  EXPECT_NE(saved.Find("elsewhere"), nullptr) << "a track no operator drives is kept";
  EXPECT_EQ(saved.timing.beatsPerMin, 60);
}

}  // namespace
