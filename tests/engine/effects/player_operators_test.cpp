// The player's operators, seen in frames read back: clears, viewport, frame copies and
// overlays, noise, layers, scenes with shadows and particles, the scene operators, the
// built-in effects and the engine operators; the range checks that skip an operator.
#include <algorithm>
#include <functional>

#include "engine/effects/operators.h"
#include "engine/scene/framebuffer.h"
#include "tests/support/player_fixture.h"

namespace {

using render_fixture::Frame;
using render_fixture::Near;
using render_fixture::Rgb;
using render_fixture::V;

// The centre of the frame, where most cases read their pixel.
constexpr int32_t kCx = PlayerTest::kWidth / 2, kCy = PlayerTest::kHeight / 2;

// Names no colour, so the clear uses the default, black. The cases put it first so that any lit
// pixel comes from the operators after it.
const std::string kClearBlack = Op("clear", R"("buffers": {"colour": 1, "depth": 1, "stencil": 1})", 1000);
// The value v scales the colour in thousandths: red 255 with v at 500 gives 127.5, which the frame
// shows as about 128.
std::string clearTo(int r, int g, int b, int v = 1000) {
  return Op("clear",
            R"("colour": [)" + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b) +
                R"(], "buffers": {"colour": 1, "depth": 1})",
            v);
}
// Rectangles are given for a screen of 1024 x 768 whatever the real size of the frame, so this one
// covers all of it.
const std::string kFullRect = R"("rect": {"width": 1024, "height": 768})";

// Counts the pixels that are not exactly black, so even a faint trace of drawing is included.
int32_t litPixels(const Frame& frame) {
  int32_t lit = 0;
  for (int32_t y = 0; y < frame.height; ++y)
    for (int32_t x = 0; x < frame.width; ++x) lit += frame.At(x, y) != Rgb{0, 0, 0};
  return lit;
}

// A list of operators performed in order, the pixel to read afterwards and the colour it must
// have.
struct PixelCase {
  const char* name;
  std::vector<std::string> operators;
  int32_t x, y;
  Rgb expected;
};

class OperatorPixelTest : public PlayerTest, public testing::WithParamInterface<PixelCase> {};

// Draws at time 500, inside the keys of the operators, and allows a difference of 3 for rounding
// in the scaled colours.
TEST_P(OperatorPixelTest, DrawsTheExpectedColour) {
  SaveWall("wall");
  const PixelCase& c = GetParam();
  VQX_Project* project = Load(ProjectJson(R"("wall")", "", c.operators));
  ASSERT_NE(project, nullptr);
  const Rgb got = DrawAt(project, 500).At(c.x, c.y);
  EXPECT_TRUE(Near(got, c.expected, 3)) << got << " expected " << c.expected;
}

// Draws scene 0. The key value 0 does not switch the drawing off.
const std::string kDrawWall = Op("draw-scene", "", 0);
// Built from kFullRect, so it must stay below it: constants of one file are initialised from top
// to bottom.
const std::string kCopyToTexture1 = Op("copy-frame", kFullRect + R"(, "texture": 1)", 1000);
// White at full value and blend 0 replace the frame with the texture unchanged.
const std::string kOverlayTexture1 =
    Op("textured-overlay", R"("colour": [255, 255, 255], "texture": 1, "blend": 0)", 1000);

