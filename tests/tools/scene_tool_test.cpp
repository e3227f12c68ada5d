// The tools' argument parser and velmora-scene's commands on generated scenes: output,
// files written and exit codes.
#include <sys/wait.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

#include "engine/scene/config.h"
#include "tests/support/scene_fixture.h"
#include "tools/common/args.h"
#include "tools/scene/generate.h"

namespace scenetest {
namespace {

// An argument vector "tool ARGS..." that lives as long as the object.
struct CommandLine {
  // The words own the characters and argv points into them, so a copied object would still point
  // at the strings of its source. No null pointer closes the vector; callers pass its size as
  // argc.
  explicit CommandLine(const std::vector<std::string>& args) : words(args) {
    // The tool name goes in before any pointer is taken. An insert moves the strings, and short
    // strings keep their characters inside the object, so earlier pointers would dangle.
    words.insert(words.begin(), "tool");
    for (std::string& word : words) argv.push_back(word.data());
  }
  std::vector<std::string> words;
  std::vector<char*> argv;
};

// One command line and what the parser must make of it. When error is set, the test stops after
// the message, so the other columns of such a row are not compared.
struct ArgsCase {
  std::vector<std::string> argv;
  std::vector<std::string> positional;
  std::string json, out;  // "-" when the switch is absent
  std::string error;
  // Expected FrameworkArgc(), which counts the tool's own name: 1 means no framework switch. "-v s
  // -debug-log log.txt" gives 4, since the log switch takes its value along and "s" stays with the
  // tool.
  int frameworkArgs;
};

// Switches work with one dash or two and at any position. "-250" stays positional although it
// starts with a dash, and after "--" even "-json" does.
const ArgsCase kArgs[] = {
    {{"info", "-json", "a.3dk"}, {"info", "a.3dk"}, "", "-", "", 1},
    {{"info", "a.3dk", "--json"}, {"info", "a.3dk"}, "", "-", "", 1},
    {{"convert", "/tmp/in.3dk", "/out"}, {"convert", "/tmp/in.3dk", "/out"}, "-", "-", "", 1},
    // "/" works for the framework's switches only, and never for an existing path such as /tmp.
    {{"info", "/v", "/tmp", "/json", "/debug-tl"}, {"info", "/tmp", "/json"}, "-", "-", "", 3},
    {{"eval", "x", "-250", "--out", "v"}, {"eval", "x", "-250"}, "-", "v", "", 1},
    {{"eval", "--out=w", "x"}, {"eval", "x"}, "-", "w", "", 1},
    {{"check", "-v", "s", "-debug-log", "log.txt"}, {"check", "s"}, "-", "-", "", 4},
    {{"check", "--", "-json"}, {"check", "-json"}, "-", "-", "", 1},
    {{"check", "--bogus"}, {}, "-", "-", "unknown switch --bogus", 1},
    {{"check", "--out"}, {}, "-", "-", "switch --out needs a value", 1},
};

TEST(ToolArgs, OneParserForEveryCommand) {
  for (const ArgsCase& c : kArgs) {
    CommandLine line(c.argv);
    std::vector<char*>& argv = line.argv;
    velmora::ToolArgs args;
    std::string error;
    // json takes no value and out takes one. The second parser test puts the counts 0 and 2 in the
    // same place.
    const bool parsed = args.Parse(int(argv.size()), argv.data(), {{"json", false}, {"out", true}}, &error);
    EXPECT_EQ(parsed, c.error.empty()) << c.argv[0] << " " << error;
    EXPECT_EQ(error, c.error);
    if (!parsed) continue;
    EXPECT_EQ(args.Positional(), c.positional);
    // Value("json") is empty for a switch that was given, so Has must tell that case from an
    // absent switch, which the rows write as "-".
    EXPECT_EQ(args.Has("json") ? args.Value("json") : "-", c.json);
    EXPECT_EQ(args.Value("out", "-"), c.out);
    EXPECT_EQ(args.FrameworkArgc(), c.frameworkArgs);
  }
}

// The rules a tool may choose: names in any case, its own switches after "/", switches
// with two values; and the failure as the tool words it.
struct RulesCase {
  std::vector<std::string> argv;
  velmora::ToolArgsRules rules;
  std::vector<std::string> positional;
  std::vector<std::string> loop;  // the values of -loop
  velmora::ToolArgsFailure failure;
  // The argument as typed, with its dash and its case: "-LOOP", not "loop".
  std::string failedArgument;
  // How many values the switch needs, not how many it got: "-loop 100" fails with 2. It is 0 for
  // an unknown switch and after success.
  int32_t failedValues;
};

// Values may be split between the two spellings: "--loop=5 9" yields 5 and 9, the second from the
// next word. A "/loop" that the rules do not admit is no error but stays positional, and its
// numbers with it.
const RulesCase kRules[] = {
    {{"p.json", "-loop", "100", "200"}, {}, {"p.json"}, {"100", "200"}, velmora::ToolArgsFailure::kNone, "", 0},
    {{"--loop=5", "9", "p.json"}, {}, {"p.json"}, {"5", "9"}, velmora::ToolArgsFailure::kNone, "", 0},
    {{"p.json", "-loop", "100"}, {}, {}, {}, velmora::ToolArgsFailure::kMissingValue, "-loop", 2},
    {{"-LOOP", "1", "2", "p.json"}, {}, {}, {}, velmora::ToolArgsFailure::kUnknownSwitch, "-LOOP", 0},
    {{"-LOOP", "1", "2", "p.json"}, {.anyCase = true}, {"p.json"}, {"1", "2"}, velmora::ToolArgsFailure::kNone, "", 0},
    {{"/loop", "1", "2"}, {}, {"/loop", "1", "2"}, {}, velmora::ToolArgsFailure::kNone, "", 0},
    {{"/loop", "1", "2"}, {.slashSwitches = true}, {}, {"1", "2"}, velmora::ToolArgsFailure::kNone, "", 0},
    {{"/Loop", "1", "2"}, {true, true}, {}, {"1", "2"}, velmora::ToolArgsFailure::kNone, "", 0},
    // An existing path stays a path, and "/" before an unknown name stays a path.
    {{"/tmp", "/sparkle"}, {true, true}, {"/tmp", "/sparkle"}, {}, velmora::ToolArgsFailure::kNone, "", 0},
    {{"-V", "p.json"}, {.anyCase = true}, {"p.json"}, {}, velmora::ToolArgsFailure::kNone, "", 0},
};

TEST(ToolArgs, ToolsChooseCaseSlashesAndTwoValues) {
  for (const RulesCase& c : kRules) {
    CommandLine line(c.argv);
    std::vector<char*>& argv = line.argv;
    velmora::ToolArgs args(c.rules);
    std::string error;
    const bool parsed = args.Parse(int(argv.size()), argv.data(), {{"loop", 2}, {"json", 0}}, &error);
    // Parse must return true exactly when Failure() is kNone. Failure, argument and count are
    // checked for good rows too, so they must be at their neutral values after success.
    EXPECT_EQ(parsed, c.failure == velmora::ToolArgsFailure::kNone) << c.argv[0] << " " << error;
    EXPECT_EQ(args.Failure(), c.failure) << c.argv[0];
    EXPECT_EQ(args.FailedArgument(), c.failedArgument) << c.argv[0];
    EXPECT_EQ(args.FailedValues(), c.failedValues) << c.argv[0];
    if (!parsed) continue;
    EXPECT_EQ(args.Positional(), c.positional) << c.argv[0];
    EXPECT_EQ(args.Values("loop"), c.loop) << c.argv[0];
  }
}

struct ToolRun {
  int status;
  std::string out, err;
};

// Runs velmora-scene with the arguments in the test's folder.
ToolRun Tool(const std::string& arguments) {
  // The arguments reach the shell unquoted and are split at spaces. Each run overwrites tool.out
  // and tool.err in the current folder.
  const std::string command = std::string(VELMORA_SCENE_TOOL) + " " + arguments + " >tool.out 2>tool.err";
  const int raw = std::system(command.c_str());
  // WEXITSTATUS has a meaning only after a normal exit; -1 otherwise matches no expected status.
  // Both texts are read here, before another run can replace the files.
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadText("tool.out"), ReadText("tool.err")};
}

// Gives each test a current file, gen.3dk, and one of minor version 1, old.3dk. Both come from the
// tool itself, and a failed generate ends SetUp with a fatal failure, so the test body does not
// run.
class SceneTool : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    ASSERT_EQ(Tool("generate gen.3dk --objects 4").status, 0);
    ASSERT_EQ(Tool("generate old.3dk --objects 2 --minor 1").status, 0);
  }
};

