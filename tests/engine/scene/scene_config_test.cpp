// Configuration files: the reader's edge cases, its errors, the writer's exact output,
// a written file read back unchanged, and the mesh-text export.
#include <functional>

#include "engine/scene/config.h"
#include "framework/base/file.h"
#include "tests/support/scene_fixture.h"
#include "tools/pack/packwriter.h"
#include "tools/scene/generate.h"

namespace scenetest {
namespace {

// Materials Floor, Wall, Floor and "Mat.01"; objects Box (visible) and Ball without
// faces; lights Sun (slot 0) and Lamp (slot 1).
Bytes NamedScene() {
  // Chunks 5 and 6 announce four materials and two objects. The name Floor is given twice on
  // purpose, to show which one a line reaches, and chunk 41 gives the objects passes 1 and 3, from
  // which the reader later derives a maxpass of 3.
  ChunkFile file;
  file.Byte(1, 1).Byte(2, 2).Text(3, "named").Int(5, 4).Int(6, 2);
  const char* materials[] = {"Floor", "Wall", "Floor", "Mat.01"};
  for (int32_t m = 0; m < 4; ++m) file.Text(_3DK_CHUNK_MATERIAL_NAME, materials[m], m);
  file.Text(_3DK_CHUNK_OBJECT_NAME, "Box", 0).Chunk(_3DK_TYPE_BOOL8, 45, 1, {1}, 0).Int(41, 1, 0);
  file.Text(_3DK_CHUNK_OBJECT_NAME, "Ball", 1).Int(41, 3, 1);
  file.Text(_3DK_CHUNK_LIGHT_NAME, "Sun", 0).Text(_3DK_CHUNK_LIGHT_NAME, "Lamp", 1);
  return file.bytes();
}

// One configuration text with a check that runs on the scene after the text was applied.
struct ConfigCase {
  const char* what;
  const char* text;
  std::function<void(const _3DK_SCENE&)> expect;
};

// A comment line of the given length (line end not counted) followed by a line that hides Box.
const char* longLineThenHideBox(size_t length) {
  // The table keeps only the character pointers, so the strings must outlive this call. When the
  // vector grows it moves them, and text this long sits on the heap and stays in place; a short
  // string kept inside the string object would not.
  static std::vector<std::string> texts;
  // The comment sign is one of the counted characters, hence length - 1. Box starts out visible,
  // so finding it hidden proves that the second line was recognised as a line of its own.
  texts.push_back("#" + std::string(length - 1, 'a') + "\nobject(Box).visible=0\n");
  return texts.back().c_str();
}

// Lines up to 1,023 characters are read whole; the rest of a longer line is dropped, and
// the line after it still counts.
const ConfigCase kLongLineCases[] = {
    {"a line one short of the limit keeps the next", longLineThenHideBox(1022),
     [](const _3DK_SCENE& s) { EXPECT_EQ(s.objects[0].visible, 0); }},
    {"a line at the limit keeps the next", longLineThenHideBox(1023),
     [](const _3DK_SCENE& s) { EXPECT_EQ(s.objects[0].visible, 0); }},
    {"a line over the limit keeps the next", longLineThenHideBox(1500),
     [](const _3DK_SCENE& s) { EXPECT_EQ(s.objects[0].visible, 0); }},
};

// A case starts from a freshly loaded NamedScene, so a value the text does not touch is still the
// one from the scene file.
const ConfigCase kCases[] = {
    {"the last material of a name takes the line", "material(Floor).ambient=0.2000,0.3000,0.4000\n",
     [](const _3DK_SCENE& s) {
       // Floor is the name of materials 0 and 2. The line lands in 2, and material 0 keeps its
       // zero.
       EXPECT_FLOAT_EQ(s.materials[2].ambient.g, 0.3f);
       EXPECT_FLOAT_EQ(s.materials[2].ambient.b, 0.4f);
       EXPECT_EQ(s.materials[0].ambient.r, 0);
     }},
    {"an unknown light name falls back to slot 0", "light(Nothing).enabled=1\n",
     [](const _3DK_SCENE& s) { EXPECT_EQ(s.lights[0].enabled, 1); }},
    {"only 1 is true", "object(Box).visible=true\nobject(Ball).backfacecull=1\n",
     [](const _3DK_SCENE& s) {
       // Box was visible before, so the word "true" really switches it off.
       EXPECT_EQ(s.objects[0].visible, 0);
       EXPECT_EQ(s.objects[1].backfacecull, 1);
     }},
    {"a triple splits at its commas", "object(Ball).deltavector=1.0000,-12.2500,0.5000\n",
     [](const _3DK_SCENE& s) {
       EXPECT_EQ(s.objects[1].particles.deltavector.x, 1);
       EXPECT_EQ(s.objects[1].particles.deltavector.y, -12.25f);
       EXPECT_EQ(s.objects[1].particles.deltavector.z, 0.5f);
     }},
    {"comments change nothing but maxpass", "# only\n#comments\n",
     [](const _3DK_SCENE& s) {
       // The test sets maxpass to 99 before reading. Even a file of comments has it worked out
       // again from the objects, and the larger of their passes 1 and 3 is 3.
       EXPECT_EQ(s.maxpass, 3);
       EXPECT_EQ(s.objects[0].visible, 1);
     }},
    {"reals are read leniently", "camerafov=1.25\ncameranear=abc\ncamerafar=12.5xyz\nmaterial(Wall).shine=7x\n",
     [](const _3DK_SCENE& s) {
       // The number at the front of the text counts and the rest is dropped: "12.5xyz" gives 12.5,
       // "7x" gives 7 and "abc" gives 0. Whole numbers of objects are stricter and refuse the
       // file.
       EXPECT_EQ(s.camerafov, 1.25f);
       EXPECT_EQ(s.cameranear, 0);
       EXPECT_EQ(s.camerafar, 12.5f);
       EXPECT_EQ(s.materials[1].shine, 7);
     }},
    {"passno sets maxpass", "object(Box).passno=6\n", [](const _3DK_SCENE& s) { EXPECT_EQ(s.maxpass, 6); }},
    {"unknown heads and keys are ignored", "nonsense=1\nmaterial(Wall).bogus=1\nobject(Box)visible=0\n",
     [](const _3DK_SCENE& s) {
       // The third line lacks the dot between the name and the key, so it is no setting and Box
       // stays visible.
       EXPECT_EQ(s.objects[0].visible, 1);
       EXPECT_EQ(s.camerafov, 0);
     }},
    {"a name with a dot", "material(Mat.01).utile=3.5000\n",
     [](const _3DK_SCENE& s) { EXPECT_EQ(s.materials[3].utile, 3.5f); }},
    {"a long text is cut at 255 characters",
     "material(Wall).texturename="
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aa"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aa"
     "\r\nmaterial(Wall).utile=2\r\n",
     [](const _3DK_SCENE& s) {
       // The value is shortened but its tail is not taken for a new line, as the setting after it
       // still applies. The lines of this case end in a carriage return and a line feed.
       EXPECT_EQ(s.materials[1].texturename.length, 255);
       EXPECT_EQ(s.materials[1].utile, 2);
     }},
};

class ConfigLine : public SceneTest, public ::testing::WithParamInterface<ConfigCase> {};

// Every case reads the same from a plain file and from a pack entry, whose lines keep
// their line feeds.
TEST_P(ConfigLine, AppliesAsTheFormatSays) {
  // strlen leaves out the terminating zero, which must not become part of the file.
  const Bytes text(GetParam().text, GetParam().text + strlen(GetParam().text));
  WriteBytes("scene.cfg", text);
  velmora::PackWriter pack;
  std::string error;
  ASSERT_TRUE(pack.AddData("packed.cfg", text, &error) && pack.Write("config.dat", &error)) << error;
  // No plain file is called packed.cfg, so that path can be found only through the opened pack.
  ASSERT_EQ(SYS_FilePackOpen("config.dat"), 0);
  for (const char* path : {"scene.cfg", "packed.cfg"}) {
    SCOPED_TRACE(path);
    _3DK_SCENE scene{};
    ASSERT_EQ(LoadBytes(NamedScene(), &scene), 0) << lastError;
    // A value that no case expects, so a maxpass that was not worked out again would be noticed.
    scene.maxpass = 99;
    ASSERT_EQ(ReadSceneConfig(&scene, path), 0) << lastError;
    GetParam().expect(scene);
    ReleaseScene(&scene);
  }
}

std::string caseName(const ::testing::TestParamInfo<ConfigCase>& info) {
  std::string name;
  for (const char* c = info.param.what; *c; ++c) name += isalnum(uint8_t(*c)) ? *c : '_';
  return name;
}

// Both tables run through the same test. The prefixes Scene and LongLines keep their test names
// apart.
INSTANTIATE_TEST_SUITE_P(Scene, ConfigLine, ::testing::ValuesIn(kCases), caseName);
INSTANTIATE_TEST_SUITE_P(LongLines, ConfigLine, ::testing::ValuesIn(kLongLineCases), caseName);

// A bad whole number in an object's line ends the reading with an error, while the same text in a
// material's line is read as far as it goes.
TEST_F(SceneTest, MalformedObjectIntegerNamesFileLineAndValue) {
  _3DK_SCENE scene{};
  // One scene serves all the bad files, so the effects of their good lines add up and are checked
  // after the loop.
  ASSERT_EQ(LoadBytes(NamedScene(), &scene), 0);
  const struct {
    const char* text;
    const char* why;
  } cases[] = {
      {"object(Box).visible=0\n# note\nobject(Box).passno=2x\nobject(Ball).visible=1\n",
       "Config file bad.cfg, line 3: object value \"2x\" is not a whole number"},
      {"object(Ball).newparticle=\n", "Config file bad.cfg, line 1: object value \"\" is not a whole number"},
      {"object(Ball).material=4\n", "line 1: object value \"4\" is not a whole number naming a material"},
  };
  for (const auto& c : cases) {
    WriteBytes("bad.cfg", Bytes(c.text, c.text + strlen(c.text)));
    EngineError error;
    EXPECT_EQ(ReadSceneConfig(&scene, "bad.cfg", &error), -1);
    const std::string why = EngineErrorText(error);
    // Some expected texts leave out the file name in front, so a fragment is searched for.
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    EXPECT_EQ(lastError, why);
  }
  EXPECT_EQ(scene.objects[0].visible, 0);  // the lines before the bad one are applied
  EXPECT_EQ(scene.objects[1].visible, 0);  // the lines after it are not
  EngineError error;
  EXPECT_EQ(ReadSceneConfig(&scene, "nope.cfg", &error), -1);
  EXPECT_EQ(EngineErrorText(error), "Config file (nope.cfg) not found.");
  EXPECT_EQ(errGetLastError(), SYS_ERR_NOT_FOUND);
  ReleaseScene(&scene);
}

// A name no element of the section has hands the line to element 0 with a logged warning
// that names the line; a name that exists warns of nothing, a section without elements
// sets nothing and says so.
TEST_F(SceneTest, LineNamingAMissingElementWarnsWithTheLine) {
  // The warnings are checked twice, as the fixture collects them and as lines in this log file.
  LogTo("lines.log");
  // Names are compared with their case, so "box" does not find Box. The last text names existing
  // elements and must pass silently.
  const struct {
    const char* text;
    const char* warning;  // null: none
  } cases[] = {
      {"# note\nlight(Nothing).enabled=1\n",
       "Config file scene.cfg, line 2: no light is named \"Nothing\"; the setting goes to light 0"},
      {"material(Stone).shine=5\n",
       "Config file scene.cfg, line 1: no material is named \"Stone\"; the setting goes to material 0"},
      {"object(box).visible=0\n",
       "Config file scene.cfg, line 1: no object is named \"box\"; the setting goes to object 0"},
      {"object(Ball).visible=0\nmaterial(Mat.01).shine=2\ncamerafov=1\n", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    _3DK_SCENE scene{};
    ASSERT_EQ(LoadBytes(NamedScene(), &scene), 0);
    // Drops the warnings of the case before, so that the count below belongs to this text alone.
    warnings.clear();
    WriteBytes("scene.cfg", Bytes(c.text, c.text + strlen(c.text)));
    ASSERT_EQ(ReadSceneConfig(&scene, "scene.cfg"), 0) << lastError;
    if (c.warning) {
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_EQ(warnings[0], c.warning);
      EXPECT_NE(ReadText("lines.log").find(std::string("[3dk] ") + c.warning + "\n"), std::string::npos);
    } else {
      // The streamed warnings[0] is evaluated only if the check fails, and then the vector is not
      // empty.
      EXPECT_TRUE(warnings.empty()) << warnings[0];
    }
    ReleaseScene(&scene);
  }
  // A zeroed scene has no material 0 to fall back to, so the line has nowhere to go; the read
  // still succeeds.
  _3DK_SCENE empty{};
  // The text has no line end, so this also shows that a last line without one is read.
  WriteBytes("scene.cfg", Bytes{'m', 'a', 't', 'e', 'r', 'i', 'a', 'l', '(', 'F', ')', '.', 'u', 't', 'i', 'l', 'e', '=', '2'});
  warnings.clear();
  ASSERT_EQ(ReadSceneConfig(&empty, "scene.cfg"), 0);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "Config file scene.cfg, line 1: the scene has no material; the line sets nothing");
}

// Lines the reader accepts but that are likely mistakes warn with the file and line; the
// setting still applies as the format says. Good lines warn nothing.
TEST_F(SceneTest, DoubtfulLinesWarnNamingFileAndLine) {
  // The expected texts are fragments. The last case has two mistakes in one line, an unknown name
  // and an incomplete triple, and both must appear in a single warning.
  const struct {
    const char* text;
    const char* warning;  // "" for none
  } cases[] = {
      {"material(Wall).shine=7\nobject(Box).visible=1\nlight(Sun).pos=1,2.5,-3e2\ncamerafov=0.5\n", ""},
      {"# fine\n\nobject(Bxo).visible=0\n", "w.cfg, line 3: no object is named \"Bxo\"; the setting goes to object 0"},
      {"hello world\n", "w.cfg, line 1: \"hello world\" is not a setting"},
      {"object(Box).visable=1\n", "w.cfg, line 1: \"visable\" is not an object key; the line sets nothing"},
      {"cameranear=abc\n", "w.cfg, line 1: \"abc\" is not a number"},
      {"material(Wall).shine=7x\n", "w.cfg, line 1: \"7x\" is not a whole number"},
      {"object(Box).visible=true\n", "w.cfg, line 1: \"true\" is not 0 or 1; it reads as 0 (off)"},
      {"light(Sun).pos=1,2\n", "w.cfg, line 1: \"1,2\" is not three numbers separated by commas"},
      {"light(Lmap).pos=1,2\n", "no light is named \"Lmap\"; the setting goes to light 0; \"1,2\" is not three"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    _3DK_SCENE scene{};
    ASSERT_EQ(LoadBytes(NamedScene(), &scene), 0);
    WriteBytes("w.cfg", Bytes(c.text, c.text + strlen(c.text)));
    // This local list hides the fixture's own. It is passed to the reader, which fills it for the
    // caller; the null before it stands for the error a caller may leave out.
    std::vector<std::string> warnings;
    EXPECT_EQ(ReadSceneConfigWarning(&scene, "w.cfg", nullptr, &warnings), 0);
    if (*c.warning == 0) {
      EXPECT_TRUE(warnings.empty()) << warnings[0];
    } else {
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
    }
    ReleaseScene(&scene);
  }
}

// Nothing is loaded here, so the scene has no materials or objects. Its lights are a fixed array
// inside the scene, which is why the third line still finds slot 0. The pass of 4 must not reach
// maxpass, since no object took it.
TEST_F(SceneTest, LinesForElementsTheSceneLacksAreIgnored) {
  _3DK_SCENE scene{};
  const char text[] = "material(Floor).shine=5\nobject(Box).passno=4\nlight(Sun).enabled=1\n";
  WriteBytes("empty.cfg", Bytes(text, text + strlen(text)));
  ASSERT_EQ(ReadSceneConfig(&scene, "empty.cfg"), 0);
  EXPECT_EQ(scene.maxpass, 0);
  EXPECT_EQ(scene.lights[0].enabled, 1);
}

// Compares the whole file as text, so a change of order, spacing or number format shows. Reals
// have four decimals and whole numbers none.
TEST_F(SceneTest, WriterGivesTheExactText) {
  _3DK_MATERIAL material{};
  _3DK_SetString(&material.name, "Floor");
  _3DK_SetString(&material.texturename, "floor.jpg");
  material.utile = 1;
  material.vtile = 2;
  material.textured = 1;
  material.ambient = {0.2f, 0.3f, 0.4f};
  material.diffuse = {1, 1, 1};
  material.shine = 10;
  material.magtype = 3;
  material.receivelight = 1;
  material.texturewrap = 1;
  material.constantalpha = 1;
  material.texturebits = 24;
  _3DK_OBJECT object{};
  _3DK_SetString(&object.name, "Box");
  object.rendermode = 1;
  object.visible = 1;
  object.backfacecull = 1;
  object.particles.deltavector = {0, 0, -12.25f};
  object.particles.colorattrib = 2;
  object.particles.power = 1.5f;
  object.particles.newparticle = 3;
  _3DK_SetString(&object.particles.particletexture, "spark.png");
  object.particles.size = 0.25f;
  _3DK_SCENE scene{};
  scene.camerafov = 0.5f;
  scene.cameranear = 1;
  scene.camerafar = 250.5f;
  scene.materialcount = 1;
  // The scene only borrows the records on the stack, so this test does not call ReleaseScene,
  // which gives back what a scene owns.
  scene.materials = &material;
  scene.objectcount = 1;
  scene.objects = &object;
  _3DK_SetString(&scene.lights[0].name, "Sun");
  scene.lights[0].enabled = 1;
  scene.lights[0].pos = {0, -50, 80};
  ASSERT_EQ(WriteSceneConfig(&scene, "out.cfg"), 0);

  // With a texture of 24 bits and a transparency of 0 the writer gives blend 0, pass 0 and the
  // note "standard texture". Some comment lines end in a blank, which belongs to the expected
  // text.
  std::string expected =
      "# 3DKelvo config file\n#\ncamerafov=0.5000\ncameranear=1.0000\ncamerafar=250.5000\n#\n"
      "# Material Info\n# \n#                  Texture min/mag filters:\n"
      "# 0 - NEAREST, 1 - LINEAR, 2 - MIPMAP_NEAREST, 3 - MIPMAP_LINEAR (default)\n# \n"
      "# Depthtest : 0 -R/W ; 1 -R ; 2 -W ; 3 -N/A\n# Alphatest : 0 -N/A ; 0..1 -alpha testing value\n"
      "# Blend     : 0 -NO  ; 1 -ONE/ONE ; 2 -ALPHA ; 3 -1-ALPHA\n# \n"
      "material(Floor).texturename=floor.jpg\nmaterial(Floor).transparency=0.0000\n"
      "material(Floor).utile=1.0000\nmaterial(Floor).vtile=2.0000\nmaterial(Floor).textured=1\n"
      "material(Floor).ambient=0.2000,0.3000,0.4000\nmaterial(Floor).diffuse=1.0000,1.0000,1.0000\n"
      "material(Floor).specular=0.0000,0.0000,0.0000\nmaterial(Floor).shine=10\nmaterial(Floor).envmap=0\n"
      "material(Floor).envmaptexture=\nmaterial(Floor).magtype=3\nmaterial(Floor).receivelight=1\n"
      "material(Floor).depthtest=0\nmaterial(Floor).alphatest=0.0000\nmaterial(Floor).texturewrap=1\n"
      "material(Floor).constantalpha=1.0000\nmaterial(Floor).flaresize=0.0000\nmaterial(Floor).blend=0\n#\n"
      "# Object Info\nobject(Box).material=0\nobject(Box).rendermode=1\nobject(Box).visible=1\n"
      "object(Box).particleenabled=0\nobject(Box).deltavector=0.0000,0.0000,-12.2500\n"
      "object(Box).deltavectorspread=0.0000,0.0000,0.0000\nobject(Box).color=0.0000,0.0000,0.0000\n"
      "object(Box).colorspread=0.0000,0.0000,0.0000\nobject(Box).colorattrib=2\nobject(Box).power=1.5000\n"
      "object(Box).deltapower=0.0000\nobject(Box).newparticle=3\nobject(Box).particletexture=spark.png\n"
      "object(Box).size=0.2500\nobject(Box).passno=0\n#standard texture :floor.jpg\nobject(Box).backfacecull=1\n#\n"
      "# Light Info\nlight(Sun).enabled=1\nlight(Sun).pos=0.0000,-50.0000,80.0000\n"
      "light(Sun).ambient=0.0000,0.0000,0.0000\nlight(Sun).diffuse=0.0000,0.0000,0.0000\n"
      "light(Sun).specular=0.0000,0.0000,0.0000\n#\n";
  // Only slot 0 has a name. The other seven are written too, with empty brackets, to make up the
  // eight slots.
  for (int slot = 1; slot < 8; ++slot)
    expected +=
        "light().enabled=0\nlight().pos=0.0000,0.0000,0.0000\nlight().ambient=0.0000,0.0000,0.0000\n"
        "light().diffuse=0.0000,0.0000,0.0000\nlight().specular=0.0000,0.0000,0.0000\n#\n";
  EXPECT_EQ(ReadText("out.cfg"), expected);

  // Transparent and alpha-channel materials give their own blend and pass lines.
  material.transparency = 0.5f;
  ASSERT_EQ(WriteSceneConfig(&scene, "out.cfg"), 0);
  EXPECT_NE(ReadText("out.cfg").find("material(Floor).blend=1\n"), std::string::npos);
  EXPECT_NE(ReadText("out.cfg").find("object(Box).passno=1\n#transparent material :floor.jpg\n"), std::string::npos);
  // The transparency is still 0.5 here, so an alpha channel takes precedence over it: blend and
  // pass are 2 and not 1.
  material.texturebits = 32;
  ASSERT_EQ(WriteSceneConfig(&scene, "out.cfg"), 0);
  EXPECT_NE(ReadText("out.cfg").find("material(Floor).blend=2\n"), std::string::npos);
  EXPECT_NE(ReadText("out.cfg").find("object(Box).passno=2\n#alpha channel texture :floor.jpg\n"), std::string::npos);
  // For 16 bits the writer leaves out the blend and passno lines completely, so reading such a
  // file does not change those two settings.
  material.texturebits = 16;
  ASSERT_EQ(WriteSceneConfig(&scene, "out.cfg"), 0);
  EXPECT_EQ(ReadText("out.cfg").find(".blend="), std::string::npos);
  EXPECT_EQ(ReadText("out.cfg").find(".passno="), std::string::npos);
}

// Damages one of two equal scenes, repairs it from the configuration of the other and writes it
// again. Comparing the two files covers the settings the format holds without comparing the
// records field by field.
TEST_F(SceneTest, WrittenConfigurationReadsBackUnchanged) {
  _3DK_SCENE generated{};
  SceneGenOptions options;
  options.objects = 5;
  ASSERT_EQ(GenerateScene(&generated, options), 0);
  ASSERT_EQ(SaveScene(&generated, "gen.3dk"), 0);
  ReleaseScene(&generated);
  _3DK_SCENE first{}, second{};
  ASSERT_EQ(LoadScene(&first, "gen.3dk"), 0);
  ASSERT_EQ(LoadScene(&second, "gen.3dk"), 0);
  ASSERT_EQ(WriteSceneConfig(&first, "first.cfg"), 0);
  for (int32_t m = 0; m < second.materialcount; ++m) {
    // The name survives the reset because the configuration finds its material by it; without it
    // the lines would go elsewhere.
    const _3DK_STRING name = second.materials[m].name;
    second.materials[m] = _3DK_MATERIAL{};
    second.materials[m].name = name;
  }
  for (int32_t i = 0; i < second.objectcount; ++i) {
    second.objects[i].visible = 0;
    second.objects[i].particles = _3DK_PARTICLEDATA{};
    // A pass that the file has to overwrite, like the cleared particle data and visibility above.
    second.objects[i].passno = 9;
  }
  // Lights are found by name: the unnamed slots all answer to the last of them.
  second.lights[0].diffuse = second.lights[1].diffuse = {9, 9, 9};
  // The configuration has no line for texturebits, and the reset above cleared it. The writer
  // chooses the blend and passno lines by it, so it has to be set before second.cfg is written.
  for (int32_t m = 0; m < second.materialcount; ++m) second.materials[m].texturebits = 24;
  ASSERT_EQ(ReadSceneConfig(&second, "first.cfg"), 0) << lastError;
  ASSERT_EQ(WriteSceneConfig(&second, "second.cfg"), 0);
  EXPECT_EQ(ReadText("second.cfg"), ReadText("first.cfg"));
  ReleaseScene(&first);
  ReleaseScene(&second);
  ExpectNothingLeft();
}

TEST_F(SceneTest, MeshTextListsVerticesAndFaces) {
  _3DK_SCENE scene{};
  ASSERT_EQ(LoadBytes(SmallScene::Whole(), &scene), 0);
  // The given name is a stem: the vertices go to "meshv" and the faces to "meshf".
  ASSERT_EQ(ExportMeshText(&scene, "mesh"), 0);
  EXPECT_EQ(
      ReadText("meshv"),
      "Tetra\n \n0 0.0000 0.0000 0.0000\n1 1.0000 0.0000 0.0000\n2 0.0000 1.0000 0.0000\n3 0.0000 0.0000 1.0000\n");
  // Both files start with the object's name and a line holding one blank. A line then gives the
  // running index and its values, so "2 1 2 3" is face 2 with corners 1, 2 and 3.
  EXPECT_EQ(ReadText("meshf"), "Tetra\n \n0 0 2 1\n1 0 1 3\n2 1 2 3\n3 2 0 3\n");
  ReleaseScene(&scene);
}

}  // namespace
}  // namespace scenetest