// The copy cases clear to red, copy, and clear to blue, so red in the result can only come from
// the texture; with blend 1 it adds to the blue and gives magenta. A viewport 512 of 1024 wide
// confines the overlay to the left half: red at x = 10, still blue at 150. Turned by 90 degrees,
// the wall is seen edge on and leaves the pixel 12 beside the centre black. The lens case lights
// the corner that is black in the plain scene.
INSTANTIATE_TEST_SUITE_P(
    Operators, OperatorPixelTest,
    testing::Values(
        PixelCase{"ClearColourTimesValue", {clearTo(255, 0, 0, 500)}, kCx, kCy, {128, 0, 0}},
        PixelCase{"ClearWithoutColourFlagKeepsColour",
                  {clearTo(0, 0, 255), Op("clear", R"("colour": [255, 0, 0], "buffers": {"depth": 1})", 1000)},
                  kCx, kCy, {0, 0, 255}},
        PixelCase{"CopyFrameThenOverlay",
                  {clearTo(255, 0, 0), kCopyToTexture1, clearTo(0, 0, 255), kOverlayTexture1}, kCx, kCy,
                  {255, 0, 0}},
        PixelCase{"ViewportHalvesTheOverlayLeft",
                  {clearTo(255, 0, 0), kCopyToTexture1, clearTo(0, 0, 255),
                   Op("viewport", R"("rect": {"width": 512, "height": 768})", 1000), kOverlayTexture1},
                  10, kCy, {255, 0, 0}},
        PixelCase{"ViewportHalvesTheOverlayRight",
                  {clearTo(255, 0, 0), kCopyToTexture1, clearTo(0, 0, 255),
                   Op("viewport", R"("rect": {"width": 512, "height": 768})", 1000), kOverlayTexture1},
                  150, kCy, {0, 0, 255}},
        PixelCase{"OverlayAddsWithBlendOne",
                  {clearTo(255, 0, 0), kCopyToTexture1, clearTo(0, 0, 255),
                   Op("textured-overlay", R"("colour": [255, 255, 255], "texture": 1, "blend": 1)", 1000)},
                  kCx, kCy, {255, 0, 255}},
        PixelCase{"SceneDrawsTheWall", {kClearBlack, kDrawWall}, kCx, kCy, {255, 0, 0}},
        PixelCase{"SceneLeavesTheCorner", {kClearBlack, kDrawWall}, 2, 2, {0, 0, 0}},
        PixelCase{"ShadowedSceneDrawsTheWall", {kClearBlack, Op("draw-scene", R"("shadows": 1)", 0)}, kCx, kCy,
                  {255, 0, 0}},
        PixelCase{"RotationTurnsTheWallEdgeOn",
                  {kClearBlack, Op("object-rotation", R"("object": 0, "axis": 2)", 90), kDrawWall}, kCx + 12, kCy,
                  {0, 0, 0}},
        PixelCase{"RotationOfAllObjects",
                  {kClearBlack, Op("object-rotation", R"("all": 1, "axis": 2)", 90), kDrawWall}, kCx + 12, kCy,
                  {0, 0, 0}},
        PixelCase{"NarrowLensFillsTheFrame", {kClearBlack, Op("camera-lens", "", 10), kDrawWall}, 2, 2,
                  {255, 0, 0}},
        PixelCase{"ReflectionDrawsTheScene", {kClearBlack, Op("reflection", R"("mirror": 0)", 0)}, kCx, kCy,
                  {255, 0, 0}}),
    [](const testing::TestParamInfo<PixelCase>& info) { return std::string(info.param.name); });

// The noise is random, so no single pixel is predictable; more than half of the frame must differ
// from black.
TEST_F(PlayerTest, NoiseBrightensTheFrame) {
  SaveWall("wall");
  VQX_Project* project = Load(ProjectJson("", "", {kClearBlack, Op("noise", "", 1000)}));
  ASSERT_NE(project, nullptr);
  EXPECT_GT(litPixels(DrawAt(project, 0)), PlayerTest::kWidth * PlayerTest::kHeight / 2);
}

TEST_F(PlayerTest, LayerAnimationDrawsItsQuad) {
  // The key line centres the quad at 640, 360 with size 1280 x 720, which covers the whole frame,
  // and colours it 0 255 0 255, so the white texture shows as green.
  WriteText("data/green.ife", "1\n0\nwhite.tga\n-\n-\n1\n0\n0 640 360 0 0 1280 720 0 255 0 255\n");
  VQX_Project* project = Load(ProjectJson("", R"("x:\\anim\\green.ife")", {kClearBlack, Op("draw-layer", "", 0)}));
  ASSERT_NE(project, nullptr);
  EXPECT_EQ(DrawAt(project, 0).At(kCx, kCy), (Rgb{0, 255, 0}));
}

