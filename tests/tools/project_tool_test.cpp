// velmora-project: exit codes, dump and build through files, and the check's report.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/effects/json.h"
#include "engine/effects/track_file.h"
#include "engine/scene/file.h"
#include "engine/scene/prepare.h"
#include "tests/support/command.h"
#include "tests/support/effects_fixture.h"
#include "tools/pack/packwriter.h"
#include "tools/scene/generate.h"

namespace {

// One finished run of the tool: its exit status and everything it wrote to each of its two output
// streams.
struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

// Standard output comes back through RunCommand, while standard error is redirected into
// tool-stderr.txt in the working directory, which each run overwrites, so it is read back before
// returning. The arguments are pasted into the command line unquoted: spaces separate them, and an
// empty string runs the tool with none.
ToolRun RunTool(const std::string& args) {
  const std::string command = std::string(VELMORA_PROJECT_TOOL) + " " + args + " 2>tool-stderr.txt";
  const CommandRun result = RunCommand(command);
  ToolRun run{result.status, result.out, ""};
  run.err = ReadText("tool-stderr.txt");
  return run;
}

using ProjectTool = EffectsTest;

TEST_F(ProjectTool, ExitCodesFollowTheOutcome) {
  // The line break inside the text puts "keys" on the second line, which is why the build case
  // below expects its message to start with bad.json:2.
  WriteText("bad.json", "{\"operators\": [{\"type\": 1,\n \"keys\": 3}]}");
  const struct {
    const char* args;
    int status;
    const char* out;
    const char* err;
  } cases[] = {
      {"--help", 0, "usage: velmora-project dump PROJECT", ""},
      {"-h", 0, "usage: velmora-project", ""},
      {"", 2, "", "velmora-project: no command\nusage: velmora-project"},
      {"dump", 2, "", "velmora-project: wrong number of arguments for dump\nusage:"},
      {"frobnicate a b", 2, "", "velmora-project: unknown command frobnicate\nusage:"},
      {"dump a.vqx --bogus", 2, "", "velmora-project: unknown switch --bogus\nusage:"},
      {"dump missing.vqx", 1, "", "velmora-project: Effect project missing.vqx not found.\n"},
      {"build bad.json out.vqx", 1, "", "velmora-project: bad.json:2: field operators[0].keys: must be an array"},
      {"check missing.json", 1, "", "velmora-project: Effect project missing.json not found.\n"},
  };
  for (const auto& c : cases) {
    const ToolRun run = RunTool(c.args);
    EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.err;
    // rfind with position 0 can match only at the start, so this is a prefix test. An empty
    // expectation matches whatever the stream holds.
    EXPECT_EQ(run.out.rfind(c.out, 0), 0u) << c.args << "\n" << run.out;
    EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << c.args << "\n" << run.err;
  }
  // The failed build in the table names out.vqx as its target, and must not leave a file there.
  EXPECT_FALSE(std::filesystem::exists("out.vqx"));
}

TEST_F(ProjectTool, DumpAndBuildRoundTripThroughFiles) {
  Bytes b;
  b.shortString("tool").i32(1).i32(2).i32(3).i32(4).i32(1).i32(0).i32(1).shortString("C:\\s\\room");
  // The pair {9, 3} is what the dump must show as unused byte 9 with the value 3.
  AppendOperator(&b, 1001, 0, {{1, 1}, {9, 3}}, 0, 1, "room");
  AppendKey(&b, {0, 5000, 1, 0, 2500, 5000});
  WriteBytes("in.vqx", b.data());
  const std::string absolute = (dir() / "in.vqx").string();
  // Switches after the positional arguments, and a path that begins with "/".
  EXPECT_EQ(RunTool("dump " + absolute + " out.json -v").status, 0);
  const ToolRun printed = RunTool("dump in.vqx");
  EXPECT_EQ(printed.status, 0);
  // Without an output path the dump goes to standard output, with the same text that the first run
  // wrote to out.json.
  EXPECT_EQ(printed.out, ReadText("out.json"));
  EXPECT_NE(printed.out.find("\"unused_bytes\": {\"9\": 3}"), std::string::npos) << printed.out;
  EXPECT_EQ(RunTool("--build out.json again.vqx").status, 2);  // a command is not a switch
  EXPECT_EQ(RunTool("build out.json again.vqx").status, 0);
  // The comparison is byte for byte, so the JSON has to carry everything in the binary form,
  // unused bytes included.
  EXPECT_EQ(ReadBytes("again.vqx"), b.data());
  EXPECT_EQ(RunTool("build " + (dir() / "out.json").string() + " " + (dir() / "abs.vqx").string()).status, 0);
  EXPECT_EQ(ReadBytes("abs.vqx"), b.data());
}

// proj/ with a generated scene "room" whose objects include those the random sparks use
// (111, 105 and 114), its textures, a good and a broken layer animation, and good.json.
void writeCheckProject() {
  std::filesystem::create_directories("proj/data");
  SceneEngineStart();
  _3DK_SCENE scene{};
  SceneGenOptions options;
  // Counting from zero, 115 objects end at 114, the highest number the sparks need; a smaller
  // scene would lose it.
  options.objects = 115;
  options.rings = 3;
  options.sides = 3;
  // A failing ASSERT returns from this helper only, and the calling test carries on. The macro
  // also requires the helper to return void.
  ASSERT_EQ(GenerateScene(&scene, options), 0);
  ASSERT_EQ(SaveScene(&scene, "proj/data/room"), 0);
  ReleaseScene(&scene);
  std::filesystem::create_directories("proj/textures");
  // Empty files are enough here: the good project passes its check with them.
  for (const char* texture : {"stone.jpg", "sky.png", "spark.png"}) WriteText(std::string("proj/textures/") + texture, "");
  // The last line, the eighth, is a key line with exactly the 11 fields that a key needs.
  WriteText("proj/data/title.ife", "1\n0\nwhite.tga\na\nb\n1\n0\n0 640 360 0 0 1280 720 255 255 255 255\n");
  WriteText("proj/data/broken.ife", "1\n0\nwhite.tga\na\nb\n1\n0\n0 640 x\n");
  // title.ife is listed twice so that layer animation 1 exists and loads; the ring takes its
  // texture from it, and fails in bad.json where entry 1 is broken.ife. The summary counts
  // entries, not distinct files, hence 2 layer animations.
  WriteText("proj/good.json", R"({"scenes": ["C:\\x\\room"], "layers": ["title.ife", "title.ife"],
    "operators": [{"type_name": "draw-scene"}, {"type_name": "textured-ring"}, {"type_name": "random-sparks"}]})");
}

