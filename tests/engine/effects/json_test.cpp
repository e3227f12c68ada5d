// The project's JSON form: dump and build give the same bytes back (apart from key pointers
// and padding), hand-written sources build, and errors name the line and the field.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/effects/json.h"
#include "engine/effects/operators.h"
#include "engine/effects/project.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"
#include "tests/support/effects_fixture.h"

namespace {

using ProjectJson = EffectsTest;

// The project file a dump of the bytes builds again.
std::vector<uint8_t> RoundTrip(const std::vector<uint8_t>& bytes, std::string* json) {
  // The bytes go through a file into records, from there to JSON text, back to records and out to
  // a second file. Each stage feeds the next, so a byte lost anywhere shows up as a difference in
  // the result.
  WriteText("in.vqx", std::string(bytes.begin(), bytes.end()));
  VQX_Project project, built;
  EngineError error;
  // EXPECT is used because the ASSERT macros return without a value and do not compile in a
  // function that returns one.
  EXPECT_EQ(VqxRead("in.vqx", &project, &error), 0) << error.what;
  *json = VqxToJson(project);
  // The first project is freed before the second is built, so the result can draw on the JSON text
  // alone.
  VqxFree(&project);
  EXPECT_EQ(VqxFromJson(*json, "dump.json", &built, &error), 0) << error.what;
  EXPECT_EQ(VqxWrite("out.vqx", built, &error), 0) << error.what;
  VqxFree(&built);
  std::string text = ReadText("out.vqx");
  return std::vector<uint8_t>(text.begin(), text.end());
}

TEST_F(ProjectJson, DumpAndBuildGiveTheSameBytesApartFromPointersAndPadding) {
  Bytes old, clean;
  // Both buffers receive the same content, but old has 0x5A as padding and a nonzero key pointer
  // where clean has zeros. Round-tripping old must therefore yield clean.
  for (auto [b, padding, pointer] : {std::tuple{&old, 0x5A, 0x0812ABCDu}, std::tuple{&clean, 0, 0u}}) {
    // The name holds the single byte E9, which the dump must show as a UTF-8 é, along with quotes
    // and a backslash that need escaping. The first four numbers are the preserved ones, and the
    // last of the three counts is the number of operators.
    b->shortString("Caf\xe9 \"quoted\"\\", padding).i32(1).i32(-2).i32(3).i32(-4).i32(1).i32(1).i32(2);
    // The explicit length 8 keeps the zero byte inside the string. Built from the literal alone,
    // the string would end at "with".
    b->shortString("C:\\scenes\\room", padding).shortString(std::string("with\0nul", 8), padding);
    // Bytes 0 to 2 are the colour, giving [255, 0, 0], and bytes 3 to 6 are the four buffer flags,
    // of which the first and last are set. Byte 20 belongs to no parameter of this type, so its 42
    // must survive under unused_bytes.
    AppendOperator(b, 1000, 7, {{0, 255}, {3, 1}, {6, 1}, {20, 42}}, pointer, 1, "clear", padding);
    // The table does not know type 77, so its 32 parameter bytes are dumped as a raw array. The
    // values at both ends, offsets 0 and 31, show that the whole range is kept.
    AppendOperator(b, 77, -1, {{0, 1}, {31, 255}}, pointer, 2, "", padding);
    // Keys follow after all the operator records, in operator order: this one belongs to the first
    // operator, the next two to the second. The values stand for start, end, ease, from, mid and
    // to.
    AppendKey(b, {0, 1000, 2, -303, 5, -7}, padding);
    // A negative start, the largest ease and both ends of the 32-bit range must pass through the
    // text without rounding or clipping.
    AppendKey(b, {-10, 10, 255, INT32_MIN, 0, INT32_MAX}, padding);
    AppendKey(b, {3, 3, 0, 0, 0, 0}, padding);
  }
  std::string json;
  EXPECT_EQ(RoundTrip(old.data(), &json), clean.data()) << json;
  for (const char* part : {"\"name\": \"Café \\\"quoted\\\"\\\\\"", "\"preserved\": [1, -2, 3, -4]", "\"type\": 1000",
                           "\"type_name\": \"clear\"", "\"target\": 7",
                           "\"params\": {\"colour\": [255, 0, 0], \"buffers\": {\"colour\": 1, \"depth\": 0, "
                           "\"accum\": 0, \"stencil\": 1}}",
                           "\"unused_bytes\": {\"20\": 42}", "\"raw\": [1, 0,", "\"with\\u0000nul\"",
                           "{\"start\": 0, \"end\": 1000, \"ease\": 2, \"from\": -303, \"mid\": 5, \"to\": -7}"})
    EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;
}

TEST_F(ProjectJson, EveryTableTypeKeepsAllItsParameterBytes) {
  Bytes b;
  const auto types = VqxOperators();
  // Four preserved numbers, two empty lists, then the operator count, which must match the number
  // of records appended below.
  b.shortString("all").i32(0).i32(0).i32(0).i32(0).i32(0).i32(0).i32(static_cast<int32_t>(types.size()));
  for (const VqxOperatorInfo& info : types) {
    std::vector<std::pair<int, uint8_t>> params;
    // The pattern gives each of the 32 bytes of an operator a different value, because 37 is odd
    // and the sum is cut to eight bits. For type 1, byte 0 is 7, byte 1 is 44 and byte 31 is 130,
    // so swapped or dropped bytes cannot go unnoticed.
    for (int i = 0; i < kVqxParamBytes; ++i) params.push_back({i, static_cast<uint8_t>(info.type * 7 + i * 37)});
    AppendOperator(&b, info.type, 1, params, 0, 0, info.name);
  }
  std::string json;
  // The input must come back unchanged whether a byte is dumped as a named parameter or as an
  // unused byte.
  EXPECT_EQ(RoundTrip(b.data(), &json), b.data()) << json;
  EXPECT_NE(json.find("\"rect\": {\"x\": "), std::string::npos);
  EXPECT_NE(json.find("\"mirror\": "), std::string::npos);
  EXPECT_NE(json.find("\"file\": \""), std::string::npos);
}

TEST_F(ProjectJson, FileNameEndsAtItsZeroAndTheBytesAfterStayUnused) {
  Bytes b;
  b.shortString("pictures").i32(0).i32(0).i32(0).i32(0).i32(0).i32(0).i32(1);
  // Byte 8 is the blend and the file name starts at byte 9. It ends at the zero in byte 13, so the
  // 7 in byte 20 lies in the space for the name but is not part of it; it must be reported as
  // unused instead of being lost.
  AppendOperator(&b, VQX_OP_PICTURE, 0, {{8, 1}, {9, 'l'}, {10, 'o'}, {11, 'g'}, {12, 'o'}, {20, 7}}, 0, 0, "title");
  std::string json;
  EXPECT_EQ(RoundTrip(b.data(), &json), b.data()) << json;
  EXPECT_NE(json.find("\"blend\": 1, \"file\": \"logo\"}"), std::string::npos) << json;
  EXPECT_NE(json.find("\"unused_bytes\": {\"20\": 7}"), std::string::npos) << json;
}

TEST_F(ProjectJson, BuildsAHandWrittenSourceWithDefaults) {
  // The source leaves out the project name, the layers, the targets and most key fields. It names
  // one operator by type_name and the others by number, as either form is enough.
  const char* source = R"({
  "scenes": ["room"],
  "operators": [
    {"type_name": "draw-scene", "params": {"shadows": 1},
     "keys": [{"start": 0, "end": 5000, "to": 5000}]},
    {"type": 1005, "params": {"colour": [1, 2, 3], "texture": 2}},
    {"type": 1, "params": {"rect": {"width": 1024, "height": 768}}}
  ]
})";
  VQX_Project project;
  EngineError error;
  ASSERT_EQ(VqxFromJson(source, "hand.json", &project, &error), 0) << error.what;
  EXPECT_EQ(project.name.length, 0);
  EXPECT_EQ(project.scenecount, 1);
  // An assert, since the lines below index the operators and would read past the array if fewer
  // had been built.
  ASSERT_EQ(project.operatorcount, 3);
  const VQX_Operator& scene = project.operators[0];
  EXPECT_EQ(scene.type, VQX_OP_DRAW_SCENE);
  EXPECT_EQ(scene.params[2], 1);
  ASSERT_EQ(scene.keycount, 1);
  EXPECT_EQ(scene.keys[0].end, 5000);
  EXPECT_EQ(scene.keys[0].to, 5000);
  EXPECT_EQ(scene.keys[0].ease, 0);
  // The colour fills bytes 0 to 2 and texture 2 lands in byte 3, with byte 4 left at zero.
  const uint8_t overlay[5] = {1, 2, 3, 2, 0};
  EXPECT_EQ(std::vector<uint8_t>(project.operators[1].params, project.operators[1].params + 5),
            std::vector<uint8_t>(overlay, overlay + 5));
  // Width and height are 16-bit words at offsets 4 and 6, which is why a rect value may go up to
  // 65535 and no further.
  EXPECT_EQ(VqxWord(project.operators[2].params, 4), 1024);
  EXPECT_EQ(VqxWord(project.operators[2].params, 6), 768);
  VqxFree(&project);
}