// The same scene is drawn with and without the particles parameter. The second project must stay
// fully black, which shows that the emitter draws nothing itself and the light in the first comes
// from its particles.
TEST_F(PlayerTest, ParticlesOfTheSceneDraw) {
  render_fixture::SceneBuilder builder;
  builder.Camera(render_fixture::kSideEye, V(0, 0, 0));
  builder.AddMaterial(render_fixture::Flat(1, 1, 1));
  render_fixture::AddEmitter(builder, "emitter");
  SaveData("sparks", builder);
  const std::string json = ProjectJson(R"("sparks")", "", {kClearBlack, Op("draw-scene", R"("particles": 1)", 0)});
  VQX_Project* project = Load(json);
  ASSERT_NE(project, nullptr);
  EXPECT_GT(litPixels(DrawAt(project, 0)), 10);
  std::string off;
  VQX_Project* still = Load(ProjectJson(R"("sparks")", "", {kClearBlack, kDrawWall}), &off, "q.json");
  ASSERT_NE(still, nullptr) << off;
  EXPECT_EQ(litPixels(DrawAt(still, 0)), 0);
}

// A scene seen from far back: a small box at the origin and four more at the corners,
// for the built-in effects that draw in scene space around the origin.
void saveStage(const std::string& name) {
  render_fixture::SceneBuilder builder;
  builder.Camera(V(0, -400, 30), V(0, 0, 0));
  builder.Scene().camerafar = 5000;
  builder.AddMaterial(render_fixture::Flat(0.2f, 0.2f, 0.2f));
  builder.AddObject("target", render_fixture::Box(V(-30, -30, -30), V(30, 30, 30)));
  // The four sources stand in a row 100 above the origin, at x = -30, -10, 10 and 30.
  for (int32_t n = 1; n <= 4; ++n)
    builder.AddObject("source", render_fixture::Box(V(-1, -1, -1), V(1, 1, 1))).pivot = V(n * 20.0f - 50, 0, 100);
  PlayerTest::SaveData(name, builder);
}

// A built-in effect by its table name, with the value of its key.
struct EffectCase {
  const char* name;
  const char* type;
  int32_t v;
};

class BuiltInEffectTest : public PlayerTest, public testing::WithParamInterface<EffectCase> {};

// The animation is listed twice because textured-ring uses layer animation 1. With one entry the
// operator would be skipped.
TEST_P(BuiltInEffectTest, DrawsOverTheScene) {
  saveStage("stage");
  WriteText("data/ring.ife", "1\n0\nring.tga\n-\n-\n1\n0\n0 640 360 0 0 10 10 255 255 255 255\n");
  render_fixture::WriteTexture("textures/ring.tga", 8, [](int32_t, int32_t) { return Rgb{255, 255, 255}; });
  VQX_Project* project = Load(ProjectJson(R"("stage")", R"("ring.ife", "ring.ife")",
                                          {kClearBlack, Op("draw-scene", "", 0)}));
  ASSERT_NE(project, nullptr);
  // The scene alone gives the base count. The effect must light over 20 pixels more, so a scene
  // that merely draws cannot pass for a working effect.
  const int32_t before = litPixels(DrawAt(project, 0));
  VQX_Project* effect = Load(ProjectJson(R"("stage")", R"("ring.ife", "ring.ife")",
                                         {kClearBlack, Op("draw-scene", "", 0), Op(GetParam().type, "", GetParam().v)}),
                             nullptr, "effect.json");
  ASSERT_NE(effect, nullptr);
  EXPECT_GT(litPixels(DrawAt(effect, 0)), before + 20);
  EXPECT_EQ(Log().find("[vqx] skipped"), std::string::npos) << Log();
}

