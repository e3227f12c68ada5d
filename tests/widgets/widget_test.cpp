// The widget engine: loading descriptions (every type, failing widgets, fonts, styles,
// radio groups, groups), mouse handling through the window's events, and what the
// widgets draw, read back from the frame.
#include <cmath>
#include <string>
#include <vector>

#include "framework/base/mem.h"
#include "tests/support/dialogs_fixture.h"

namespace {

// Tests put this ahead of widgets that use FONTID="1", since a widget can refer only to widgets
// described before it. Its ID must also stay a font: the failing case with STYLE="1" relies on
// finding a widget of the wrong type there.
const std::string kFont = R"(<FONT ID="1" NAME="DejaVuSans.ttf" FONTNAME="DejaVuSans.ttf" SIZE="14"/>)";

// The default attributes give a size but no position. Passing an empty string leaves out the size
// as well, which the centring test needs. The WINDOW element gets no ID here, so events recorded
// for the window carry the id 0.
std::string Window(const std::string& body, const std::string& attributes = R"(WIDTH="320" HEIGHT="200")") {
  return "<?xml version=\"1.0\"?>\n<WINDOW TITLE=\"Test\" " + attributes + ">\n" + body + "\n</WINDOW>\n";
}

// The callback's record of what reached it.
struct Hit {
  // The mouse fields are copied whatever the event type is, so check type for WM_EV_MOUSE before
  // relying on action, x or y.
  int32_t id, type, action, x, y;
};
// The callback is a plain function with no context of its own, so its records live in this shared
// static list. The list outlives a single test, and a test that reads it must clear it first, as
// WidgetMouse::SetUp does.
std::vector<Hit>& Hits() {
  static std::vector<Hit> hits;
  return hits;
}
// Copies the fields instead of keeping the event pointer, so the records stay readable after the
// callback has returned.
int32_t RecordHit(wdg_widget_t* widget, wm_event_t* event) {
  Hits().push_back({wdgGetId(widget), event->type, event->mouse.action, event->mouse.x, event->mouse.y});
  return 0;
}
// Keeps arrival order and repeats, so a press and a release on widget 2 give {2, 2}. Records with
// id 0 are dropped because they come from the window, which reports mouse events in addition to
// the widget that was hit.
std::vector<int32_t> MouseHitIds() {
  std::vector<int32_t> ids;
  for (const Hit& hit : Hits())
    if (hit.type == WM_EV_MOUSE && wdgFindType("WINDOW") && hit.id != 0) ids.push_back(hit.id);
  return ids;
}

using WidgetTest = DialogTest;

TEST_F(WidgetTest, EveryTypeLoadsFromOneDescription) {
  wdg_set_t* set = Load(Window(kFont + R"(
    <STYLE ID="2" FC="FF0000FF" BORDER="0"/>
    <FRAME ID="3" X="5" Y="5" WIDTH="100" HEIGHT="50"/>
    <LINE ID="4" X="0" Y="0" X2="100" Y2="100" DEPTH="2"/>
    <LABEL ID="5" FONTID="1" TITLE="Label"/>
    <BUTTON ID="6" FONTID="1" TITLE="Button" X="10" Y="60" WIDTH="80" HEIGHT="24"/>
    <IMG ID="7" X="1" Y="1" WIDTH="4" HEIGHT="4"/>
    <CHECKBOX ID="8" FONTID="1" TITLE="Check" VALUE="1"/>
    <RADIOBUTTON ID="9" FONTID="1" TITLE="Radio" GID="1"/>
    <PROGRESS ID="10" FONTID="1" VALUE="0.25" WIDTH="100" HEIGHT="20"/>
    <GROUP ID="11" WID="3" WID="4"/>
    <UNKNOWN ID="12"/>)"));
  ASSERT_NE(set, nullptr);
  // Lists ids in document order with the type each must get. The UNKNOWN element is left out on
  // purpose, as it must not become a widget.
  const std::vector<std::pair<int32_t, int32_t>> expected = {
      {1, WDG_FONT}, {2, WDG_STYLE}, {3, WDG_FRAME}, {4, WDG_LINE}, {5, WDG_LABEL}, {6, WDG_BUTTON},
      {7, WDG_IMG}, {8, WDG_CHECKBOX}, {9, WDG_RADIOBUTTON}, {10, WDG_PROGRESS}, {11, WDG_GROUP}};
  for (auto [id, type] : expected) {
    wdg_widget_t* widget = wdgGetById(set, id);
    // The assertion stops the test here, so wdgGetType is not called with a null widget.
    ASSERT_NE(widget, nullptr) << id;
    EXPECT_EQ(wdgGetType(widget), type) << id;
  }
  // Eleven listed widgets and the window make twelve; an entry left behind by UNKNOWN would make
  // thirteen.
  EXPECT_EQ(Widgets(set).size(), expected.size() + 1);  // and the window
  EXPECT_EQ(wdgGetType(Widgets(set)[0]), WDG_WINDOW);
  // The failed lookup has to stay directly before the error check, because the check reads the
  // error this call leaves.
  EXPECT_EQ(wdgGetById(set, 12), nullptr);
  EXPECT_EQ(errGetLastError(), WDG_ERR_NOT_FOUND);

  // Values in their three forms, serials in document order, text bitmaps named by serial.
  EXPECT_EQ(wdgGetValue(wdgGetById(set, 8)), 1);
  EXPECT_FLOAT_EQ(wdgGetValueFloat(wdgGetById(set, 10)), 0.25f);
  std::vector<wdg_widget_t*> widgets = Widgets(set);
  // The window takes the first serial and the widget at index i has that serial plus i. UNKNOWN
  // stands last in the description, so this says nothing about whether a skipped element uses up a
  // serial.
  for (size_t i = 1; i < widgets.size(); ++i) EXPECT_EQ(widgets[i]->serial, widgets[0]->serial + int32_t(i));
  wdg_widget_t* button = wdgGetById(set, 6);
  EXPECT_EQ(std::string(button->name), "label-" + std::to_string(button->serial));
  EXPECT_GT(button->textWidth, 0);
  // rfind with start position 0 can match only at the beginning, so this is a prefix test that
  // leaves the serial open.
  EXPECT_EQ(std::string(wdgGetById(set, 10)->name).rfind("progress-", 0), 0u);
  // The description repeats the WID attribute within one element, which strict XML forbids. The
  // loader has to accept that and count both as members.
  EXPECT_EQ(wdgGetById(set, 11)->memberCount, 2);
  // An IMG without a source is still created, as the lookup of id 7 above shows; the missing
  // texture is only logged.
  EXPECT_NE(Log().find("]  ! widget_img: texture is not defined."), std::string::npos);
}

TEST_F(WidgetTest, SerialsFollowTheLoadCounter) {
  wdg_set_t* first = Load(Window(""));
  wdg_set_t* second = Load(Window(""));
  ASSERT_TRUE(first && second);
  // The first description holds nothing but its window, so it uses one serial and the next window
  // follows directly.
  EXPECT_EQ(Widgets(second)[0]->serial, Widgets(first)[0]->serial + 1);
  EXPECT_GT(Widgets(first)[0]->serial, 100000000);
}

// A widget with a wrong attribute or reference is logged and left out; the rest loads.
struct BadWidgetCase {
  // Inserted between the font and the button with ID 30. It must use ID 20, the id the test
  // expects to be absent afterwards.
  const char* element;
  // Searched for as a substring of the log, so a case may give just the tag, such as
  // "[widget][button][", and leave the rest of the line open.
  const char* logLine;
};

class FailingWidget : public WidgetTest, public testing::WithParamInterface<BadWidgetCase> {};

// The widget under test has a good neighbour on each side. Finding 1 and 30 shows that the failure
// neither undoes what was loaded before it nor stops what follows.
TEST_P(FailingWidget, FailsAloneAndIsLogged) {
  wdg_set_t* set = Load(Window(kFont + "\n" + GetParam().element + R"(
    <BUTTON ID="30" FONTID="1" TITLE="After"/>)"));
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(wdgGetById(set, 20), nullptr);
  EXPECT_NE(wdgGetById(set, 30), nullptr);
  EXPECT_NE(wdgGetById(set, 1), nullptr);
  std::string log = Log();
  EXPECT_NE(log.find(GetParam().logLine), std::string::npos) << log;
  EXPECT_NE(log.find("]  ! error in initialization: "), std::string::npos);
}

// FONTID="9" names an id that no element defines, while STYLE="1" names one that exists but is a
// font. The two therefore exercise different failures: a reference that is not found and one of
// the wrong type.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailingWidget,
    testing::Values(
        BadWidgetCase{R"(<BUTTON ID="20" FONTID="1" SHAPE="round"/>)", "[widget][utils]["},
        BadWidgetCase{R"(<FRAME ID="20" SHAPE="round"/>)", "]  ! unknown parameter: SHAPE(round)"},
        BadWidgetCase{R"(<FRAME ID="20" GCOLOR="FFFFFFFF"/>)", "]  ! unknown parameter: GCOLOR(FFFFFFFF)"},
        BadWidgetCase{R"(<BUTTON ID="20" FONTID="9" TITLE="x"/>)", "[widget][button]["},
        BadWidgetCase{R"(<CHECKBOX ID="20" FONTID="9" TITLE="x"/>)", "]  ! requested font do not be there."},
        BadWidgetCase{R"(<LABEL ID="20" FONTID="9" TITLE="x"/>)", "]  ! font id not found."},
        BadWidgetCase{R"(<FRAME ID="20" STYLE="1"/>)", "]  ! requested item isn't style."},
        BadWidgetCase{R"(<FONT ID="20" NAME="missing.ttf" FONTNAME="missing.ttf"/>)", "]  ! not enough memory for font."}));

TEST_F(WidgetTest, ButtonWithAMissingFontIsLeftOut) {
  wdg_set_t* set = Load(Window(R"(<BUTTON ID="5" FONTID="1" TITLE="Start"/>)" + kFont));
  ASSERT_NE(set, nullptr);
  // The font comes after the button: lookups see only earlier widgets.
  EXPECT_EQ(wdgGetById(set, 5), nullptr);
  EXPECT_NE(Log().find("[widget][button]"), std::string::npos);
}

TEST_F(WidgetTest, DescriptionWithoutWindowSetsError14) {
  wdg_set_t* set = Load(kFont);
  // Read before any other widget call, so that it is the error left by loading. A set is returned
  // even though the error is set, so a non-null result alone does not tell a caller that the
  // description had a window.
  EXPECT_EQ(errGetLastError(), WDG_ERR_NOT_FOUND);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(wdgGetWindow(set), nullptr);
  EXPECT_EQ(wdgShow(set), 0);  // nothing to draw into, no harm
  // A source that cannot be opened differs from one without a window: here no set is returned at
  // all.
  EXPECT_EQ(wdgLoad(WDG_SOURCE_FILE, "no-such-dialog.xml"), nullptr);
  EXPECT_NE(errGetLastError(), 0);
}

TEST_F(WidgetTest, StylesAreCopiedWhole) {
  wdg_set_t* set = Load(Window(R"(
    <STYLE ID="2" BAC="10203040" FC="FF000080" BC="00FF00FF" TC="0000FFFF" OC="FFFFFF20"
           FONT-PATH="DejaVuSans.ttf" FONT-SIZE="18" FONT-BOLD="1" TEXT-HALIGN="center" TEXT-VALIGN="middle"
           BACKGROUND="no" BORDER="yes" ONMOUSE="off" SOMETHING="ignored"/>
    <LABEL ID="3" STYLE="2" TITLE="Styled" WIDTH="200" HEIGHT="40"/>)"));
  ASSERT_NE(set, nullptr);
  wdg_widget_t* style = wdgGetById(set, 2);
  wdg_widget_t* label = wdgGetById(set, 3);
  ASSERT_TRUE(style && label);
  // Refers to the label's own style, so every value checked through it must have been carried over
  // from the STYLE element.
  const wdg_style_t& s = label->style;
  // The digits are in the order red, green, blue, alpha. BAC="10203040" fills the border colours:
  // red is 0x10, or 16 / 255, and alpha is 0x40, or 64 / 255. One value serves several sides,
  // which is why right and top are both looked at.
  EXPECT_NEAR(s.colours[WDG_COLOUR_BORDER_RIGHT][0], 0x10 / 255.0f, 1e-6);
  EXPECT_NEAR(s.colours[WDG_COLOUR_BORDER_TOP][3], 0x40 / 255.0f, 1e-6);
  EXPECT_NEAR(s.colours[WDG_COLOUR_FOREGROUND][3], 128 / 255.0f, 1e-6);
  // The background colour comes from BC, not from BAC, which sets the border.
  EXPECT_EQ(s.colours[WDG_COLOUR_BACKGROUND][1], 1.0f);
  EXPECT_EQ(s.colours[WDG_COLOUR_TEXT][2], 1.0f);
  EXPECT_EQ(s.fontSize, 18);
  EXPECT_EQ(s.bold, 1);
  EXPECT_EQ(s.halign, FR_ALIGN_CENTER);
  EXPECT_EQ(s.valign, FR_ALIGN_CENTER);
  // The BACKGROUND, BORDER and ONMOUSE switches are kept apart from the colours: the background is
  // off here although its colour was set.
  EXPECT_EQ(s.background, 0);
  EXPECT_EQ(s.border, 1);
  EXPECT_EQ(s.hover, 0);
  // The label uses the style's font; the font stays the style's.
  EXPECT_EQ(label->font, style->style.font);
  // ownsFont marks who releases the font. The label only borrows it, so setting this to 1 would
  // have the same font released by two widgets.
  EXPECT_EQ(label->ownsFont, 0);
  EXPECT_GT(label->textWidth, 0);
}

TEST_F(WidgetTest, AttributeValueSyntax) {
  struct Bool {
    const char* text;
    int32_t value;
  };
  // Words are matched without regard to case and anything unrecognised counts as 0. "01" shows
  // that the text is compared and not converted to a number, since a conversion would give 1.
  for (Bool b : {Bool{"true", 1}, {"YES", 1}, {"On", 1}, {"enable", 1}, {"1", 1}, {"01", 0}, {"no", 0}, {"", 0}})
    EXPECT_EQ(wdgParseBool(b.text), b.value) << b.text;
  struct Name {
    const char* text;
    int32_t value;
  };
  // The ISO names work with or without hyphens, but "UTF-8" is not recognised while "utf8" is. An
  // unknown name gives -1.
  for (Name e : {Name{"UNICODE", 30}, {"utf8", 20}, {"ISO-8859-1", 1}, {"iso88591", 1}, {"ISO-8859-2", 2},
                 {"ISO88592", 2}, {"UTF-8", -1}, {"latin1", -1}})
    EXPECT_EQ(wdgParseEncoding(e.text), e.value) << e.text;
  for (Name f : {Name{"nearest", 0}, {"LINEAR", 1}, {"mipmap_nearest", 2}, {"Mipmap_Linear", 3}, {"bilinear", 1}})
    EXPECT_EQ(wdgParseFilter(f.text), f.value) << f.text;
  // "none" and an unknown word both give -1, so a caller cannot tell them apart from the result.
  // "center" and "middle" share one value and so fit either direction.
  for (Name a : {Name{"none", -1}, {"top", 3}, {"bottom", 4}, {"center", 2}, {"middle", 2}, {"left", 0},
                 {"right", 1}, {"justify", -1}})
    EXPECT_EQ(wdgParseAlign(a.text), a.value) << a.text;

  // The attributes resizeable and width are in lower case here to show that the spelling of
  // attribute names is not tied to capitals.
  wdg_set_t* set = Load(Window(R"(
    <FRAME ID="1" VALUE="42" BGFILTER="mipmap_linear" ASPECT="0.5" resizeable="on"/>
    <FRAME ID="2" VALUE="1.5"/>
    <FRAME ID="3" VALUE="-7"/>
    <FRAME ID="4" BGCOLOR="FF000080" width="99999999999"/>)"));
  ASSERT_NE(set, nullptr);
  wdg_widget_t* first = wdgGetById(set, 1);
  EXPECT_EQ(wdgGetValue(first), 42);
  EXPECT_EQ(first->filter, 3);
  EXPECT_FLOAT_EQ(first->aspect, 0.5f);
  EXPECT_EQ(first->resizable, 1);
  EXPECT_FLOAT_EQ(wdgGetValueFloat(wdgGetById(set, 2)), 1.5f);
  EXPECT_STREQ(wdgGetValueText(wdgGetById(set, 3)), "-7");
  // Red FF, green and blue 00, alpha 80: red at about half opacity.
  const float* colour = wdgGetById(set, 4)->style.colours[WDG_COLOUR_BACKGROUND];
  EXPECT_EQ(colour[0], 1.0f);
  EXPECT_EQ(colour[1], 0.0f);
  EXPECT_EQ(colour[2], 0.0f);
  EXPECT_NEAR(colour[3], 0.5f, 0.01f);
  // 99999999999 does not fit in 32 bits; the width must stop at the largest value and not wrap
  // round to some other number.
  EXPECT_EQ(wdgGetById(set, 4)->width, INT32_MAX);
}

TEST_F(WidgetTest, DefaultStyleBlocks) {
  wdg_set_t* set = Load(Window(kFont + R"(
    <FRAME ID="2"/><LABEL ID="3" FONTID="1"/><BUTTON ID="4" FONTID="1"/><PROGRESS ID="5" FONTID="1"/>
    <LINE ID="6"/><STYLE ID="7"/>)"));
  ASSERT_NE(set, nullptr);
  // Returns background, border and hover in that order. The widget is used without a null check,
  // so pass only ids that the description above defines.
  auto flags = [&](int32_t id) {
    const wdg_style_t& s = wdgGetById(set, id)->style;
    return std::vector<int32_t>{s.background, s.border, s.hover};
  };
  EXPECT_EQ(flags(2), (std::vector<int32_t>{1, 1, 0}));
  EXPECT_EQ(flags(3), (std::vector<int32_t>{0, 0, 0}));
  EXPECT_EQ(flags(4), (std::vector<int32_t>{1, 1, 1}));
  EXPECT_EQ(flags(5), (std::vector<int32_t>{1, 1, 0}));
  EXPECT_EQ(flags(7), (std::vector<int32_t>{1, 1, 1}));
  const wdg_style_t& button = wdgGetById(set, 4)->style;
  // The default button colours checked here are the ones the drawing test later reads from the
  // frame, so a change to the defaults affects both tests.
  EXPECT_NEAR(button.colours[WDG_COLOUR_BACKGROUND][0], 0x33 / 255.0f, 1e-6);
  EXPECT_NEAR(button.colours[WDG_COLOUR_HOVER][2], 0x8E / 255.0f, 1e-6);
  EXPECT_EQ(button.colours[WDG_COLOUR_TEXT][3], 1.0f);
  // A label given no WIDTH or HEIGHT gets 256 by 32.
  EXPECT_EQ(wdgGetById(set, 3)->width, 256);
  EXPECT_EQ(wdgGetById(set, 3)->height, 32);
  EXPECT_FLOAT_EQ(wdgGetById(set, 6)->depth, 1.0f);
  const wdg_style_t& window = Widgets(set)[0]->style;
  EXPECT_NEAR(window.colours[WDG_COLOUR_BACKGROUND][1], 0x2B / 255.0f, 1e-6);
}

TEST_F(WidgetTest, WindowWithoutPositionIsCentredOnTheDesktop) {
  wdg_set_t* set = Load(Window("", ""));
  ASSERT_NE(set, nullptr);
  wm_window_t* window = wdgGetWindow(set);
  ASSERT_NE(window, nullptr);
  int32_t screenW = int32_t(wmOptions(nullptr, WM_OPT_SCREEN_W, 0));
  int32_t screenH = int32_t(wmOptions(nullptr, WM_OPT_SCREEN_H, 0));
  // With no attributes at all the size falls back to 640 by 480, and the centring below is worked
  // out from that size.
  EXPECT_EQ(wmOptions(window, WM_OPT_WIDTH, 0), 640);
  EXPECT_EQ(wmOptions(window, WM_OPT_HEIGHT, 0), 480);
  EXPECT_EQ(wmOptions(window, WM_OPT_X, 0), (screenW - 640) / 2);
  EXPECT_EQ(wmOptions(window, WM_OPT_Y, 0), (screenH - 480) / 2);
  // The desktop size depends on the machine, so the fixed numbers are checked only where they
  // apply: (1024 - 640) / 2 = 192 and (768 - 480) / 2 = 144.
  if (screenW == 1024 && screenH == 768) {
    EXPECT_EQ(wmOptions(window, WM_OPT_X, 0), 192);
    EXPECT_EQ(wmOptions(window, WM_OPT_Y, 0), 144);
  }
  // Only one coordinate given still centres both.
  wdg_set_t* placed = Load(Window("", R"(X="10" WIDTH="100" HEIGHT="100")"));
  EXPECT_EQ(wmOptions(wdgGetWindow(placed), WM_OPT_X, 0), (screenW - 100) / 2);
  // With both coordinates present the position is taken as given and nothing is centred.
  wdg_set_t* fixed = Load(Window("", R"(X="10" Y="20" WIDTH="100" HEIGHT="100")"));
  EXPECT_EQ(wmOptions(wdgGetWindow(fixed), WM_OPT_X, 0), 10);
  EXPECT_EQ(wmOptions(wdgGetWindow(fixed), WM_OPT_Y, 0), 20);
}

// The WINDOW line ends with the recorded FULLSCREEN value (0 when not given).
TEST_F(WidgetTest, WindowLineLogsFullScreen) {
  struct Case {
    const char* attributes;
    const char* line;
  } cases[] = {
      {R"(X="10" Y="20" WIDTH="100" HEIGHT="50" FULLSCREEN="1")", "new widget: WINDOW (0) : 10, 20 100x50 (1)\n"},
      {R"(X="30" Y="40" WIDTH="120" HEIGHT="60")", "new widget: WINDOW (0) : 30, 40 120x60 (0)\n"},
  };
  for (const Case& c : cases) {
    ASSERT_NE(Load(Window("", c.attributes)), nullptr) << c.attributes;
    // Every number differs between the two cases, so a line logged for the first window cannot
    // satisfy the check for the second.
    EXPECT_NE(Log().find(c.line), std::string::npos) << c.line << "\nin:\n" << Log();
  }
}

TEST_F(WidgetTest, RadioButtonsOfOneGroupAreExclusive) {
  wdg_set_t* set = Load(Window(kFont + R"(
    <RADIOBUTTON ID="2" FONTID="1" GID="1" VALUE="1" X="10" Y="10" WIDTH="100" HEIGHT="20"/>
    <RADIOBUTTON ID="3" FONTID="1" GID="1" VALUE="1" X="10" Y="40" WIDTH="100" HEIGHT="20"/>
    <RADIOBUTTON ID="4" FONTID="1" GID="2" VALUE="1" X="10" Y="70" WIDTH="100" HEIGHT="20"/>)"));
  ASSERT_NE(set, nullptr);
  // Both described as selected: the later one stays; another group is unaffected.
  EXPECT_EQ(wdgGetValue(wdgGetById(set, 2)), 0);
  EXPECT_EQ(wdgGetValue(wdgGetById(set, 3)), 1);
  EXPECT_EQ(wdgGetValue(wdgGetById(set, 4)), 1);
  ASSERT_EQ(wdgShow(set), 0);
  // Clicking the earlier one selects it and clears the later one of its group.
  PushClick(wdgGetWindow(set), 50, 20);
  // The point (50, 20) lies in button 2, which spans x 10 to 110 and y 10 to 30. The values change
  // while this call handles the click.
  wdgProcess(set);
  EXPECT_EQ(wdgGetValue(wdgGetById(set, 2)), 1);
  EXPECT_EQ(wdgGetValue(wdgGetById(set, 3)), 0);
  EXPECT_EQ(wdgGetValue(wdgGetById(set, 4)), 1);
}

TEST_F(WidgetTest, GroupsActOnEarlierMembersOnly) {
  wdg_set_t* set = Load(Window(R"(
    <GROUP ID="10" WID="2"/>
    <FRAME ID="2"/><FRAME ID="3"/>
    <GROUP ID="11" WID="2" WID="3"/>)"));
  ASSERT_NE(set, nullptr);
  wdg_widget_t* before = wdgGetById(set, 10);
  wdg_widget_t* after = wdgGetById(set, 11);
  // Widget 2 did not exist yet when group 10 was read, so the group has no member to act on and
  // widget 2 stays enabled.
  wdgDisable(before);
  EXPECT_EQ(wdgIsDisabled(wdgGetById(set, 2)), 0);
  wdgDisable(after);
  EXPECT_EQ(wdgIsDisabled(wdgGetById(set, 2)), 1);
  EXPECT_EQ(wdgIsDisabled(wdgGetById(set, 3)), 1);
  wdgEnable(after);
  EXPECT_EQ(wdgIsDisabled(wdgGetById(set, 3)), 0);
  wdgShowWidget(after);
  EXPECT_EQ(wdgGetById(set, 2)->visible, 1);
  wdgHideWidget(after);
  EXPECT_EQ(wdgGetById(set, 2)->visible, 0);
  EXPECT_EQ(wdgGetById(set, 3)->visible, 0);
}

// Shares one window with a button, a checkbox and an image, shown and with the callback installed.
// The tests derive their coordinates from the rectangles in SetUp, so moving a widget there means
// adjusting the points they click.
class WidgetMouse : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    // Drops records left by an earlier test in the same process.
    Hits().clear();
    set_ = Load(Window(kFont + R"(
      <BUTTON ID="2" FONTID="1" TITLE="Go" X="10" Y="10" WIDTH="100" HEIGHT="30"/>
      <CHECKBOX ID="3" FONTID="1" TITLE="Box" X="10" Y="50" WIDTH="100" HEIGHT="20"/>
      <IMG ID="4" X="150" Y="10" WIDTH="40" HEIGHT="40"/>)"));
    // A fatal failure in SetUp makes the test framework skip the test body, so the tests can use
    // set_ and window_ without checking them again.
    ASSERT_NE(set_, nullptr);
    wdgSetCallback(set_, RecordHit);
    ASSERT_EQ(wdgShow(set_), 0);
    window_ = wdgGetWindow(set_);
    // Handles the events that showing the window has produced. The clear that follows must come
    // after this, or those events would be counted among a test's own.
    wdgProcess(set_);
    Hits().clear();
  }
  wdg_set_t* set_ = nullptr;
  wm_window_t* window_ = nullptr;
};

TEST_F(WidgetMouse, HitsReachTheCallbackAndTheWindowSeesEverything) {
  PushMotion(window_, 50, 20);
  wdgProcess(set_);
  wdg_widget_t* button = wdgGetById(set_, 2);
  EXPECT_EQ(button->hover, 1);
  EXPECT_EQ(button->pressed, 0);
  PushMouseButton(window_, 50, 20, true);
  wdgProcess(set_);
  EXPECT_EQ(button->pressed, 1);
  PushMouseButton(window_, 50, 20, false);
  PushMotion(window_, 300, 190);
  // The release and the move away are handled in one call, and both states must be reset by the
  // end of it.
  wdgProcess(set_);
  EXPECT_EQ(button->pressed, 0);
  EXPECT_EQ(button->hover, 0);
  // The three hits are the motion, the press and the release at (50, 20). The last motion, to
  // (300, 190), is outside every widget and adds none.
  EXPECT_EQ(MouseHitIds(), (std::vector<int32_t>{2, 2, 2}));
  // The window passes every event, mouse or not, to the callback as well.
  int32_t windowEvents = 0;
  for (const Hit& hit : Hits()) windowEvents += hit.id == 0 && hit.type == WM_EV_MOUSE;
  // The window sees all four: two motions, one press and one release.
  EXPECT_EQ(windowEvents, 4);
}

TEST_F(WidgetMouse, EdgesAreOutside) {
  // The button covers x 10 to 110 and y 10 to 40, and each point lies exactly on one of its four
  // sides. A hit therefore needs a position strictly between them: x 11 to 109, y 11 to 39.
  for (auto [x, y] : {std::pair{10, 20}, {110, 20}, {50, 10}, {50, 40}}) {
    PushClick(window_, x, y);
    wdgProcess(set_);
  }
  EXPECT_TRUE(MouseHitIds().empty());
}

TEST_F(WidgetMouse, DisabledAndHiddenWidgetsIgnoreTheMouse) {
  wdgDisable(wdgGetById(set_, 2));
  wdgHideWidget(wdgGetById(set_, 3));
  PushClick(window_, 50, 20);
  PushClick(window_, 50, 60);
  wdgProcess(set_);
  EXPECT_TRUE(MouseHitIds().empty());
  EXPECT_EQ(wdgGetValue(wdgGetById(set_, 3)), 0);
  wdgEnable(wdgGetById(set_, 2));
  PushClick(window_, 50, 20);
  wdgProcess(set_);
  // Two hits are the press and release of the last click alone; the click made while the button
  // was disabled is not delivered afterwards.
  EXPECT_EQ(MouseHitIds(), (std::vector<int32_t>{2, 2}));
}

TEST_F(WidgetMouse, CheckBoxTogglesOncePerClick) {
  wdg_widget_t* box = wdgGetById(set_, 3);
  PushMouseButton(window_, 50, 60, true);
  // Sends motions at x 40, 45, 50 and 55, all inside the checkbox. If a motion with the button
  // held counted as a click, the value would flip more than once.
  for (int32_t x = 40; x < 60; x += 5) PushMotion(window_, x, 60);  // dragging while held
  PushMouseButton(window_, 50, 60, false);
  wdgProcess(set_);
  EXPECT_EQ(wdgGetValue(box), 1);
  PushClick(window_, 50, 60);
  wdgProcess(set_);
  EXPECT_EQ(wdgGetValue(box), 0);
}

TEST_F(WidgetMouse, ImageGetsCoordinatesRelativeToItsCorner) {
  PushClick(window_, 160, 30);
  wdgProcess(set_);
  // Without this the loop below would pass when nothing had been recorded.
  ASSERT_FALSE(MouseHitIds().empty());
  for (const Hit& hit : Hits())
    if (hit.id == 4) {
      // The corner itself is outside, so counting starts one pixel in: position (151, 11) is (0,
      // 0), and the click at (160, 30) arrives as (9, 19).
      EXPECT_EQ(hit.x, 160 - 150 - 1);
      EXPECT_EQ(hit.y, 30 - 10 - 1);
    }
}

TEST_F(WidgetTest, EntryPointsRefuseNull) {
  int32_t a = 0, b = 0;
  EXPECT_EQ(wdgGetById(nullptr, 1), nullptr);
  // A null set is reported differently from an id that a valid set does not contain, which gives
  // WDG_ERR_NOT_FOUND.
  EXPECT_EQ(errGetLastError(), WDG_ERR_INVALID);
  EXPECT_EQ(wdgShow(nullptr), -1);
  EXPECT_EQ(wdgHide(nullptr), -1);
  EXPECT_EQ(wdgDraw(nullptr), -1);
  EXPECT_EQ(wdgProcess(nullptr), -1);
  EXPECT_EQ(wdgUnload(nullptr), -1);
  EXPECT_EQ(wdgSetTitle(nullptr, "x"), -1);
  EXPECT_EQ(wdgGetPos(nullptr, &a, &b), -1);
  EXPECT_EQ(wdgDisable(nullptr), -1);
  EXPECT_EQ(errGetLastError(), WDG_ERR_INVALID);
  // Functions that return a pointer signal refusal with null, where those returning a status give
  // -1.
  EXPECT_EQ(wdgGetValueText(nullptr), nullptr);
  EXPECT_EQ(wdgSetColour(nullptr, WDG_COLOUR_TEXT, "FFFFFFFF"), -1);
}

TEST_F(WidgetTest, PositionsSizesAndTitlesChange) {
  wdg_set_t* set = Load(Window(kFont + R"(<LABEL ID="2" FONTID="1" TITLE="A"/>)"));
  ASSERT_NE(set, nullptr);
  wdg_widget_t* label = wdgGetById(set, 2);
  // Kept before the title changes, because setting a title measures the text again and overwrites
  // textWidth.
  int32_t narrow = label->textWidth;
  EXPECT_EQ(wdgSetTitle(label, "A much longer title"), 0);
  EXPECT_GT(label->textWidth, narrow);
  EXPECT_EQ(wdgSetPos(label, 7, 8), 0);
  EXPECT_EQ(wdgSetSize(label, 90, 30), 0);
  int32_t x = 0, y = 0, w = 0, h = 0;
  wdgGetPos(label, &x, &y);
  // Either output may be null when only one dimension is wanted.
  wdgGetSize(label, &w, nullptr);
  wdgGetSize(label, nullptr, &h);
  EXPECT_EQ(std::vector<int32_t>({x, y, w, h}), std::vector<int32_t>({7, 8, 90, 30}));
  EXPECT_EQ(wdgSetColourRGBA(label, WDG_COLOUR_TEXT, 100, 100, 100, 255), 0);
  EXPECT_NEAR(label->style.colours[WDG_COLOUR_TEXT][0], 100 / 255.0f, 1e-6);
  // An index that names no colour slot must be refused, not written past the slots.
  EXPECT_EQ(wdgSetColour(label, 8, "FFFFFFFF"), -1);
}

// What the widgets draw: the window's background, a frame with its border, a
// half-transparent fill, a button's text and its hover colour.
TEST_F(WidgetTest, DrawsWidgetsInDocumentOrder) {
  wdg_set_t* set = Load(Window(kFont + R"(
    <STYLE ID="9" BAC="FFFF00FF" BC="0000FFFF"/>
    <FRAME ID="2" X="10" Y="10" WIDTH="100" HEIGHT="60" STYLE="9"/>
    <FRAME ID="3" X="50" Y="30" WIDTH="100" HEIGHT="60" BGCOLOR="FF000080"/>
    <BUTTON ID="4" FONTID="1" TITLE="OK" X="180" Y="120" WIDTH="100" HEIGHT="40"/>)",
                               R"(WIDTH="320" HEIGHT="200" BGCOLOR="000000FF")"));
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(wdgShow(set), 0);
  DrawnFrame frame = DrawAndRead(set);
  ASSERT_EQ(frame.width, 320);
  // Allows a difference of 2 in each channel, as blending and conversion to bytes can round either
  // way.
  auto near = [](const uint8_t* p, int r, int g, int b) {
    return std::abs(p[0] - r) <= 2 && std::abs(p[1] - g) <= 2 && std::abs(p[2] - b) <= 2;
  };
  EXPECT_TRUE(near(frame.at(5, 5), 0, 0, 0));             // window background
  EXPECT_TRUE(near(frame.at(30, 30), 0, 0, 255));         // frame 2
  EXPECT_TRUE(near(frame.at(10, 40), 255, 255, 0));       // its one-pixel border
  EXPECT_TRUE(near(frame.at(11, 40), 0, 0, 255));
  // The point lies in both frames. Alpha 0x80 is 128 / 255, so red becomes 128 and the blue
  // beneath keeps 255 - 128 = 127. In the opposite drawing order the result would be plain blue.
  EXPECT_TRUE(near(frame.at(80, 50), 128, 0, 127));       // half red over blue, drawn later
  EXPECT_TRUE(near(frame.at(140, 80), 128, 0, 0));        // half red over black
  // Five pixels in from the button's corner: past the border and well away from the centred title.
  EXPECT_TRUE(near(frame.at(185, 125), 0x33, 0x40, 0x51));  // button background
  // White text in the middle of the button.
  int32_t bright = 0;
  // Counts pixels that are bright in both red and blue. The button background, 0x33 and 0x51 in
  // those channels, cannot reach 200, so only the text adds to the count.
  for (int32_t y = 125; y < 155; ++y)
    for (int32_t x = 190; x < 270; ++x) bright += frame.at(x, y)[0] > 200 && frame.at(x, y)[2] > 200;
  EXPECT_GT(bright, 10);

  PushMotion(wdgGetWindow(set), 185, 125);
  // The motion must be handled before the next draw, because the button picks its hover colour
  // from the state that the motion sets.
  wmProcessEvents();
  DrawnFrame hovered = DrawAndRead(set);
  EXPECT_TRUE(near(hovered.at(185, 125), 0x79, 0x81, 0x8E));
}

TEST_F(WidgetTest, ProgressShowsItsPercentage) {
  wdg_set_t* set = Load(Window(kFont + R"(
    <PROGRESS ID="2" FONTID="1" X="10" Y="10" WIDTH="203" HEIGHT="24" VALUE="0.5"/>)",
                               R"(WIDTH="240" HEIGHT="60" BGCOLOR="000000FF")"));
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(wdgShow(set), 0);
  DrawnFrame frame = DrawAndRead(set);
  ASSERT_EQ(frame.width, 240);
  // Filled (foreground colour) up to half of the inner width, background beyond.
  EXPECT_EQ(frame.at(20, 14)[0], 0x79);
  // Half of the 200 inner pixels is 100, so the filled part covers x 12 to 111 and x = 200 lies
  // well beyond it.
  EXPECT_EQ(frame.at(200, 14)[0], 0x33);
  wdg_widget_t* progress = wdgGetById(set, 2);
  // Holds the width of the "50.0%" text for the comparison with the full bar below.
  int32_t halfWidth = progress->textWidth;
  // The bar starts at x + 2 and fills the value times (width - 3): a quarter is 50 pixels,
  // 12 to 61 (left of the centred text).
  wdgSetValueFloat(progress, 0.25f);
  DrawnFrame quarter = DrawAndRead(set);
  EXPECT_EQ(quarter.at(61, 14)[0], 0x79);
  EXPECT_EQ(quarter.at(62, 14)[0], 0x33);
  wdgSetValueFloat(progress, 1.0f);
  // Drawn for its side effect: the percentage text is measured anew when the bar is drawn, so
  // textWidth would be out of date without it.
  DrawAndRead(set);
  EXPECT_GT(progress->textWidth, halfWidth);  // "100.0%" is wider than "50.0%"
  wdgSetValueFloat(progress, 7.0f);           // clamped
  DrawnFrame full = DrawAndRead(set);
  EXPECT_EQ(full.at(200, 14)[0], 0x79);
  EXPECT_EQ(full.at(211, 14)[0], 0x79);  // all 200 pixels
  // The widget ends at x = 10 + 203 = 213, so this reads the black window background. A value of 7
  // that was not clamped would fill past this point.
  EXPECT_EQ(full.at(220, 14)[0], 0);
}

TEST_F(WidgetTest, ImagesLoadThroughTheImageLoader) {
  // A 4 x 8 red-over-green TGA image, written with the framework's own writer.
  pxBitmap bitmap = txCreateDummy(0, 4, 8);
  ASSERT_NE(bitmap, nullptr);
  // The image has 4 * 8 = 32 pixels of three bytes each. The first 16 are the upper four rows.
  for (int32_t i = 0; i < 32; ++i) {
    uint8_t* p = bitmap->image[0] + i * 3;
    bool top = i < 16;
    p[0] = 0;  // BGR
    p[1] = top ? 0 : 255;
    p[2] = top ? 255 : 0;
  }
  // Tells the writer that the bytes are in the blue, green, red order used in the loop; otherwise
  // red could end up in the wrong channel of the file.
  bitmap->type = TX_TYPE_BGR;
  ASSERT_EQ(txSave(TX_FILTER_TGA, "strip.tga", bitmap), 0);
  txFree(&bitmap);
  wdg_set_t* set = Load(Window(R"(
    <IMG ID="2" SRC="strip.tga" X="10" Y="10" WIDTH="40" BGFILTER="nearest"/>)",
                               R"(WIDTH="100" HEIGHT="100" BGCOLOR="000000FF")"));
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(wdgShow(set), 0);
  wdg_widget_t* image = wdgGetById(set, 2);
  EXPECT_EQ(image->height, 80);  // completed from the image: 40 / 4 * 8
  DrawnFrame frame = DrawAndRead(set);
  ASSERT_EQ(frame.width, 100);
  // The image is drawn ten times enlarged, from y 10 to 90, so the colours meet at y = 50. One
  // point is read well above that line and one well below it.
  EXPECT_EQ(frame.at(30, 20)[0], 255);
  EXPECT_EQ(frame.at(30, 20)[1], 0);
  EXPECT_EQ(frame.at(30, 80)[1], 255);
}

TEST_F(WidgetTest, UnloadReleasesEverything) {
  // Covers the cases where ownership matters: a font that belongs to a style and is borrowed by a
  // button, a group with its member list, and a frame that fails partway through loading and must
  // still be released.
  const std::string description = Window(kFont + R"(
    <STYLE ID="2" FONT-PATH="DejaVuSans.ttf"/><BUTTON ID="3" STYLE="2" TITLE="x"/>
    <GROUP ID="4" WID="3"/><LABEL ID="5" FONTID="1" TITLE="y"/><FRAME ID="6" SHAPE="bad"/>)");
  auto loadShowUnload = [&] {
    // Loads directly because the test itself owns the set and has to unload it.
    wdg_set_t* set = wdgLoad(WDG_SOURCE_MEMORY, description.c_str());
    ASSERT_NE(set, nullptr);
    wdgShow(set);
    DrawAndRead(set);
    // Takes the address of the pointer so that it can clear it, which keeps the caller from using
    // a released set.
    EXPECT_EQ(wdgUnload(&set), 0);
    EXPECT_EQ(set, nullptr);
  };
  loadShowUnload();  // registers the font face, which stays for the process
  uint32_t bytesBefore = 0, bytesAfter = 0;
  // The baseline is taken after a complete first round, so that what the process keeps for good is
  // already included and the second round must come out even.
  int32_t blocksBefore = SYS_MemCount(&bytesBefore);
  loadShowUnload();
  // This call also fills bytesAfter, so it has to come before the comparison of the bytes.
  EXPECT_EQ(SYS_MemCount(&bytesAfter), blocksBefore);
  EXPECT_EQ(bytesAfter, bytesBefore);
  EXPECT_NE(Log().find("]  - unload widget set."), std::string::npos);
}

}  // namespace