// One row of an error table. The text is a borrowed pointer, so a string built at run time must be
// kept in a named variable for as long as the table is used.
struct BadSource {
  const char* text;
  const char* expected;  // the beginning of the message after "bad.json:"
};

TEST_F(ProjectJson, ErrorsNameTheLineAndTheField) {
  // 102 operators are one more than the 101 that fit. The lambda is called on the spot to build
  // the list.
  const std::string tooMany = "{\"operators\": [" + [] {
    std::string items;
    for (int i = 0; i < 102; ++i) items += std::string(i ? "," : "") + "{\"type\": 1}";
    return items;
  }() + "]}";
  // 256 characters are one more than the 255 a name can hold.
  const std::string longName = "{\"name\": \"" + std::string(256, 'x') + "\"}";
  const std::string deep = "{\"operators\": " + std::string(20, '[') + std::string(20, ']') + "}";
  // The root object is level 1 and the operators array level 2, so the element with fifteen [0]
  // steps is at level 17, the first one too deep. The reader must stop there, although the source
  // nests further.
  std::string deepPath = "1: field operators";
  for (int i = 0; i < 15; ++i) deepPath += "[0]";
  deepPath += ": is nested deeper than 16 levels";
  const BadSource cases[] = {
      {"{\n  \"name\": \"x\",\n  \"scenes\": [1,}\n", "3: "},
      {"{\n  \"nmae\": \"x\"\n}", "2: field nmae: is not a field here"},
      {"[]", "1: must be an object"},
      {"{\"name\": 5}", "1: field name: must be a string"},
      {longName.c_str(), "1: field name: is 256 characters long; at most 255 fit"},
      {"{\n\"name\": \"\xce\xa9\"}", "2: field name: holds a character above U+00FF"},
      {"{\"preserved\": [1, 2, 3]}", "1: field preserved: must be an array of 4 numbers"},
      {"{\"preserved\": [1, 2, 3, 4294967296]}", "1: field preserved[3]: must be a whole number from -2147483648"},
      {"{\"scenes\": [\"a\",\n \"b\",\n 7]}", "1: field scenes[2]: must be a string"},
      {tooMany.c_str(), "1: field operators: holds 102 operators; at most 101 fit"},
      {deep.c_str(), deepPath.c_str()},
      {"{\"operators\": [\n  {\"type\": 1},\n  {\"target\": 0}\n]}",
       "3: field operators[1]: needs a type or a type_name"},
      {"{\"operators\": [{\"type\": 1,\n \"type_name\": \"clear\"}]}",
       "2: field operators[0].type_name: names type 1000 but type is 1"},
      {"{\"operators\": [{\"type_name\": \"explode\"}]}", "1: field operators[0].type_name: is not an operator type"},
      {"{\"operators\": [{\"type\": 1, \"target\": 1.5}]}", "1: field operators[0].target: must be a whole number"},
      {"{\"operators\": [{\"type\": 1, \"type\": 1}]}", "1: field operators[0].type: appears twice"},
      {"{\"operators\": [{\"type\": 1000,\n \"params\": {\"colr\": [1, 2, 3]}}]}",
       "2: field operators[0].params.colr: is not a parameter of clear"},
      {"{\"operators\": [{\"type\": 1000, \"params\": {\n\"colour\": [1, 2]}}]}",
       "2: field operators[0].params.colour: must be an array of 3 numbers"},
      {"{\"operators\": [{\"type\": 1000, \"params\": {\"colour\": [1, 256, 0]}}]}",
       "1: field operators[0].params.colour[1]: must be a whole number from 0 to 255"},
      {"{\"operators\": [{\"type\": 1, \"params\": {\"rect\": {\"width\": 65536}}}]}",
       "1: field operators[0].params.rect.width: must be a whole number from 0 to 65535"},
      {"{\"operators\": [{\"type\": 1, \"params\": {\"rect\": {\"w\": 1}}}]}",
       "1: field operators[0].params.rect.w: is not a field of rect"},
      {"{\"operators\": [{\"type_name\": \"picture\", \"params\": {\"file\": 5}}]}",
       "1: field operators[0].params.file: must be a string: a file name in textures/"},
      {"{\"operators\": [{\"type_name\": \"picture\", \"params\": {\"file\": \"abcdefghijklmnopqrstuvwx\"}}]}",
       "1: field operators[0].params.file: is 24 characters long; at most 23 fit"},
      {"{\"operators\": [{\"type_name\": \"picture\", \"params\": {\"file\": \"ab\"}, \"unused_bytes\": {\"11\": 1}}]}",
       "1: field operators[0].unused_bytes.11: belongs to a parameter of picture"},
      {"{\"operators\": [{\"type\": 1000, \"unused_bytes\": {\"4\": 1}}]}",
       "1: field operators[0].unused_bytes.4: belongs to a parameter of clear"},
      {"{\"operators\": [{\"type\": 1000, \"unused_bytes\": {\"32\": 1}}]}",
       "1: field operators[0].unused_bytes.32: is not a byte offset from 0 to 31"},
      {"{\"operators\": [{\"type\": 1000, \"raw\": []}]}", "1: field operators[0].raw: is for types the table"},
      {"{\"operators\": [{\"type\": 99, \"params\": {}}]}", "1: field operators[0].params: needs a type the table"},
      {"{\"operators\": [{\"type\": 99, \"raw\": [1, 2]}]}", "1: field operators[0].raw: must be an array of 32 bytes"},
      {"{\"operators\": [{\"type\": 1, \"keys\": [\n  {\"start\": 0, \"end\": 1},\n  {\"end\": 5}]}]}",
       "3: field operators[0].keys[1].start: is missing"},
      {"{\"operators\": [{\"type\": 1, \"keys\": [\n{\"start\": 0,\n \"end\": 1, \"ease\": 256}]}]}",
       "3: field operators[0].keys[0].ease: must be a whole number from 0 to 255"},
      {"{\"operators\": [{\"type\": 1, \"keys\": [\n{\"start\": 900, \"end\": 100}]}]}",
       "2: field operators[0].keys[0].end: 100 lies before start 900; the key would never play"},
      {"{\"operators\": [{\"type\": 1, \"params\": {\"rect\": 5}}]}",
       "1: field operators[0].params.rect: must be an object {x, y, width, height}"},
      {"{\"operators\": [{\"type\": 1000, \"params\": {\"buffers\": 1}}]}",
       "1: field operators[0].params.buffers: must be an object {colour, depth, accum, stencil}"},
      {"{\"operators\": [5]}", "1: field operators[0]: must be an object {type, type_name, target, name, params"},
      {"{\"operators\": [{\"type_name\": \"claer\"}]}",
       "1: field operators[0].type_name: is not an operator type the table knows; did you mean \"clear\"? (known: "
       "viewport,"},
  };
  for (const BadSource& c : cases) {
    VQX_Project project;
    EngineError error;
    EXPECT_EQ(VqxFromJson(c.text, "bad.json", &project, &error), -1) << c.text;
    EXPECT_EQ(errPeekLastError(), SYS_ERR_INVALID) << c.text;
    // A failed build leaves no operators behind, even when the error comes after valid ones, so
    // the caller has nothing to free and this loop frees nothing.
    EXPECT_EQ(project.operators, nullptr);
    // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
    EXPECT_EQ(error.what.rfind(std::string("bad.json:") + c.expected, 0), 0u) << c.text << "\n -> " << error.what;
  }
}