INSTANTIATE_TEST_SUITE_P(Effects, BuiltInEffectTest,
                         testing::Values(EffectCase{"TexturedRing", "textured-ring", 0},
                                         EffectCase{"FloorGrid", "floor-grid", 1000},
                                         EffectCase{"Lightning", "lightning", 2000},
                                         EffectCase{"StarField", "star-field", 0}),
                         [](const testing::TestParamInfo<EffectCase>& info) { return std::string(info.param.name); });

// Slot 3 and the glow texture are filled from the same green frame, in one project.
TEST_F(PlayerTest, EngineCopyFillsSlotsAndGlow) {
  VQX_Project* project =
      Load(ProjectJson("", "", {clearTo(0, 255, 0), Op("engine-copy", R"("slot": 3)", 0),
                                Op("engine-copy", R"("slot": 255)", 0)}));
  ASSERT_NE(project, nullptr);
  // Four bytes for each pixel of a slot. It is reused for the glow texture, which must therefore
  // not be larger than a slot.
  std::vector<uint8_t> slot(size_t(_3DK_FRAMEBUFFER_WIDTH) * _3DK_FRAMEBUFFER_HEIGHT * 4);
  glBindTexture(GL_TEXTURE_2D, FrameBufferTexture(3));
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, slot.data());
  // Starts at -1, a width no texture has, so a query that writes nothing cannot pass for the
  // expected 0.
  GLint width = -1;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  EXPECT_EQ(width, 0) << "a slot has no image before its first copy";
  DrawAt(project, 0);
  glBindTexture(GL_TEXTURE_2D, FrameBufferTexture(3));
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, slot.data());
  // The first pixel has no red and full green, the colour the frame was cleared to before the
  // copy.
  EXPECT_EQ(slot[0], 0);
  EXPECT_EQ(slot[1], 255);
  glBindTexture(GL_TEXTURE_2D, GlowTexture());
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, slot.data());
  EXPECT_EQ(slot[1], 255);
}

// The object has an empty mesh and the frame is black, so only the sprite that the flare size of
// the material asks for can light the centre.
TEST_F(PlayerTest, FlaresAddTheirSprite) {
  render_fixture::SceneBuilder builder;
  builder.AddMaterial(render_fixture::Flat(1, 1, 1)).flaresize = 1;
  builder.AddObject("flare", render_fixture::Mesh{});
  SaveData("flare", builder);
  VQX_Project* project = Load(ProjectJson(R"("flare")", "", {kClearBlack, Op("flares", "", 0)}));
  ASSERT_NE(project, nullptr);
  EXPECT_NE(DrawAt(project, 0).At(kCx, kCy), (Rgb{0, 0, 0}));
}

// Scene 0 with 120 small objects, for the operators with fixed object numbers.
void saveCrowd() {
  render_fixture::SceneBuilder builder;
  builder.AddMaterial(render_fixture::Flat(1, 1, 1));
  for (int32_t i = 0; i < 120; ++i) builder.AddObject("o", render_fixture::Box(V(0, 0, 0), V(0.1f, 0.1f, 0.1f)));
  PlayerTest::SaveData("crowd", builder);
}

// Value 1 hides object 99 and turns its particles on, value 0 does the reverse. The visibility is
// changed in the loaded scene itself, so it can be read there after a frame.
TEST_F(PlayerTest, ParticleSwitchShowsObjectOrItsParticles) {
  saveCrowd();
  VQX_Project* project = Load(ProjectJson(R"("crowd")", "", {Op("particle-switch", "", 1)}));
  ASSERT_NE(project, nullptr);
  DrawAt(project, 0);
  EXPECT_EQ(project->scenes[0].objects[99].visible, 0);
  EXPECT_EQ(project->scenes[0].objects[99].particles.particleenabled, 1);
  // Changes the key inside the loaded project to give 0 throughout. The next frame must follow it
  // without a new load.
  project->operators[0].keys[0] = {0, 1000, 0, 0, 0, 0};
  DrawAt(project, 0);
  EXPECT_EQ(project->scenes[0].objects[99].visible, 1);
  EXPECT_EQ(project->scenes[0].objects[99].particles.particleenabled, 0);
}

