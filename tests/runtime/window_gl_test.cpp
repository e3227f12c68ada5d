// The runtime's window, GL and GLU units, driven with the real binding layer.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "framework/base/main.h"
#include "framework/base/time.h"
#include "runtime/binding.h"
#include "runtime/gl.h"
#include "runtime/glu.h"
#include "runtime/music.h"
#include "runtime/window.h"
#include "tests/support/window_fixture.h"

namespace {

// The base library with the log on and the demo's slots 1 to 3 run through the init chain.
class DemoUnitsTest : public WindowTest {
 protected:
  // The init chain in SetUp starts the window manager instead, which lets the first test find that
  // start in the log.
  bool StartsWindowManager() const override { return false; }
  void SetUp() override {
    WindowTest::SetUp();
    // These globals outlive a test, so each one starts from the same key state and settings.
    quitFlag = 0;
    lastKeyCode = 0;
    demoSettings = {0, 0, -1, -1, 0, 0};
    RegisterWindowUnit();
    RegisterGLUnit();
    RegisterGLUUnit();
    // Runs what the three calls above registered, so it has to come after them.
    RunInitChain();
  }
  void TearDown() override {
    // Closing without a window would record an error, and some tests have already closed theirs or
    // never opened one.
    if (demoWindow) CloseDemoWindow();
    // Drops a dialog hook set by a test, which would otherwise choose the next test's window.
    demoSetupDialog = nullptr;
    DoneGLUUnit();
    // The window manager and the GL unit share one GL library module: wmDone releases it.
    wmDone();
    WindowTest::TearDown();
  }
  void OpenDefaultWindow() {
    int32_t width = 800, height = 600, fullScreen = 0;
    CreateDemoWindow("Velmora", &width, &height, &fullScreen);
    ASSERT_NE(demoWindow, nullptr);
    // Handles the events that opening the window caused, so a test's own events are not mixed with
    // them.
    wmProcessEvents();
  }
  // SDL answers 1 for a queued event, 0 for a filtered one and a negative number on failure.
  void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1); }
  // Needs an open window, whose id the event carries. Only the scancode is filled in and
  // keysym.sym stays 0, so key handling is tested on the scancode alone.
  SDL_Event Key(SDL_Scancode scancode, bool down) {
    SDL_Event event = {};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = SdlWindowId(demoWindow);
    event.key.keysym.scancode = scancode;
    return event;
  }
  // Builds the request a window's close button sends. SDL does not destroy the window for it; what
  // happens is up to the event handler.
  SDL_Event Close() {
    SDL_Event event = {};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SdlWindowId(demoWindow);
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    return event;
  }
};

TEST_F(DemoUnitsTest, InitChainStartsTheWindowManagerAndFillsPartOne) {
  const std::string log = Log();
  const size_t wm = log.find("[init] call : Window manager ...\n");
  const size_t gl = log.find("[init] call : GL unit ...\n");
  const size_t glu = log.find("[init] call : GLU unit ...\n");
  ASSERT_NE(wm, std::string::npos) << log;
  // Offsets in the log stand for time: a smaller one was written earlier.
  EXPECT_LT(wm, log.find("initialize WGL subsystem"));
  EXPECT_LT(wm, gl);
  EXPECT_LT(gl, glu);
  // Part one only has to pass a threshold, while the GLU table below must resolve in full.
  EXPECT_GT(glCountResolved(demogl::part1_entries), 400);
  EXPECT_NE(glClear, nullptr);
  EXPECT_NE(wglGetProcAddress, nullptr);
  EXPECT_NE(gluPerspective, nullptr);
  EXPECT_EQ(glCountResolved(demogl::glu_entries), static_cast<int32_t>(std::size(demogl::glu_entries)));
}