// A key without "mid" runs straight from "from" to "to"; a given mid stays.
TEST_F(ProjectJson, MissingMidIsTheMiddleOfFromAndTo) {
  // Row by row: equal ends give the same value, 0 to 501 gives 250 because the half is dropped,
  // and -100 to 300 gives 100. A missing from counts as 0, so 400 gives 200. In the last row a mid
  // of 0 is written out and must not be mistaken for a missing one, which would become 1000.
  const struct {
    const char* key;
    int32_t mid;
  } cases[] = {
      {R"({"start": 1000, "end": 1000, "from": 1000, "to": 1000})", 1000},
      {R"({"start": 0, "end": 10, "from": 0, "to": 501})", 250},
      {R"({"start": 0, "end": 10, "from": -100, "to": 300})", 100},
      {R"({"start": 0, "end": 10, "to": 400})", 200},
      {R"({"start": 0, "end": 10, "from": 1000, "mid": 0, "to": 1000})", 0},
  };
  for (const auto& c : cases) {
    VQX_Project project;
    EngineError error;
    const std::string source = std::string(R"({"operators": [{"type": 1, "keys": [)") + c.key + "]}]}";
    ASSERT_EQ(VqxFromJson(source, "mid.json", &project, &error), 0) << error.what;
    EXPECT_EQ(project.operators[0].keys[0].mid, c.mid) << c.key;
    // The dump spells out the computed mid, so building from it again does not depend on the
    // default.
    EXPECT_NE(VqxToJson(project).find("\"mid\": " + std::to_string(c.mid)), std::string::npos) << "dump writes mid";
    VqxFree(&project);
  }
}