TEST_F(PlayerTest, RandomSparksAreOffAtValueZeroAndRareOtherwise) {
  saveCrowd();
  VQX_Project* project = Load(ProjectJson(R"("crowd")", "", {Op("random-sparks", "", 1000)}));
  ASSERT_NE(project, nullptr);
  int32_t on = 0;
  // 400 frames with three objects each make the 1200 draws. The limits of 5 and 100 lie far from
  // the expected 30, so chance alone practically never fails the test.
  for (int32_t frame = 0; frame < 400; ++frame) {
    DrawAt(project, 0);
    for (int32_t object : {111, 105, 114}) on += project->scenes[0].objects[object].particles.particleenabled;
  }
  EXPECT_GT(on, 5);     // 1 in 40 of 1200 draws: about 30
  EXPECT_LT(on, 100);
  // At value 0 there is no draw: one frame must leave all three objects without particles,
  // whatever the frame before had set.
  project->operators[0].keys[0] = {0, 1000, 0, 0, 0, 0};
  DrawAt(project, 0);
  for (int32_t object : {111, 105, 114}) EXPECT_EQ(project->scenes[0].objects[object].particles.particleenabled, 0);
}

// Every row of the operator table, with zero parameters, over a scene and layer animations
// that hold every index the rows use: the player performs it and skips nothing.
TEST_F(PlayerTest, PerformsEveryOperatorOfTheTable) {
  saveCrowd();
  WriteText("data/ring.ife", "1\n0\nring.tga\n-\n-\n1\n0\n0 640 360 0 0 10 10 255 255 255 255\n");
  render_fixture::WriteTexture("textures/ring.tga", 8, [](int32_t, int32_t) { return Rgb{255, 255, 255}; });
  // Timing is switched on just for its list, which shows which operators were really performed. A
  // frame that merely looks right would not reveal a type the player does not handle.
  PlayerTimeOperators(true);
  for (const VqxOperatorInfo& info : VqxOperators()) {
    SCOPED_TRACE(info.name);
    const std::string params = info.type == VQX_OP_PICTURE ? R"("file": "ring.tga")" : "";  // a picture needs its file
    VQX_Project* project = Load(ProjectJson(R"("crowd")", R"("ring.ife", "ring.ife")", {Op(info.name, params, 0)}),
                                nullptr, std::string(info.name) + ".json");
    ASSERT_NE(project, nullptr);
    DrawAt(project, 0);
    // The player lists an operator it ran with the value of its active key.
    ASSERT_EQ(PlayerOperatorTimes().size(), 1u);
    // Index 0 is the only operator of the project.
    EXPECT_EQ(PlayerOperatorTimes()[0].index, 0);
  }
  PlayerTimeOperators(false);
  // The log covers all rows, so one skipped operator anywhere in the table is enough to fail.
  EXPECT_EQ(Log().find("[vqx] skipped"), std::string::npos) << Log();
}

// The dim red of 60 is copied to texture 1 and the frame cleared to black. Each active key then
// adds the texture once, 60 + 60 = 120, while performing the operator once per frame would leave
// 60.
TEST_F(PlayerTest, TwoActiveKeysPerformTwice) {
  // Two additive overlays of a dim red texture add up to twice its colour.
  const std::string twice = R"({"type_name": "textured-overlay", "params": {"colour": [255, 255, 255], "texture": 1,
      "blend": 1}, "keys": [{"start": 0, "end": 1000, "from": 1000, "mid": 1000, "to": 1000},
                            {"start": 0, "end": 1000, "from": 1000, "mid": 1000, "to": 1000}]})";
  VQX_Project* project = Load(ProjectJson("", "", {clearTo(60, 0, 0), kCopyToTexture1, kClearBlack, twice}));
  ASSERT_NE(project, nullptr);
  EXPECT_TRUE(Near(DrawAt(project, 0).At(kCx, kCy), Rgb{120, 0, 0}, 2));
}