TEST_F(ProjectTool, CheckReportsIndicesAndMissingFiles) {
  writeCheckProject();
  WriteText("proj/bad.json", R"({"scenes": ["C:\\x\\room", "gone"], "layers": ["title.ife", "broken.ife"],
    "operators": [{"type_name": "draw-scene", "target": 2}, {"type_name": "textured-overlay", "name": "o",
                   "params": {"texture": 4}}, {"type_name": "textured-ring"}]})");
  const ToolRun good = RunTool("check proj/good.json");
  EXPECT_EQ(good.status, 0) << good.out << good.err;
  EXPECT_EQ(good.out, "proj/good.json: 1 scenes, 2 layer animations, 3 operators; no problems found\n");
  const ToolRun bad = RunTool("check proj/bad.json");
  EXPECT_EQ(bad.status, 1);
  // The whole output is compared, which fixes the order too: scenes, then layer animations, then
  // operators. Problems found inside a project go to standard output, unlike a project that can't
  // be opened, which is reported on standard error.
  EXPECT_EQ(bad.out,
            "proj/bad.json: scene 1: data/gone is missing\n"
            "proj/bad.json: layer animation 1: Malformed layer animation data/broken.ife, line 8: the key line "
            "\"0 640 x\" has fewer than 11 fields.\n"
            "proj/bad.json:2: operator 0 \"\" (draw-scene): target scene 2 is out of range (2 scenes)\n"
            "proj/bad.json:2: operator 1 \"o\" (textured-overlay): parameter texture 4 is out of range (4 screen "
            "textures)\n"
            "proj/bad.json:3: operator 2 \"\" (textured-ring): layer animation 1 has no layer to take the texture "
            "from\n");
}