// One operator's record read alone is the record the whole project gives, and its errors
// name the field as within the project.
TEST_F(ProjectJson, OneOperatorReadsAsInTheWholeProject) {
  // The same text is read twice, once inside a project and once alone, so any difference comes
  // from the reader and not from the source.
  const std::string record =
      R"({"type_name": "clear", "target": 2, "name": "bg", "params": {"colour": [9, 8, 7]},
          "keys": [{"start": 0, "end": 900, "ease": 1, "from": -303, "to": 40}, {"start": 5, "end": 6}]})";
  VQX_Project project;
  VQX_Operator op;
  EngineError error;
  // A plain operator goes first to put the record at index 1, the index also passed to the single
  // read below.
  ASSERT_EQ(VqxFromJson(R"({"operators": [{"type": 1}, )" + record + "]}", "p.json", &project, &error), 0)
      << error.what;
  ASSERT_EQ(VqxOperatorFromJson(record, "p.json", 1, &op, &error), 0) << error.what;
  const VQX_Operator& whole = project.operators[1];
  EXPECT_EQ(op.type, whole.type);
  EXPECT_EQ(op.target, whole.target);
  EXPECT_EQ(op.name.view(), whole.name.view());
  EXPECT_EQ(std::vector<uint8_t>(op.params, op.params + kVqxParamBytes),
            std::vector<uint8_t>(whole.params, whole.params + kVqxParamBytes));
  ASSERT_EQ(op.keycount, 2);
  // Comparing raw bytes covers all key fields at once, including the defaults of the second key,
  // which gives only start and end. The first key has no mid, so both readers must also compute
  // the same one.
  for (int32_t k = 0; k < 2; ++k)
    EXPECT_EQ(std::memcmp(&op.keys[k], &whole.keys[k], sizeof(VQX_Key)), 0) << "key " << k;
  // The single operator belongs to no project, so its keys must be freed here; VqxFree below
  // releases only those of the project.
  SYS_MemFree(&op.keys);
  VqxFree(&project);

  // The index 4 passed below is used for the path in the message alone, as no list is being read.
  // The last row breaks off in mid-value, so its message gives a line but no field.
  const BadSource cases[] = {
      {R"({"type": 1, "keys": [{"start": 9, "end": 1}]})", "1: field operators[4].keys[0].end: 1 lies before start 9"},
      {"{\"type\": 1,\n \"colour\": 5}", "2: field operators[4].colour: is not a field here"},
      {"[1]", "1: field operators[4]: must be an object"},
      {"{\"type\": ", "1: "},
  };
  for (const BadSource& c : cases) {
    EXPECT_EQ(VqxOperatorFromJson(c.text, "p.json", 4, &op, &error), -1) << c.text;
    // A failed read must leave no keys to free, including in the first row, where the error lies
    // inside the key list itself.
    EXPECT_EQ(op.keys, nullptr);
    EXPECT_EQ(error.what.rfind(std::string("p.json:") + c.expected, 0), 0u) << c.text << "\n -> " << error.what;
  }
}

