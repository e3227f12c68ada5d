// velmora-scene import on models written by the tests: counts, materials and textures,
// the turn to z up, position and camera keys, strips, welded seams with a closed
// neighbour table, and hostile models that must fail cleanly without leaving a scene.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "tests/support/import_fixture.h"
#include "tests/support/scene_fixture.h"

namespace scenetest {
namespace {

using import_fixture::Tool;
using import_fixture::ToolRun;

class SceneImport : public SceneTest {
 protected:
  // Imports the model into out.3dk and loads the scene.
  void Import(const std::string& arguments) {
    const ToolRun run = Tool("import " + arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    importWarnings_ = run.err;
    ASSERT_EQ(LoadScene(&scene_, "out.3dk"), 0) << lastError;
  }
  void TearDown() override {
    ReleaseScene(&scene_);
    SceneTest::TearDown();
  }
  const _3DK_OBJECT* Object(const std::string& name) const {
    for (int32_t i = 0; i < scene_.objectcount; ++i)
      if (scene_.objects[i].name.view() == name) return &scene_.objects[i];
    return nullptr;
  }
  const _3DK_MATERIAL& MaterialOf(const _3DK_OBJECT& o) const { return scene_.materials[o.material]; }

  _3DK_SCENE scene_{};
  std::string importWarnings_;
};

using Triangle = std::tuple<int32_t, int32_t, int32_t>;

// The triangle with its smallest index first, so rotations of one triangle compare equal.
Triangle Rotated(int32_t a, int32_t b, int32_t c) {
  if (b < a && b < c) return {b, c, a};
  if (c < a && c < b) return {c, a, b};
  return {a, b, c};
}

// The triangles a strip draws (alternate ones turned back), without degenerate ones.
std::multiset<Triangle> StripTriangles(const _3DK_OBJECT& o) {
  std::multiset<Triangle> triangles;
  for (int32_t i = 2; i < o.stripcount; ++i) {
    int32_t a = o.strip[i - 2], b = o.strip[i - 1], c = o.strip[i];
    if (a == b || b == c || a == c) continue;
    if (i % 2) std::swap(a, b);
    triangles.insert(Rotated(a, b, c));
  }
  return triangles;
}

TEST_F(SceneImport, ObjWithTwoMaterialsBecomesTwoObjectsStandingOnZ) {
  import_fixture::WriteTwoMaterialObj("box");
  import_fixture::WriteTga("checker.tga", 4, 200, 10, 10);
  Import("box.obj out.3dk");
  EXPECT_EQ(scene_.name.view(), "box");
  EXPECT_EQ(scene_.minor, _3DK_MINOR_VERSION);
  ASSERT_EQ(scene_.materialcount, 2);
  ASSERT_EQ(scene_.objectcount, 2);
  int32_t faces = 0;
  for (int32_t i = 0; i < scene_.objectcount; ++i) {
    const _3DK_OBJECT& o = scene_.objects[i];
    faces += o.facecount;
    EXPECT_EQ(o.facecount, 6);
    EXPECT_TRUE(o.hasnormals && o.hasuv);
    for (int32_t v = 0; v < o.vertexcount; ++v) {
      // The OBJ's up (y from 0 to 2) is the scene's z; its z (toward the viewer) is -y.
      EXPECT_GE(o.vertices[v].z, -1e-5f);
      EXPECT_LE(o.vertices[v].z, 2 + 1e-5f);
      EXPECT_LE(std::abs(o.vertices[v].y), 1 + 1e-5f);
    }
    const _3DK_MATERIAL& m = MaterialOf(o);
    if (m.name.view() == "red") {
      EXPECT_EQ(m.texturename.view(), "checker.tga");
      EXPECT_TRUE(m.textured);
      EXPECT_FLOAT_EQ(m.diffuse.r, 1);
      EXPECT_FLOAT_EQ(m.ambient.r, 0.2f);
      EXPECT_EQ(m.shine, 40);
      EXPECT_EQ(m.blend, 0);
      EXPECT_EQ(o.passno, 0);
    } else {
      EXPECT_EQ(m.name.view(), "glass");
      EXPECT_FALSE(m.textured);
      EXPECT_EQ(m.blend, 2);
      EXPECT_FLOAT_EQ(m.constantalpha, 0.5f);
      EXPECT_FLOAT_EQ(m.transparency, 0.5f);
      EXPECT_EQ(o.passno, 1);
    }
    // The strip draws exactly the object's faces.
    std::multiset<Triangle> listed;
    for (int32_t f = 0; f < o.facecount; ++f) listed.insert(Rotated(o.faces[f].a, o.faces[f].b, o.faces[f].c));
    EXPECT_GT(o.stripcount, 0);
    EXPECT_EQ(StripTriangles(o), listed);
  }
  EXPECT_EQ(faces, 12);
  EXPECT_EQ(ReadBytes("textures/checker.tga"), ReadBytes("checker.tga"));
  // No camera or light in an OBJ: an orbit around the box's centre (0, 0, 1), one light.
  ASSERT_GE(scene_.camposcount, 2);
  ASSERT_GE(scene_.camtargetcount, 1);
  EXPECT_FLOAT_EQ(scene_.camtarget[0].z, 1);
  EXPECT_NEAR(scene_.camtarget[0].x, 0, 1e-5f);
  EXPECT_LT(scene_.campos[0].y, -2) << "the orbit starts in front of the model";
  EXPECT_GT(scene_.campos[scene_.camposcount - 1].frame, 0);
  EXPECT_TRUE(scene_.lights[0].enabled);
  EXPECT_GT(scene_.lights[0].pos.z, 2) << "the default light is above the model";
  EXPECT_FALSE(scene_.lights[1].enabled);
}

TEST_F(SceneImport, SwitchesSetNameScaleUpAxisTextureFolderAndTwx) {
  import_fixture::WriteTwoMaterialObj("box");
  import_fixture::WriteTga("checker.tga", 8, 10, 200, 10);
  Import("box.obj out.3dk --name Crate --scale 3 --up z --textures tex --twx");
  EXPECT_EQ(scene_.name.view(), "Crate");
  float top = -1e9f;
  for (int32_t i = 0; i < scene_.objectcount; ++i)
    for (int32_t v = 0; v < scene_.objects[i].vertexcount; ++v) top = std::max(top, scene_.objects[i].vertices[v].y);
  EXPECT_FLOAT_EQ(top, 6) << "z up keeps the file's y, scaled by 3";
  const _3DK_MATERIAL& red = scene_.materials[0].name.view() == "red" ? scene_.materials[0] : scene_.materials[1];
  EXPECT_EQ(red.texturename.view(), "checker.twx");
  const Bytes twx = ReadBytes("tex/checker.twx");
  ASSERT_GT(twx.size(), 4u);
  EXPECT_FALSE(fs::exists("textures"));
}

TEST_F(SceneImport, CubeSplitAtSeamsIsClosedOverWeldedPositionsAndCastsShadows) {
  import_fixture::WriteSeamCube("cube.obj");
  Import("cube.obj out.3dk --shadows");
  ASSERT_EQ(scene_.objectcount, 1);
  const _3DK_OBJECT& o = scene_.objects[0];
  EXPECT_EQ(o.facecount, 12);
  EXPECT_EQ(o.vertexcount, 24) << "each face keeps its own texture corners";
  std::set<int32_t> welded;
  for (int32_t f = 0; f < o.facecount; ++f) {
    welded.insert({o.origfaces[f].a, o.origfaces[f].b, o.origfaces[f].c});
    for (int k = 0; k < 3; ++k) {
      const _3DK_VECTOR& split = o.vertices[o.faces[f].at(k)];
      const _3DK_VECTOR& joined = o.vertices[o.origfaces[f].at(k)];
      EXPECT_TRUE(split.x == joined.x && split.y == joined.y && split.z == joined.z);
    }
  }
  EXPECT_EQ(welded.size(), 8u);
  for (int32_t f = 0; f < o.facecount; ++f)
    for (int k = 0; k < 3; ++k) {
      const int32_t other = o.neighbours[f].at(k);
      ASSERT_GE(other, 0) << "face " << f << " edge " << k << " is open";
      ASSERT_LT(other, o.facecount);
    }
  EXPECT_TRUE(o.castshadow);
  const ToolRun check = Tool("check out.3dk");
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(ReadText("tool.out").find("open"), std::string::npos);
}

TEST_F(SceneImport, GltfNodeAndCameraAnimationsBecomeKeysInMilliseconds) {
  import_fixture::WriteAnimatedGltf("anim.gltf");
  Import("anim.gltf out.3dk");
  const _3DK_OBJECT* quad = Object("quad");
  ASSERT_NE(quad, nullptr);
  ASSERT_EQ(quad->poskeycount, 2);
  // glTF (x, y, z) is scene (x, -z, y): the key (2, 1, 0) is (2, 0, 1).
  const _3DK_KEYVECTOR expected[] = {{0, 0, 0, 0}, {1000, 2, 0, 1}};
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(quad->poskeys[k].frame, expected[k].frame);
    EXPECT_NEAR(quad->poskeys[k].x, expected[k].x, 1e-5f);
    EXPECT_NEAR(quad->poskeys[k].y, expected[k].y, 1e-5f);
    EXPECT_NEAR(quad->poskeys[k].z, expected[k].z, 1e-5f);
  }
  // The quad faces the camera: it lies in the plane y = 0.
  for (int32_t v = 0; v < quad->vertexcount; ++v) EXPECT_NEAR(quad->vertices[v].y, 0, 1e-5f);
  ASSERT_EQ(scene_.camposcount, 2);
  ASSERT_EQ(scene_.camtargetcount, 2);
  const _3DK_KEYVECTOR eyes[] = {{0, 0, -10, 0}, {1000, 1, -10, 0}};
  for (int k = 0; k < 2; ++k) {
    const _3DK_KEYVECTOR& eye = scene_.campos[k];
    const _3DK_KEYVECTOR& target = scene_.camtarget[k];
    EXPECT_EQ(eye.frame, eyes[k].frame);
    EXPECT_EQ(target.frame, eyes[k].frame);
    EXPECT_NEAR(eye.x, eyes[k].x, 1e-4f);
    EXPECT_NEAR(eye.y, eyes[k].y, 1e-4f);
    EXPECT_NEAR(eye.z, eyes[k].z, 1e-4f);
    // The camera looks along +y (the file's -z), at the distance of the model's centre.
    EXPECT_NEAR(target.x, eye.x, 1e-4f);
    EXPECT_NEAR(target.z, eye.z, 1e-4f);
    EXPECT_NEAR(target.y - eye.y, std::sqrt(eye.x * eye.x + 100), 1e-3f);
  }
  EXPECT_NEAR(scene_.camerafov, 0.8f, 1e-3f) << "the file's vertical angle comes back for a 4:3 picture";
  EXPECT_NEAR(scene_.cameranear, 0.1f, 1e-5f);
  EXPECT_NEAR(scene_.camerafar, 100, 1e-3f);
  // The quarter turn about the file's z is one about the scene's -y, in keys (w, x, y, z).
  ASSERT_EQ(quad->rotkeycount, 2);
  const float h = std::sqrt(0.5f);
  const float turns[2][4] = {{1, 0, 0, 0}, {h, 0, -h, 0}};
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(quad->rotkeys[k].frame, expected[k].frame);
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(quad->rotkeys[k].q[c], turns[k][c], 1e-4f) << "key " << k << " " << c;
  }
  ASSERT_EQ(quad->scalekeycount, 2);
  EXPECT_NEAR(quad->scalekeys[1].x, 1, 1e-4f);
  EXPECT_EQ(quad->pivot.x, 0) << "the node's origin, about which it turns";
  EXPECT_EQ(importWarnings_.find("rotation"), std::string::npos) << importWarnings_;
}

// Collada's transparency by the format's rule (A_ONE: alpha x transparency; RGB_ZERO:
// 1 - transparency x luminance), and a file whose values only make sense the other way
// round (a plain material that the rule makes invisible) read that way, with a warning.
TEST_F(SceneImport, ColladaTransparencyFollowsTheFormatsModes) {
  const struct {
    const char* name;
    std::vector<import_fixture::ColladaLook> looks;
    std::vector<float> opacities;
    bool turnedRound;
  } files[] = {
      {"by the rule",
       {{"aone", "A_ONE", "1 0 0 1", "1 1 1 0.5", "0.5"},
        {"rgbzero", "RGB_ZERO", "0 1 0 1", "1 1 1 1", "0.25"},
        {"solid", "A_ONE", "0 0 1 1", "1 1 1 1", "1"}},
       {0.25f, 0.75f, 1},
       false},
      {"written the other way round, with decimal commas",
       {{"plain", "A_ONE", "1,0 0,0 0,0 1,0", "1,000000 1,000000 1,000000 1,000000", "0,000000"},
        {"faint", "A_ONE", "0 1 0 1", "1 1 1 1", "0,200000"}},
       {1, 0.8f},
       true},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    import_fixture::WriteColladaQuads("quads.dae", file.looks);
    Import("quads.dae out.3dk");
    ASSERT_EQ(scene_.materialcount, int32_t(file.looks.size()));
    for (size_t m = 0; m < file.looks.size(); ++m) {
      const _3DK_MATERIAL& material = scene_.materials[m];
      const float want = file.opacities[m];
      EXPECT_EQ(material.name.view(), file.looks[m].name);
      EXPECT_NEAR(material.constantalpha, want, 1e-5f) << file.looks[m].name;
      EXPECT_EQ(material.blend, want < 1 ? 2 : 0) << file.looks[m].name;
    }
    EXPECT_EQ(importWarnings_.find("the other way round") != std::string::npos, file.turnedRound) << importWarnings_;
    EXPECT_EQ(importWarnings_.find("fully transparent (opacity 0)"), std::string::npos) << importWarnings_;
    ReleaseScene(&scene_);
  }
}

// Without --up and without an up axis in the file, each format's convention: OBJ and PLY
// y up, STL z up. A box long along the file's y stands up (along the scene's z) from OBJ
// and PLY and lies along the scene's y from STL.
TEST_F(SceneImport, TheUpAxisFollowsEachFormatsConvention) {
  const std::string corners[] = {"0 0 0", "1 0 0", "1 5 0", "0 5 0", "0 0 1", "1 0 1", "1 5 1", "0 5 1"};
  const int quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
  std::string obj, ply = "ply\nformat ascii 1.0\nelement vertex 8\nproperty float x\nproperty float y\n"
                         "property float z\nelement face 6\nproperty list uchar int vertex_indices\nend_header\n";
  std::string stl = "solid tall\n";
  for (const std::string& c : corners) obj += "v " + c + "\n", ply += c + "\n";
  for (const auto& q : quads) {
    obj += "f";
    ply += "4";
    for (int k : q) obj += " " + std::to_string(k + 1), ply += " " + std::to_string(k);
    obj += "\n", ply += "\n";
    for (const auto& t : {std::array<int, 3>{q[0], q[1], q[2]}, std::array<int, 3>{q[0], q[2], q[3]}}) {
      stl += "facet normal 0 0 0\nouter loop\n";
      for (int k : t) stl += "vertex " + corners[k] + "\n";
      stl += "endloop\nendfacet\n";
    }
  }
  stl += "endsolid tall\n";
  const struct {
    const char* file;
    const std::string& text;
    bool standsUp;
  } cases[] = {{"tall.obj", obj, true}, {"tall.ply", ply, true}, {"tall.stl", stl, false}};
  for (const auto& c : cases) {
    WriteText(c.file, c.text);
    Import(std::string(c.file) + " out.3dk");
    float low[3] = {1e9f, 1e9f, 1e9f}, high[3] = {-1e9f, -1e9f, -1e9f};
    for (int32_t i = 0; i < scene_.objectcount; ++i)
      for (int32_t v = 0; v < scene_.objects[i].vertexcount; ++v) {
        const _3DK_VECTOR& p = scene_.objects[i].vertices[v];
        const float xyz[3] = {p.x, p.y, p.z};
        for (int a = 0; a < 3; ++a) low[a] = std::min(low[a], xyz[a]), high[a] = std::max(high[a], xyz[a]);
      }
    EXPECT_NEAR(high[c.standsUp ? 2 : 1] - low[c.standsUp ? 2 : 1], 5, 1e-4f) << c.file;
    EXPECT_NEAR(high[0] - low[0], 1, 1e-4f) << c.file;
    ReleaseScene(&scene_);
  }
}

// A warning about many meshes is one line that counts and names them; about one mesh,
// the line names it alone.
TEST_F(SceneImport, AWarningForManyMeshesIsOneLineWithTheirCount) {
  const auto flatParts = [](int parts) {
    std::string obj = "vn 0 0 0\n";
    for (int i = 0; i < parts; ++i) {
      const std::string x = std::to_string(2 * i);
      obj += "o part" + std::to_string(i) + "\nv " + x + " 0 0\nv " + x + ".5 0 0\nv " + x + " 1 0\n";
      obj += "f " + std::to_string(3 * i + 1) + "//1 " + std::to_string(3 * i + 2) + "//1 " + std::to_string(3 * i + 3) +
             "//1\n";
    }
    return obj;
  };
  const struct {
    int parts;
    const char* line;
  } cases[] = {{6, "warning: 6 meshes (part0, part1, part2, part3, ...): their normals are zero"},
               {1, "warning: mesh part0: its normals are zero"}};
  for (const auto& c : cases) {
    WriteText("parts.obj", flatParts(c.parts));
    Import("parts.obj out.3dk");
    ReleaseScene(&scene_);
    size_t lines = 0;
    for (size_t at = importWarnings_.find("made from the faces"); at != std::string::npos;
         at = importWarnings_.find("made from the faces", at + 1))
      ++lines;
    EXPECT_EQ(lines, 1u) << importWarnings_;
    EXPECT_NE(importWarnings_.find(c.line), std::string::npos) << importWarnings_;
  }
}

TEST_F(SceneImport, HostileModelsFailWithOneLineAndLeaveNoScene) {
  import_fixture::WriteTwoMaterialObj("box");  // its texture checker.tga is missing
  const char noise[] = "\x01\x02garbage\xff\xfe v 1 2\nf 9 9 9 9\n";
  WriteText("noise.obj", std::string(noise, sizeof noise - 1));
  WriteText("empty.obj", "# nothing\n");
  WriteText("points.obj", "v 0 0 0\nv 1 0 0\np 1 2\n");
  WriteText("broken.gltf", "{\"asset\":{\"version\":\"2.0\"},\"meshes\":[{\"primitives\":[{\"attri");
  WriteText("badtex.obj", "mtllib badtex.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl m\nf 1 2 3\n");
  WriteText("badtex.mtl", "newmtl m\nmap_Kd bad.png\n");
  WriteText("bad.png", "\x89PNG\r\n\x1a\nnot really a picture");
  std::string many = "v 0 0 0\nv 1 0 0\nv 0 1 0\nmtllib many.mtl\n", mtl;
  for (int m = 0; m <= _3DK_MAX_MATERIALS; ++m) {
    mtl += "newmtl m" + std::to_string(m) + "\nKd " + std::to_string(m / 10000.0) + " 0 0\n";
    many += "usemtl m" + std::to_string(m) + "\nf 1 2 3\n";
  }
  WriteText("many.obj", many);
  WriteText("many.mtl", mtl);
  const struct {
    const char* arguments;
    const char* says;
  } cases[] = {
      {"missing.obj out.3dk", "cannot read the model"},
      {"noise.obj out.3dk", "model"},
      {"empty.obj out.3dk", "model"},
      {"points.obj out.3dk", "model"},
      {"broken.gltf out.3dk", "cannot read the model"},
      {"box.obj out.3dk --strict", "texture checker.tga not found"},
      {"badtex.obj out.3dk --strict", "cannot read the texture"},
      {"many.obj out.3dk", "materials, more than the 5001"},
      {"box.obj out.3dk --scale 0", "--scale"},
  };
  for (const auto& c : cases) {
    const ToolRun run = Tool(std::string("import ") + c.arguments);
    EXPECT_EQ(run.status, 1) << c.arguments << ": " << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.arguments << ": " << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.arguments << ": " << run.err;
    EXPECT_FALSE(fs::exists("out.3dk")) << c.arguments;
    EXPECT_FALSE(fs::exists("out.3dk.part")) << c.arguments;
  }
}

// An OBJ triangle in material "m" whose colour texture is named as given.
void WriteTexturedTriangle(const std::string& path, const std::string& texture) {
  const std::string base = fs::path(path).replace_extension().string();
  WriteText(base + ".mtl", "newmtl m\nKd 0.5 0.25 1\nmap_Kd " + texture + "\n");
  WriteText(path, "mtllib " + fs::path(base).filename().string() +
                      ".mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nusemtl m\nf 1/1 2/2 3/3\n");
}

TEST_F(SceneImport, TexturesAreFoundByTheRulesAndOnlyInsideTheModelsFolder) {
  fs::create_directories("model/sub");
  fs::create_directories("elsewhere");
  import_fixture::WriteTga("model/sub/wood.tga", 2, 4, 5, 6);
  import_fixture::WriteTga("model/lower.tga", 2, 7, 8, 9);
  import_fixture::WriteTga("outside.tga", 2, 10, 11, 12);
  import_fixture::WriteTga("elsewhere/far.tga", 2, 13, 14, 15);
  const std::string absoluteOutside = fs::absolute("outside.tga").string();
  const struct {
    std::string written;
    const char* foundAt;  // below the model's folder; null: not found
  } cases[] = {
      {"sub/wood.tga", "sub/wood.tga"},             // relative to the model
      {"SUB\\WOOD.TGA", "sub/wood.tga"},            // other case, backslashes
      {"D:\\art\\wood.tga", nullptr},              // no such folder and no wood.tga beside the model
      {"D:\\art\\lower.tga", "lower.tga"},          // the file name alone
      {"C:/x/LOWER.TGA", "lower.tga"},              // the file name alone, other case
      {"../outside.tga", nullptr},                  // outside the model's folder
      {absoluteOutside, nullptr},                   // absolute, outside
      {"../elsewhere/far.tga", nullptr},            // outside, beside
      {"missing.tga", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    WriteTexturedTriangle("model/tri.obj", c.written);
    fs::remove_all("textures");
    const ToolRun run = Tool("import model/tri.obj out.3dk");
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(LoadScene(&scene_, "out.3dk"), 0) << lastError;
    const _3DK_MATERIAL& m = scene_.materials[0];
    if (c.foundAt) {
      EXPECT_TRUE(m.textured);
      EXPECT_EQ(ReadBytes("textures/" + std::string(m.texturename.view())), ReadBytes("model/" + std::string(c.foundAt)));
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_FALSE(m.textured);
      EXPECT_FLOAT_EQ(m.diffuse.g, 0.25f) << "the material keeps its colour";
      EXPECT_NE(run.err.find("warning: material m: texture " + c.written + " not found in " +
                             fs::absolute("model").string()),
                std::string::npos)
          << run.err;
      EXPECT_FALSE(fs::exists("textures")) << "no empty texture folder is left";
      const ToolRun strict = Tool("import model/tri.obj strict.3dk --strict");
      EXPECT_EQ(strict.status, 1);
      EXPECT_NE(strict.err.find("not found"), std::string::npos) << strict.err;
      EXPECT_FALSE(fs::exists("strict.3dk"));
    }
    ReleaseScene(&scene_);
  }
}

TEST_F(SceneImport, TextureNamesNeverCollide) {
  fs::create_directories("a");
  fs::create_directories("b");
  import_fixture::WriteTga("a/tex.tga", 2, 200, 0, 0);
  import_fixture::WriteTga("b/tex.tga", 2, 0, 200, 0);
  WriteText("two.mtl",
            "newmtl first\nmap_Kd a/tex.tga\nnewmtl second\nmap_Kd b/tex.tga\nnewmtl again\nKd 0 0 1\nmap_Kd a/tex.tga\n");
  WriteText("two.obj", "mtllib two.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nvt 0 0\n"
                       "usemtl first\nf 1/1 2/1 3/1\nusemtl second\nf 1/1 2/1 4/1\nusemtl again\nf 1/1 3/1 4/1\n");
  Import("two.obj out.3dk");
  std::map<std::string, std::string> textureOf;
  for (int32_t i = 0; i < scene_.materialcount; ++i)
    textureOf[std::string(scene_.materials[i].name.view())] = scene_.materials[i].texturename.view();
  EXPECT_EQ(textureOf["first"], "tex.tga");
  EXPECT_EQ(textureOf["second"], "tex-2.tga");
  EXPECT_EQ(textureOf["again"], "tex.tga") << "the same file is shared";
  EXPECT_EQ(ReadBytes("textures/tex.tga"), ReadBytes("a/tex.tga"));
  EXPECT_EQ(ReadBytes("textures/tex-2.tga"), ReadBytes("b/tex.tga"));
  ReleaseScene(&scene_);

  // A second model into the same folder: its different tex.tga does not replace the first
  // scene's, and importing the first model again adds nothing.
  fs::create_directories("c");
  import_fixture::WriteTga("c/tex.tga", 2, 0, 0, 200);
  WriteTexturedTriangle("c/tri.obj", "tex.tga");
  Import("c/tri.obj out.3dk");
  EXPECT_EQ(scene_.materials[0].texturename.view(), "tex-3.tga");
  EXPECT_EQ(ReadBytes("textures/tex.tga"), ReadBytes("a/tex.tga"));
  EXPECT_EQ(ReadBytes("textures/tex-3.tga"), ReadBytes("c/tex.tga"));
  ReleaseScene(&scene_);
  Import("two.obj out.3dk");
  EXPECT_EQ(std::distance(fs::directory_iterator("textures"), fs::directory_iterator()), 3);
}

// What a failed import made is removed again: copied textures, the folders made for them.
TEST_F(SceneImport, FailedImportLeavesNothingBehind) {
  import_fixture::WriteTga("tex.tga", 2, 1, 2, 3);
  WriteTexturedTriangle("tri.obj", "tex.tga");
  WriteText("blocker", "a file where the scene's folder would be");
  const ToolRun run = Tool("import tri.obj blocker/out.3dk --textures new/tex");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("blocker"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists("new")) << "the texture folder made for the import is gone";
}

// Infinite or NaN numbers anywhere in the model, or made infinite by the scale, end the
// import with the object and field named.
TEST_F(SceneImport, NonFiniteNumbersAreRefusedWithTheirPlace) {
  const struct {
    const char* obj;
    const char* switches;
    const char* says;
  } cases[] = {
      {"v nan 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", "", "vertex 0 is not finite"},
      {"v 0 0 0\nv 1 0 0\nv 0 inf 0\nf 1 2 3\n", "", "vertex 2 is not finite"},
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 nan\nf 1//1 2//1 3//1\n", "", "normal 0 is not finite"},
      {"v 0 0 0\nv 1e38 0 0\nv 0 1e38 0\nf 1 2 3\n", "--scale 100", "not finite"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.obj);
    WriteText("bad.obj", c.obj);
    const ToolRun run = Tool(std::string("import bad.obj out.3dk ") + c.switches);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists("out.3dk"));
  }
}

// Files that make the model-loading library abort or allocate without end: exit 1 with one
// line, nothing left behind.
TEST_F(SceneImport, GuardTurnsLibraryAbortsAndRunawayMemoryIntoAFailure) {
  // Vertices with normals and texture coordinates, cut off in the middle of the vertex list.
  std::string ply = "ply\nformat ascii 1.0\nelement vertex 12\nproperty float x\nproperty float y\nproperty float z\n"
                    "property float nx\nproperty float ny\nproperty float nz\nproperty float s\nproperty float t\n"
                    "element face 4\nproperty list uchar uint vertex_indices\nend_header\n";
  for (const char* v : {"0 0 0", "1 0 0", "0 1 0", "1 1 0", "2 0 0"}) ply += std::string(v) + " 0 0 1 0 0\n";
  ply += "0.5 0.";
  WriteText("truncated.ply", ply);
  std::string off = "OFF\n353535235358 6 0\n";
  for (int i = 0; i < 8; ++i) off += "-0.5 0.5 0.5\n";
  WriteText("huge.off", off);
  const struct {
    const char* arguments;
    bool needsAddressLimit;
  } cases[] = {{"truncated.ply out.3dk", false}, {"huge.off out.3dk --memory-limit 512", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    if (c.needsAddressLimit) continue;  // sanitizer builds cannot limit the address space
#endif
    const ToolRun run = Tool(std::string("import ") + c.arguments);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(fs::exists("out.3dk"));
    EXPECT_FALSE(fs::exists("out.3dk.part"));
    EXPECT_FALSE(fs::exists("textures"));
  }
}

// A flat model gets a camera that sees its face and a light off its plane; a material that
// ends fully transparent is named by the import and by check.
TEST_F(SceneImport, FlatAndInvisibleModelsAreNotDrawnBlackUnannounced) {
  WriteText("flat.obj", "v 0 -1 -1\nv 0 1 -1\nv 0 1 1\nv 0 -1 1\nf 1 2 3 4\n");  // in the plane x = 0
  Import("flat.obj out.3dk");
  EXPECT_GT(std::abs(scene_.campos[0].x), 2) << "the orbit starts at the model's side";
  EXPECT_GT(std::abs(scene_.lights[0].pos.x), 0.5f) << "the light is off the model's plane";
  ReleaseScene(&scene_);
  WriteText("clear.mtl", "newmtl clear\nKd 1 0 0\nd 0\n");
  WriteText("clear.obj", "mtllib clear.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl clear\nf 1 2 3\n");
  Import("clear.obj out.3dk");
  EXPECT_NE(importWarnings_.find("material clear is fully transparent"), std::string::npos) << importWarnings_;
  const std::string command = std::string(VELMORA_SCENE_TOOL) + " check out.3dk >check.out 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_NE(ReadText("check.out").find("material clear: opacity 0"), std::string::npos) << ReadText("check.out");
}

// Normals of zero length, or pointing against their faces, are made from the faces; a
// shine of 0 drops the highlight instead of spreading it over the whole surface.
TEST_F(SceneImport, BrokenNormalsAndShineZeroAreRepaired) {
  WriteText("dull.mtl", "newmtl dull\nKd 1 1 1\nKs 0.9 0.9 0.9\nNs 0\n");
  const char* triangle = "mtllib dull.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl dull\n";
  const struct {
    const char* normals;
  } cases[] = {{"vn 0 0 0\nf 1//1 2//1 3//1\n"}, {"vn 0 0 -1\nf 1//1 2//1 3//1\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.normals);
    WriteText("tri.obj", std::string(triangle) + c.normals);
    Import("tri.obj out.3dk --up z");
    const _3DK_OBJECT& o = scene_.objects[0];
    ASSERT_TRUE(o.hasnormals);
    for (int32_t v = 0; v < o.vertexcount; ++v) EXPECT_NEAR(o.normals[v].z, 1, 1e-5f) << "vertex " << v;
    EXPECT_NE(importWarnings_.find("made from the faces"), std::string::npos) << importWarnings_;
    EXPECT_FLOAT_EQ(MaterialOf(o).specular.r, 0);
    ReleaseScene(&scene_);
  }
}

// The camera's clip planes lie in its node's space: the node's scale and --scale apply.
TEST_F(SceneImport, CameraPlanesTakeTheCameraNodesScale) {
  std::string buffer;
  import_fixture::Append<float>(&buffer, {-1, -1, 0, 1, -1, 0, 1, 1, 0});
  WriteText("scaled.gltf", R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0,1]}],
"nodes":[{"mesh":0},{"name":"cam","camera":0,"translation":[0,0,50],"scale":[10,10,10]}],
"cameras":[{"type":"perspective","perspective":{"yfov":0.8,"aspectRatio":1.3333333,"znear":0.5,"zfar":20}}],
"meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],
"buffers":[{"byteLength":36,"uri":"data:application/octet-stream;base64,)" +
                                import_fixture::Base64(buffer) + R"("}],
"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36}],
"accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[-1,-1,0],"max":[1,1,0]}]})");
  const struct {
    const char* switches;
    float scale;
  } cases[] = {{"", 10}, {"--scale 2", 20}};
  for (const auto& c : cases) {
    Import(std::string("scaled.gltf out.3dk ") + c.switches);
    EXPECT_NEAR(scene_.cameranear, 0.5f * c.scale, 1e-4f) << c.switches;
    EXPECT_NEAR(scene_.camerafar, 20 * c.scale, 1e-2f) << c.switches;
    ReleaseScene(&scene_);
  }
}

TEST_F(SceneImport, FailedImportKeepsTheSceneAlreadyAtOut) {
  import_fixture::WriteSeamCube("cube.obj");
  ASSERT_EQ(Tool("import cube.obj out.3dk").status, 0);
  const Bytes before = ReadBytes("out.3dk");
  WriteText("empty.obj", "# nothing\n");
  EXPECT_EQ(Tool("import empty.obj out.3dk").status, 1);
  EXPECT_EQ(ReadBytes("out.3dk"), before);
}

}  // namespace
}  // namespace scenetest