TEST_F(SceneTool, InfoGivesEveryRecordWithItsFieldNames) {
  const ToolRun run = Tool("info gen.3dk -json");
  ASSERT_EQ(run.status, 0) << run.err;
  const auto info = nlohmann::json::parse(run.out);
  EXPECT_EQ(info["name"], "generated1");
  EXPECT_EQ(info["minor"], 2);
  EXPECT_EQ(info["objectcount"], 4);
  EXPECT_EQ(info["materials"].size(), 4u);
  EXPECT_EQ(info["objects"][3]["name"], "ring3");
  // 96 faces fit a torus of 8 rings and 6 sides: 8 * 6 quads of two triangles each.
  EXPECT_EQ(info["objects"][3]["facecount"], 96);
  EXPECT_EQ(info["objects"][2]["particles"]["particletexture"], "spark.png");
  EXPECT_EQ(info["objects"][0]["matrix"][3][0], 0.0);
  EXPECT_EQ(info["lights"].size(), 8u);
  EXPECT_EQ(info["lights"][1]["name"], "Lamp");
  EXPECT_EQ(info["maxpass"], 2);
  EXPECT_EQ(info["maxfaces"], 96);
  EXPECT_TRUE(info["warnings"].empty());

  const ToolRun text = Tool("info gen.3dk");
  // Without the switch, info writes a path and a value per line. The newline in the search text
  // pins the end of the name, so "ring10" would not match.
  EXPECT_NE(text.out.find("objects[1].name: ring1\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("materials[0].ambient: [0.2"), std::string::npos) << text.out;
}

TEST_F(SceneTool, InfoListsTheLoadersWarnings) {
  ChunkFile file = SmallScene::Head();
  // Slots count from 0, so 8 is one past the last of eight. The file must still load: the tool
  // exits with 0 and reports the light as a warning.
  file.Text(72, "Ninth", 8);
  SmallScene::Object(file);
  SmallScene::Camera(file);
  WriteBytes("warned.3dk", file.bytes());
  const ToolRun run = Tool("info --json warned.3dk");
  ASSERT_EQ(run.status, 0) << run.err;
  const auto info = nlohmann::json::parse(run.out);
  ASSERT_EQ(info["warnings"].size(), 1u);
  EXPECT_NE(info["warnings"][0].get<std::string>().find("light slot 8 of 8"), std::string::npos);
}

TEST_F(SceneTool, ConvertTurnsAnOldFileIntoVersion12WithNeighbours) {
  ASSERT_EQ(Tool("convert old.3dk new.3dk").status, 0);
  _3DK_SCENE scene{};
  ASSERT_EQ(LoadScene(&scene, "new.3dk"), 0);
  EXPECT_EQ(scene.minor, 2);
  _3DK_SCENE old{};
  ASSERT_EQ(LoadScene(&old, "old.3dk"), 0);
  // Both files go through LoadScene, so this compares the neighbours as they stand after loading,
  // face by face.
  for (int32_t f = 0; f < scene.objects[1].facecount; ++f)
    EXPECT_EQ(scene.objects[1].neighbours[f].c, old.objects[1].neighbours[f].c);
  // The loop alone would also pass if both sides held -1 throughout.
  EXPECT_NE(scene.objects[1].neighbours[0].a, -1);
  ReleaseScene(&scene);
  ReleaseScene(&old);

  // Packing and unpacking must give back gen.3dk byte for byte, so the writer may neither lose a
  // value nor vary its output between runs.
  ASSERT_EQ(Tool("convert gen.3dk --compress packed.3dk").status, 0);
  EXPECT_LT(ReadBytes("packed.3dk").size(), ReadBytes("gen.3dk").size());
  ASSERT_EQ(Tool("convert packed.3dk plain.3dk").status, 0);
  EXPECT_EQ(ReadBytes("plain.3dk"), ReadBytes("gen.3dk"));
}

TEST_F(SceneTool, ConfigAndApplyCarryChangesIntoTheScene) {
  ASSERT_EQ(Tool("config gen.3dk gen.cfg").status, 0);
  std::string config = ReadText("gen.cfg");
  // rfind with position 0 can match only at the start, which makes it a prefix test. The later
  // tests use it the same way.
  EXPECT_EQ(config.rfind("# 3DKelvo config file\n", 0), 0u);
  // These lines follow the ones config wrote. Where a value is already set above, the later line
  // has to win for the checks below to hold.
  config += "object(ring2).visible=0\nmaterial(material1).shine=77\ncamerafov=1.5\n";
  WriteBytes("gen.cfg", Bytes(config.begin(), config.end()));
  ASSERT_EQ(Tool("apply gen.3dk gen.cfg applied.3dk").status, 0);
  _3DK_SCENE scene{};
  ASSERT_EQ(LoadScene(&scene, "applied.3dk"), 0);
  EXPECT_EQ(scene.objects[2].visible, 0);
  // Shows that the name in brackets selects ring2 alone.
  EXPECT_EQ(scene.objects[1].visible, 1);
  EXPECT_EQ(scene.materials[1].shine, 77);
  EXPECT_EQ(scene.camerafov, 1.5f);
  ReleaseScene(&scene);

  // Spells the single line object(ring0).passno=x, whose value is not a number.
  WriteBytes("bad.cfg", Bytes{'o', 'b', 'j', 'e', 'c', 't', '(', 'r', 'i', 'n', 'g', '0',
                              ')', '.', 'p', 'a', 's', 's', 'n', 'o', '=', 'x', '\n'});
  const ToolRun bad = Tool("apply gen.3dk bad.cfg out.3dk");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "velmora-scene: Config file bad.cfg, line 1: object value \"x\" is not a whole number\n");
  // A config error must stop apply before it writes the output scene.
  EXPECT_FALSE(fs::exists("out.3dk"));
}

TEST_F(SceneTool, ExportTextWritesBothFiles) {
  ASSERT_EQ(Tool("export-text gen.3dk mesh.").status, 0);
  const std::string vertices = ReadText("mesh.v"), faces = ReadText("mesh.f");
  EXPECT_EQ(vertices.rfind("ring0\n \n0 5.5000 0.0000 0.0000\n", 0), 0u) << vertices.substr(0, 60);
  // Face 0 joins vertices 0, 7 and 8. With 6 sides a ring holds 7 vertices, the last a seam copy
  // of the first, so 7 starts the next ring.
  EXPECT_NE(faces.find("ring3\n \n0 0 7 8\n"), std::string::npos);
}

TEST_F(SceneTool, CheckFailsOnlyForAnOpenShadowCaster) {
  const ToolRun closed = Tool("check gen.3dk");
  EXPECT_EQ(closed.status, 0) << closed.out;
  EXPECT_EQ(closed.out, "4 objects, 0 findings\n");

  // A shadow caster with a seam copy of vertex 0 that nothing welds, a degenerate face and
  // an edge that four faces share: open, crowded and unwelded.
  ChunkFile file = SmallScene::Head();
  file.Text(_3DK_CHUNK_OBJECT_NAME, "Open").Int(_3DK_CHUNK_VERTEXCOUNT, 5).Int(_3DK_CHUNK_FACECOUNT, 4);
  file.Int(_3DK_CHUNK_OBJECT_MATERIAL, 0).Chunk(_3DK_TYPE_BOOL8, 88, 1, {1});
  file.Chunk(_3DK_TYPE_VECTOR, _3DK_CHUNK_VERTICES, 5, SmallScene::Vertices() + Floats({0, 0, 0}));
  // By vertex number, six edges are used once: 2-4, 1-4, 0-1, 0-3, 2-3 and the collapsed 1-1. Edge
  // 1-2 is used twice, and 1-3 four times, two of them by the degenerate face 1 1 3. Were vertex 4
  // welded to 0, edge 0-1 would be shared and the count of open edges would change.
  file.Chunk(_3DK_TYPE_FACE, _3DK_CHUNK_FACES, 4, Ints({4, 2, 1, 0, 1, 3, 1, 2, 3, 1, 1, 3}));
  // Both keys carry time 5, so the second one is the single finding for the position track.
  file.Int(_3DK_CHUNK_POSKEYCOUNT, 2)
      .Chunk(_3DK_TYPE_KEYVECTOR, _3DK_CHUNK_POSKEYS, 2, SmallScene::Key(5, 0, 0, 0) + SmallScene::Key(5, 1, 1, 1));
  SmallScene::Camera(file);
  WriteBytes("open.3dk", file.bytes());
  const ToolRun open = Tool("check open.3dk");
  EXPECT_EQ(open.status, 1);
  EXPECT_NE(open.out.find("object 0 (Open): 6 open edges (a shadow caster must be closed)\n"), std::string::npos)
      << open.out;
  EXPECT_NE(open.out.find("object 0 (Open): 1 edges shared by more than two faces\n"), std::string::npos);
  EXPECT_NE(open.out.find("object 0 (Open): 1 duplicated vertices that the original faces do not weld\n"),
            std::string::npos);
  EXPECT_NE(open.out.find("object 0 (Open): 1 degenerate faces\n"), std::string::npos);
  EXPECT_NE(open.out.find("position track: 1 keys with the time of the key before them\n"), std::string::npos);
}

// Every edge a generated torus draws, keyed by the positions of its ends, is shared by
// exactly two faces: the seam copies sit exactly on the vertices they repeat, so the
// surface has no crack there. A seam copy moved by a hair is a crack check reports.
TEST_F(SceneTool, GeneratedToriCloseTheirSeamAndCheckFindsACrack) {
  for (const auto& [rings, sides] : {std::pair{8, 6}, {24, 12}, {7, 5}}) {
    SCOPED_TRACE(std::to_string(rings) + "x" + std::to_string(sides));
    _3DK_SCENE scene{};
    SceneGenOptions options;
    options.objects = 3;
    options.rings = rings;
    options.sides = sides;
    ASSERT_EQ(GenerateScene(&scene, options), 0);
    for (int32_t i = 0; i < scene.objectcount; ++i) {
      const _3DK_OBJECT& o = scene.objects[i];
      // Positions are compared exactly, with no tolerance. A seam copy that differs by one
      // rounding step becomes another point, and its edges are then counted once instead of twice.
      auto at = [&](int32_t v) {
        const _3DK_VECTOR& p = o.vertices[v];
        return std::make_tuple(p.x, p.y, p.z);
      };
      std::map<std::pair<std::tuple<float, float, float>, std::tuple<float, float, float>>, int32_t> uses;
      for (int32_t f = 0; f < o.facecount; ++f)
        for (int k = 0; k < 3; ++k) {
          auto a = at(o.faces[f].at(k)), b = at(o.faces[f].at((k + 1) % 3));
          // Neighbouring faces usually run along their common edge in opposite directions. Putting
          // the smaller end first gives both the same key.
          ++uses[a < b ? std::pair{a, b} : std::pair{b, a}];
        }
      for (const auto& [edge, count] : uses) EXPECT_EQ(count, 2) << o.name.view();
    }
    if (rings == 8) {
      // The seam copy of vertex 0, one of four vertices on that spot.
      scene.objects[1].vertices[rings * (sides + 1)].x += 1e-4f;
      ASSERT_EQ(SaveScene(&scene, "crack.3dk"), 0);
    }
    ReleaseScene(&scene);
  }
  const ToolRun run = Tool("check crack.3dk");
  // All four are reported, not only the moved one: 56 is now close to the other three, and each of
  // them is close to 56.
  EXPECT_NE(run.out.find("object 1 (ring1): 4 vertices lie within a hair of another without meeting it"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(Tool("check gen.3dk").out, "4 objects, 0 findings\n");
}

// An absolute path begins with "/", as a framework switch may. Output files do not exist yet when
// the tool parses their names, so they too must be taken as paths.
TEST_F(SceneTool, EveryFileCommandTakesAbsolutePaths) {
  const std::string here = std::filesystem::current_path().string() + "/";
  ASSERT_EQ(Tool("generate " + here + "abs.3dk --objects 2").status, 0);
  EXPECT_EQ(Tool("info " + here + "abs.3dk --json").status, 0);
  EXPECT_EQ(Tool("check " + here + "abs.3dk").out, "2 objects, 0 findings\n");
  EXPECT_EQ(Tool("convert " + here + "abs.3dk " + here + "copy.3dk").status, 0);
  // The relative names reach the same files because the prefix is the current folder.
  EXPECT_EQ(ReadBytes("copy.3dk"), ReadBytes("abs.3dk"));
  EXPECT_EQ(Tool("config " + here + "abs.3dk " + here + "abs.cfg").status, 0);
  EXPECT_EQ(Tool("apply " + here + "abs.3dk " + here + "abs.cfg " + here + "applied.3dk").status, 0);
  EXPECT_EQ(Tool("eval " + here + "abs.3dk 0").status, 0);
  EXPECT_TRUE(std::filesystem::exists("applied.3dk"));
}

TEST_F(SceneTool, EvalGivesCameraObjectsAndLightsAtATime) {
  const ToolRun run = Tool("eval gen.3dk 500");
  ASSERT_EQ(run.status, 0) << run.err;
  const auto eval = nlohmann::json::parse(run.out);
  EXPECT_EQ(eval["time"], 500);
  // A straight line would give 3 here. 2.625 matches a Catmull-Rom curve that repeats its first
  // key before the start: (-0 + 9 * 0 + 9 * 6 - 12) / 16.
  EXPECT_NEAR(eval["eye"][0].get<double>(), 2.625, 1e-5);  // campos x: 0, 6, 12 at 0, 1000, 2000
  ASSERT_EQ(eval["objects"].size(), 2u);                   // rings 0 and 2 have position keys
  // The entry's place in the array differs from the object's index in the scene, because eval
  // leaves out ring 1.
  EXPECT_EQ(eval["objects"][1]["index"], 2);
  EXPECT_EQ(eval["objects"][1]["name"], "ring2");
  EXPECT_NEAR(eval["objects"][1]["position"][1].get<double>(), 2.5, 1e-5);
  ASSERT_EQ(eval["lights"].size(), 1u);
  EXPECT_NEAR(eval["lights"][0]["position"][0].get<double>(), -5, 1e-5);
}

// Status 0 means done, 1 that a file or value was bad, and 2 that the command line itself was
// wrong.
TEST_F(SceneTool, ExitCodesSayDoneBadInputOrUsage) {
  const struct {
    const char* arguments;
    int status;
    const char* err;  // start of standard error
  } cases[] = {
      {"--help", 0, ""},
      {"", 2, "velmora-scene: no command\nusage:"},
      {"frobnicate gen.3dk", 2, "velmora-scene: unknown command frobnicate"},
      {"info", 2, "velmora-scene: info takes 1 arguments"},
      {"info gen.3dk --bogus", 2, "velmora-scene: unknown switch --bogus"},
      {"info missing.3dk", 1, "velmora-scene: File (missing.3dk) not found.\n"},
      {"eval gen.3dk soon", 1, "velmora-scene: time \"soon\" is not a number\n"},
      {"info broken.3dk", 1, "velmora-scene: Scene file broken.3dk: "},
  };
  // Five bytes that are no complete scene. The expected text stops after the file name, so the
  // loader's reason is left open.
  WriteBytes("broken.3dk", Bytes{'T', 'K', 3, 5, 1});
  for (const auto& c : cases) {
    const ToolRun run = Tool(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments;
    // An empty expected text matches any output, so the --help row checks the status only.
    EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << c.arguments << ": " << run.err;
    // Bad input must be reported on exactly one line. Usage errors are exempt, since the usage
    // text may follow them.
    if (c.status == 1) {
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
  }
  EXPECT_NE(Tool("--help").out.find("export-text SCENE PATH"), std::string::npos);
}

}  // namespace
}  // namespace scenetest
