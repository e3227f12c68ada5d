// The picture operator: a picture file of textures/ drawn in its rectangle of the
// 1024 x 768 virtual screen, over the frame or added to it at opacity V / 1000, loaded
// with the project; names and files it cannot use are errors of the load.
#include "engine/effects/operators.h"
#include "tests/support/player_fixture.h"

namespace {

using render_fixture::Near;
using render_fixture::Rgb;

constexpr int32_t kW = PlayerTest::kWidth, kH = PlayerTest::kHeight;
// Red shares a channel with yellow and none with blue, so covering and adding can be told apart:
// blue over red is (0, 0, 255), blue added to red is (255, 0, 255).
constexpr Rgb kTop{255, 255, 0}, kBottom{0, 0, 255}, kBackground{255, 0, 0};

// A picture whose upper half is yellow and lower half blue, as seen on screen.
void savePicture(const std::string& path) {
  render_fixture::WriteTexture(path, 8, [](int32_t, int32_t y) { return y < 4 ? kTop : kBottom; });
}

// The file name goes into the JSON as it stands, so a caller must pass it already escaped. The
// value v is the opacity in thousandths.
std::string picture(const std::string& rect, int32_t blend, int32_t v, const std::string& file = "title.tga") {
  return Op("picture", R"("rect": )" + rect + R"(, "blend": )" + std::to_string(blend) + R"(, "file": ")" + file + "\"",
            v);
}

// Comes first in each drawing case, so that pixels the picture misses or only partly covers have a
// known colour.
const std::string kRed = Op("clear", R"("colour": [255, 0, 0], "buffers": {"colour": 1, "depth": 1})", 1000);
const std::string kWholeScreen = R"({"width": 1024, "height": 768})";
// Spans the fractions 0 to 0.5 of the window both ways, which puts the change from blue to yellow
// at height 0.25.
const std::string kLowerLeft = R"({"x": 0, "y": 0, "width": 512, "height": 384})";

struct PictureCase {
  const char* name;
  std::vector<std::string> operators;
  // Pixels as fractions of the window from the bottom left, and their colours.
  std::vector<std::pair<std::pair<float, float>, Rgb>> expected;
};

class PictureTest : public PlayerTest, public testing::WithParamInterface<PictureCase> {};

TEST_P(PictureTest, DrawsThePictureInItsRectangle) {
  // The file must exist before Load, which reads the pictures along with the project and fails
  // without them.
  savePicture("textures/title.tga");
  const PictureCase& c = GetParam();
  VQX_Project* project = Load(ProjectJson("", "", c.operators));
  ASSERT_NE(project, nullptr);
  const render_fixture::Frame frame = DrawAt(project, 500);
  for (const auto& [at, colour] : c.expected) {
    const Rgb got = frame.At(static_cast<int32_t>(at.first * kW), static_cast<int32_t>(at.second * kH));
    // The tolerance of 2 takes up the rounding of blended values such as 127.5.
    EXPECT_TRUE(Near(got, colour, 2)) << at.first << ", " << at.second << ": " << got << " expected " << colour;
  }
}

// At value 500, blue over red is half of each, about (128, 0, 127), while adding keeps the red
// whole: (255, 0, 128). Adding yellow to red leaves red at its ceiling of 255. In the viewport
// case the sample at (0.25, 0.1) is pixel column 256 of a 1024-wide window, outside the 100 x 100
// viewport, so it turns blue only if the picture ignores that viewport.
INSTANTIATE_TEST_SUITE_P(
    Operators, PictureTest,
    testing::Values(
        PictureCase{"WholeScreenUprightOpaque",
                    {kRed, picture(kWholeScreen, 0, 1000)},
                    {{{0.5f, 0.8f}, kTop}, {{0.5f, 0.2f}, kBottom}}},
        PictureCase{"RectangleFromTheBottomLeft",
                    {kRed, picture(kLowerLeft, 0, 1000)},
                    {{{0.25f, 0.35f}, kTop}, {{0.25f, 0.1f}, kBottom}, {{0.75f, 0.75f}, kBackground},
                     {{0.75f, 0.25f}, kBackground}, {{0.25f, 0.75f}, kBackground}}},
        PictureCase{"ValueIsTheOpacity",
                    {kRed, picture(kWholeScreen, 0, 500)},
                    {{{0.5f, 0.2f}, {128, 0, 127}}, {{0.5f, 0.8f}, {255, 128, 0}}}},
        PictureCase{"OpacityAboveOneIsOne", {kRed, picture(kWholeScreen, 0, 3000)}, {{{0.5f, 0.2f}, kBottom}}},
        PictureCase{"BlendOneAdds",
                    {kRed, picture(kWholeScreen, 1, 1000)},
                    {{{0.5f, 0.2f}, {255, 0, 255}}, {{0.5f, 0.8f}, {255, 255, 0}}}},
        PictureCase{"AddedAtHalfOpacity", {kRed, picture(kWholeScreen, 1, 500)}, {{{0.5f, 0.2f}, {255, 0, 128}}}},
        PictureCase{"ViewportDoesNotMoveIt",
                    {kRed, Op("viewport", R"("rect": {"width": 100, "height": 100})", 1000),
                     picture(kLowerLeft, 0, 1000)},
                    {{{0.25f, 0.1f}, kBottom}, {{0.75f, 0.75f}, kBackground}}}),
    [](const testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

TEST_F(PlayerTest, PictureLoadsWithTheProject) {
  savePicture("textures/title.tga");
  VQX_Project* project = Load(ProjectJson("", "", {kRed, picture(kWholeScreen, 0, 1000)}));
  ASSERT_NE(project, nullptr);
  ASSERT_NE(project->pictures, nullptr);
  // The array is indexed like the operators, and 0 marks an operator that has no picture.
  EXPECT_EQ(project->pictures[0], 0u) << "the clear has no picture";
  EXPECT_NE(project->pictures[1], 0u);
}

struct BadPicture {
  const char* name;
  std::string file;
  const char* message;
};

class BadPictureTest : public PlayerTest, public testing::WithParamInterface<BadPicture> {};

TEST_P(BadPictureTest, FailsTheLoadWithTheReason) {
  savePicture("textures/title.tga");
  // This file exists but holds no image, so its case gets past the check for a missing file and
  // fails in the decoding.
  WriteText("textures/broken.png", "not a picture");
  std::string error;
  // The picture is the only operator here, which is why the message has to name operator 0.
  EXPECT_EQ(Load(ProjectJson("", "", {picture(kWholeScreen, 0, 1000, GetParam().file)}), &error), nullptr);
  EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
  EXPECT_NE(error.find("operator 0"), std::string::npos) << error;
}

// The four backslashes in the last case are two in the string and, once the JSON is parsed, one in
// the file name. Passing a single one to the JSON would form an escape sequence instead.
INSTANTIATE_TEST_SUITE_P(
    Files, BadPictureTest,
    testing::Values(BadPicture{"Missing", "nope.png", "the picture textures/nope.png is missing"},
                    BadPicture{"NotAPicture", "broken.png", "the picture textures/broken.png does not load"},
                    BadPicture{"NoName", "", "names no file"},
                    BadPicture{"OutsideTheFolder", "../data/x.tga", "no \"..\""},
                    BadPicture{"Absolute", "/etc/title.tga", "not an absolute path"},
                    BadPicture{"Backslash", "sub\\\\title.tga", "holds a backslash"}),
    [](const testing::TestParamInfo<BadPicture>& info) { return std::string(info.param.name); });

}  // namespace
