// velmora-scene render and view on scenes built here and saved with the scene writer:
// the pictures written, the order of the frame's parts, and the failures.
#include <sys/wait.h>

#include <algorithm>

#include "engine/scene/file.h"
#include "tests/support/render_fixture.h"

namespace {

using namespace render_fixture;

// The result of one command line run: its exit code, or -1 if it did not exit normally, and what
// it wrote to standard error.
struct ToolRun {
  int status;
  std::string err;
};

// A rendered picture read back from disk. The defaulted comparison covers size and pixels, so two
// whole renders can be compared with ==.
struct Picture {
  int32_t width = 0, height = 0;
  std::vector<Rgb> pixels;  // rows from the bottom, as GL counts them
  // The caller keeps x and y inside the picture; nothing is checked here.
  Rgb At(int32_t x, int32_t y) const { return pixels[size_t(y) * width + x]; }
  bool operator==(const Picture&) const = default;
};

class RenderToolTest : public ::testing::Test {
 protected:
  // Render takes the first byte of a loaded pixel as red, so it relies on the colour order set
  // here before a picture is loaded.
  void SetUp() override {
    dir_ = std::make_unique<TempDir>();
    base_ = std::make_unique<BaseRun>(std::vector<std::string>{});
    txInit(nullptr);
    txOptions(TX_OPT_COLOUR_ORDER, 1);
    SceneEngineStart();
  }
  // Released in the reverse of the order in SetUp, so the folder outlives the run that was started
  // after it.
  void TearDown() override {
    base_.reset();
    dir_.reset();
  }

