// The units of effect projects that need the demo window (headless on Mesa): the shader
// loader (a good pair links, a compile error writes its line, a source file of 65,536 bytes
// is refused) and the loading of a project's layer animations.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/effects/project.h"
#include "runtime/binding.h"
#include "runtime/gl.h"
#include "runtime/glu.h"
#include "runtime/ife/ife.h"
#include "runtime/shader/shader.h"
#include "runtime/window.h"
#include "tests/support/window_fixture.h"

namespace {

const char kVertex[] = "void main() { gl_Position = ftransform(); }\n";
const char kPixel[] = "void main() { gl_FragColor = vec4(1.0, 0.5, 0.25, 1.0); }\n";
// The semicolon after vec4(1.0) is missing. The text is a single line, so the line number of the
// error can be predicted.
const char kBroken[] = "void main() { gl_FragColor = vec4(1.0) }\n";

// The demo's window, GL and GLU units started through the init chain, and the demo window
// open, so that the shader-object entry points are resolved.
class DemoWindowTest : public WindowTest {
 protected:
  bool StartsWindowManager() const override { return false; }
  void SetUp() override {
    WindowTest::SetUp();
    // These globals outlive a test, so they are set again before the units start.
    quitFlag = 0;
    demoSettings = {0, 0, -1, -1, 0, 0};
    RegisterWindowUnit();
    RegisterGLUnit();
    RegisterGLUUnit();
    // Starts the units registered above, so the three registrations must come first, and the
    // window can be created only afterwards.
    RunInitChain();
    int32_t width = 64, height = 64, fullScreen = 0;
    CreateDemoWindow("Velmora", &width, &height, &fullScreen);
    // A fatal failure in SetUp skips the test body, but TearDown still runs; that is why it checks
    // demoWindow before closing it.
    ASSERT_NE(demoWindow, nullptr);
  }
  void TearDown() override {
    if (demoWindow) CloseDemoWindow();
    DoneGLUUnit();
    wmDone();
    WindowTest::TearDown();
  }

