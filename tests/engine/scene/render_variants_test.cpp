// What the variants keep of the main render: clip plane and depth function in the
// eye-light render, the camera check of setting a camera, and the objects a reflection
// draws.
#include "tests/support/render_fixture.h"

namespace {

using namespace render_fixture;

class VariantTest : public EngineGLTest {};

typedef void (*RenderFunction)(_3DK_SCENE* scene, float time);

// A white wall across the view; with the clip plane on, only x < 0 stays; with depth
// function 3 (greater), nothing passes against a cleared depth buffer.
TEST_F(VariantTest, EyeLightRenderKeepsClipPlaneAndDepthFunctionButScaledDoesNot) {
  struct Case {
    const char* what;
    RenderFunction render;
    bool clip;
    uint8_t depthfunc;
    Rgb left, right;
  };
  const Rgb white{255, 255, 255}, black{0, 0, 0};
  const Case cases[] = {
      {"eye lights, clip plane", RenderSceneEyeLights, true, 0, white, black},
      {"eye lights, depth function greater", RenderSceneEyeLights, false, 3, black, black},
      {"eye lights, plain", RenderSceneEyeLights, false, 0, white, white},
      {"scaled, clip plane", RenderSceneScaled, true, 0, white, white},
      {"scaled, depth function greater", RenderSceneScaled, false, 3, white, white},
      {"main, clip plane", RenderScene, true, 0, white, black},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SceneBuilder b;
    b.AddMaterial(Flat(1, 1, 1)).depthfunc = c.depthfunc;
    b.AddObject("wall", Wall(-4, -1, 4, 1));
    _3DK_SCENE* scene = Keep(b);
    sceneSettings.clipenabled = c.clip;
    sceneSettings.clipplane[0] = -1;
    glDepthFunc(GL_LESS);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    SceneClear();
    c.render(scene, 0);
    const Frame frame = ReadFrame();
    EXPECT_EQ(WallAt(frame, -2, 0), c.left);
    EXPECT_EQ(WallAt(frame, 2, 0), c.right);
    EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE0)) << "the clip plane is off again";
  }
}

// With an explicit eye and target, as with the tracks: a scene without camera tracks
// logs and leaves the matrices alone.
TEST_F(VariantTest, SetCameraAtNeedsTheCameraTracksLikeSetCamera) {
  struct Case {
    const char* what;
    bool tracks;
    bool loaded;
  };
  for (const Case& c : {Case{"with tracks", true, true}, Case{"without tracks", false, false}}) {
    SCOPED_TRACE(c.what);
    SceneBuilder b;
    if (!c.tracks) b.CameraTrack({}, {});
    _3DK_SCENE* scene = Keep(b);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    const size_t logged = Log().size();
    SetCameraAt(scene, V(0, -10, 0), V(0, 0, 0));
    GLfloat projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    EXPECT_EQ(projection[0] != 1, c.loaded);
    const bool said = Log().find("P3DKelvo: Scene not renderable without camera animation target and position track",
                                 logged) != std::string::npos;
    EXPECT_EQ(said, !c.loaded);
  }
}

}  // namespace