// A copy of the records owns its own keys: changing or freeing one leaves the other whole.
TEST_F(ProjectJson, CopiedRecordsOwnTheirKeys) {
  VQX_Project project, copy;
  EngineError error;
  ASSERT_EQ(VqxFromJson(R"({"name": "n", "preserved": [1, 2, 3, 4], "scenes": ["a"], "layers": ["b", "c"],
                           "operators": [{"type": 1, "keys": [{"start": 1, "end": 2}]}, {"type": 2}]})",
                        "p.json", &project, &error),
            0)
      << error.what;
  // The second operator has no keys, so the copy must also cope with an empty key list.
  ASSERT_EQ(VqxCopyRecords(project, &copy), 0);
  const std::string before = VqxToJson(project);
  // Comparing dumps checks the name, the preserved numbers, scenes, layers and operators in one
  // step.
  EXPECT_EQ(VqxToJson(copy), before);
  EXPECT_NE(copy.operators[0].keys, project.operators[0].keys);
  copy.operators[0].keys[0].end = 99;
  EXPECT_EQ(VqxToJson(project), before);
  // The original is freed first on purpose: had the copy shared its keys, the next line would read
  // released memory.
  VqxFree(&project);
  EXPECT_EQ(copy.operators[0].keys[0].start, 1);
  VqxFree(&copy);
}

