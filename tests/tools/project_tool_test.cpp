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
#include "tools/scene/generate.h"

namespace {

struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

ToolRun RunTool(const std::string& args) {
  const std::string command = std::string(VELMORA_PROJECT_TOOL) + " " + args + " 2>tool-stderr.txt";
  const CommandRun result = RunCommand(command);
  ToolRun run{result.status, result.out, ""};
  run.err = ReadText("tool-stderr.txt");
  return run;
}

using ProjectTool = EffectsTest;

TEST_F(ProjectTool, ExitCodesFollowTheOutcome) {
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
    EXPECT_EQ(run.out.rfind(c.out, 0), 0u) << c.args << "\n" << run.out;
    EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << c.args << "\n" << run.err;
  }
  EXPECT_FALSE(std::filesystem::exists("out.vqx"));
}

TEST_F(ProjectTool, DumpAndBuildRoundTripThroughFiles) {
  Bytes b;
  b.shortString("tool").i32(1).i32(2).i32(3).i32(4).i32(1).i32(0).i32(1).shortString("C:\\s\\room");
  AppendOperator(&b, 1001, 0, {{1, 1}, {9, 3}}, 0, 1, "room");
  AppendKey(&b, {0, 5000, 1, 0, 2500, 5000});
  WriteBytes("in.vqx", b.data());
  const std::string absolute = (dir() / "in.vqx").string();
  // Switches after the positional arguments, and a path that begins with "/".
  EXPECT_EQ(RunTool("dump " + absolute + " out.json -v").status, 0);
  const ToolRun printed = RunTool("dump in.vqx");
  EXPECT_EQ(printed.status, 0);
  EXPECT_EQ(printed.out, ReadText("out.json"));
  EXPECT_NE(printed.out.find("\"unused_bytes\": {\"9\": 3}"), std::string::npos) << printed.out;
  EXPECT_EQ(RunTool("--build out.json again.vqx").status, 2);  // a command is not a switch
  EXPECT_EQ(RunTool("build out.json again.vqx").status, 0);
  EXPECT_EQ(ReadBytes("again.vqx"), b.data());
  EXPECT_EQ(RunTool("build " + (dir() / "out.json").string() + " " + (dir() / "abs.vqx").string()).status, 0);
  EXPECT_EQ(ReadBytes("abs.vqx"), b.data());
}

TEST_F(ProjectTool, CheckReportsIndicesAndMissingFiles) {
  std::filesystem::create_directories("proj/data");
  // Scene 0 holds the objects the random sparks use (111, 105 and 114).
  SceneEngineStart();
  _3DK_SCENE scene{};
  SceneGenOptions options;
  options.objects = 115;
  options.rings = 3;
  options.sides = 3;
  ASSERT_EQ(GenerateScene(&scene, options), 0);
  ASSERT_EQ(SaveScene(&scene, "proj/data/room"), 0);
  ReleaseScene(&scene);
  std::filesystem::create_directories("proj/textures");
  for (const char* texture : {"stone.jpg", "sky.png", "spark.png"}) WriteText(std::string("proj/textures/") + texture, "");
  WriteText("proj/data/title.ife", "1\n0\nwhite.tga\na\nb\n1\n0\n0 640 360 0 0 1280 720 255 255 255 255\n");
  WriteText("proj/data/broken.ife", "1\n0\nwhite.tga\na\nb\n1\n0\n0 640 x\n");
  WriteText("proj/good.json", R"({"scenes": ["C:\\x\\room"], "layers": ["title.ife", "title.ife"],
    "operators": [{"type_name": "draw-scene"}, {"type_name": "textured-ring"}, {"type_name": "random-sparks"}]})");
  WriteText("proj/bad.json", R"({"scenes": ["C:\\x\\room", "gone"], "layers": ["title.ife", "broken.ife"],
    "operators": [{"type_name": "draw-scene", "target": 2}, {"type_name": "textured-overlay", "name": "o",
                   "params": {"texture": 4}}, {"type_name": "textured-ring"}]})");
  const ToolRun good = RunTool("check proj/good.json");
  EXPECT_EQ(good.status, 0) << good.out << good.err;
  EXPECT_EQ(good.out, "proj/good.json: 1 scenes, 2 layer animations, 3 operators; no problems found\n");
  const ToolRun bad = RunTool("check proj/bad.json");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out,
            "proj/bad.json: scene 1: data/gone is missing\n"
            "proj/bad.json: layer animation 1: Malformed layer animation data/broken.ife, line 8: the key line "
            "\"0 640 x\" has fewer than 11 fields.\n"
            "proj/bad.json: operator 0 \"\" (draw-scene): target scene 2 is out of range (2 scenes)\n"
            "proj/bad.json: operator 1 \"o\" (textured-overlay): parameter texture 4 is out of range (4 screen "
            "textures)\n"
            "proj/bad.json: operator 2 \"\" (textured-ring): layer animation 1 has no layer to take the texture "
            "from\n");
}

}  // namespace

namespace {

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
  EXPECT_EQ(baked.operators[0].keys[0].from, 200);
  EXPECT_EQ(baked.operators[0].keys[baked.operators[0].keycount - 1].to, 900);
  EXPECT_EQ(baked.operators[1].keycount, 1);
  VqxFree(&baked);
  SyncTrackFile left;
  std::string why;
  ASSERT_TRUE(SyncParseTrackXml(ReadText("baked.rocket"), &left, &why)) << why;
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
  EXPECT_EQ(std::filesystem::file_size("dumps/sync_clear-3abg.track"), 4u + 2 * 9);
  EXPECT_TRUE(std::filesystem::exists("dumps/sync_clear-3abg.red.track"));
  EXPECT_FALSE(std::filesystem::exists("dumps/sync_noise-3a1.track")) << "tracks without keys are not written";
  std::filesystem::remove("t.rocket");
  const ToolRun run = RunTool("import-tracks t.json dumps");
  ASSERT_EQ(run.status, 0) << run.err;
  SyncTrackFile back;
  std::string why;
  ASSERT_TRUE(SyncParseTrackXml(ReadText("t.rocket"), &back, &why)) << why;
  ASSERT_NE(back.Find("clear:bg"), nullptr);
  EXPECT_EQ(back.Find("clear:bg")->Keys().size(), 2u);
  EXPECT_EQ(back.Find("clear:bg")->Keys()[0].interpolation, SYNC_SMOOTH);
}

}  // namespace