// An operator with one index too large for the project of one wall that the test builds.
struct OutOfRange {
  const char* name;
  std::string op;
};

class OutOfRangeTest : public PlayerTest, public testing::WithParamInterface<OutOfRange> {};

// The operator is skipped with one log line; the clear before it still shows.
TEST_P(OutOfRangeTest, SkipsTheOperatorWithOneLogLine) {
  SaveWall("wall");
  VQX_Project* project = Load(ProjectJson(R"("wall")", "", {clearTo(0, 0, 255), GetParam().op}));
  ASSERT_NE(project, nullptr);
  // Drawn twice on purpose: the second frame skips the operator again but must not log it again.
  DrawAt(project, 0);
  EXPECT_EQ(DrawAt(project, 0).At(kCx, kCy), (Rgb{0, 0, 255}));
  const std::string log = Log();
  // Operator 1 is the one under test; the blue clear before it is operator 0.
  const size_t first = log.find("[vqx] skipped: operator 1");
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find("[vqx] skipped", first + 1), std::string::npos) << log;
}

// FixedObjects and FixedLayer carry no bad parameter: the operators themselves need object 99 and
// layer animation 1, which this project lacks. The unknown type is given by number because it has
// no name.
INSTANTIATE_TEST_SUITE_P(
    Indices, OutOfRangeTest,
    testing::Values(OutOfRange{"ScreenTexture", Op("textured-overlay", R"("texture": 4, "blend": 1)", 1000)},
                    OutOfRange{"CopyTexture", Op("copy-frame", kFullRect + R"(, "texture": 9)", 1000)},
                    OutOfRange{"SceneTarget", Op("draw-scene", "", 0, 1)},
                    OutOfRange{"LayerTarget", Op("draw-layer", "", 0, 0)},
                    OutOfRange{"Object", Op("object-rotation", R"("object": 1, "axis": 0)", 90)},
                    OutOfRange{"Axis", Op("object-rotation", R"("object": 0, "axis": 3)", 90)},
                    OutOfRange{"FixedObjects", Op("particle-switch", "", 1)},
                    OutOfRange{"FixedLayer", Op("textured-ring", "", 0)},
                    OutOfRange{"EngineSlot", Op("engine-copy", R"("slot": 8)", 0)},
                    OutOfRange{"MirrorObject", Op("reflection", R"("mirror": 5)", 0)},
                    OutOfRange{"UnknownType", R"({"type": 777, "keys": [{"start": 0, "end": 1000}]})"}),
    [](const testing::TestParamInfo<OutOfRange>& info) { return std::string(info.param.name); });

// The player restores nothing it was not told to: the lightning leaves the line width of
// its last grid, the post effects bind their screen texture without switching texturing
// on and leave the texture matrix alone, the textured overlay resets it.
TEST_F(PlayerTest, OperatorsLeaveTheStateTheirLastStepSet) {
  saveStage("stage");
  struct Case {
    const char* what;
    std::string op;
    float lineWidth;
    bool texturing;
    float textureScale;  // first entry of the texture matrix afterwards
  };
  const Case cases[] = {
      {"lightning", Op("lightning", "", 2000), 5, false, 3},
      {"post effect 1", Op("post-effect-1", R"("texture": 1)", 500), 1, false, 3},
      {"post effect 2", Op("post-effect-2", R"("texture": 1)", 500), 1, false, 3},
      {"textured overlay", kOverlayTexture1, 1, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VQX_Project* project = Load(ProjectJson(R"("stage")", "", {c.op}), nullptr, std::string(c.what) + ".json");
    ASSERT_NE(project, nullptr);
    // Width 1, texturing off and a texture matrix scaled by 3 are the marks: a first entry of 3
    // afterwards means the matrix was left alone, 1 that it was reset.
    glLineWidth(1);
    glDisable(GL_TEXTURE_2D);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glScalef(3, 3, 1);
    // Leaves the modelview matrix selected, so that a matrix call made without choosing a mode
    // does not fall on the texture matrix being watched.
    glMatrixMode(GL_MODELVIEW);
    DrawAt(project, 0);
    GLfloat width = 0, texture[16] = {};
    glGetFloatv(GL_LINE_WIDTH, &width);
    glGetFloatv(GL_TEXTURE_MATRIX, texture);
    EXPECT_EQ(width, c.lineWidth);
    EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D) == GL_TRUE, c.texturing);
    EXPECT_EQ(texture[0], c.textureScale);
  }
}