TEST_F(DemoUnitsTest, DefaultChoicesOpenACentredWindowOf1024By576) {
  // CreateDemoWindow overwrites all three values with the choices it settled on, so these starting
  // values differ from the expected ones.
  int32_t width = 800, height = 600, fullScreen = -1;
  CreateDemoWindow("Velmora", &width, &height, &fullScreen);
  ASSERT_NE(demoWindow, nullptr);
  EXPECT_EQ(width, 1024);
  EXPECT_EQ(height, 576);
  EXPECT_EQ(fullScreen, 0);
  SDL_Window* sdl = SdlWindow(demoWindow);
  EXPECT_STREQ(SDL_GetWindowTitle(sdl), "Velmora");
  EXPECT_FALSE(SDL_GetWindowFlags(sdl) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_BORDERLESS));
  int w = 0, h = 0;
  SDL_GetWindowSize(sdl, &w, &h);
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 576);
  // Half of the space left over goes before the window: on a 1920 by 1080 screen x is (1920 -
  // 1024) / 2 = 448 and y is (1080 - 576) / 2 = 252.
  EXPECT_EQ(wmOptions(demoWindow, WM_OPT_X, 0), (wmOptions(nullptr, WM_OPT_SCREEN_W, 0) - 1024) / 2);
  EXPECT_EQ(wmOptions(demoWindow, WM_OPT_Y, 0), (wmOptions(nullptr, WM_OPT_SCREEN_H, 0) - 576) / 2);
  const std::string log = Log();
  // The newline is part of the search so that this text cannot match the "creatwindow2" line.
  const size_t first = log.find("creatwindow\n");
  const size_t second = log.find("creatwindow2\n");
  const size_t view = log.find(" - set view mode.\n");
  const size_t checks = log.find("[gl] --- check extensions:\n");
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_LT(first, second);
  EXPECT_LT(second, view);
  EXPECT_LT(view, checks);
  // The four cleared frames leave the buffer black and clear.
  GLubyte pixel[4] = {1, 1, 1, 1};
  // Reads the middle of the 1024 by 576 window. The pixel starts as ones, so a read that fills
  // nothing fails the check, and a zero sum of unsigned bytes means all four are zero.
  glReadPixels(512, 288, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  EXPECT_EQ(pixel[0] + pixel[1] + pixel[2] + pixel[3], 0);
}

// Takes the place of the setup dialog: it writes the screen's own size and the full-screen choice
// into demoSettings, from which CreateDemoWindow then works.
int32_t FullScreenDialog() {
  demoSettings.width = static_cast<int32_t>(wmOptions(nullptr, WM_OPT_SCREEN_W, 0));
  demoSettings.height = static_cast<int32_t>(wmOptions(nullptr, WM_OPT_SCREEN_H, 0));
  demoSettings.fullScreen = -1;
  return 0;
}

TEST_F(DemoUnitsTest, FullScreenChoiceHidesTheCursorAndDropsTheBorder) {
  // Has to be set before CreateDemoWindow, which calls it; TearDown clears it again.
  demoSetupDialog = FullScreenDialog;
  int32_t width = 0, height = 0, fullScreen = 0;
  CreateDemoWindow("Velmora", &width, &height, &fullScreen);
  ASSERT_NE(demoWindow, nullptr);
  EXPECT_EQ(fullScreen, -1);
  EXPECT_EQ(wmOptions(demoWindow, WM_OPT_X, 0), 0);
  EXPECT_EQ(wmOptions(demoWindow, WM_OPT_Y, 0), 0);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  EXPECT_EQ(demoWindow->noBorder, 1);
  EXPECT_EQ(demoWindow->style, 0u);
  // The window record marks full screen with 1, whereas the caller's variable above gets -1.
  EXPECT_EQ(demoWindow->fullscreen, 1);
  EXPECT_NE(Log().find("()]  ! TODO: switch fullscreen (WM.cpp:"), std::string::npos);
}

TEST_F(DemoUnitsTest, GLInitExtChecksTheRealDriver) {
  OpenDefaultWindow();
  EXPECT_GT(glMaxTextureSize, 0);
  EXPECT_TRUE(glExtMultitexture);
  // An assertion rather than an expectation, because the next line calls through this pointer.
  ASSERT_NE(wglSwapIntervalEXT, nullptr);  // part two, through wglGetProcAddress
  EXPECT_EQ(wglSwapIntervalEXT(0), 1);
  EXPECT_NE(glActiveTextureARB, nullptr);
  const std::string log = Log();
  EXPECT_NE(log.find("[gl] - GL_ARB_multitexture : available\n"), std::string::npos);
  EXPECT_NE(log.find("[gl] - renderer: "), std::string::npos);
  EXPECT_NE(log.find("[gl] - Maximum texture size : " + std::to_string(glMaxTextureSize) + "\n"), std::string::npos);
}

