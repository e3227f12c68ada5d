/*
 * Checks how the GL and GLU function tables are filled from their shared libraries, which pixel
 * format is chosen for a desktop depth, and how the WGL-style calls are served on top of SDL. The
 * tables and the library names are globals shared by the whole process, so a test that changes a
 * name must put it back. Tests that need a current context show a window first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>

#include "framework/base/main.h"
#include "framework/window/gl_stub.h"
#include "framework/window/glu_stub.h"
#include "framework/window/wgl.h"
#include "tests/support/window_fixture.h"

namespace {

TEST_F(WindowTest, GLTableResolvesCoreAndExtensionsByExportName) {
  // wmInit filled the table: the core functions the framework calls are all there.
  for (const void* pointer : {reinterpret_cast<const void*>(glClear), reinterpret_cast<const void*>(glBegin),
                              reinterpret_cast<const void*>(glTexImage2D), reinterpret_cast<const void*>(glGetString),
                              reinterpret_cast<const void*>(glCopyTexImage2D),
                              reinterpret_cast<const void*>(glCompressedTexImage2DARB),
                              reinterpret_cast<const void*>(glActiveTextureARB)})
    EXPECT_NE(pointer, nullptr);
  // Only a lower bound, since GL libraries differ in what they export.
  EXPECT_GT(glCountResolved(velgl::gl_entries), 500);
  EXPECT_STREQ(velgl::gl_entries[0].name, "glClearIndex");
}

TEST_F(WindowTest, SecondFillFindsTheLoadedLibraryAndTheSamePointers) {
  const auto clear = glClear;
  ASSERT_EQ(gl_stub(), 0);
  EXPECT_EQ(glClear, clear);
}

TEST_F(WindowTest, GLUTableCallsIntoTheGLULibrary) {
  ASSERT_EQ(glu_stub(), 0);
  // Unlike the GL table, this one must resolve completely.
  EXPECT_EQ(glCountResolved(velgl::glu_entries), static_cast<int32_t>(std::size(velgl::glu_entries)));
  ASSERT_NE(gluErrorString, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(gluErrorString(GL_OUT_OF_MEMORY)), "out of memory");
  EXPECT_NE(Log().find("[glu_stub]  ! load GLU module.\n"), std::string::npos);
}

TEST_F(WindowTest, MissingLibrariesLeaveTheLoadersErrorCode) {
  // Saved because later tests load through the same global names.
  const char* gl = gl_libName;
  const char* glu = glu_libName;
  gl_libName = "libVelmoraNoSuchGL.so.1";
  glu_libName = "libVelmoraNoSuchGLU.so.1";
  EXPECT_EQ(gl_stub(), -1);
  EXPECT_EQ(errPeekLastError(), SYS_ERR_LIB_NOT_FOUND);
  // Without this the second check could pass on the code left by gl_stub.
  errClear();
  EXPECT_EQ(glu_stub(), -1);
  EXPECT_EQ(errPeekLastError(), SYS_ERR_LIB_NOT_FOUND);
  gl_libName = gl;
  glu_libName = glu;
}

struct PixelFormatCase {
  int32_t desktopBits, colorBits, alphaBits;
};

class PixelFormatTest : public testing::TestWithParam<PixelFormatCase> {};

TEST_P(PixelFormatTest, FollowsTheDesktopDepth) {
  wm_pixelformat_t format;
  // Fills the record with a non-zero pattern, so a field that wglFillPixelFormat forgets can't
  // pass as an expected 0.
  std::memset(&format, 0x5A, sizeof format);
  wglFillPixelFormat(&format, GetParam().desktopBits);
  EXPECT_EQ(format.size, 40);
  EXPECT_EQ(format.version, 1);
  EXPECT_EQ(format.flags, 0x25u);
  EXPECT_EQ(format.pixelType, 0);
  EXPECT_EQ(format.colorBits, GetParam().colorBits);
  EXPECT_EQ(format.alphaBits, GetParam().alphaBits);
  EXPECT_EQ(format.depthBits, 24);
  EXPECT_EQ(format.stencilBits, 8);
}

// 17 is the lowest depth that gets 24 colour bits and 8 alpha bits; from 16 down, the desktop's
// own depth is kept and there is no alpha.
INSTANTIATE_TEST_SUITE_P(Desktops, PixelFormatTest,
                         testing::Values(PixelFormatCase{32, 24, 8}, PixelFormatCase{24, 24, 8},
                                         PixelFormatCase{17, 24, 8}, PixelFormatCase{16, 16, 0},
                                         PixelFormatCase{15, 15, 0}));

TEST_F(WindowTest, ShownWindowGetsTheDesktopsPixelFormat) {
  wm_window_t* window = ShownWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->pixelFormatIndex, 1);
  EXPECT_EQ(window->pixelFormatSet, 1);
  EXPECT_EQ(window->dc, SdlWindow(window));
  GLint depth = 0, alpha = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depth);
  glGetIntegerv(GL_ALPHA_BITS, &alpha);
  EXPECT_GE(depth, 24);
  // Depth may exceed the request, but alpha must match the stored format exactly.
  EXPECT_EQ(alpha, window->pixelFormat.alphaBits);
}

TEST_F(WindowTest, WGLStandInsServeSwapIntervalAndProcAddresses) {
  EXPECT_EQ(wglStandIn("wglNoSuchFunction"), nullptr);
  // wglStandIn knows only the WGL replacements, so even a real GL function gives null;
  // wglProcAddress serves both kinds.
  EXPECT_EQ(wglStandIn("glClear"), nullptr);
  auto swapInterval = reinterpret_cast<int (*)(int)>(wglStandIn("wglSwapIntervalEXT"));
  auto getSwapInterval = reinterpret_cast<int (*)()>(wglStandIn("wglGetSwapIntervalEXT"));
  ASSERT_TRUE(swapInterval && getSwapInterval);
  // The swap interval belongs to the current context, so a window must be shown before it can be
  // set or read.
  ASSERT_NE(ShownWindow(), nullptr);
  EXPECT_EQ(swapInterval(0), 1);
  EXPECT_EQ(getSwapInterval(), 0);
  EXPECT_EQ(wglProcAddress("wglSwapIntervalEXT"), reinterpret_cast<void*>(swapInterval));
  EXPECT_NE(wglProcAddress("glActiveTextureARB"), nullptr);
  EXPECT_EQ(wgl.getProcAddress, &wglProcAddress);
}

}  // namespace