// Program 1 of the two-pass effect keeps the "SIZE" it was last given (here by post
// effect 1 at 250); program 2 gets V / 1000. Program 1 draws SIZE as red, program 2 adds
// SIZE as green to the copied frame.
TEST_F(PlayerTest, TwoPassEffectSetsSizeOnTheSecondProgramOnly) {
  std::filesystem::create_directories("shaders");
  const char* vertex = "void main() { gl_TexCoord[0] = gl_MultiTexCoord0; gl_Position = gl_Vertex; }\n";
  for (const char* stem : {"shaders/post1", "shaders/post2"}) WriteText(std::string(stem) + ".vert", vertex);
  WriteText("shaders/post1.frag", "uniform float SIZE;\nvoid main() { gl_FragColor = vec4(SIZE, 0.0, 0.0, 1.0); }\n");
  WriteText("shaders/post2.frag",
            "uniform float SIZE;\nuniform sampler2D texture;\n"
            "void main() { gl_FragColor = texture2D(texture, gl_TexCoord[0].st) + vec4(0.0, SIZE, 0.0, 0.0); }\n");
  // Must follow the writing of the shader files and come before the first frame, as this is the
  // call that builds the programs from them.
  PlayerLoadPostPrograms();
  ASSERT_NE(PlayerPostProgram(0), 0u);
  ASSERT_NE(PlayerPostProgram(1), 0u);
  VQX_Project* project = Load(ProjectJson("", "", {Op("post-effect-1", R"("texture": 1)", 250),
                                                   Op("two-pass-post-effect", R"("texture": 1)", 750)}));
  ASSERT_NE(project, nullptr);
  const Rgb got = DrawAt(project, 0).At(kCx, kCy);
  EXPECT_TRUE(Near(got, Rgb{64, 191, 0}, 2)) << got;
}

// White "RT" and "GLOW" layers draw in their plain colour until the first engine copy into
// their texture, then show the copy (the cases run in this order on one player).
TEST_F(PlayerTest, EngineTextureLayersShowTheirColourUntilTheFirstCopy) {
  struct Case {
    const char* layer;
    std::string copy;  // empty: none
    Rgb expected;
  };
  const Case cases[] = {
      {"RT", "", {255, 255, 255}},
      {"GLOW", "", {255, 255, 255}},
      {"RT", Op("engine-copy", R"("slot": 0)", 0), {255, 0, 0}},
      {"GLOW", Op("engine-copy", R"("slot": 255)", 0), {255, 0, 0}},
  };
  int32_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.layer) + (c.copy.empty() ? " before a copy" : " after a copy"));
    // The animation file is written anew for every case, with the layer name that selects the
    // engine texture.
    WriteText("data/engine.ife", "1\n0\n" + std::string(c.layer) + "\n-\n-\n1\n0\n0 640 360 0 0 1280 720 255 255 255 255\n");
    std::vector<std::string> operators = {clearTo(255, 0, 0)};
    if (!c.copy.empty()) operators.push_back(c.copy);
    // Blue covers the red frame after the copy. Red at the end can then only come from the
    // texture, white from the plain colour of the layer, and blue would mean that the layer did
    // not draw.
    operators.push_back(clearTo(0, 0, 255));
    operators.push_back(Op("draw-layer", "", 0));
    VQX_Project* project = Load(ProjectJson("", R"("engine.ife")", operators), nullptr, std::to_string(n++) + ".json");
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(DrawAt(project, 0).At(2, 2), c.expected);  // the copied corner of the 800 x 600 slot
  }
}

