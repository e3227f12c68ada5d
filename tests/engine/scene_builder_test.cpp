// The scene builder: a built scene goes through the writer and the reader with its counts,
// arrays and tracks, and everything it allocated goes back with ReleaseScene.
#include "engine/scene/builder.h"

#include "engine/scene/file.h"
#include "scene_fixture.h"

namespace scenetest {
namespace {

// One triangle object, a light with a track and a camera: the smallest scene with every
// array the builder makes.
bool buildTriangleScene(_3DK_SCENE* scene) {
  if (!BeginScene(scene, "built", 1, 1)) return false;
  scene->major = _3DK_MAJOR_VERSION;
  scene->minor = _3DK_MINOR_VERSION;
  _3DK_SetString(&scene->materials[0].name, "paint");
  _3DK_OBJECT& o = scene->objects[0];
  _3DK_SetString(&o.name, "tri");
  o.vertexcount = 3;
  o.facecount = 1;
  o.vertices = CopySceneArray<_3DK_VECTOR>(*scene, "tri", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, kSceneVertexVectors);
  o.faces = CopySceneArray<_3DK_FACE>(*scene, "tri", {{0, 1, 2}}, kSceneFaces);
  o.origfaces = CopySceneArray<_3DK_FACE>(*scene, "tri", {{0, 1, 2}}, kSceneOriginalFaces);
  _3DK_SetString(&scene->lights[0].name, "lamp");
  scene->lights[0].enabled = 1;
  return o.vertices && o.faces && o.origfaces &&
         SetLightTrack(*scene, &scene->lights[0], {{0, 1, 2, 3}, {1000, 4, 5, 6}}) &&
         SetCameraTracks(scene, {{0, 0, -5, 0}}, {{0, 0, 0, 0}, {500, 1, 0, 0}});
}

TEST_F(SceneTest, BuiltSceneSavesAndLoadsWithTheSameRecords) {
  {
    _3DK_SCENE built{};
    ASSERT_TRUE(buildTriangleScene(&built));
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
  EXPECT_EQ(loaded.objects[0].vertices[2].y, 1);
  ASSERT_EQ(loaded.lights[0].keycount, 2);
  EXPECT_EQ(loaded.lights[0].keys[1].frame, 1000);
  EXPECT_EQ(loaded.camposcount, 1);
  ASSERT_EQ(loaded.camtargetcount, 2);
  EXPECT_EQ(loaded.camtarget[1].x, 1);
  EXPECT_EQ(std::string(loaded.lights[0].name.view()), "lamp");
  ReleaseScene(&loaded);
  ExpectNothingLeft();
}

}  // namespace
}  // namespace scenetest
