// The project file: its layout as written, reading it back, and refusing files that are
// cut short or whose counts break the limits, without leaving anything allocated.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/effects/project.h"
#include "framework/base/main.h"
#include "tests/support/effects_fixture.h"

namespace {

// Written into the key pointer field of the operator records. It must never be followed: the
// reader has to set its own pointers from the keys stored later in the file.
constexpr uint32_t kStalePointer = 0x08041234;

// Two scenes, one layer animation, two operators with two keys and one key; the padding
// bytes and the key pointers hold what an old writer may have left there.
Bytes SampleProject(uint8_t padding, uint32_t keyPointer) {
  Bytes b;
  // The header takes 284 bytes: 256 for the name and 7 x 4 for the integers. The first four
  // integers are carried through as they are; the last three count scenes, layer animations and
  // operators.
  b.shortString("intro", padding).i32(7).i32(-1).i32(0x12345678).i32(0).i32(2).i32(1).i32(2);
  b.shortString("C:\\scenes\\room", padding).shortString("hall", padding);
  b.shortString("D:\\anims\\title.ife", padding);
  AppendOperator(&b, 1001, 1, {{1, 1}, {2, 1}}, keyPointer, 2, "room", padding);
  // The values are picked to expose sign errors: 200 would come back as -56 through a signed byte,
  // and the name ends in a byte above 127.
  AppendOperator(&b, 4242, -3, {{0, 9}, {31, 200}}, keyPointer, 1, "Zo\xe9", padding);
  // Keys follow after all the operators, in operator order: the first two belong to operator 0 and
  // the third to operator 1, as their key counts say.
  AppendKey(&b, {0, 1000, 1, 0, 500, 1000}, padding);
  AppendKey(&b, {1000, 2000, 0, -303, 0, 0}, padding);
  AppendKey(&b, {5, 6, 7, 8, 9, 10}, padding);
  return b;
}

void ExpectKey(const VQX_Key& key, const KeyFields& expected) {
  EXPECT_EQ(key.start, expected.start);
  EXPECT_EQ(key.end, expected.end);
  EXPECT_EQ(key.ease, expected.ease);
  EXPECT_EQ(key.from, expected.from);
  EXPECT_EQ(key.mid, expected.mid);
  EXPECT_EQ(key.to, expected.to);
}

using ProjectFile = EffectsTest;

TEST_F(ProjectFile, ReadsEveryFieldAndIgnoresKeyPointersAndPadding) {
  WriteBytes("sample.vqx", SampleProject(0xAA, kStalePointer).data());
  VQX_Project project;
  EngineError error;
  ASSERT_EQ(VqxRead("sample.vqx", &project, &error), 0) << error.what;
  EXPECT_EQ(project.name.view(), "intro");
  EXPECT_EQ(std::vector<int32_t>(project.preserved, project.preserved + 4),
            (std::vector<int32_t>{7, -1, 0x12345678, 0}));
  ASSERT_EQ(project.scenecount, 2);
  ASSERT_EQ(project.layercount, 1);
  ASSERT_EQ(project.operatorcount, 2);
  EXPECT_EQ(project.scenepaths[0].view(), "C:\\scenes\\room");
  EXPECT_EQ(project.scenepaths[1].view(), "hall");
  EXPECT_EQ(project.layerpaths[0].view(), "D:\\anims\\title.ife");
  const VQX_Operator& first = project.operators[0];
  EXPECT_EQ(first.type, 1001);
  EXPECT_EQ(first.target, 1);
  EXPECT_EQ(first.params[1], 1);
  EXPECT_EQ(first.params[2], 1);
  EXPECT_EQ(first.name.view(), "room");
  ASSERT_EQ(first.keycount, 2);
  ExpectKey(first.keys[0], {0, 1000, 1, 0, 500, 1000});
  ExpectKey(first.keys[1], {1000, 2000, 0, -303, 0, 0});
  const VQX_Operator& second = project.operators[1];
  EXPECT_EQ(second.type, 4242);
  EXPECT_EQ(second.target, -3);
  EXPECT_EQ(second.params[0], 9);
  EXPECT_EQ(second.params[31], 200);
  EXPECT_EQ(second.name.view(), "Zo\xe9");
  ASSERT_EQ(second.keycount, 1);
  ExpectKey(second.keys[0], {5, 6, 7, 8, 9, 10});
  // Reading fills in only the paths; the scenes and layer animations themselves are not loaded by
  // VqxRead.
  EXPECT_EQ(project.scenes, nullptr);
  EXPECT_EQ(project.layers, nullptr);
  VqxFree(&project);
  EXPECT_EQ(project.operators, nullptr);
  EXPECT_EQ(project.operatorcount, 0);
}

// Reads a file with dirty padding and stale pointers, writes it again and compares every byte with
// the same sample built from zeros, so nothing left over in the old file may reach the new one.
TEST_F(ProjectFile, WritesTheLayoutWithZeroPaddingAndKeyPointers) {
  WriteBytes("old.vqx", SampleProject(0xAA, kStalePointer).data());
  VQX_Project project;
  EngineError error;
  ASSERT_EQ(VqxRead("old.vqx", &project, &error), 0) << error.what;
  ASSERT_EQ(VqxWrite("new.vqx", project, &error), 0) << error.what;
  VqxFree(&project);
  EXPECT_EQ(ReadBytes("new.vqx"), SampleProject(0, 0).data());
}

TEST_F(ProjectFile, ProjectWithoutOperatorsReadsNoFurther) {
  Bytes b;
  b.shortString("empty").i32(0).i32(0).i32(0).i32(0).i32(1).i32(0).i32(0).shortString("room");
  // The 40 bytes are fewer than one 304-byte operator record, so a reader that went on to fetch an
  // operator would hit the end of the file and fail.
  b.fill(40, 0xEE);  // whatever follows is not read
  WriteBytes("empty.vqx", b.data());
  VQX_Project project;
  EngineError error;
  ASSERT_EQ(VqxRead("empty.vqx", &project, &error), 0) << error.what;
  EXPECT_EQ(project.scenecount, 1);
  EXPECT_EQ(project.operatorcount, 0);
  EXPECT_EQ(project.operators, nullptr);
  VqxFree(&project);
}

// Reads the bytes as "bad.vqx" and expects a clean refusal whose reason contains `why`.
void ExpectRefused(const std::vector<uint8_t>& bytes, const std::string& why, const std::string& label) {
  // The string is built from a byte range, not from a C string, so zero bytes inside the project
  // do not cut it short.
  WriteText("bad.vqx", std::string(bytes.begin(), bytes.end()));
  VQX_Project project;
  project.operatorcount = 99;  // overwritten with an empty project
  EngineError error;
  EXPECT_EQ(VqxRead("bad.vqx", &project, &error), -1) << label;
  EXPECT_EQ(errPeekLastError(), SYS_ERR_INVALID) << label;
  EXPECT_EQ(project.operatorcount, 0) << label;
  EXPECT_EQ(project.operators, nullptr) << label;
  // Searching backwards from position 0 can match only at the start, so this checks that the
  // message begins with the file's name and kind of failure.
  EXPECT_EQ(error.what.rfind("Malformed effect project bad.vqx: ", 0), 0u) << label << ": " << error.what;
  EXPECT_NE(error.what.find(why), std::string::npos) << label << ": " << error.what;
}

TEST_F(ProjectFile, RefusesAFileCutShortAroundEveryRecordBoundary) {
  const std::vector<uint8_t> whole = SampleProject(0, 0).data();
  // Header, two scene paths, one layer path, two operators, three keys.
  std::vector<size_t> boundaries{0, 284};
  // Each entry is the size of one record, so the running sums give the ends of the records: 284,
  // 540, 796, 1052, 1356, 1660, 1684, 1708 and 1732, the last being the whole file.
  for (size_t size : {256, 256, 256, 304, 304, 24, 24, 24}) boundaries.push_back(boundaries.back() + size);
  ASSERT_EQ(boundaries.back(), whole.size());
  // Below boundary 0 the subtraction wraps round to the largest size_t, and the last boundary
  // yields the whole length and one more. The comparison with the file size drops all three, so
  // the complete file is not expected to be refused.
  for (size_t boundary : boundaries)
    for (size_t cut : {boundary - 1, boundary, boundary + 1})
      if (cut < whole.size())
        ExpectRefused(std::vector<uint8_t>(whole.begin(), whole.begin() + cut),
                      "the file ends at byte " + std::to_string(cut) + ", inside ", "cut at " + std::to_string(cut));
}

TEST_F(ProjectFile, NamesTheSectionAFileEndsIn) {
  const std::vector<uint8_t> whole = SampleProject(0, 0).data();
  // Offsets add up whole records and then a few bytes: 284 + 300 is 44 bytes into the second
  // 256-byte path, and 284 + 768 + 608 + 24 + 5 passes three paths, two operators and one key to
  // end 5 bytes into the second key.
  const struct {
    size_t cut;
    const char* section;
  } cases[] = {
      {100, "inside the header"},
      {284 + 300, "inside scene path 1 of 2"},
      {284 + 512 + 10, "inside layer-animation path 0 of 1"},
      {284 + 768 + 304 + 1, "inside operator 1 of 2"},
      {284 + 768 + 608 + 24 + 5, "inside key 1 of 2 of operator 0"},
      {whole.size() - 1, "inside key 0 of 1 of operator 1"},
  };
  for (const auto& c : cases)
    ExpectRefused(std::vector<uint8_t>(whole.begin(), whole.begin() + c.cut), c.section, c.section);
}

TEST_F(ProjectFile, RefusesCountsOutsideTheLimits) {
  const auto header = [](int32_t scenes, int32_t layers, int32_t operators) {
    Bytes b;
    b.shortString("p").i32(0).i32(0).i32(0).i32(0).i32(scenes).i32(layers).i32(operators);
    // The 65536 zero bytes are more than 101 records of any kind need, so the file is not too
    // short and the count alone is the reason for refusal.
    b.fill(1 << 16, 0);
    return b.data();
  };
  const auto keys = [](int32_t keycount) {
    Bytes b;
    b.shortString("p").i32(0).i32(0).i32(0).i32(0).i32(0).i32(0).i32(1);
    AppendOperator(&b, 1000, 0, {}, 0, keycount, "clear");
    b.fill(1 << 16, 0);
    return b.data();
  };
  ExpectRefused(header(-1, 0, 0), "the scene count is -1, outside 0..101", "negative scenes");
  ExpectRefused(header(0, 102, 0), "the layer-animation count is 102, outside 0..101", "too many layers");
  // This is the largest int32_t; multiplied by a record size of 304 it no longer fits in 32 bits.
  ExpectRefused(header(0, 0, 0x7fffffff), "the operator count is 2147483647, outside 0..101", "absurd operators");
  ExpectRefused(keys(-5), "the key count of operator 0 is -5, outside 0..101", "negative keys");
  ExpectRefused(keys(102), "the key count of operator 0 is 102, outside 0..101", "too many keys");
}

TEST_F(ProjectFile, RefusesAKeyCountTheFileCannotHold) {
  Bytes b;
  b.shortString("p").i32(0).i32(0).i32(0).i32(0).i32(0).i32(0).i32(1);
  // A count of 101 is the highest the limits allow, so the refusal has to come from the missing
  // bytes. The header, one operator and one key make 284 + 304 + 24 = 612, where key 1 would
  // begin.
  AppendOperator(&b, 1000, 0, {}, 0, 101, "clear");
  AppendKey(&b, {0, 1, 0, 0, 0, 0});
  ExpectRefused(b.data(), "the file ends at byte 612, inside key 1 of 101 of operator 0", "short keys");
}

TEST_F(ProjectFile, MissingFileIsNamed) {
  VQX_Project project;
  EngineError error;
  EXPECT_EQ(VqxRead("nowhere.vqx", &project, &error), -1);
  // A missing file has its own error code, apart from the SYS_ERR_INVALID of a malformed one.
  EXPECT_EQ(errPeekLastError(), SYS_ERR_NOT_FOUND);
  EXPECT_EQ(EngineErrorText(error), "Effect project nowhere.vqx not found.");
}

TEST_F(ProjectFile, WriterRefusesRecordsOutsideTheLimits) {
  VQX_Project project;
  ASSERT_EQ(VqxAllocate(&project, 0, 0, 1), 0);
  project.operators[0].keycount = 3;  // no keys behind the count
  EngineError error;
  EXPECT_EQ(VqxWrite("out.vqx", project, &error), -1);
  EXPECT_EQ(EngineErrorText(error), "Effect project out.vqx not written: the keys of operator 0 are missing.");
  // The first fault is cleared before the next is set, so that the scene count is the only thing
  // left to refuse.
  project.operators[0].keycount = 0;
  project.scenecount = 200;
  EXPECT_EQ(VqxWrite("out.vqx", project, &error), -1);
  EXPECT_NE(error.what.find("the scene count is 200, outside 0..101"), std::string::npos) << error.what;
  // Only one operator was allocated and no scenes, so the count goes back to 0 to match the arrays
  // before they are freed.
  project.scenecount = 0;
  VqxFree(&project);
  EXPECT_EQ(VqxAllocate(&project, 0, 0, 102), -1);
  EXPECT_EQ(errPeekLastError(), SYS_ERR_RANGE);
}

// Only the backslash separates: a path with a forward slash comes back whole, and one that ends in
// a backslash gives an empty name.
TEST(ProjectPaths, NameIsTheTextAfterTheLastBackslash) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\scenes\\room", "room"},
      {"D:\\other\\room", "room"},
      {"room", "room"},
      {"a\\b\\", ""},
      {"data/room", "data/room"},
      {"", ""},
  };
  for (auto [path, name] : cases) EXPECT_EQ(VqxPathName(ShortString(path)), name) << path;
}

}  // namespace