// The face index of the lightning grows with V: values past the last face draw no bolt.
TEST_F(PlayerTest, LightningPastTheLastFaceDrawsNoBolt) {
  saveStage("stage");
  for (int32_t v : {-100000, 3999, 4000, 100000, 2000000000}) {
    VQX_Project* project =
        Load(ProjectJson(R"("stage")", "", {kClearBlack, Op("draw-scene", "", 0), Op("lightning", "", v)}), nullptr,
             "l" + std::to_string(v) + ".json");
    ASSERT_NE(project, nullptr);
    DrawAt(project, 0);
  }
  EXPECT_EQ(Log().find("[vqx] skipped"), std::string::npos);
}

}  // namespace

namespace {

// A rebuild of the post-effect programs keeps a slot's last good program when the new
// shaders do not build, names the errors, and takes a good rebuild; without files the
// slot has no program.
TEST_F(PlayerTest, BrokenPostShaderKeepsTheLastGoodProgram) {
  std::filesystem::create_directories("shaders");
  const char vertex[] = "void main() { gl_TexCoord[0] = gl_MultiTexCoord0; gl_Position = ftransform(); }\n";
  const char good[] =
      "uniform sampler2D texture; uniform float SIZE;\n"
      "void main() { gl_FragColor = texture2D(texture, gl_TexCoord[0].st) * SIZE; }\n";
  const char broken[] = "uniform float SIZE;\nvoid main() { gl_FragColor = vec4(SIZE) }\n";
  WriteText("shaders/post1.vert", vertex);
  WriteText("shaders/post1.frag", good);
  PlayerLoadPostPrograms();
  // The reference for all steps: each later rebuild is judged by whether the slot still holds this
  // program.
  const uint32_t first = PlayerPostProgram(0);
  ASSERT_NE(first, 0u);
  EXPECT_TRUE(PlayerShaderErrors().empty());
  const struct {
    const char* pixel;  // nullptr: the files are gone
    bool keepsFirst;
    const char* error;  // the start of the first error, or ""
  } steps[] = {
      {broken, true, "shaders/post1.frag:2: "},
      {good, false, ""},
      {nullptr, false, ""},
  };
  // The steps build on each other and must run in this order: the broken shader finds a good
  // program to keep, the good one then replaces it, and the last step removes the files while a
  // program is loaded.
  for (const auto& step : steps) {
    if (step.pixel) {
      WriteText("shaders/post1.frag", step.pixel);
    } else {
      std::filesystem::remove_all("shaders");
    }
    PlayerLoadPostPrograms();
    EXPECT_EQ(PlayerPostProgram(0) == first, step.keepsFirst);
    // The slot is empty only when the files are gone. A shader that does not build must not empty
    // it.
    EXPECT_EQ(PlayerPostProgram(0) == 0, step.pixel == nullptr);
    if (*step.error == 0) {
      EXPECT_TRUE(PlayerShaderErrors().empty()) << PlayerShaderErrors()[0];
    } else {
      ASSERT_FALSE(PlayerShaderErrors().empty());
      // Searching backwards from position 0 can match only there, so this asks whether the error
      // begins with the expected text.
      EXPECT_EQ(PlayerShaderErrors()[0].rfind(step.error, 0), 0u) << PlayerShaderErrors()[0];
    }
    // Neither a failed build nor dropping a program may leave a GL error pending, as a later check
    // would then blame it on other code.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

}  // namespace
