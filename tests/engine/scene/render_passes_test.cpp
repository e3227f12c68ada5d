// The renderer: pass order, the material state block, face fractions, distance culling,
// the variants, picking, wireframes, silhouettes, textures and the object lookups.
#include <SDL.h>

#include "engine/scene/render.h"
#include "tests/support/render_fixture.h"

namespace {

using namespace render_fixture;

class RenderTest : public EngineGLTest {};

// Unlit walls that neither test nor write depth: the last one drawn shows.
_3DK_OBJECT& AddOverlay(SceneBuilder& b, const char* name, const Mesh& mesh, _3DK_RGB colour, uint8_t blend = 0) {
  // The material goes in just before its object because AddObject gives an object the material
  // added last.
  _3DK_MATERIAL& m = b.AddMaterial(Flat(colour.r, colour.g, colour.b));
  m.depthtest = 3;
  m.blend = blend;
  return b.AddObject(name, mesh);
}

TEST_F(RenderTest, DrawsPassesInOrderAndObjectsInIndexOrderInsideAPass) {
  SceneBuilder b;
  // Index 0 but pass 2, so drawing by index alone would put this wall under "second", which
  // overlaps it from x = 2 to 6.
  AddOverlay(b, "late", Wall(2, -1, 6, 1), {1, 0, 0}).passno = 2;
  AddOverlay(b, "first", Wall(-6, -1, 2, 1), {0, 1, 0}).passno = 0;
  AddOverlay(b, "second", Wall(-2, -1, 6, 1), {0, 0, 1}).passno = 0;
  _3DK_SCENE* scene = Keep(b);
  ASSERT_EQ(scene->maxpass, 2);
  const Frame frame = Render(scene);
  // At x = -4 there is only "first", at 0 "first" and "second" overlap, and at 4 "second" and
  // "late" do.
  EXPECT_EQ(WallAt(frame, -4, 0), (Rgb{0, 255, 0}));
  EXPECT_EQ(WallAt(frame, 0, 0), (Rgb{0, 0, 255}));   // second after first in pass 0
  EXPECT_EQ(WallAt(frame, 4, 0), (Rgb{255, 0, 0}));   // pass 2 after pass 0, whatever the index
}

// A bar from x = 1 to 3 around its pivot (2, 0, 0) turns a quarter about y and grows by
// half in one second; a bar without those tracks beside it stays as it is.
TEST_F(RenderTest, RotationAndScaleTracksTurnAndGrowAnObjectAboutItsPivot) {
  SceneBuilder b;
  AddOverlay(b, "turning", Wall(1, -0.25f, 3, 0.25f), {1, 0, 0}).pivot = V(2, 0, 0);
  const float h = std::sqrt(0.5f);
  // Quaternions have w first, so {1, 0, 0, 0} is no turn, and h = cos 45 = sin 45 makes a turn of
  // 90 degrees about y, twice the half angle. The tracks go to the object added last, so this call
  // must stand before "still" is added.
  b.Turn({{0, {1, 0, 0, 0}}, {1000, {h, 0, h, 0}}}, {{0, 1, 1, 1}, {1000, 1.5f, 1.5f, 1.5f}});
  AddOverlay(b, "still", Wall(-3, -0.25f, -1, 0.25f), {0, 1, 0});
  _3DK_SCENE* scene = Keep(b);
  // The turned bar stands upright at x = 2 and reaches 1 x 1.5 = 1.5 up and down: z 1.3 is covered
  // and 1.7 is not. Its half width is 0.25 x 1.5 = 0.375, so x = 1.2, covered before, is empty. At
  // (-2, 0.4) the other bar would show had it turned too.
  const struct {
    float time, x, z;
    Rgb colour;
  } cases[] = {{0, 1.2f, 0, {255, 0, 0}},    {0, 2, 0.8f, {0, 0, 0}},       {1000, 2, 1.3f, {255, 0, 0}},
               {1000, 2, -1.3f, {255, 0, 0}}, {1000, 1.2f, 0, {0, 0, 0}},    {1000, 2, 1.7f, {0, 0, 0}},
               {0, -2, 0, {0, 255, 0}},       {1000, -2, 0, {0, 255, 0}},    {1000, -2, 0.4f, {0, 0, 0}}};
  for (const auto& c : cases) {
    EXPECT_EQ(WallAt(Render(scene, c.time), c.x, c.z), c.colour) << "time " << c.time << " at (" << c.x << ", "
                                                                 << c.z << ")";
  }
}

TEST_F(RenderTest, BlendAboveFourKeepsThePreviousBlendState) {
  struct Case {
    uint8_t previousBlend;
    Rgb expected;  // of a half-green wall with blend 7 over a quarter-grey background
  };
  // After an adding wall the green is added to the grey: 0.25 + 0.5 = 0.75, or 191, with 64 left
  // in red and blue. After an opaque wall it replaces the grey and leaves 0, 128, 0.
  for (const Case& c : {Case{1, {64, 191, 64}}, Case{0, {0, 128, 0}}}) {
    SceneBuilder b;
    AddOverlay(b, "background", Wall(-7, -5, 7, 5), {0.25f, 0.25f, 0.25f});
    // Stands clear of the point that is read; it matters only for the blend state it leaves to the
    // next object.
    AddOverlay(b, "previous", Wall(-6, -1, -4, 1), {0.5f, 0, 0}, c.previousBlend);
    AddOverlay(b, "keeper", Wall(2, -1, 4, 1), {0, 0.5f, 0}, 7);
    const Rgb seen = WallAt(Render(Keep(b)), 3, 0);
    EXPECT_TRUE(Near(seen, c.expected, 2)) << "previous blend " << int(c.previousBlend) << ": " << seen;
  }
}

// Seven separate triangles along x; facefraction decides how many of the first ones draw.
TEST_F(RenderTest, FaceFractionDrawsTheFirstPartOfTheFaces) {
  struct Case {
    float fraction;
    int32_t drawn;
  };
  // The count is cut off, not rounded: 0.5 of 7 is 3.5 and draws 3. A negative fraction draws all
  // the faces, and one above 1 stops at 7.
  for (const Case& c : {Case{-1, 7}, Case{0.5f, 3}, Case{0, 0}, Case{1, 7}, Case{2, 7}}) {
    Mesh mesh;
    for (int32_t i = 0; i < 7; ++i) {
      const float x = -6.5f + 2 * i;
      AddQuad(&mesh, V(x, 0, -1), V(x + 1, 0, -1), V(x + 1, 0, 1), V(x, 0, 1), V(0, -1, 0));
      mesh.faces.pop_back();  // one triangle per step
    }
    SceneBuilder b;
    b.AddMaterial(Flat(1, 1, 1));
    b.AddObject("strip", mesh);
    _3DK_SCENE* scene = Keep(b);
    ASSERT_EQ(scene->objects[0].facecount, 7);
    sceneSettings.facefraction = c.fraction;
    const Frame frame = Render(scene);
    for (int32_t i = 0; i < 7; ++i) {
      const Rgb expected = i < c.drawn ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
      // The point is 0.7 along the step and at z -0.5, inside the one triangle kept: its slanted
      // edge, from the lower left to the upper right corner, is at z 0.4 there.
      EXPECT_EQ(WallAt(frame, -6.5f + 2 * i + 0.7f, -0.5f), expected) << "fraction " << c.fraction << ", face " << i;
    }
  }
}

TEST_F(RenderTest, DistanceCullComparesThePivotDistanceWithTheViewDistance) {
  struct Case {
    uint8_t distancecull;
    float viewdistance;
    bool drawn;
  };
  // The pivot is the origin, exactly 10 from the eye.
  for (const Case& c : {Case{0, 1, true}, Case{1, 10, true}, Case{1, 9.99f, false}, Case{2, 100, false}}) {
    SceneBuilder b;
    b.Scene().viewdistance = c.viewdistance;
    b.AddMaterial(Flat(1, 1, 1));
    b.AddObject("wall", Wall(-1, -1, 1, 1)).distancecull = c.distancecull;
    _3DK_SCENE* scene = Keep(b);
    const Rgb expected = c.drawn ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
    EXPECT_EQ(WallAt(Render(scene), 0, 0), expected) << "distancecull " << int(c.distancecull) << " at "
                                                     << c.viewdistance;
  }
}

TEST_F(RenderTest, SceneWithoutCameraTrackDrawsNothingAndSaysSo) {
  SceneBuilder b;
  b.AddMaterial(Flat(1, 1, 1));
  b.AddObject("wall", Wall(-1, -1, 1, 1));
  // One of the two camera tracks is empty and the other has keys, so the scene must be refused
  // although half of the camera is there.
  b.CameraTrack({}, {{0, 0, 0, 0}, {1000, 0, 0, 0}});
  _3DK_SCENE* scene = Keep(b);
  EXPECT_EQ(WallAt(Render(scene), 0, 0), (Rgb{0, 0, 0}));
  // Picking needs the same camera, so it must answer that nothing was hit instead of an index.
  EXPECT_EQ(PickObject(scene, 0), _3DK_NO_PICK);
  const std::string log = Log();
  // The search minds upper and lower case, so the two expectations look for two separate messages.
  EXPECT_NE(log.find("P3DKELVO: Scene not renderable without camera animation target and position track"),
            std::string::npos);
  EXPECT_NE(log.find("P3DKelvo: Scene not renderable without camera animation target and position track"),
            std::string::npos);
}

TEST_F(RenderTest, ObjectWithMaterialOutOfRangeIsNotDrawn) {
  SceneBuilder b;
  b.AddMaterial(Flat(1, 1, 1));
  // The scene has one material, so index 5 is out of range. The object is skipped by itself: the
  // wall after it still draws.
  b.AddObject("bad", Wall(-3, -1, -1, 1)).material = 5;
  b.AddObject("good", Wall(1, -1, 3, 1));
  _3DK_SCENE* scene = Keep(b);
  const Frame frame = Render(scene);
  EXPECT_EQ(WallAt(frame, -2, 0), (Rgb{0, 0, 0}));
  EXPECT_EQ(WallAt(frame, 2, 0), (Rgb{255, 255, 255}));
}

TEST_F(RenderTest, PickingAnswersTheNearestObjectUnderThePixelAndNoneOnTheBackground) {
  SceneBuilder b;
  b.AddMaterial(Flat(1, 1, 1));
  b.AddObject("far", Wall(-2, -2, 2, 2));
  // At y -2 this wall is 8 from the eye instead of 10, so it covers what lies within 1 x 10 / 8 =
  // 1.25 of the centre in the far wall's plane. The point (1.5, 1.5) therefore misses it and
  // answers the far wall, which reaches to 2.
  b.AddObject("near", Wall(-1, -1, 1, 1, -2));
  b.AddObject("aside", Wall(3, -1, 5, 1));
  _3DK_SCENE* scene = Keep(b);
  struct Case {
    float x, z;
    int32_t picked;
  };
  for (const Case& c : {Case{0, 0, 1}, Case{1.5f, 1.5f, 0}, Case{4, 0, 2}, Case{-6, 0, _3DK_NO_PICK}}) {
    const auto [px, py] = ViewPixel(c.x, c.z);
    sceneSettings.pickx = px;
    // ViewPixel counts rows from the bottom and the pick position from the top: in 480 rows, row
    // 240 becomes 239.
    sceneSettings.picky = kHeight - 1 - py;  // counted from the top
    EXPECT_EQ(PickObject(scene, 0), c.picked) << c.x << ", " << c.z;
  }
}

TEST_F(RenderTest, MirroredVariantShowsTheMirrorImageWithItsFrontFaces) {
  SceneBuilder b;
  b.AddMaterial(Flat(1, 1, 1));
  // Scaling one axis by -1 reverses the winding of the triangles. With culling on, the wall shows
  // only if the mirrored variant reverses the front face as well.
  b.AddObject("wall", Wall(2, -1, 4, 1)).backfacecull = 1;
  _3DK_SCENE* scene = Keep(b);
  // Takes the wall from x 2 to 4 over to -4 to -2, so it must show at -3 and leave 3 empty.
  sceneSettings.worldscale = {-1, 1, 1};
  glLoadIdentity();
  SceneClear();
  RenderSceneMirrored(scene, 0);
  const Frame frame = ReadFrame();
  EXPECT_EQ(WallAt(frame, -3, 0), (Rgb{255, 255, 255}));
  EXPECT_EQ(WallAt(frame, 3, 0), (Rgb{0, 0, 0}));
}

// The scale works on the eye space, so it moves the clip range: a wall 10 away behind a
// far plane at 8 shows with projscale 0.5.
TEST_F(RenderTest, ScaledVariantScalesTheClipRange) {
  SceneBuilder b;
  b.Scene().camerafar = 8;
  b.AddMaterial(Flat(1, 1, 1));
  b.AddObject("wall", Wall(1, -0.5f, 1.5f, 0.5f));
  _3DK_SCENE* scene = Keep(b);
  // Eye distance 10 becomes 5, within the far plane at 8. The sideways position shrinks by the
  // same factor, so the wall keeps its place on the screen and is read at the same point in both
  // variants.
  sceneSettings.projscale = 0.5f;
  glLoadIdentity();
  SceneClear();
  RenderSceneScaled(scene, 0);
  EXPECT_EQ(WallAt(ReadFrame(), 1.25f, 0), (Rgb{255, 255, 255}));
  EXPECT_EQ(WallAt(Render(scene), 1.25f, 0), (Rgb{0, 0, 0})) << "the main variant ignores projscale";
}

TEST_F(RenderTest, WireframeAndSilhouetteDrawOverTheFrame) {
  SceneBuilder b;
  b.AddMaterial(Flat(0, 0, 1));
  b.AddObject("back", Wall(-6, -4, 6, 4, 1));
  b.AddObject("wall", Wall(-2, -2, 2, 2));
  _3DK_SCENE* scene = Keep(b);
  Render(scene);
  // The wall's own depth is already in the buffer; clearing it keeps the lines in the same plane
  // from having to compete with it.
  glClear(GL_DEPTH_BUFFER_BIT);  // on top of everything, as the tools draw it
  DrawWireframe(scene, 1, 0.5f, 0);
  DrawWireframe(scene, 7, 0.5f, 0);  // out of range: nothing
  Frame frame = ReadFrame();
  // The centre lies on the diagonal between the wall's two triangles, so a line passes there. The
  // 0.5 is the grey of the line, which replaces the blue instead of mixing with it.
  EXPECT_TRUE(Near(WallAt(frame, 0, 0), Rgb{128, 128, 128}, 1)) << WallAt(frame, 0, 0);  // on the diagonal
  // This point is on no edge and keeps its fill, which shows that lines were drawn and not faces.
  EXPECT_EQ(WallAt(frame, 1, -1), (Rgb{0, 0, 255}));
  glClear(GL_DEPTH_BUFFER_BIT);
  DrawSilhouette(scene, 1, 0);
  DrawSilhouette(scene, -1, 0);
  frame = ReadFrame();
  // The silhouette fills the whole shape in black, so the point that the wireframe left blue is
  // now covered; the wall behind it stays blue outside the shape.
  EXPECT_EQ(WallAt(frame, 1, -1), (Rgb{0, 0, 0}));
  EXPECT_EQ(WallAt(frame, 4, 0), (Rgb{0, 0, 255}));
}

TEST_F(RenderTest, ShowHideAndFindGoByName) {
  SceneBuilder b;
  b.AddMaterial(Flat(1, 1, 1));
  b.AddObject("lamp", Wall(-3, -1, -1, 1));
  b.AddObject("box", Wall(1, -1, 3, 1));
  b.AddObject("lamp", Wall(4, -1, 6, 1));
  _3DK_SCENE* scene = Keep(b);
  // Two objects carry this name, at index 0 and 2, and the last one is the answer. The comparison
  // takes the whole name, so "lam" finds nothing.
  EXPECT_EQ(FindObject(scene, "lamp"), 2);
  EXPECT_EQ(FindObject(scene, "box"), 1);
  EXPECT_EQ(FindObject(scene, "lam"), _3DK_NOT_FOUND);
  // Hiding, unlike finding, reaches both objects of the name, and showing brings both back.
  HideObjects(scene, "lamp");
  Frame frame = Render(scene);
  EXPECT_EQ(WallAt(frame, -2, 0), (Rgb{0, 0, 0}));
  EXPECT_EQ(WallAt(frame, 2, 0), (Rgb{255, 255, 255}));
  EXPECT_EQ(WallAt(frame, 5, 0), (Rgb{0, 0, 0}));
  ShowObjects(scene, "lamp");
  frame = Render(scene);
  EXPECT_EQ(WallAt(frame, -2, 0), (Rgb{255, 255, 255}));
  EXPECT_EQ(WallAt(frame, 5, 0), (Rgb{255, 255, 255}));
}

TEST_F(RenderTest, WorldOffsetMovesEveryObject) {
  SceneBuilder b;
  b.AddMaterial(Flat(1, 1, 1));
  b.AddObject("wall", Wall(-1, -1, 1, 1));
  _3DK_SCENE* scene = Keep(b);
  // Called after the scene is prepared: the offset is applied when drawing, so the wall's middle
  // moves from x 0 to 3 without the scene being built again.
  SetWorldOffset(3, 0, 0);
  const Frame frame = Render(scene);
  EXPECT_EQ(WallAt(frame, 0, 0), (Rgb{0, 0, 0}));
  EXPECT_EQ(WallAt(frame, 3, 0), (Rgb{255, 255, 255}));
}

TEST_F(RenderTest, BufferObjectsAreMadeOnlyWithACurrentContext) {
  SceneBuilder b;
  b.AddMaterial(Flat(1, 1, 1));
  b.AddObject("wall", Wall(-1, -1, 1, 1));
  SDL_Window* window = SDL_GL_GetCurrentWindow();
  SDL_GLContext context = SDL_GL_GetCurrentContext();
  // Detaches the context while the window stays, so the first scene is prepared with no OpenGL to
  // make buffers in. It must be current again before the render and the buffer queries below.
  ASSERT_EQ(SDL_GL_MakeCurrent(window, nullptr), 0);
  _3DK_SCENE* without = Keep(b);
  ASSERT_EQ(SDL_GL_MakeCurrent(window, context), 0);
  EXPECT_EQ(without->objects[0].vertexbuffer, 0u);
  EXPECT_EQ(without->volumeindexbuffer, 0u);
  // The same builder gives a second scene, so the two differ in the context alone.
  _3DK_SCENE* with = Keep(b);
  const _3DK_OBJECT& o = with->objects[0];
  for (uint32_t buffer : {o.vertexbuffer, o.indexbuffer, o.normalbuffer, o.uvbuffer, with->volumeindexbuffer,
                          with->volumevertexbuffer})
    EXPECT_TRUE(glIsBufferARB(buffer));
  // A scene prepared without buffers still draws, from its memory arrays.
  EXPECT_EQ(WallAt(Render(without), 0, 0), (Rgb{255, 255, 255}));
  // Copied before the release, since o refers into the scene that goes away on the next line.
  const uint32_t vertexbuffer = o.vertexbuffer;
  ReleaseScene(with);
  // The buffer's name is no longer known to OpenGL, so the release deleted the object itself and
  // did not merely clear the field.
  EXPECT_FALSE(glIsBufferARB(vertexbuffer));
}

}  // namespace