TEST_F(DemoUnitsTest, EscapeAndCloseSetTheQuitFlagAndKeysTheLastKeyCode) {
  OpenDefaultWindow();
  Push(Key(SDL_SCANCODE_A, true));
  wmProcessEvents();
  // The runtime uses its own key codes, not SDL's: A is 60 here and 4 as an SDL scancode, Escape
  // is 1 and 41.
  EXPECT_EQ(lastKeyCode, 60);
  EXPECT_EQ(quitFlag, 0);
  // Only the release is sent, so it alone must be enough to raise the quit flag.
  Push(Key(SDL_SCANCODE_ESCAPE, false));
  wmProcessEvents();
  EXPECT_EQ(lastKeyCode, 1);
  EXPECT_EQ(quitFlag, -1);
  // The flag stays set once raised; clearing it proves that the close request sets it by itself.
  quitFlag = 0;
  Push(Close());
  wmProcessEvents();
  EXPECT_EQ(quitFlag, -1);
  // Closing only asks the main loop to stop, and the window lives until CloseDemoWindow.
  EXPECT_NE(demoWindow, nullptr);
}

// A key's press and its release arriving in two frames: both record the key code, only
// the press records a press, so a seek on presses moves Page Down's 5 s once.
TEST_F(DemoUnitsTest, PressAndReleaseInTwoFramesSeekOnceOnPresses) {
  OpenDefaultWindow();
  SYS_TimerReset();
  SYS_TimerSetAdjust(-20000);
  // Read after the adjustment, so the offset drops out of the differences checked at the end.
  const int32_t before = SYS_TimerGet();
  const uint32_t start = SYS_TimeNow();
  const struct {
    bool down;
    int32_t press;
  } frames[] = {{true, WMK_PAGEDOWN}, {false, 0}};
  for (const auto& frame : frames) {
    Push(Key(SDL_SCANCODE_PAGEDOWN, frame.down));
    wmProcessEvents();
    EXPECT_EQ(lastKeyCode, WMK_PAGEDOWN);
    EXPECT_EQ(lastKeyPress, frame.press);
    // Must run before PresentFrame, which clears lastKeyPress. The first pass hands over Page Down
    // and seeks; the second hands over 0 and must not.
    HandleDebugSeekKeys(lastKeyPress);
    PresentFrame();
    EXPECT_EQ(lastKeyPress, 0) << "a presented frame forgets the press";
  }
  const auto elapsed = static_cast<int32_t>(SYS_TimeNow() - start);
  EXPECT_GE(SYS_TimerGet() - before, 5000);
  // The timer also runs in real time, so the limit grows with the time spent: after 40 ms the
  // difference may lie between 5000 and 5041. A second seek would add another 5000. The extra 1
  // allows for a millisecond passing between the two readings.
  EXPECT_LE(SYS_TimerGet() - before, 5000 + elapsed + 1);
  SYS_TimerReset();
}

TEST_F(DemoUnitsTest, SizeChangeResetsTheViewport) {
  OpenDefaultWindow();
  SDL_SetWindowSize(SdlWindow(demoWindow), 640, 360);
  // GL does not follow a window's size by itself; the viewport changes only when the size event is
  // handled here.
  wmProcessEvents();
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[0], 0);
  EXPECT_EQ(viewport[1], 0);
  EXPECT_EQ(viewport[2], 640);
  EXPECT_EQ(viewport[3], 360);
}

TEST_F(DemoUnitsTest, ClosingWithoutAWindowRecordsErrorTenAndGoesOn) {
  ASSERT_EQ(demoWindow, nullptr);
  CloseDemoWindow();
  EXPECT_EQ(errPeekLastError(), 10);
  // The recorded error must not block later work, and after a regular close the last error reads 0
  // again.
  OpenDefaultWindow();
  CloseDemoWindow();
  EXPECT_EQ(demoWindow, nullptr);
  EXPECT_EQ(errPeekLastError(), 0);
}