  struct Loaded {
    uint32_t program, vertex, pixel;
  };
  Loaded Load(const char* vertexFile, const char* pixelFile) {
    // Zeroed first, so a handle that LoadShader did not write reads as 0, which the tests treat as
    // no object.
    Loaded l{};
    LoadShader(&l.program, &l.vertex, &l.pixel, ShortString(vertexFile), ShortString(pixelFile));
    return l;
  }
  static GLint Status(uint32_t object, GLenum which) {
    // Starts at -1, which is neither GL_TRUE nor GL_FALSE, so a query that fails and writes
    // nothing cannot pass for a success.
    GLint status = -1;
    glGetObjectParameterivARB(object, which, &status);
    return status;
  }
};

using ShaderTest = DemoWindowTest;

TEST_F(ShaderTest, GoodPairLinks) {
  WriteText("good.vert", kVertex);
  WriteText("good.frag", kPixel);
  const Loaded l = Load("good.vert", "good.frag");
  ASSERT_NE(l.program, 0u);
  EXPECT_NE(l.vertex, 0u);
  EXPECT_NE(l.pixel, 0u);
  EXPECT_EQ(Status(l.vertex, GL_OBJECT_COMPILE_STATUS_ARB), GL_TRUE);
  EXPECT_EQ(Status(l.pixel, GL_OBJECT_COMPILE_STATUS_ARB), GL_TRUE);
  EXPECT_EQ(Status(l.program, GL_OBJECT_LINK_STATUS_ARB), GL_TRUE);
  const std::string log = Log();
  EXPECT_NE(log.find(" - loading good.vert and good.frag shader.\n"), std::string::npos) << log;
  EXPECT_EQ(log.find(" - unable to"), std::string::npos) << log;
}

TEST_F(ShaderTest, CompileErrorWritesItsLine) {
  WriteText("good.vert", kVertex);
  WriteText("good.frag", kPixel);
  WriteText("broken.vert", kBroken);
  WriteText("broken.frag", kBroken);
  // Breaks one shader of the pair at a time. `line` must be logged for the broken one, and
  // `absent` must not appear for the good one. The link fails in both cases, because a program
  // needs both shaders compiled.
  const struct {
    const char* vertex;
    const char* pixel;
    const char* line;
    const char* absent;
  } cases[] = {
      {"broken.vert", "good.frag", " - unable to compile vertex shader.\n", " - unable to compile pixel shader."},
      {"good.vert", "broken.frag", " - unable to compile pixel shader.\n", " - unable to compile vertex shader."},
  };
  for (const auto& c : cases) {
    // The log grows through the test. Cutting it at its former length keeps the lines of the first
    // case from satisfying or failing the second.
    const size_t before = Log().size();
    const Loaded l = Load(c.vertex, c.pixel);
    const std::string log = Log().substr(before);
    EXPECT_NE(l.program, 0u) << "handles come back whatever failed";
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
    EXPECT_EQ(log.find(c.absent), std::string::npos) << log;
    EXPECT_NE(log.find(" - unable to link shader program.\n"), std::string::npos) << log;
    EXPECT_NE(Status(l.program, GL_OBJECT_LINK_STATUS_ARB), GL_TRUE);
  }
}

// A failed build names the file and the line with the compiler's text; a good one has
// no errors. Both log what they found.
TEST_F(ShaderTest, BuildNamesTheFileAndLineOfEachError) {
  WriteText("good.vert", kVertex);
  WriteText("good.frag", kPixel);
  WriteText("second.frag", std::string("// a comment first\n") + kBroken);
  const struct {
    const char* vertex;
    const char* pixel;
    const char* error;  // the start of the first error line, or "" for none
  } cases[] = {
      {"good.vert", "good.frag", ""},
      {"good.vert", "second.frag", "second.frag:2: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pixel);
    const size_t before = Log().size();
    ShaderBuild build = BuildShader(ShortString(c.vertex), ShortString(c.pixel));
    const std::string log = Log().substr(before);
    if (*c.error == 0) {
      EXPECT_TRUE(build.Usable());
      // The message is evaluated only when the check fails, so errors[0] is not touched while the
      // list is empty.
      EXPECT_TRUE(build.errors.empty()) << build.errors[0];
    } else {
      EXPECT_FALSE(build.Usable());
      ASSERT_FALSE(build.errors.empty());
      // rfind with position 0 can match only at the start, so this tests for a prefix.
      EXPECT_EQ(build.errors[0].rfind(c.error, 0), 0u) << build.errors[0];
      EXPECT_GT(build.errors[0].size(), std::string(c.error).size()) << "the compiler's text follows";
      EXPECT_NE(log.find(" - " + build.errors[0] + "\n"), std::string::npos) << log;
    }
    // Called for the failed build as well; the handle goes back to 0 in both cases.
    DeleteShader(&build);
    EXPECT_EQ(build.program, 0u);
  }
}

// Works on plain text and needs no window. The cases cover three ways drivers write a position:
// 0:3(12), 0(7) and ERROR: 0:4. The first number is the source string and is dropped, the next is
// the line, and the column 12 is dropped too. A message without a position gets the file name
// alone, and blank lines give nothing.
TEST(ShaderLog, ErrorLinesNameFileAndLine) {
  const struct {
    const char* log;
    std::vector<std::string> lines;
  } cases[] = {
      {"0:3(12): error: syntax error, unexpected '}'\n", {"post.frag:3: error: syntax error, unexpected '}'"}},
      {"0(7) : error C0000: syntax error\n0(9) : warning C7022: unused\n",
       {"post.frag:7: error C0000: syntax error", "post.frag:9: warning C7022: unused"}},
      {"ERROR: 0:4: 'x' : undeclared identifier\n", {"post.frag:4: 'x' : undeclared identifier"}},
      {"error: linking failed\n\n", {"post.frag: error: linking failed"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ShaderLogLines("post.frag", c.log), c.lines) << c.log;
}

TEST_F(ShaderTest, RefusesASourceOf65536BytesAndTakesOneByteLess) {
  // Pads the vertex shader with spaces to exactly `size` bytes, newline included; the 1 subtracted
  // is that newline. The size must exceed the shader's length, or the unsigned subtraction would
  // wrap around. Trailing spaces do not change what compiles.
  const auto padded = [](size_t size) {
    std::string text(kVertex);
    text.append(size - text.size() - 1, ' ');
    return text + "\n";
  };
  WriteText("good.frag", kPixel);
  WriteText("largest.vert", padded(65535));
  WriteText("toolarge.vert", padded(65536));
  const Loaded largest = Load("largest.vert", "good.frag");
  EXPECT_EQ(Status(largest.program, GL_OBJECT_LINK_STATUS_ARB), GL_TRUE);
  // Checked before the second load, whose message contains the same words.
  EXPECT_EQ(Log().find("too large"), std::string::npos);
  const Loaded refused = Load("toolarge.vert", "good.frag");
  const std::string log = Log();
  EXPECT_NE(log.find(" - shader file toolarge.vert is too large (65536 bytes; at most 65535).\n"), std::string::npos)
      << log;
  EXPECT_NE(Status(refused.program, GL_OBJECT_LINK_STATUS_ARB), GL_TRUE);
}

}  // namespace

using ProjectLayersTest = DemoWindowTest;

TEST_F(ProjectLayersTest, LoadsEachLayerAnimationFromDataByTheNameAfterTheLastBackslash) {
  std::filesystem::create_directories("data");
  // The block of a single layer. The number written in front of it is the layer count, so
  // title.ife holds one layer and pair.ife repeats the block for two.
  const char kLayer[] = "white.tga\na\nb\n1\n0\n0 640 360 0 0 1280 720 255 255 255 255\n";
  WriteText("data/title.ife", std::string("1\n0\n") + kLayer);
  WriteText("data/pair.ife", std::string("2\n0\n") + kLayer + kLayer);
  VQX_Project project;
  ASSERT_EQ(VqxAllocate(&project, 0, 2, 0), 0);
  // The folder part is dropped and title.ife is looked up under data. The second path has no
  // backslash, so it is used whole.
  project.layerpaths[0] = ShortString("C:\\anims\\title.ife");
  project.layerpaths[1] = ShortString("pair.ife");
  EngineError error;
  ASSERT_EQ(VqxLoadLayers(&project, IfeTextures{}, &error), 0) << EngineErrorText(error);
  ASSERT_NE(project.layers, nullptr);
  EXPECT_EQ(project.layers[0].layerCount, 1);
  EXPECT_EQ(project.layers[1].layerCount, 2);
  const std::string log = Log();
  const size_t first = log.find("[ife] load: data\\title.ife\n");
  EXPECT_NE(first, std::string::npos) << log;
  // The search starts at the first message, so it also shows that the layers load in the order of
  // their paths.
  EXPECT_NE(log.find("[ife] load: data\\pair.ife\n", first), std::string::npos) << log;
  VqxFree(&project);
  // VqxFree resets the pointer as well as releasing the layers.
  EXPECT_EQ(project.layers, nullptr);
}