// A pack is read like the player reads it: its only project, or the one -project names.
TEST_F(ProjectTool, CheckAndDumpReadAProjectInsideAPack) {
  writeCheckProject();
  velmora::PackWriter writer;
  std::string error;
  ASSERT_TRUE(writer.AddDirectory("proj", &error)) << error;
  ASSERT_TRUE(writer.Write("one.dat", &error)) << error;
  // Written only after one.dat was packed, so that pack holds one project and two.dat, made from
  // the same directory, holds two. Moving this line up would make the plain "check one.dat"
  // ambiguous.
  WriteText("proj/other.json", R"({"operators": []})");
  velmora::PackWriter two;
  ASSERT_TRUE(two.AddDirectory("proj", &error)) << error;
  ASSERT_TRUE(two.Write("two.dat", &error)) << error;
  // The file has to exist, so that the tool rejects its content and not a missing path.
  WriteText("notapack.bin", "neither a pack nor a project");
  const struct {
    const char* args;
    int status;
    const char* says;  // on standard output, or standard error when it fails
  } cases[] = {
      {"check one.dat", 0, "one.dat: 1 scenes, 2 layer animations, 3 operators; no problems found"},
      {"dump one.dat", 0, "\"type_name\": \"random-sparks\""},
      {"check two.dat", 1, "the pack holds 2 projects; name one with -project"},
      {"check two.dat -project good.json", 0, "no problems found"},
      {"dump two.dat -project nothing.json", 1, "the pack holds no entry nothing.json"},
      {"check notapack.bin", 1, "notapack.bin is neither a project (.vqx, .json) nor a pack"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const ToolRun run = RunTool(c.args);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    EXPECT_NE((c.status == 0 ? run.out : run.err).find(c.says), std::string::npos) << run.out << run.err;
  }
}

// check compiles the post-effect shaders: a good pair passes, a broken one fails naming
// the file, the line and the compiler's text, and half a pair is reported.
TEST_F(ProjectTool, CheckCompilesThePostEffectShaders) {
  writeCheckProject();
  std::filesystem::create_directories("proj/shaders");
  const std::string vertex = "void main() { gl_TexCoord[0] = gl_MultiTexCoord0; gl_Position = ftransform(); }\n";
  const std::string good =
      "uniform sampler2D texture; uniform float SIZE;\n"
      "void main() { gl_FragColor = texture2D(texture, gl_TexCoord[0].st) * SIZE; }\n";
  // The semicolon missing before the closing brace is on the second line, hence the expected
  // post1.frag:2. The expectation stops before the compiler's own words, which differ between
  // drivers.
  const std::string broken = "uniform float SIZE;\nvoid main() { gl_FragColor = vec4(SIZE) }\n";
  const struct {
    const char* name;
    std::string post1Pixel;
    bool post2Vertex;  // a post2.vert without its .frag
    int status;
    const char* says;
  } cases[] = {
      {"good pair", good, false, 0, "no problems found"},
      {"broken pixel shader", broken, false, 1, "proj/good.json: shaders/post1.frag:2: "},
      {"half a pair", good, true, 1, "shaders/post2.frag is missing beside shaders/post2.vert"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteText("proj/shaders/post1.vert", vertex);
    WriteText("proj/shaders/post1.frag", c.post1Pixel);
    // Both post1 files are rewritten and post2.vert is removed in each round, so no case sees what
    // the one before it left. Removing a file that doesn't exist is not an error, which the first
    // round relies on.
    std::filesystem::remove("proj/shaders/post2.vert");
    if (c.post2Vertex) WriteText("proj/shaders/post2.vert", vertex);
    const ToolRun run = RunTool("check proj/good.json");
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out << run.err;
  }
}

}  // namespace

namespace {

// The first operator has a name and the second has none, so their tracks are called clear:bg and
// noise:1, the latter after the operator's index.
const char kTrackedProject[] = R"({"name": "t", "operators": [
    {"type_name": "clear", "name": "bg", "params": {"colour": [10, 20, 30], "buffers": {"colour": 1}},
     "keys": [{"start": 0, "end": 1000, "from": 1000, "mid": 1000, "to": 1000}]},
    {"type_name": "noise", "keys": [{"start": 0, "end": 500, "from": 0, "mid": 10, "to": 0}]}]})";

const char kTrackFile[] = R"(<sync rows="40"><tracks>
  <track name="clear:bg"><key row="0" value="200" interpolation="2"/><key row="8" value="900" interpolation="0"/></track>
  <track name="clear:bg.red"><key row="0" value="255" interpolation="0"/></track>