// ---- glInitExt against a scripted driver ---------------------------------------------------

struct Driver {
  const char* extensions;
  const char* renderer;
  GLint maxTextureSize;
  std::vector<GLint> formats;
};
// Global because GL entry points carry no user data: the scripted functions can only find their
// answers here.
Driver driver;

// Names other than the two scripted ones get an empty string, not null, so the caller can always
// read the result.
const GLubyte* ScriptedGetString(GLenum name) {
  const char* text = name == GL_EXTENSIONS ? driver.extensions : name == GL_RENDERER ? driver.renderer : "";
  return reinterpret_cast<const GLubyte*>(text);
}

// The format count and the list come from the same vector, so they agree. The list query writes
// that many values, so the caller needs a buffer sized from the count. Other names leave the value
// untouched.
void ScriptedGetIntegerv(GLenum name, GLint* value) {
  if (name == GL_MAX_TEXTURE_SIZE) *value = driver.maxTextureSize;
  if (name == GL_NUM_COMPRESSED_TEXTURE_FORMATS) *value = static_cast<GLint>(driver.formats.size());
  if (name == GL_COMPRESSED_TEXTURE_FORMATS)
    std::copy(driver.formats.begin(), driver.formats.end(), value);
}

// Pairs a scripted driver with what glInitExt must make of it. The outer maxTextureSize is the
// limit after overrides, as opposed to the one the driver reports, and the lines must appear in
// the log in the order given.
struct ExtCase {
  const char* what;
  Driver driver;
  bool compression, shaders, dxt1, dxt3, dxt5;
  GLint maxTextureSize;
  std::vector<std::string> lines;
};

// GoogleTest finds this by argument type and prints the case's title; without it a failure would
// show the raw bytes.
void PrintTo(const ExtCase& c, std::ostream* out) { *out << c.what; }

class GLInitExtTest : public testing::TestWithParam<ExtCase> {
 protected:
  // Needs no window or context: the GL entry points are plain function pointers, so they are saved
  // and swapped for scripted ones. The "-v" switch turns on the log that the test reads.
  void SetUp() override {
    run_ = std::make_unique<BaseRun>(std::vector<std::string>{"-v"});
    savedGetString_ = glGetString;
    savedGetIntegerv_ = glGetIntegerv;
    glGetString = ScriptedGetString;
    glGetIntegerv = ScriptedGetIntegerv;
    // Clears what an earlier case may have set, so a true flag can only come from this case's
    // driver.
    glHasDXT1 = glHasDXT3 = glHasDXT5 = false;
  }
  void TearDown() override {
    glGetString = savedGetString_;
    glGetIntegerv = savedGetIntegerv_;
    run_.reset();
  }
  TempDir dir_;
  std::unique_ptr<BaseRun> run_;
  decltype(glGetString) savedGetString_;
  decltype(glGetIntegerv) savedGetIntegerv_;
};

TEST_P(GLInitExtTest, RecordsFlagsCapsAndCompressedFormats) {
  const ExtCase& c = GetParam();
  // Must be in place before glInitExt, which queries the scripted functions.
  driver = c.driver;
  glInitExt();
  EXPECT_EQ(glExtCompression, c.compression);
  EXPECT_EQ(glExtShaders, c.shaders);
  EXPECT_EQ(glHasDXT1, c.dxt1);
  EXPECT_EQ(glHasDXT3, c.dxt3);
  EXPECT_EQ(glHasDXT5, c.dxt5);
  EXPECT_EQ(glMaxTextureSize, c.maxTextureSize);
  const std::string log = ReadText(dir_.path() / "debug.log");
  size_t at = 0;
  for (const std::string& line : c.lines) {
    // Searching from the previous match checks the order, and the added newline makes the text
    // match up to the end of its log line, so a surplus format name is caught. A missing line
    // leaves the position alone, so the remaining ones are still checked.
    const size_t found = log.find(line + "\n", at);
    EXPECT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << log;
    if (found != std::string::npos) at = found;
  }
}

