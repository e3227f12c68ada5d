/*
 * Drives windows from creation to destruction through the wm calls and checks the result on three
 * sides: the SDL window, the framework's own record and the log. Most input tests build SDL events
 * by hand, push them into SDL's queue, and let wmProcessEvents translate them and pass them to the
 * window's callback, which stores them in RecordedEvents. Events are matched to windows by SDL
 * window id, so a window has to be shown before it can receive any. Options are tested on null,
 * hidden and shown windows, because each state is handled differently. Most tests start with
 * wmInit already done by the fixture; the last one calls it itself to make it fail.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/base/main.h"
#include "framework/window/gl_stub.h"
#include "framework/window/wgl.h"
#include "tests/support/window_fixture.h"

namespace {

// Only the scancode is set and keysym.sym stays 0, so the translated code must come from the key's
// position and not from the keyboard layout.
SDL_Event KeyEvent(uint32_t windowId, SDL_Scancode scancode, bool down) {
  SDL_Event event = {};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.windowID = windowId;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = scancode;
  return event;
}

SDL_Event WindowEvent(uint32_t windowId, uint8_t what, int32_t data1 = 0, int32_t data2 = 0) {
  SDL_Event event = {};
  event.type = SDL_WINDOWEVENT;
  event.window.windowID = windowId;
  event.window.event = what;
  event.window.data1 = data1;
  event.window.data2 = data2;
  return event;
}

// Takes the event by value because SDL_PushEvent wants a non-const pointer; SDL copies it into the
// queue, so the local may go away. It returns 1 when the event was queued and 0 when a filter
// dropped it. A failed assertion here leaves only this helper, not the calling test.
void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

// ---- a window with a GL context -----------------------------------------------------------

TEST_F(WindowTest, ShownWindowClearsToAColourThatReadsBack) {
  wm_window_t* window = ShownWindow(64, 48);
  ASSERT_NE(window, nullptr) << Log();
  ASSERT_NE(glClearColor, nullptr);
  glClearColor(1.0f, 0.5f, 0.25f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  GLubyte pixel[4] = {};
  glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  EXPECT_EQ(pixel[0], 255);
  // 0.5 of 255 is 127.5, which may be stored as 127 or 128, and 0.25 gives 63.75, so one step of
  // tolerance is allowed. The channels at full value must be exact.
  EXPECT_NEAR(pixel[1], 128, 1);
  EXPECT_NEAR(pixel[2], 64, 1);
  EXPECT_EQ(pixel[3], 255);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // The swap comes after the pixel is read, since the back buffer's content is undefined once
  // swapped.
  EXPECT_EQ(wmSwapBuffers(window), 1);
  EXPECT_EQ(wmMakeCurrent(window), 1);
}

TEST_F(WindowTest, ShowingLogsTheDriverStringsAndLimits) {
  ASSERT_NE(ShownWindow(), nullptr);
  const std::string log = Log();
  // Only the start of each line is compared, because the values depend on the driver.
  for (const char* line : {"[wm][WM.cpp:", "()]  - GL_VENDOR: ", "()]  - GL_RENDERER: ", "()]  - GL_VERSION: ",
                           "()]  - GL_SHADING_LANGUAGE_VERSION: ", "()]  - GL_EXTENSIONS: GL_",
                           "()]  - GL_MAX_TEXTURE_UNITS: ", "()]  - GL_MAX_FRAGMENT_UNIFORM_COMPONENTS_ARB: "})
    EXPECT_NE(log.find(line), std::string::npos) << line;
  EXPECT_LT(log.find("GL_MAX_TEXTURE_UNITS: "), log.find("GL_MAX_VERTEX_ATTRIBS_ARB: "));
}

TEST_F(WindowTest, InitLogsItsStepsInOrder) {
  const std::string log = Log();
  const size_t wgl = log.find("()]   - initialize WGL subsystem...\n");
  const size_t loaded = log.find("[wm][gl][wgl.cpp:");
  // The search starts at the loader's line so that an earlier "...done." can't be taken for this
  // one.
  const size_t done = log.find("()]  ...done.\n", loaded);
  const size_t probe = log.find("()]   - initialize DirectX subsystem...\n");
  const size_t saver = log.find("[wm][dpms][dpms.cpp:");
  const size_t screen = log.find("[wm][dm][dm.cpp:");
  ASSERT_NE(wgl, std::string::npos) << log;
  // npos is the largest size_t, so a step missing from the middle of the chain fails the
  // comparison that follows it.
  EXPECT_LT(wgl, loaded);
  EXPECT_LT(loaded, done);
  EXPECT_LT(done, probe);
  EXPECT_LT(probe, saver);
  EXPECT_LT(saver, screen);
  EXPECT_NE(log.find("[gl_stub]  ! load GL module.\n"), std::string::npos);
  EXPECT_NE(log.find("ScreenSaver & DPMS disabled.\n"), std::string::npos);
}

TEST_F(WindowTest, ShowingTwiceKeepsTheSameWindowAndContext) {
  wm_window_t* window = ShownWindow();
  ASSERT_NE(window, nullptr);
  SDL_Window* first = SdlWindow(window);
  // Textures and other GL objects live in the context, so hiding and showing must not replace it.
  void* context = window->glContext;
  EXPECT_EQ(wmHideWindow(window), 0);
  EXPECT_EQ(wmShowWindow(window), 0);
  EXPECT_EQ(SdlWindow(window), first);
  EXPECT_EQ(window->glContext, context);
  EXPECT_TRUE(SDL_GetWindowFlags(first) & SDL_WINDOW_SHOWN);
}

TEST_F(WindowTest, ContextThatCannotBeMadeIsError3001AndShowCanBeRetried) {
  wm_window_t* window = NewWindow(0, 0, 32, 32);
  // SDL attributes are global and apply to the next context created. Version 99 makes creation
  // fail after the window manager itself has started without trouble.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 99);  // no driver offers this
  EXPECT_EQ(wmShowWindow(window), -1);
  EXPECT_EQ(errPeekLastError(), 3001);
  // The failed attempt must leave no SDL window in the record, so that the retry starts afresh.
  EXPECT_EQ(SdlWindow(window), nullptr);
  EXPECT_NE(Log().find("[wm][gl][wgl.cpp:"), std::string::npos);
  EXPECT_NE(Log().find("()] error in GL context creating.\n"), std::string::npos) << Log();
  // Has to come before the retry, which would otherwise ask for version 99 again.
  SDL_GL_ResetAttributes();
  EXPECT_EQ(wmShowWindow(window), 0);
  EXPECT_EQ(wmMakeCurrent(window), 1);
}

TEST_F(WindowTest, WindowNotShownHasNoContextToSwapOrMakeCurrent) {
  wm_window_t* window = NewWindow(0, 0, 32, 32);
  // Swapping and making current return 1 for success and 0 for failure, unlike the calls that
  // return 0 and -1.
  EXPECT_EQ(wmSwapBuffers(window), 0);
  EXPECT_EQ(wmMakeCurrent(window), 0);
}

TEST_F(WindowTest, DestroyingReleasesTheWindowAndItsEventsNoLongerArrive) {
  wm_window_t* window = ShownWindow();
  ASSERT_NE(window, nullptr);
  // The id is read while the window still exists, as it is needed below to look for the window and
  // to address an event to it.
  const uint32_t id = SdlWindowId(window);
  Forget(window);
  EXPECT_EQ(wmHideWindow(window), 0);
  EXPECT_EQ(wmDestroyWindow(window), 0);
  EXPECT_EQ(SDL_GetWindowFromID(id), nullptr);
  // SDL still accepts an event for an id that no longer exists. wmProcessEvents must drop it
  // without an error and without calling the old callback.
  Push(KeyEvent(id, SDL_SCANCODE_ESCAPE, true));
  EXPECT_EQ(wmProcessEvents(), 0);
  EXPECT_TRUE(RecordedEvents().empty());
  // The record is gone: a second destroy is refused instead of touching freed memory.
  EXPECT_EQ(wmDestroyWindow(window), -1);
  EXPECT_EQ(errPeekLastError(), 10);
}

TEST_F(WindowTest, NullWindowToHideOrDestroyIsErrorTen) {
  EXPECT_EQ(wmHideWindow(nullptr), -1);
  EXPECT_EQ(errPeekLastError(), 10);
  // Clears the first error so that the second check proves wmDestroyWindow sets its own.
  errClear();
  EXPECT_EQ(wmDestroyWindow(nullptr), -1);
  EXPECT_EQ(errPeekLastError(), 10);
}

// ---- keys ---------------------------------------------------------------------------------

struct KeyCase {
  SDL_Scancode scancode;
  // The value expected in the event's code field; 0 stands for a key that has no code.
  int32_t code;
};

class KeyTableTest : public WindowTest, public testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTableTest, PressAndReleaseArriveWithTheKeysCode) {
  wm_window_t* window = ShownWindow();
  ASSERT_NE(window, nullptr);
  Push(KeyEvent(SdlWindowId(window), GetParam().scancode, true));
  Push(KeyEvent(SdlWindowId(window), GetParam().scancode, false));
  wmProcessEvents();
  // Exactly two events: neither the press nor the release may produce an extra one.
  ASSERT_EQ(RecordedEvents().size(), 2u);
  const int32_t actions[] = {WM_KEY_PRESS, WM_KEY_RELEASE};
  for (int i = 0; i < 2; ++i) {
    const wm_event_t& event = RecordedEvents()[i];
    EXPECT_EQ(event.type, WM_EV_KEY);
    EXPECT_EQ(event.window, window);
    EXPECT_EQ(event.key.action, actions[i]);
    EXPECT_EQ(event.key.code, GetParam().code);
    EXPECT_EQ(event.key.unused, 0);
  }
}

// Most rows are sampled at their ends: Q is 39 and P is 48, which leaves 40 to 47 for the eight
// keys between them. Left and right Shift share 106, both Ctrl keys share 107, and Return and
// keypad Enter share 51, so a callback can't tell these pairs apart. Print Screen and F13 have no
// code, but their events must still arrive, with code 0.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTableTest,
    testing::Values(KeyCase{SDL_SCANCODE_ESCAPE, 1}, KeyCase{SDL_SCANCODE_RETURN, 51}, KeyCase{SDL_SCANCODE_KP_ENTER, 51},
                    KeyCase{SDL_SCANCODE_LEFT, 98}, KeyCase{SDL_SCANCODE_RIGHT, 100}, KeyCase{SDL_SCANCODE_UP, 88},
                    KeyCase{SDL_SCANCODE_DOWN, 99}, KeyCase{SDL_SCANCODE_HOME, 32}, KeyCase{SDL_SCANCODE_END, 53},
                    KeyCase{SDL_SCANCODE_PAGEUP, 33}, KeyCase{SDL_SCANCODE_PAGEDOWN, 54},
                    KeyCase{SDL_SCANCODE_INSERT, 31}, KeyCase{SDL_SCANCODE_DELETE, 52},
                    KeyCase{SDL_SCANCODE_BACKSPACE, 30}, KeyCase{SDL_SCANCODE_TAB, 38}, KeyCase{SDL_SCANCODE_SPACE, 95},
                    KeyCase{SDL_SCANCODE_F1, 2}, KeyCase{SDL_SCANCODE_F12, 13}, KeyCase{SDL_SCANCODE_GRAVE, 17},
                    KeyCase{SDL_SCANCODE_1, 18}, KeyCase{SDL_SCANCODE_9, 26}, KeyCase{SDL_SCANCODE_0, 27},
                    KeyCase{SDL_SCANCODE_MINUS, 28}, KeyCase{SDL_SCANCODE_EQUALS, 29}, KeyCase{SDL_SCANCODE_Q, 39},
                    KeyCase{SDL_SCANCODE_P, 48}, KeyCase{SDL_SCANCODE_A, 60}, KeyCase{SDL_SCANCODE_L, 68},
                    KeyCase{SDL_SCANCODE_Z, 77}, KeyCase{SDL_SCANCODE_M, 83}, KeyCase{SDL_SCANCODE_SEMICOLON, 69},
                    KeyCase{SDL_SCANCODE_APOSTROPHE, 70}, KeyCase{SDL_SCANCODE_BACKSLASH, 76},
                    KeyCase{SDL_SCANCODE_COMMA, 84}, KeyCase{SDL_SCANCODE_SLASH, 86},
                    KeyCase{SDL_SCANCODE_NUMLOCKCLEAR, 34}, KeyCase{SDL_SCANCODE_KP_DIVIDE, 35},
                    KeyCase{SDL_SCANCODE_KP_MULTIPLY, 36}, KeyCase{SDL_SCANCODE_KP_MINUS, 37},
                    KeyCase{SDL_SCANCODE_KP_PLUS, 58}, KeyCase{SDL_SCANCODE_KP_7, 55}, KeyCase{SDL_SCANCODE_KP_9, 57},
                    KeyCase{SDL_SCANCODE_KP_4, 72}, KeyCase{SDL_SCANCODE_KP_5, 73}, KeyCase{SDL_SCANCODE_KP_1, 89},
                    KeyCase{SDL_SCANCODE_KP_3, 91}, KeyCase{SDL_SCANCODE_KP_0, 101},
                    KeyCase{SDL_SCANCODE_KP_PERIOD, 102}, KeyCase{SDL_SCANCODE_LSHIFT, 106},
                    KeyCase{SDL_SCANCODE_RSHIFT, 106}, KeyCase{SDL_SCANCODE_LCTRL, 107}, KeyCase{SDL_SCANCODE_RCTRL, 107},
                    KeyCase{SDL_SCANCODE_LALT, 109}, KeyCase{SDL_SCANCODE_LGUI, 108},
                    KeyCase{SDL_SCANCODE_PRINTSCREEN, 0}, KeyCase{SDL_SCANCODE_F13, 0}));

// ---- mouse --------------------------------------------------------------------------------

SDL_Event Motion(uint32_t windowId, int32_t x, int32_t y) {
  SDL_Event event = {};
  event.type = SDL_MOUSEMOTION;
  event.motion.windowID = windowId;
  // SDL's own relative fields stay 0, so the expected deltas can come only from the framework
  // comparing this position with the last one.
  event.motion.x = x;
  event.motion.y = y;
  return event;
}

// A button event carries a position too, and the framework must treat it as a move: a press away
// from the last point yields deltas.
SDL_Event Button(uint32_t windowId, uint8_t button, bool down, int32_t x, int32_t y) {
  SDL_Event event = {};
  event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  event.button.windowID = windowId;
  event.button.button = button;
  event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.button.x = x;
  event.button.y = y;
  return event;
}

// A positive turn means away from the user in the normal direction, and flipped reverses that
// meaning. The pointer position goes into mouseX and mouseY, because x and y hold the amount of
// turning.
SDL_Event Wheel(uint32_t windowId, int32_t turn, bool flipped, int32_t x, int32_t y, int32_t sideways = 0) {
  SDL_Event event = {};
  event.type = SDL_MOUSEWHEEL;
  event.wheel.windowID = windowId;
  event.wheel.y = turn;
  event.wheel.x = sideways;
  event.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
  event.wheel.mouseX = x;
  event.wheel.mouseY = y;
  return event;
}

// One event to push and the full mouse record it must produce.
struct MouseStep {
  const char* what;
  // A plain function pointer, so the lambdas in the table can't capture anything; the window id,
  // known only at run time, is passed in instead.
  SDL_Event (*make)(uint32_t id);
  // Expected fields in wm_mouse_t order: action, left, right, middle, wheel up, wheel down, x, y, dx, dy.
  int32_t expected[10];
};

TEST_F(WindowTest, MouseEventsCarryActionsHeldButtonsWheelAndDeltas) {
  wm_window_t* window = ShownWindow(200, 100);
  ASSERT_NE(window, nullptr);
  // The steps share one window and build on each other, so their order matters: held buttons and
  // the last position carry over. The middle press at (2, 5) follows (12, 25), which gives deltas
  // of -10 and -20, and the first wheel step at (50, 60) follows (4, 5), which gives 46 and 55.
  // Wheel steps have action 0 like plain motion and differ only in the wheel flags. A turn of -2
  // still sets wheel down to 1, so the flag tells the direction and not the amount.
  const MouseStep steps[] = {
      {"first motion is relative to (0, 0)", [](uint32_t id) { return Motion(id, 10, 20); }, {0, 0, 0, 0, 0, 0, 10, 20, 10, 20}},
      {"left pressed", [](uint32_t id) { return Button(id, SDL_BUTTON_LEFT, true, 12, 25); }, {1, 1, 0, 0, 0, 0, 12, 25, 2, 5}},
      {"right pressed", [](uint32_t id) { return Button(id, SDL_BUTTON_RIGHT, true, 12, 25); }, {2, 1, 1, 0, 0, 0, 12, 25, 0, 0}},
      {"middle pressed", [](uint32_t id) { return Button(id, SDL_BUTTON_MIDDLE, true, 2, 5); }, {3, 1, 1, 1, 0, 0, 2, 5, -10, -20}},
      {"motion while held", [](uint32_t id) { return Motion(id, 4, 5); }, {0, 1, 1, 1, 0, 0, 4, 5, 2, 0}},
      {"left released", [](uint32_t id) { return Button(id, SDL_BUTTON_LEFT, false, 4, 5); }, {4, 0, 1, 1, 0, 0, 4, 5, 0, 0}},
      {"right released", [](uint32_t id) { return Button(id, SDL_BUTTON_RIGHT, false, 4, 5); }, {5, 0, 0, 1, 0, 0, 4, 5, 0, 0}},
      {"middle released", [](uint32_t id) { return Button(id, SDL_BUTTON_MIDDLE, false, 4, 5); }, {6, 0, 0, 0, 0, 0, 4, 5, 0, 0}},
      {"wheel away from the user", [](uint32_t id) { return Wheel(id, 1, false, 50, 60); }, {0, 0, 0, 0, 1, 0, 50, 60, 46, 55}},
      {"wheel towards the user", [](uint32_t id) { return Wheel(id, -2, false, 50, 60); }, {0, 0, 0, 0, 0, 1, 50, 60, 0, 0}},
      {"flipped wheel reads the other way", [](uint32_t id) { return Wheel(id, 1, true, 51, 60); }, {0, 0, 0, 0, 0, 1, 51, 60, 1, 0}},
  };
  for (const MouseStep& step : steps) {
    SCOPED_TRACE(step.what);
    // Emptied before each step so that the count of one below covers this step alone.
    RecordedEvents().clear();
    Push(step.make(SdlWindowId(window)));
    wmProcessEvents();
    ASSERT_EQ(RecordedEvents().size(), 1u);
    const wm_event_t& event = RecordedEvents()[0];
    EXPECT_EQ(event.type, WM_EV_MOUSE);
    EXPECT_EQ(event.window, window);
    EXPECT_EQ(event.mouse.reserved, 0);
    const int32_t got[10] = {event.mouse.action, event.mouse.left,    event.mouse.right, event.mouse.middle,
                             event.mouse.wheelUp, event.mouse.wheelDown, event.mouse.x,     event.mouse.y,
                             event.mouse.dx,     event.mouse.dy};
    // The field number in a failure is the index into the expected array, counted from 0 for the
    // action.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(got[i], step.expected[i]) << "field " << i;
  }
}

TEST_F(WindowTest, SidewaysWheelAndExtraButtonsMakeNoEvent) {
  wm_window_t* window = ShownWindow();
  ASSERT_NE(window, nullptr);
  // The vertical turn is 0 and only the sideways amount is 3, so neither wheel flag would apply
  // and no event may be sent.
  Push(Wheel(SdlWindowId(window), 0, false, 1, 1, 3));
  Push(Button(SdlWindowId(window), SDL_BUTTON_X1, true, 1, 1));
  wmProcessEvents();
  EXPECT_TRUE(RecordedEvents().empty());
}

// ---- window events ------------------------------------------------------------------------

TEST_F(WindowTest, CloseRequestIsOneEventAndLeavesTheWindowOpen) {
  wm_window_t* window = ShownWindow();
  ASSERT_NE(window, nullptr);
  Push(WindowEvent(SdlWindowId(window), SDL_WINDOWEVENT_CLOSE));
  wmProcessEvents();
  ASSERT_EQ(RecordedEvents().size(), 1u);
  EXPECT_EQ(RecordedEvents()[0].type, WM_EV_CONF);
  EXPECT_EQ(RecordedEvents()[0].conf.what, WM_CONF_CLOSE);
  EXPECT_EQ(RecordedEvents()[0].window, window);
  // A close request is only reported; the window must stay alive and usable until the program
  // destroys it.
  EXPECT_NE(SDL_GetWindowFromID(SdlWindowId(window)), nullptr);
  EXPECT_EQ(wmSwapBuffers(window), 1);
}

TEST_F(WindowTest, SizeChangeReportsAndStoresTheNewSize) {
  wm_window_t* window = ShownWindow(64, 48);
  ASSERT_NE(window, nullptr);
  // Resizes the real window instead of pushing an event, so SDL's own notification is tested along
  // the whole path.
  SDL_SetWindowSize(SdlWindow(window), 160, 120);
  wmProcessEvents();
  ASSERT_FALSE(RecordedEvents().empty());
  // SDL may send more than one event for a resize, so only the last is checked, which must hold
  // the final size.
  const wm_event_t& event = RecordedEvents().back();
  EXPECT_EQ(event.type, WM_EV_CONF);
  EXPECT_EQ(event.conf.what, WM_CONF_SIZE);
  EXPECT_EQ(event.conf.x, 0);
  EXPECT_EQ(event.conf.y, 0);
  EXPECT_EQ(event.conf.width, 160);
  EXPECT_EQ(event.conf.height, 120);
  // The stored size must follow as well, since these options are answered from the framework's
  // side.
  EXPECT_EQ(wmOptions(window, WM_OPT_WIDTH, 0), 160);
  EXPECT_EQ(wmOptions(window, WM_OPT_HEIGHT, 0), 120);
}

TEST_F(WindowTest, ShowingTheWindowSendsASizeEvent) {
  wm_window_t* window = NewWindow(0, 0, 72, 40);
  // The callback is installed before showing, because the size event sent on showing would
  // otherwise have no receiver.
  wmOptions(window, WM_OPT_CALLBACK, reinterpret_cast<intptr_t>(&RecordEvent));
  ASSERT_EQ(wmShowWindow(window), 0);
  wmProcessEvents();
  ASSERT_FALSE(RecordedEvents().empty());
  EXPECT_EQ(RecordedEvents()[0].type, WM_EV_CONF);
  EXPECT_EQ(RecordedEvents()[0].conf.what, WM_CONF_SIZE);
  EXPECT_EQ(RecordedEvents()[0].conf.width, 72);
  EXPECT_EQ(RecordedEvents()[0].conf.height, 40);
}

TEST_F(WindowTest, EventsGoToTheWindowTheyBelongTo) {
  wm_window_t* first = ShownWindow();
  wm_window_t* second = ShownWindow();
  ASSERT_TRUE(first && second);
  // The second window is addressed first, so an event sent to the wrong window or out of order
  // shows up below.
  Push(KeyEvent(SdlWindowId(second), SDL_SCANCODE_A, true));
  Push(KeyEvent(SdlWindowId(first), SDL_SCANCODE_B, true));
  Push(KeyEvent(SdlWindowId(second) + 1000, SDL_SCANCODE_C, true));  // no such window
  wmProcessEvents();
  ASSERT_EQ(RecordedEvents().size(), 2u);
  EXPECT_EQ(RecordedEvents()[0].window, second);
  EXPECT_EQ(RecordedEvents()[1].window, first);
}

TEST_F(WindowTest, WindowWithoutCallbackSwallowsItsEvents) {
  wm_window_t* window = ShownWindow();
  ASSERT_NE(window, nullptr);
  // A value of 0 removes the callback. Events are still taken from the queue and must cause no
  // error.
  wmOptions(window, WM_OPT_CALLBACK, 0);
  Push(WindowEvent(SdlWindowId(window), SDL_WINDOWEVENT_CLOSE));
  Push(Motion(SdlWindowId(window), 3, 4));
  EXPECT_EQ(wmProcessEvents(), 0);
  EXPECT_EQ(errPeekLastError(), 0);
  EXPECT_TRUE(RecordedEvents().empty());
  EXPECT_EQ(window->lastMouseX, 3);  // the record still follows the mouse
}

// ---- options ------------------------------------------------------------------------------

TEST_F(WindowTest, OptionsThatNeedAWindowFailWithErrorOnNull) {
  for (uint32_t option : {3u, 4u, 9u, 10u, 11u, 12u, 13u, 100u, 101u, 102u, 104u, 105u, 106u, 108u}) {
    // Cleared for each option so that 3006 must come from this call and not from the one before.
    errClear();
    EXPECT_EQ(wmOptions(nullptr, option, 0), -1) << option;
    EXPECT_EQ(errPeekLastError(), 3006) << option;
  }
}

TEST_F(WindowTest, DesktopOptionsNeedNoWindow) {
  SDL_DisplayMode desktop;
  // Stops the test on failure, as the mode is uninitialised until SDL fills it.
  ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
  EXPECT_EQ(wmOptions(nullptr, WM_OPT_SCREEN_W, 0), desktop.w);
  EXPECT_EQ(wmOptions(nullptr, WM_OPT_SCREEN_H, 0), desktop.h);
  EXPECT_EQ(wmOptions(nullptr, WM_OPT_SCREEN_BITS, 0), SDL_BYTESPERPIXEL(desktop.format) * 8);
  EXPECT_EQ(wmOptions(nullptr, WM_OPT_SCREEN_HZ, 0), desktop.refresh_rate);
  EXPECT_EQ(errPeekLastError(), 0);
  // wmOptions returns an integer wide enough for a pointer, so string results are cast back.
  const char* adapter = reinterpret_cast<const char*>(wmOptions(nullptr, WM_OPT_DRIVERNAME, 0));
  ASSERT_NE(adapter, nullptr);
  EXPECT_GT(std::strlen(adapter), 0u);
  // 0 is allowed, because the probe reports it when the memory size can't be found; -1 would mean
  // the option failed.
  EXPECT_GE(wmOptions(nullptr, WM_OPT_VIDEOMEM, 0), 0);
}

TEST_F(WindowTest, UnknownOptionsAreAcceptedAndDoNothing) {
  wm_window_t* window = NewWindow(1, 2, 3, 4);
  // Both a window and null must be accepted here: an unknown number is ignored before the window
  // is looked at, so it doesn't raise 3006.
  for (uint32_t option : {2u, 109u, 200u, 0xFFFFu}) {
    EXPECT_EQ(wmOptions(window, option, 1), 0) << option;
    EXPECT_EQ(wmOptions(nullptr, option, 1), 0) << option;
    EXPECT_EQ(errPeekLastError(), 0) << option;
  }
}

TEST_F(WindowTest, PositionAndUserDataRoundTrip) {
  wm_window_t* window = NewWindow(5, 6, 70, 80);
  EXPECT_EQ(wmOptions(window, WM_OPT_X, 0), 5);
  EXPECT_EQ(wmOptions(window, WM_OPT_Y, 0), 6);
  // The first field names an event kind and plays no part in setting a position; only the four
  // numbers after it must come back.
  const wm_conf_t set = {WM_CONF_CLOSE, 11, 12, 130, 140};
  EXPECT_EQ(wmOptions(window, WM_OPT_SETPOS, reinterpret_cast<intptr_t>(&set)), 0);
  wm_conf_t got = {};
  EXPECT_EQ(wmOptions(window, WM_OPT_GETPOS, reinterpret_cast<intptr_t>(&got)), 0);
  EXPECT_EQ(got.x, 11);
  EXPECT_EQ(got.y, 12);
  EXPECT_EQ(got.width, 130);
  EXPECT_EQ(got.height, 140);
  // A null target for the position is tolerated and still returns 0.
  EXPECT_EQ(wmOptions(window, WM_OPT_GETPOS, 0), 0);
  // Only the address serves as a recognisable value, so the variable's type and content don't
  // matter.
  int anything = 0;
  wmOptions(window, WM_OPT_USERDATA, reinterpret_cast<intptr_t>(&anything));
  EXPECT_EQ(wmOptions(window, WM_OPT_GETUSERDATA, 0), reinterpret_cast<intptr_t>(&anything));
}

TEST_F(WindowTest, BorderAndResizableOptionsEditTheStyle) {
  wm_window_t* window = NewWindow(0, 0, 10, 10);
  EXPECT_EQ(window->style, 0x90CE0000u);
  wmOptions(window, WM_OPT_NOBORDER, 1);
  // Removing the border clears the whole style, including the sizing bit 0x00040000 that the
  // default style contains. The resizable option then adds that one bit to the bare style.
  EXPECT_EQ(window->style, 0u);
  wmOptions(window, WM_OPT_RESIZABLE, 1);
  EXPECT_EQ(window->style, 0x00040000u);
  wmOptions(window, WM_OPT_NOBORDER, 0);
  wmOptions(window, WM_OPT_RESIZABLE, 0);
  // The default 0x90CE0000 without the bit 0x00040000 gives 0x90CA0000.
  EXPECT_EQ(window->style, 0x90CA0000u);  // decorated, without the sizing frame
}

TEST_F(WindowTest, OptionsSetBeforeShowingTakeEffectWhenShown) {
  wm_window_t* window = NewWindow(0, 0, 64, 48);
  const wm_conf_t position = {0, 0, 0, 96, 72};
  wmOptions(window, WM_OPT_TITLE, reinterpret_cast<intptr_t>("Before show"));
  wmOptions(window, WM_OPT_RESIZABLE, 1);
  // Comes after the resizable option, yet both SDL flags are expected below, so removing the
  // border must not lose an explicit request for resizing.
  wmOptions(window, WM_OPT_NOBORDER, 1);
  // Replaces the 64x48 given at creation, so the 96x72 found after showing proves that the later
  // value wins.
  wmOptions(window, WM_OPT_SETPOS, reinterpret_cast<intptr_t>(&position));
  wmOptions(window, WM_OPT_HIDECURSOR, 1);
  // Options on a window that hasn't been shown are only remembered; the SDL window is first made
  // by wmShowWindow.
  EXPECT_EQ(SdlWindow(window), nullptr);
  ASSERT_EQ(wmShowWindow(window), 0);
  SDL_Window* sdl = SdlWindow(window);
  EXPECT_STREQ(SDL_GetWindowTitle(sdl), "Before show");
  EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_RESIZABLE);
  EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_BORDERLESS);
  // SDL keeps cursor visibility for the whole process and not per window, so a window that hid the
  // cursor has to undo this when destroyed.
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  int width = 0, height = 0;
  SDL_GetWindowSize(sdl, &width, &height);
  EXPECT_EQ(width, 96);
  EXPECT_EQ(height, 72);
  // Destroying the window brings the cursor back.
  Forget(window);
  wmDestroyWindow(window);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

TEST_F(WindowTest, OptionsOnAShownWindowApplyAtOnce) {
  wm_window_t* window = ShownWindow();
  ASSERT_NE(window, nullptr);
  SDL_Window* sdl = SdlWindow(window);
  wmOptions(window, WM_OPT_TITLE, reinterpret_cast<intptr_t>("Renamed"));
  EXPECT_STREQ(SDL_GetWindowTitle(sdl), "Renamed");
  const wm_conf_t position = {0, 0, 0, 90, 70};
  wmOptions(window, WM_OPT_SETPOS, reinterpret_cast<intptr_t>(&position));
  int width = 0, height = 0;
  SDL_GetWindowSize(sdl, &width, &height);
  EXPECT_EQ(width, 90);
  EXPECT_EQ(height, 70);
  // A new border style hides the window, changes it and shows it again.
  wmOptions(window, WM_OPT_NOBORDER, 1);
  EXPECT_EQ(window->style, 0u);
  // The change of style must end with the window visible again.
  EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN);
  wmOptions(window, WM_OPT_RESIZABLE, 1);
  EXPECT_EQ(window->style, 0x00040000u);
  // Two changes of style must keep the same SDL window, since a new one would get another id and
  // lose its link to the context.
  EXPECT_EQ(SdlWindow(window), sdl);
}

TEST_F(WindowTest, FullScreenOptionOnAShownWindowOnlyLogs) {
  wm_window_t* window = ShownWindow();
  ASSERT_NE(window, nullptr);
  // Taken before the call, since the whole set of flags must stay the same. The record alone
  // changes, to 1.
  const uint32_t flags = SDL_GetWindowFlags(SdlWindow(window));
  EXPECT_EQ(wmOptions(window, WM_OPT_FULLSCREEN, 1), 0);
  EXPECT_EQ(window->fullscreen, 1);
  EXPECT_EQ(SDL_GetWindowFlags(SdlWindow(window)), flags);
  EXPECT_NE(Log().find("()]  ! TODO: switch fullscreen (WM.cpp:"), std::string::npos);
}

// ---- start-up failures --------------------------------------------------------------------

class WindowStartTest : public WindowTest {
 protected:
  // Keeps the fixture from calling wmInit, so that the test can change the library name first and
  // make the call itself.
  bool StartsWindowManager() const override { return false; }
  void TearDown() override {
    // Put back here and not in the test body, so the name is right again however the body ends. It
    // also happens before the base class cleans up.
    gl_libName = "libGL.so.1";
    WindowTest::TearDown();
  }
};

TEST_F(WindowStartTest, MissingGLLibraryFailsInitWithError3001) {
  gl_libName = "libVelmoraNoSuchGL.so.1";
  EXPECT_EQ(wmInit(), -1);
  // wmInit reports the failure as 3001, whereas gl_stub called directly leaves
  // SYS_ERR_LIB_NOT_FOUND.
  EXPECT_EQ(errPeekLastError(), 3001);
  const std::string log = Log();
  // The log must show the failure at each level: the loader names the library it tried, reports
  // that it failed, and the start-up code then adds the fatal line.
  EXPECT_NE(log.find("[wm][gl][wgl.cpp:"), std::string::npos) << log;
  EXPECT_NE(log.find("()] loading libVelmoraNoSuchGL.so.1 ...\n"), std::string::npos) << log;
  EXPECT_NE(log.find("()] ... failed.\n"), std::string::npos) << log;
  EXPECT_NE(log.find("()]  ! FATAL ERROR in WGL initialization.\n"), std::string::npos) << log;
}

}  // namespace