</tracks></sync>)";

TEST_F(ProjectTool, ListsTheTracksWithTheirKeyCounts) {
  WriteText("t.json", kTrackedProject);
  WriteText("t.rocket", kTrackFile);
  const ToolRun run = RunTool("tracks t.json");
  ASSERT_EQ(run.status, 0) << run.err;
  // Tracks without keys are listed too, with a count of 0, and the colour parameter adds one track
  // per component. Only t.json was named; the key counts come from t.rocket beside it.
  EXPECT_EQ(run.out, "clear:bg\t2\nclear:bg.red\t1\nclear:bg.green\t0\nclear:bg.blue\t0\nnoise:1\t0\n");
  WriteText("t.rocket", "<sync><tracks><track name=\"clear:bg\"><key row=\"1\"/></track></tracks></sync>");
  const ToolRun bad = RunTool("tracks t.json");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("t.rocket"), std::string::npos) << bad.err;
}

TEST_F(ProjectTool, BakesValueTracksAndKeepsTheOthersInTheTrackFile) {
  WriteText("t.json", kTrackedProject);
  WriteText("t.rocket", kTrackFile);
  const ToolRun run = RunTool("bake t.json baked.json");
  ASSERT_EQ(run.status, 0) << run.err;
  VQX_Project baked;
  EngineError error;
  ASSERT_EQ(VqxReadJson("baked.json", &baked, &error), 0) << EngineErrorText(error);
  ASSERT_GT(baked.operators[0].keycount, 2) << "the smooth segment needs several keys";
  // The keys now run from 200 to 900, the two values in the track file, in place of the constant
  // 1000 that the project had.
  EXPECT_EQ(baked.operators[0].keys[0].from, 200);
  EXPECT_EQ(baked.operators[0].keys[baked.operators[0].keycount - 1].to, 900);
  // The track file has no keys for noise:1, so that operator keeps its single key.
  EXPECT_EQ(baked.operators[1].keycount, 1);
  VqxFree(&baked);
  SyncTrackFile left;
  std::string why;
  ASSERT_TRUE(SyncParseTrackXml(ReadText("baked.rocket"), &left, &why)) << why;
  // The red component isn't a value track, so its key stays in baked.rocket, the track file
  // written beside baked.json.
  ASSERT_NE(left.Find("clear:bg.red"), nullptr);
  EXPECT_EQ(left.Find("clear:bg.red")->Keys().size(), 1u);
  ASSERT_NE(left.Find("clear:bg"), nullptr);
  EXPECT_TRUE(left.Find("clear:bg")->Empty()) << "the baked track is emptied";
}

TEST_F(ProjectTool, ExportsAndImportsBinaryTrackFiles) {
  WriteText("t.json", kTrackedProject);
  WriteText("t.rocket", kTrackFile);
  std::filesystem::create_directories("dumps");
  ASSERT_EQ(RunTool("export-tracks t.json dumps").status, 0);
  // Four bytes at the front and nine for each of the two keys make 22. In the file name the colon
  // becomes -3a, its hexadecimal character code, while the dot in clear:bg.red stays as it is.
  EXPECT_EQ(std::filesystem::file_size("dumps/sync_clear-3abg.track"), 4u + 2 * 9);
  EXPECT_TRUE(std::filesystem::exists("dumps/sync_clear-3abg.red.track"));
  EXPECT_FALSE(std::filesystem::exists("dumps/sync_noise-3a1.track")) << "tracks without keys are not written";
  // With the track file gone, the t.rocket read below can only come from the import.
  std::filesystem::remove("t.rocket");
  const ToolRun run = RunTool("import-tracks t.json dumps");
  // Tracks that had no keys have no file in dumps, and the import must still succeed.
  ASSERT_EQ(run.status, 0) << run.err;
  SyncTrackFile back;
  std::string why;
  ASSERT_TRUE(SyncParseTrackXml(ReadText("t.rocket"), &back, &why)) << why;
  ASSERT_NE(back.Find("clear:bg"), nullptr);
  EXPECT_EQ(back.Find("clear:bg")->Keys().size(), 2u);
  // The first key was written with interpolation 2 and must keep it through export and import.
  EXPECT_EQ(back.Find("clear:bg")->Keys()[0].interpolation, SYNC_SMOOTH);
}

}  // namespace
