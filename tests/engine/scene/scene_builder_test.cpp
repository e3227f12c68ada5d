// The scene builder: a built scene goes through the writer and the reader with its counts,
// arrays and tracks, and everything it allocated goes back with ReleaseScene.
#include "engine/scene/builder.h"

#include "engine/scene/file.h"
#include "tests/support/scene_fixture.h"

namespace scenetest {
namespace {

// One triangle object, a light with a track and a camera: the smallest scene with every
// array the builder makes.
bool buildTriangleScene(_3DK_SCENE* scene) {
  // The material and object tables must exist before the records below are filled in, so a failure
  // ends the function here.
  if (!BeginScene(scene, "built", 1, 1)) return false;
  scene->major = _3DK_MAJOR_VERSION;
  scene->minor = _3DK_MINOR_VERSION;
  _3DK_SetString(&scene->materials[0].name, "paint");
  _3DK_OBJECT& o = scene->objects[0];
  _3DK_SetString(&o.name, "tri");
  o.vertexcount = 3;
  o.facecount = 1;
  // Each array is a copy made for the scene, and the object's name is passed along to label it.
  // The counts above are set by hand and have to match the lengths of the lists.
  o.vertices = CopySceneArray<_3DK_VECTOR>(*scene, "tri", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, kSceneVertexVectors);
  o.faces = CopySceneArray<_3DK_FACE>(*scene, "tri", {{0, 1, 2}}, kSceneFaces);
  o.origfaces = CopySceneArray<_3DK_FACE>(*scene, "tri", {{0, 1, 2}}, kSceneOriginalFaces);
  _3DK_SetString(&scene->lights[0].name, "lamp");
  scene->lights[0].enabled = 1;
  // The array pointers are tested together at the end. A null one stops the chain, so the tracks
  // are not made for an incomplete object. A key is a frame followed by three values.
  return o.vertices && o.faces && o.origfaces &&
         SetLightTrack(*scene, &scene->lights[0], {{0, 1, 2, 3}, {1000, 4, 5, 6}}) &&
         SetCameraTracks(scene, {{0, 0, -5, 0}}, {{0, 0, 0, 0}, {500, 1, 0, 0}});
}

TEST_F(SceneTest, BuiltSceneSavesAndLoadsWithTheSameRecords) {
  {
    // The built scene lives in its own block and is released before the load, so what is checked
    // afterwards can come only from the file.
    _3DK_SCENE built{};
    ASSERT_TRUE(buildTriangleScene(&built));
    // The label joins the scene's name, the object's name and the kind of array.
    EXPECT_EQ(SceneArrayPurpose(built, "tri", kSceneFaces), "built tri face list");
    ASSERT_EQ(SaveScene(&built, "built.3dk"), 0) << lastError;
    ReleaseScene(&built);
  }
  _3DK_SCENE loaded{};
  ASSERT_EQ(LoadScene(&loaded, "built.3dk"), 0) << lastError;
  EXPECT_EQ(loaded.materialcount, 1);
  ASSERT_EQ(loaded.objectcount, 1);
  EXPECT_EQ(loaded.objects[0].vertexcount, 3);
  EXPECT_EQ(loaded.objects[0].facecount, 1);
  // The third vertex is the only one with a y of 1, so this also shows that the order was kept.
  EXPECT_EQ(loaded.objects[0].vertices[2].y, 1);
  ASSERT_EQ(loaded.lights[0].keycount, 2);
  EXPECT_EQ(loaded.lights[0].keys[1].frame, 1000);
  // The camera tracks have different lengths, 1 and 2, so a mix-up of position and target would be
  // noticed.
  EXPECT_EQ(loaded.camposcount, 1);
  ASSERT_EQ(loaded.camtargetcount, 2);
  EXPECT_EQ(loaded.camtarget[1].x, 1);
  EXPECT_EQ(std::string(loaded.lights[0].name.view()), "lamp");
  ReleaseScene(&loaded);
  ExpectNothingLeft();
}

// A closed tetrahedron: every face has a neighbour across each of its edges.
const std::vector<_3DK_VECTOR> kTetraVertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
// The winding is consistent: face 0 runs from 0 to 2 and face 3 from 2 to 0. Each of the six edges
// is used once in either direction.
const std::vector<_3DK_FACE> kTetraFaces = {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {2, 0, 3}};

TEST_F(SceneTest, ObjectMeshTakesItsCountsAndFlagsFromTheArraysGiven) {
  const std::vector<_3DK_TEXTCOORD> uvs(4, {0.5f, 0.25f});
  const std::vector<_3DK_RGB> colors(4, {1, 0, 0});
  const std::vector<uint16_t> strip = {0, 1, 2, 3};
  const std::vector<_3DK_KEYVECTOR> track = {{0, 1, 2, 3}, {500, 4, 5, 6}};
  struct Case {
    const char* what;
    SceneMesh mesh;
    std::vector<_3DK_KEYVECTOR> track;
    uint8_t flags;  // hasnormals, hasuv, hascolors as bits 0, 1, 2
  };
  const Case cases[] = {
      {"positions and faces", {.vertices = kTetraVertices, .faces = kTetraFaces, .origfaces = kTetraFaces}, {}, 0},
      {"every array",
       {.vertices = kTetraVertices,
        .normals = kTetraVertices,
        .uvs = uvs,
        .colors = colors,
        .faces = kTetraFaces,
        .origfaces = kTetraFaces,
        .strip = strip},
       track,
       7},
  };
  for (const Case& c : cases) {
    _3DK_SCENE scene{};
    ASSERT_TRUE(BeginScene(&scene, "mesh", 1, 1)) << c.what;
    _3DK_OBJECT& o = scene.objects[0];
    _3DK_SetString(&o.name, "tetra");
    // The mesh has to be set first, since the neighbours are worked out from the object's faces.
    ASSERT_TRUE(SetObjectMesh(scene, &o, c.mesh)) << c.what;
    ASSERT_TRUE(SetObjectTrack(scene, &o, c.track)) << c.what;
    ASSERT_TRUE(AddObjectNeighbours(scene, &o)) << c.what;
    EXPECT_EQ(o.vertexcount, 4) << c.what;
    EXPECT_EQ(o.facecount, 4) << c.what;
    EXPECT_EQ(o.stripcount, int32_t(c.mesh.strip.size())) << c.what;
    // Folds the three flags into one number, so a mesh with normals, texture coordinates and
    // colours gives 1 + 2 + 4 = 7.
    EXPECT_EQ(o.hasnormals | (o.hasuv << 1) | (o.hascolors << 2), c.flags) << c.what;
    // An array that was not given must stay null and not become an empty block, and the same holds
    // for the strip and the track.
    EXPECT_EQ(o.normals != nullptr, c.mesh.normals.size() > 0) << c.what;
    EXPECT_EQ(o.strip != nullptr, c.mesh.strip.size() > 0) << c.what;
    EXPECT_EQ(o.faces[2].b, 2) << c.what;
    ASSERT_EQ(o.poskeycount, int32_t(c.track.size())) << c.what;
    EXPECT_EQ(o.poskeys != nullptr, !c.track.empty()) << c.what;
    if (o.poskeys) {
      EXPECT_EQ(o.poskeys[1].z, 6) << c.what;
    }
    // A neighbour of -1 means that no face lies across the edge, which cannot happen on a closed
    // mesh.
    for (int32_t f = 0; f < o.facecount; ++f)
      for (int k = 0; k < 3; ++k) EXPECT_NE(o.neighbours[f].at(k), -1) << c.what << " face " << f;
    ReleaseScene(&scene);
  }
  ExpectNothingLeft();
}

// The vectors still own their records when the scene is released, so the tables have to be
// separate blocks. Values are set in the last record of each vector to show that the whole table
// was copied.
TEST_F(SceneTest, SceneTablesAreCopiesOfTheFilledRecords) {
  std::vector<_3DK_MATERIAL> materials(2);
  _3DK_SetString(&materials[1].name, "second");
  std::vector<_3DK_OBJECT> objects(3);
  objects[2].material = 1;
  _3DK_SCENE scene{};
  _3DK_SetString(&scene.name, "tables");
  ASSERT_TRUE(CopySceneTables(&scene, materials, objects));
  EXPECT_EQ(scene.materialcount, 2);
  EXPECT_EQ(scene.objectcount, 3);
  EXPECT_EQ(std::string(scene.materials[1].name.view()), "second");
  EXPECT_EQ(scene.objects[2].material, 1);
  ReleaseScene(&scene);
  ExpectNothingLeft();
}

}  // namespace
}  // namespace scenetest
