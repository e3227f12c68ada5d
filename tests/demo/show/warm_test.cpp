// Drawing every scene block ahead while the show loads leaves no trace: the GL state, the
// matrices, BUF0's image, the show time, the frames-per-second count, the last key and
// the timer (no seek key acts) are as they were.
#include <array>

#include "framework/base/time.h"
#include "tests/demo/show/show_fixture.h"

namespace {

using show_fixture::ShowTest;

constexpr int32_t kBuf0Size = 512;

std::vector<uint8_t> Buf0Image() {
  std::vector<uint8_t> bytes(kBuf0Size * kBuf0Size * 3);
  glBindTexture(GL_TEXTURE_2D, demoAssets.buf0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, bytes.data());
  return bytes;
}

// The state a scene block sets, read back as numbers.
struct GLSnapshot {
  std::array<GLint, 4> viewport{};
  std::array<GLfloat, 16> projection{}, modelview{};
  std::array<GLfloat, 4> colour{};
  std::array<GLint, 5> ints{};  // matrix mode, bound texture, blend factors, front face
  std::array<GLboolean, 6> enabled{};
  bool operator==(const GLSnapshot&) const = default;
};

GLSnapshot Snapshot() {
  GLSnapshot s;
  glGetIntegerv(GL_VIEWPORT, s.viewport.data());
  glGetFloatv(GL_PROJECTION_MATRIX, s.projection.data());
  glGetFloatv(GL_MODELVIEW_MATRIX, s.modelview.data());
  glGetFloatv(GL_CURRENT_COLOR, s.colour.data());
  const GLenum ints[] = {GL_MATRIX_MODE, GL_TEXTURE_BINDING_2D, GL_BLEND_SRC, GL_BLEND_DST, GL_FRONT_FACE};
  for (size_t i = 0; i < s.ints.size(); ++i) glGetIntegerv(ints[i], &s.ints[i]);
  const GLenum caps[] = {GL_BLEND, GL_DEPTH_TEST, GL_LIGHTING, GL_TEXTURE_2D, GL_TEXTURE_GEN_S, GL_CULL_FACE};
  for (size_t i = 0; i < s.enabled.size(); ++i) s.enabled[i] = glIsEnabled(caps[i]);
  return s;
}

// State that no scene leaves behind: a small viewport, a turned world, blending that
// only copies, a colour, the star texture bound and the depth test on.
void SetUnusualState() {
  glViewport(1, 2, 30, 40);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-2, 3, -4, 5, -6, 7);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(1, 2, 3);
  glRotatef(30, 0, 1, 0);
  glColor4f(0.25f, 0.5f, 0.75f, 1);
  glBindTexture(GL_TEXTURE_2D, demoAssets.star);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ZERO);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
  glFrontFace(GL_CW);
}

class WarmTest : public ShowTest {};

TEST_F(WarmTest, DrawingEverySceneAheadLeavesNoTrace) {
  OpenAndLoad(320, 180);
  std::vector<uint8_t> pattern(kBuf0Size * kBuf0Size * 3);
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 13 + i / 1536);
  glBindTexture(GL_TEXTURE_2D, demoAssets.buf0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kBuf0Size, kBuf0Size, GL_RGB, GL_UNSIGNED_BYTE, pattern.data());
  SetUnusualState();
  const GLSnapshot before = Snapshot();
  Draw(3000);
  Draw(3300);
  const std::string fps = FramesPerSecondText();
  SetUnusualState();
  demoTime = 1234;
  debugFlag = 1;             // the overlay's seek keys act on the last key...
  lastKeyCode = WMK_RIGHT;   // ...which would move the timer by a second a frame
  SYS_TimerReset();

  EXPECT_EQ(WarmShowScenes(), static_cast<int32_t>(ScheduleRows().size()));

  EXPECT_TRUE(Snapshot() == before) << "the GL state differs";
  EXPECT_TRUE(Buf0Image() == pattern) << "the blur's copy stayed in BUF0";
  EXPECT_EQ(demoTime, 1234);
  EXPECT_EQ(FramesPerSecondText(), fps);
  EXPECT_EQ(lastKeyCode, WMK_RIGHT);
  EXPECT_EQ(SYS_TimerSetAdjust(0), 0) << "a seek key moved the timer";
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
