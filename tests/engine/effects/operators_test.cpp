// Key values and the operator table: the easings with their exact ends, the random value,
// the activity of a key, the table's layouts and the index checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "engine/effects/operators.h"

namespace {

// Keeps the bound of the latest draw, so a case can check the range VqxKeyValue asks for and not
// just the value it returns.
int32_t lastRange = 0;
// Runs on from test to test. A case that expects particular draws must set it first.
int32_t counter = 0;
// A deterministic stand-in for the demo's generator: 0, 1, 2, ... below n.
int32_t countingRandom(int32_t n) {
  lastRange = n;
  // The modulo comes before the increment: with counter at 997 and n at 1000, four calls give 997,
  // 998, 999 and then 0.
  return counter++ % n;
}
// Passed wherever the key has a fixed from value. A draw marks the test as failed but does not
// stop it, and the 0 only lets the evaluation finish.
int32_t neverCalled(int32_t) {
  ADD_FAILURE() << "a key without -303 drew a random value";
  return 0;
}

// One evaluation of a key. A tolerance of 0 makes EXPECT_NEAR demand the exact value, which is how
// the start, middle and end are held to be free of rounding.
struct KeyCase {
  VQX_Key key;
  float t;
  float expected;
  float tolerance;
};

// Keys are written start, end, ease, from, mid, to. Each half of a key is eased separately: for
// 0..1000 with values 0, 100, 0, time 250 is halfway through the first half and gives 50 when
// linear, while time 900 is 0.8 of the way through the second half.
TEST(KeyValue, FollowsTheEasingsWithExactStartMiddleAndEnd) {
  const VQX_Key linear{0, 1000, 0, 0, 100, 0};
  const VQX_Key sineOutIn{0, 1000, 1, 0, 100, 0};
  const VQX_Key sineInOut{0, 1000, 2, 0, 100, 0};
  const VQX_Key unknownEase{0, 1000, 7, 0, 100, 0};
  // Starts away from zero and has three different values, so an answer shows which end was used:
  // 199.5 must give -50, 300 the middle value 10, and 400.5 must give 90.
  const VQX_Key rising{200, 400, 1, -50, 10, 90};
  // About 70.71. The sine and cosine of 45 degrees are equal, so this one number serves both
  // easings at their quarter points.
  const float halfSqrt2 = 100 * std::sqrt(2.0f) / 2;
  const KeyCase cases[] = {
      {linear, 250, 50, 1e-4f},
      {linear, 500, 100, 0},
      {linear, 750, 50, 1e-4f},
      {linear, 1000.9f, 0, 0},  // still active (T = 1000), past the end: the to value
      {linear, -5, 0, 0},
      {sineOutIn, 250, halfSqrt2, 1e-3f},  // 100 x sin 45
      {sineOutIn, 750, halfSqrt2, 1e-3f},  // 100 - 100 x (1 - cos 45)
      {sineOutIn, 100, 100 * std::sin(0.2f * 3.14159265f / 2), 1e-3f},
      {sineInOut, 250, 100 - halfSqrt2, 1e-3f},  // 100 x (1 - cos 45)
      {sineInOut, 750, 100 - halfSqrt2, 1e-3f},  // 100 - 100 x sin 45
      {sineInOut, 900, 100 - 100 * std::sin(0.8f * 3.14159265f / 2), 1e-3f},
      {unknownEase, 250, 50, 1e-4f},  // easing above 2: linear
      {rising, 200, -50, 0},
      {rising, 300, 10, 0},
      {rising, 400, 90, 0},
      {rising, 199.5f, -50, 0},
      {rising, 400.5f, 90, 0},
  };
  for (const KeyCase& c : cases) {
    EXPECT_NEAR(VqxKeyValue(c.key, c.t, neverCalled), c.expected, c.tolerance)
        << "ease " << int(c.key.ease) << " at " << c.t;
  }
}

// With start equal to end both halves have length zero, so there is no position to interpolate.
// The instant itself gives mid, any earlier time from, any later time to.
TEST(KeyValue, KeyOfOneInstantGivesItsMiddleValue) {
  const VQX_Key instant{500, 500, 1, 1, 2, 3};
  EXPECT_EQ(VqxKeyValue(instant, 500, neverCalled), 2);
  EXPECT_EQ(VqxKeyValue(instant, 499, neverCalled), 1);
  EXPECT_EQ(VqxKeyValue(instant, 501, neverCalled), 3);
}

// The drawn number is the whole result: mid and to play no part, and time does not matter. Asking
// twice at 500 gives 998 and then 999, so nothing is remembered between calls.
TEST(KeyValue, RandomFromDrawsANewValueBelowAThousandEveryTime) {
  const VQX_Key random{0, 1000, 0, kVqxRandomFrom, 100, 0};
  counter = 997;
  std::vector<float> values;
  for (float t : {0.0f, 500.0f, 500.0f, 2000.0f}) values.push_back(VqxKeyValue(random, t, countingRandom));
  EXPECT_EQ(lastRange, 1000);
  EXPECT_EQ(values, (std::vector<float>{997, 998, 999, 0}));
}

TEST(KeyValue, IsActiveFromStartToEndAfterTruncatingTheTime) {
  const VQX_Key key{0, 1000, 0, 0, 100, 0};
  EXPECT_TRUE(VqxKeyActive(key, 0));
  EXPECT_TRUE(VqxKeyActive(key, 1000.9f));
  EXPECT_TRUE(VqxKeyActive(key, -0.5f));  // truncates to 0
  EXPECT_FALSE(VqxKeyActive(key, 1001));
  EXPECT_FALSE(VqxKeyActive(key, -1));
  // A key whose end lies before its start is active at no time, not even between the two numbers.
  EXPECT_FALSE(VqxKeyActive(VQX_Key{10, 5, 0, 0, 0, 0}, 7));
}

// Guards the table against a careless new row: types must be positive and strictly ascending,
// names unique, and the parameters of a row may neither overlap nor run past the parameter block.
TEST(OperatorTable, FindsEveryRowByTypeAndNameWithALayoutInsideThirtyTwoBytes) {
  std::set<int32_t> types;
  std::set<std::string> names;
  int32_t previous = 0;
  for (const VqxOperatorInfo& info : VqxOperators()) {
    EXPECT_GT(info.type, previous) << "ascending order";
    previous = info.type;
    types.insert(info.type);
    names.insert(info.name);
    // Compares addresses, not contents: both lookups must return the row inside the table itself.
    EXPECT_EQ(VqxFindOperator(info.type), &info);
    EXPECT_EQ(VqxFindOperator(std::string_view(info.name)), &info);
    // One flag per byte of the parameter block. Each parameter claims its bytes, and a byte
    // already claimed means that two parameters share storage.
    std::vector<bool> used(kVqxParamBytes, false);
    for (const VqxParam& param : info.params) {
      // Must be an ASSERT: the loop below indexes the flags by offset, and a parameter past the
      // end would write outside the vector.
      ASSERT_LE(param.offset + VqxParamSize(param.kind), kVqxParamBytes) << info.name << "." << param.name;
      for (int32_t i = 0; i < VqxParamSize(param.kind); ++i) {
        EXPECT_FALSE(used[param.offset + i]) << info.name << "." << param.name << " overlaps";
        used[param.offset + i] = true;
      }
    }
  }
  // The sets drop duplicates, so they match the row count only if every type and every name occurs
  // once.
  EXPECT_EQ(types.size(), VqxOperators().size());
  EXPECT_EQ(names.size(), VqxOperators().size());
  EXPECT_EQ(VqxFindOperator(42), nullptr);
  EXPECT_EQ(VqxFindOperator(std::string_view("no-such-operator")), nullptr);
}

// Project files store the numbers and the text form the names: neither may change for
// the types files already hold.
TEST(OperatorTable, KeepsTheNumbersAndNamesProjectFilesHold) {
  // Written as plain numbers and not as the VQX_OP constants, so renumbering a constant fails
  // here. A new row of the table needs no entry until files are stored with it.
  const std::pair<int32_t, const char*> stored[] = {
      {1, "viewport"},         {6, "object-rotation"},         {7, "camera-lens"},
      {1000, "clear"},         {1001, "draw-scene"},           {1002, "draw-layer"},
      {1004, "noise"},         {1005, "textured-overlay"},     {2001, "post-effect-1"},
      {2002, "post-effect-2"}, {2003, "two-pass-post-effect"}, {3000, "copy-frame"},
      {4001, "random-sparks"}, {4002, "textured-ring"},        {4003, "floor-grid"},
      {4004, "lightning"},     {4005, "star-field"},           {4006, "particle-switch"},
      {5001, "flares"},        {5002, "engine-copy"},          {5003, "reflection"},
      {5004, "picture"},
  };
  for (auto [type, name] : stored) {
    const VqxOperatorInfo* info = VqxFindOperator(type);
    ASSERT_NE(info, nullptr) << type;
    EXPECT_STREQ(info->name, name) << type;
  }
}

// A project of two scenes and two layer animations with one operator to check.
struct CheckCase {
  const char* what;
  int32_t type;
  int32_t target;
  // Offset and value of single parameter bytes. The rest are expected to be zero: the picture case
  // without a name sets none and expects an empty file name.
  std::vector<std::pair<int, uint8_t>> bytes;
  int32_t scenecount;
  // False passes a null count array, as when a project is checked without its scenes loaded.
  // Object numbers then go unchecked.
  bool withObjectCounts;
  std::vector<std::string> expected;  // parts of the lines, one per problem
};

// Builds the small project, runs the check on its one operator and returns the lines. They own
// their text, so they outlive the project freed here.
std::vector<std::string> checkOne(const CheckCase& c) {
  VQX_Project project{};
  EXPECT_EQ(VqxAllocate(&project, c.scenecount, 2, 1), 0);
  VQX_Operator& op = project.operators[0];
  op.type = c.type;
  op.target = c.target;
  op.name = ShortString("op");
  for (auto [offset, value] : c.bytes) op.params[offset] = value;
  // Scene 0 has 120 objects and scene 1 only 3, which shows whose count is used: object 3 with
  // target 1 is refused, though scene 0 would accept it.
  const int32_t objects[2] = {120, 3};
  std::vector<std::string> problems;
  int32_t found = VqxCheckOperator(project, 0, VqxLoadedCounts{c.withObjectCounts ? objects : nullptr}, &problems);
  // The return value must be the number of lines added; the list starts empty here, so the two are
  // equal.
  EXPECT_EQ(found, static_cast<int32_t>(problems.size()));
  VqxFree(&project);
  return problems;
}

TEST(OperatorCheck, ReportsEveryIndexOutOfRange) {
  // Word parameters are stored low byte first: the bytes 0x2c and 0x01 make mirror 300, above the
  // 120 objects of scene 0. Slot 255 is accepted while 8 is refused, as 255 selects the glow
  // texture. The all flag at byte 3 makes the object number irrelevant. One operator can yield
  // several lines, and their order counts.
  const CheckCase cases[] = {
      {"scene target in range", VQX_OP_DRAW_SCENE, 1, {}, 2, false, {}},
      {"scene target",
       VQX_OP_DRAW_SCENE,
       2,
       {},
       2,
       false,
       {"operator 0 \"op\" (draw-scene): target scene 2 is out of range (2 scenes)"}},
      {"negative target", VQX_OP_CAMERA_LENS, -1, {}, 2, false, {"target scene -1"}},
      {"layer target", VQX_OP_DRAW_LAYER, 5, {}, 2, false, {"target layer animation 5 is out of range (2 layer"}},
      {"target unused", VQX_OP_CLEAR, 99, {}, 2, false, {}},
      {"screen texture",
       VQX_OP_TEXTURED_OVERLAY,
       0,
       {{3, 4}},
       2,
       false,
       {"parameter texture 4 is out of range (4 screen"}},
      {"copy texture", VQX_OP_COPY_FRAME, 0, {{8, 9}}, 2, false, {"parameter texture 9"}},
      {"post texture", VQX_OP_TWO_PASS_POST_EFFECT, 0, {{0, 3}}, 2, false, {}},
      {"axis", VQX_OP_OBJECT_ROTATION, 0, {{2, 3}}, 2, false, {"parameter axis 3 is out of range (3 axes)"}},
      {"object unchecked without scenes", VQX_OP_OBJECT_ROTATION, 1, {{0, 200}}, 2, false, {}},
      {"object", VQX_OP_OBJECT_ROTATION, 1, {{0, 3}}, 2, true, {"parameter object 3 is out of range (3 objects"}},
      {"object word", VQX_OP_REFLECTION, 0, {{0, 0x2c}, {1, 0x01}}, 2, true, {"parameter mirror 300"}},
      {"object unused for all", VQX_OP_OBJECT_ROTATION, 1, {{0, 3}, {3, 1}}, 2, true, {}},
      {"engine slot", VQX_OP_ENGINE_COPY, 0, {{0, 8}}, 2, false, {"parameter slot 8"}},
      {"glow slot", VQX_OP_ENGINE_COPY, 0, {{0, 255}}, 2, false, {}},
      {"fixed scene", VQX_OP_RANDOM_SPARKS, 0, {}, 0, false, {"scene 0 is out of range (0 scenes)"}},
      {"fixed objects", VQX_OP_LIGHTNING, 0, {}, 2, true, {}},
      {"fixed object 111 and 114", VQX_OP_RANDOM_SPARKS, 0, {}, 2, false, {}},
      {"fixed layer", VQX_OP_TEXTURED_RING, 0, {}, 2, false, {}},
      {"picture blend", VQX_OP_PICTURE, 0, {{8, 2}, {9, 'a'}}, 2, false,
       {"parameter blend 2 is out of range (2 blend modes", "the picture textures/a is missing"}},
      {"picture without a name", VQX_OP_PICTURE, 0, {}, 2, false, {"parameter file \"\" names no file"}},
      {"picture outside textures/", VQX_OP_PICTURE, 0, {{9, '.'}, {10, '.'}, {11, '/'}, {12, 'x'}}, 2, false,
       {"parameter file \"../x\" must be a file inside textures/"}},
  };
  for (const CheckCase& c : cases) {
    std::vector<std::string> problems = checkOne(c);
    // Stops on a different number of lines, because the loop below indexes the expected parts by
    // the position of the problem.
    ASSERT_EQ(problems.size(), c.expected.size()) << c.what << (problems.empty() ? "" : ": " + problems[0]);
    for (size_t i = 0; i < problems.size(); ++i)
      EXPECT_NE(problems[i].find(c.expected[i]), std::string::npos) << c.what << ": " << problems[i];
  }
}

TEST(OperatorCheck, FileNamesStayInsideTheTexturesFolder) {
  // Each name stands with a part of the expected message, or "" for an accepted name. Two dots are
  // refused only as a whole path component: "a..b.png" passes, "a/.." does not.
  const std::pair<const char*, const char*> names[] = {
      {"title.png", ""},           {"logos/title.png", ""},          {"a..b.png", ""},
      {"", "names no file"},       {"/title.png", "absolute path"},  {"..", "no \"..\""},
      {"a/../../b", "no \"..\""}, {"logos\\title.png", "backslash"}, {"a/..", "no \"..\""},
  };
  for (auto [name, problem] : names) {
    const std::string found = VqxFileNameProblem(name);
    // The empty case needs its own branch, since searching for an empty string succeeds in any
    // message.
    if (*problem == 0) {
      EXPECT_EQ(found, "") << name;
    } else {
      EXPECT_NE(found.find(problem), std::string::npos) << name << ": " << found;
    }
  }
}

TEST(OperatorCheck, ChecksTheFixedObjectsAgainstSceneZero) {
  VQX_Project project{};
  ASSERT_EQ(VqxAllocate(&project, 1, 1, 3), 0);
  project.operators[0].type = VQX_OP_RANDOM_SPARKS;
  project.operators[1].type = VQX_OP_PARTICLE_SWITCH;
  project.operators[2].type = VQX_OP_TEXTURED_RING;
  // With 112 objects the numbers 0 to 111 exist. Of the objects random-sparks uses, 111 and 105
  // just fit and 114 does not, so it gives one line; the object of particle-switch fits.
  const int32_t objects[1] = {112};
  std::vector<std::string> problems;
  EXPECT_EQ(VqxCheckOperator(project, 0, VqxLoadedCounts{objects}, &problems), 1);
  EXPECT_EQ(VqxCheckOperator(project, 1, VqxLoadedCounts{objects}, &problems), 0);
  // The count returned covers this call alone, while the list keeps growing: it is 1 here although
  // two lines are now held.
  EXPECT_EQ(VqxCheckOperator(project, 2, VqxLoadedCounts{objects}, &problems), 1);
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_NE(problems[0].find("(random-sparks): object 114 is out of range (112 objects in scene 0)"), std::string::npos)
      << problems[0];
  EXPECT_NE(problems[1].find("(textured-ring): layer animation 1 is out of range (1 layer"), std::string::npos)
      << problems[1];
  VqxFree(&project);
}

// Every row's fixed objects and fixed layer animation, against a scene 0 without objects
// and a project without layer animations: each fixed index gets its line.
TEST(OperatorCheck, ReportsEveryFixedIndexOfEveryRow) {
  for (const VqxOperatorInfo& info : VqxOperators()) {
    VQX_Project project{};
    ASSERT_EQ(VqxAllocate(&project, 1, 0, 1), 0);
    project.operators[0].type = info.type;
    const int32_t objects[1] = {0};
    std::vector<std::string> problems;
    // The returned count is ignored because a row may have other problems too, such as a layer
    // target in a project without layers. Only the lines for the fixed indices are looked for.
    VqxCheckOperator(project, 0, VqxLoadedCounts{objects}, &problems);
    VqxFree(&project);
    auto reported = [&](const std::string& text) {
      return std::any_of(problems.begin(), problems.end(),
                         [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    for (uint16_t object : info.fixedObjects) {
      EXPECT_TRUE(reported("): object " + std::to_string(object) + " is out of range (0 objects in scene 0)"))
          << info.name;
    }
    // A negative number means that the row uses no fixed layer animation.
    if (info.fixedLayer >= 0) {
      EXPECT_TRUE(
          reported("): layer animation " + std::to_string(info.fixedLayer) + " is out of range (0 layer animations)"))
          << info.name;
    }
  }
}

}  // namespace