const char* kAllChecked =
    "GL_EXT_compiled_vertex_array GL_EXT_texture_cube_map GL_ARB_multitexture GL_ARB_texture_env_combine "
    "GL_ARB_texture_env_dot3 GL_ARB_texture_compression GL_EXT_texture_compression_s3tc "
    "GL_EXT_texture_filter_anisotropic GL_ARB_multisample GL_ARB_shading_language_100 GL_ARB_fragment_shader "
    "GL_ARB_vertex_shader";

// The overrides work in both directions: the first case lifts a reported 512 to 1024, the third
// cuts 2048 to 1024. The number in brackets counts every listed format, named or not: the second
// case lists four but names three, and the third lists two but names only DXT5. Cases are named by
// index because test names cannot hold spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Drivers, GLInitExtTest,
    testing::Values(
        ExtCase{"compression without S3TC",
                {"GL_ARB_texture_compression GL_ARB_shading_language_100", "Mesa DRI Intel 965/963 Q", 512, {}},
                false, false, false, false, false, 1024,
                {"[gl] --- check extensions:", "[gl] - GL_EXT_compiled_vertex_array : not available",
                 "[gl] - GL_ARB_texture_compression : available",
                 "[gl] - GL_EXT_texture_compression_s3tc : not available",
                 "[gl] - GL_ARB_shading_language_100 : available", "[gl] - GL_ARB_fragment_shader : not available",
                 "[gl] - renderer: Mesa DRI Intel 965/963 Q", "[gl] - Maximum texture size : 512",
                 "[gl]   - Intel GMA950 detected. Maximum texture size overridden to 1024.",
                 "[gl] DXTC : not available."}},
        ExtCase{"every extension, S3TC formats listed",
                {kAllChecked, "GeForce 6600/AGP/SSE2", 4096, {0x83F0, 0x8C48, 0x83F2, 0x83F3}},
                true, true, true, true, true, 4096,
                {"[gl] - GL_ARB_vertex_shader : available", "[gl] - Maximum texture size : 4096",
                 "[gl]   - supported DXTC modes (4): DXT1 DXT3 DXT5"}},
        ExtCase{"only the RGBA variant of DXT1",
                {"GL_EXT_texture_compression_s3tc", "ATI Radeon 9200 x86/SSE2", 2048, {0x83F1, 0x83F3}},
                true, false, false, false, true, 1024,
                {"[gl]   - ATI Radeon 9200 detected. Maximum texture size overridden to 1024.",
                 "[gl]   - supported DXTC modes (2): DXT5"}},
        ExtCase{"GMA X3100, no formats",
                {"GL_EXT_texture_compression_s3tc", "Intel GMA X3100", 4096, {}},
                true, false, false, false, false, 1024,
                {"[gl]   - Intel GMA X3100 detected. Maximum texture size overridden to 1024.",
                 "[gl]   - supported DXTC modes (0):"}}),
    [](const testing::TestParamInfo<ExtCase>& info) { return "Case" + std::to_string(info.index); });

// ---- missing libraries ---------------------------------------------------------------------

// The child process re-runs the test alone (no fork of a process with GL threads); without
// the log switch it writes no files.
class DemoLibraryDeathTest : public testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(DemoLibraryDeathTest, MissingGLLibraryIsFatal) {
  // The library name is changed inside the statement, which runs in the child process, so the
  // parent keeps the real one.
  EXPECT_EXIT(
      {
        BaseRun run({});
        glUnitLibName = "libVelmoraNoSuchGL.so.1";
        InitGLUnit();
      },
      testing::ExitedWithCode(1), "Error!: OpenGL lib not found\\.");
}

TEST_F(DemoLibraryDeathTest, MissingGLULibraryIsFatalWithItsOwnMessage) {
  // Calls InitGLUUnit without the GL unit, so the message can only come from the GLU side.
  EXPECT_EXIT(
      {
        BaseRun run({});
        gluUnitLibName = "libVelmoraNoSuchGLU.so.1";
        InitGLUUnit();
      },
      testing::ExitedWithCode(1),
      "Error!: Sorry, OpenGL Utils lib not loaded\\. Please check your configuraion\\.");
}

}  // namespace