TEST_F(ProjectJson, ReadsAndWritesThroughTheFrameworkFiles) {
  // This type is in the table but has no parameters, so the dump below must show an empty params
  // object and not a raw array.
  WriteText("p.json", "{\"name\": \"disk\", \"operators\": [{\"type\": 4005}]}");
  VQX_Project project;
  EngineError error;
  ASSERT_EQ(VqxReadJson("p.json", &project, &error), 0) << error.what;
  ASSERT_EQ(VqxWriteJson("q.json", project, &error), 0) << error.what;
  VqxFree(&project);
  // The full text is compared, which fixes the field order, the indentation and the closing
  // newline. Fields absent from the source appear with their defaults.
  EXPECT_EQ(ReadText("q.json"),
            "{\n  \"name\": \"disk\",\n  \"preserved\": [0, 0, 0, 0],\n  \"scenes\": [],\n  \"layers\": [],\n"
            "  \"operators\": [\n    {\"type\": 4005, \"type_name\": \"star-field\", \"target\": 0, \"name\": \"\", "
            "\"params\": {}, \"keys\": []}\n  ]\n}\n");
  // A file that cannot be found has no line or field to name, so the error text gives only the
  // file.
  EXPECT_EQ(VqxReadJson("none.json", &project, &error), -1);
  EXPECT_EQ(EngineErrorText(error), "Effect project none.json not found.");
}

}  // namespace