  // Saves the built scene under the name (through the scene writer).
  static void Save(SceneBuilder& b, const std::string& path) {
    _3DK_SCENE scene = b.Build();
    ASSERT_EQ(SaveScene(&scene, path.c_str()), 0);
    ReleaseScene(&scene);
  }
  // The shell splits the arguments at spaces. Each run overwrites tool.out and tool.err, so the
  // error text is read before returning.
  static ToolRun Tool(const std::string& arguments) {
    const std::string command = std::string(VELMORA_SCENE_TOOL) + " " + arguments + " >tool.out 2>tool.err";
    const int raw = std::system(command.c_str());
    // std::system returns a wait status, not the exit code, so it has to be unpacked; -1 matches
    // no status the tests expect.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadText("tool.err")};
  }
  // Renders the scene file into out.png and reads it back.
  static Picture Render(const std::string& arguments) {
    // An old out.png would let a render that wrote nothing pass with the previous picture. The
    // arguments must therefore name out.png as the output.
    std::filesystem::remove("out.png");
    const ToolRun run = Tool("render " + arguments);
    EXPECT_EQ(run.status, 0) << arguments << ": " << run.err;
    Picture picture;
    pxBitmap bitmap = txLoad("out.png");
    // An unreadable file gives a 0 x 0 picture without pixels.
    if (!bitmap) return picture;
    picture.width = bitmap->width;
    picture.height = bitmap->height;
    // The file's rows run from the top, Picture's from the bottom: with 480 rows, bitmap row 479
    // becomes row 0. This lets tests use the same pixel positions as for frames read from GL.
    for (int32_t y = bitmap->height - 1; y >= 0; --y) {
      for (int32_t x = 0; x < bitmap->width; ++x) {
        // Three bytes per pixel, with rows following each other without padding.
        const uint8_t* p = bitmap->image[0] + 3 * (size_t(y) * bitmap->width + x);
        picture.pixels.push_back({p[0], p[1], p[2]});
      }
    }
    txFree(&bitmap);
    return picture;
  }
  static Rgb Centre(const Picture& picture) { return picture.At(picture.width / 2, picture.height / 2); }

  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<BaseRun> base_;
};

TEST_F(RenderToolTest, ShadowsDarkenOnlyWhereTheCubeCastsItsShadow) {
  SceneBuilder b = ShadowScene();
  Save(b, "shadow.3dk");
  const Picture lit = Render("shadow.3dk out.png");
  // One dash here, two in the last comparison of this test: both spellings must work.
  const Picture shadowed = Render("shadow.3dk out.png -shadows");
  ASSERT_EQ(lit.pixels.size(), size_t(640 * 480));
  int32_t darker = 0, other = 0;
  for (size_t i = 0; i < lit.pixels.size(); ++i) {
    // Equal pixels are skipped. A changed pixel counts as darker only if its red fell, so one that
    // grew brighter, or changed in green or blue alone, lands in other and fails the test.
    if (lit.pixels[i] == shadowed.pixels[i]) continue;
    (shadowed.pixels[i].r < lit.pixels[i].r ? darker : other)++;
  }
  EXPECT_GT(darker, 1000);
  EXPECT_EQ(other, 0);

  // The same scene with the cube's shadow flag cleared, by loading the saved file, changing it and
  // writing it back. The switch must then change no pixel at all.
  SceneBuilder still = ShadowScene();
  Save(still, "still.3dk");
  _3DK_SCENE scene{};
  ASSERT_EQ(LoadScene(&scene, "still.3dk"), 0);
  scene.objects[1].castshadow = 0;
  ASSERT_EQ(SaveScene(&scene, "still.3dk"), 0);
  ReleaseScene(&scene);
  EXPECT_TRUE(Render("still.3dk out.png --shadows") == Render("still.3dk out.png"));
}

// newparticle 3, power 1, deltapower 0.5: runs 1, 2, 3 show 3, 6 and 6 sprites, here on
// top of each other, 20 per sprite.
TEST_F(RenderToolTest, ParticleRunsKeepTheLastFrame) {
  SceneBuilder b;
  b.Camera(kSideEye, V(0, 0, 0));
  b.AddMaterial(Flat(0, 0, 0));
  AddEmitter(b, "emitter");
  Save(b, "sparks.3dk");
  // Both ways of drawing the sprites must give the same sums.
  for (const char* path : {"", " --immediate"}) {
    // Without --particles no sprite is drawn, so the brightness below comes from the sprites
    // alone.
    EXPECT_EQ(Centre(Render("sparks.3dk out.png")), (Rgb{0, 0, 0}));
    for (int32_t runs : {1, 2, 3}) {
      // The expected grey is 60 after one run, then 120 after two and after three.
      const int32_t sprites = runs == 1 ? 3 : 6;
      EXPECT_EQ(Centre(Render("sparks.3dk out.png --particles " + std::to_string(runs) + path)),
                (Rgb{20 * sprites, 20 * sprites, 20 * sprites}))
          << runs << " runs" << path;
    }
  }
}

TEST_F(RenderToolTest, FlaresAndWireframeGoOnTop) {
  SceneBuilder b;
  b.Camera(kSideEye, V(0, 0, 0));
  b.AddMaterial(Flat(0.2f, 0.2f, 0.2f));
  b.AddObject("block", Box(V(-1, -3, -1), V(1, -1, 1)));
  _3DK_MATERIAL& flare = b.AddMaterial(Flat(1, 0.5f, 0));
  flare.flaresize = 0.4f;  // a diamond 0.4 to each corner, inside the box
  b.AddObject("flare", Box(V(-0.6f, 1.4f, -0.6f), V(0.6f, 2.6f, 0.6f))).pivot = V(0, 2, 0);
  Save(b, "flare.3dk");
  const auto [fx, fy] = ViewPixel(2, 0);
  // The diamond holds points whose two offsets from its centre add up to at most 0.4. Here they
  // are 0.5 and 0.5, so the sum 1.0 is outside, while the box reaches 0.6 each way and covers the
  // point.
  const auto [cx, cy] = ViewPixel(2.5f, 0.5f);  // a corner of the box, outside the diamond
  const Picture plain = Render("flare.3dk out.png");
  // Green 0.5 is 127.5 of 255, drawn as 128.
  EXPECT_EQ(plain.At(cx, cy), (Rgb{255, 128, 0})) << "without flares the flare's box is drawn";
  const Picture flared = Render("flare.3dk out.png --flares");
  EXPECT_TRUE(Near(flared.At(fx, fy), Rgb{255, 128, 0}, 1)) << flared.At(fx, fy);
  EXPECT_EQ(flared.At(cx, cy), (Rgb{0, 0, 0})) << "the flare test hides the flare objects";
  const Picture wire = Render("flare.3dk out.png --wireframe");
  const auto [bx, by] = ViewPixel(-2, 1);  // the block's top edge
  EXPECT_EQ(wire.At(bx, by), (Rgb{255, 255, 255}));
  // Rows count from the bottom, so five rows up is just above the block: the white pixel was on
  // its outline.
  EXPECT_EQ(plain.At(bx, by + 5), (Rgb{0, 0, 0}));
}

TEST_F(RenderToolTest, SizeTimeAndTextureFolderAreTheCallers) {
  std::filesystem::create_directories("scenes/textures");
  std::filesystem::create_directories("other");
  // Two textures of one name, blue and green: the colour at the centre tells which folder was
  // read.
  WriteTexture("scenes/textures/t.tga", 8, [](int, int) { return Rgb{0, 0, 255}; });
  WriteTexture("other/t.tga", 8, [](int, int) { return Rgb{0, 255, 0}; });
  SceneBuilder b;
  // Keys are time, x, y, z. At 1000 eye and target have both moved to x = 3, past the wall's edge
  // at x = 1, so the centre shows background.
  b.CameraTrack({{0, 0, -10, 0}, {1000, 3, -10, 0}}, {{0, 0, 0, 0}, {1000, 3, 0, 0}});
  _3DK_MATERIAL& m = b.AddMaterial(Flat(1, 1, 1));
  m.textured = 1;
  _3DK_SetString(&m.texturename, "t.tga");
  b.AddObject("wall", Wall(-1, -1, 1, 1));
  Save(b, "scenes/wall.3dk");
  const Picture small = Render("scenes/wall.3dk out.png --size 320x200");
  EXPECT_EQ(small.width, 320);
  EXPECT_EQ(small.height, 200);
  EXPECT_EQ(Centre(Render("scenes/wall.3dk out.png")), (Rgb{0, 0, 255})) << "textures beside the scene";
  EXPECT_EQ(Centre(Render("scenes/wall.3dk out.png --textures other")), (Rgb{0, 255, 0}));
  EXPECT_EQ(Centre(Render("scenes/wall.3dk out.png --time 1000")), (Rgb{0, 0, 0})) << "the camera moved on";
}

// A generated scene names its textures; generate writes them, so it renders as it is.
TEST_F(RenderToolTest, AGeneratedSceneRendersWithTheTexturesGenerateWrote) {
  // Only the scene's folder is made here; generate has to create textures/ itself.
  std::filesystem::create_directories("gen");
  ASSERT_EQ(Tool("generate gen/rings.3dk --objects 2").status, 0);
  for (const char* name : {"stone.jpg", "sky.png", "spark.png"})
    EXPECT_TRUE(std::filesystem::exists(std::string("gen/textures/") + name)) << name;
  const Picture picture = Render("gen/rings.3dk out.png --time 1000 --shadows --particles 2 --flares");
  // A pixel counts as lit when its channels add up to more than 30 of 765, which leaves out a
  // nearly black background.
  const auto lit = std::count_if(picture.pixels.begin(), picture.pixels.end(),
                                 [](const Rgb& p) { return p.r + p.g + p.b > 30; });
  EXPECT_GT(lit, 1000) << "the rings are drawn";
  ASSERT_EQ(Tool("generate elsewhere.3dk --textures maps").status, 0);
  EXPECT_TRUE(std::filesystem::exists("maps/stone.jpg"));
  // Absolute paths are paths, never switches.
  const std::string here = std::filesystem::current_path().string() + "/";
  const Picture absolute = Render(here + "gen/rings.3dk " + here + "out.png --time 1000 --textures " + here + "gen/textures");
  EXPECT_EQ(absolute.width, 640);
  EXPECT_EQ(Tool("view " + here + "gen/rings.3dk --frames 2").status, 0);
}

// A scene in a project's data/ folder keeps its textures in the project's textures/, where
// the player reads them: generate writes them there and render finds them there.
TEST_F(RenderToolTest, ASceneInDataUsesTheProjectsTexturesFolder) {
  std::filesystem::create_directories("proj/data");
  ASSERT_EQ(Tool("generate proj/data/rings.3dk --objects 2").status, 0);
  for (const char* name : {"stone.jpg", "sky.png", "spark.png"})
    EXPECT_TRUE(std::filesystem::exists(std::string("proj/textures/") + name)) << name;
  // The project's folder replaces the one beside the scene; it is not written in addition.
  EXPECT_FALSE(std::filesystem::exists("proj/data/textures"));
  const Picture picture = Render("proj/data/rings.3dk out.png --time 1000");
  EXPECT_GT(
      std::count_if(picture.pixels.begin(), picture.pixels.end(), [](const Rgb& p) { return p.r + p.g + p.b > 30; }),
      1000);
}

TEST_F(RenderToolTest, FailuresSayWhatIsWrong) {
  SceneBuilder b;
  _3DK_MATERIAL& m = b.AddMaterial(Flat(1, 1, 1));
  m.textured = 1;
  _3DK_SetString(&m.texturename, "missing.tga");
  b.AddObject("wall", Wall(-1, -1, 1, 1));
  Save(b, "untextured.3dk");
  SceneBuilder blind;
  blind.AddMaterial(Flat(1, 1, 1));
  blind.AddObject("wall", Wall(-1, -1, 1, 1));
  // Empty tracks leave the scene with neither an eye nor a target.
  blind.CameraTrack({}, {});
  Save(blind, "blind.3dk");
  struct Case {
    std::string arguments;
    int status;
    std::string message;
  };
  // Status 1 means the scene could not be loaded or drawn, 2 a wrong command line. Rendering
  // blind.3dk alone ends with 1, so a 2 for it shows that the switches are refused before the
  // missing camera is noticed. The -1 must be read as the value of --particles, not as another
  // switch.
  const Case cases[] = {
      {"render absent.3dk out.png", 1, "absent.3dk"},
      {"render untextured.3dk out.png", 1, "texture not found: textures/missing.tga"},
      {"render blind.3dk out.png", 1, "no camera position or target track"},
      {"render blind.3dk out.png --size 0x10", 2, "--size needs WxH"},
      {"render blind.3dk out.png --size 640", 2, "--size needs WxH"},
      {"render blind.3dk out.png --time soon", 2, "--time needs a number"},
      {"render blind.3dk out.png --particles -1", 2, "--particles needs a whole number"},
      {"render blind.3dk", 2, "render takes 2 arguments"},
      {"view absent.3dk", 1, "absent.3dk"},
  };
  for (const Case& c : cases) {
    const ToolRun run = Tool(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments << ": " << run.err;
    // The message may stand anywhere in the error text, so wording around it can change.
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.arguments << ": " << run.err;
  }
}

TEST_F(RenderToolTest, ViewPlaysUntilItsFrameLimit) {
  SceneBuilder b = ShadowScene();
  Save(b, "shadow.3dk");
  // Tool waits for the command to end, so this returns only if view stops by itself after its
  // three frames.
  const ToolRun run = Tool("view shadow.3dk --frames 3");
  EXPECT_EQ(run.status, 0) << run.err;
}

}  // namespace
