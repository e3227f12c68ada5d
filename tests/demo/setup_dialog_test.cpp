// The setup and message dialogs from the shipped descriptions, driven by input pushed
// into SDL's queue between dialog steps. Each run happens in a child process (the
// dialogs keep their widget sets for the whole process, and quitting ends it); the
// child reports what it saw on standard error and through its exit code.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "demo/dialogs.h"
#include "framework/base/cfg.h"
#include "framework/base/mem.h"
#include "runtime/binding.h"
#include "runtime/window.h"
#include "tests/support/dialogs_fixture.h"

namespace {

const int kReported = 3;  // exit code of a child that returned from the dialog and reported

// ---- the child's side ----

// The child's base library, kept (and reachable) until the child ends by exit().
BaseRun* childBaseRun = nullptr;

// The function-local static is built on first use and handed out by reference, so a child assigns
// its script with Script() = .... It stays empty until then, which RunScript allows for.
std::function<void(wdg_set_t*, int)>& Script() {
  static std::function<void(wdg_set_t*, int)> script;
  return script;
}
// StartDemoSide installs this as the dialog step hook. The counter belongs to the process and is
// not reset between dialogs, so a second dialog in the same child would go on from the first one's
// step number.
void RunScript(wdg_set_t* set) {
  static int step = 0;
  if (Script()) Script()(set, step++);
}

// Builds the list by appending, so the order of the braces is the order the dialog sees. An empty
// vector gives a null list. The records come from SYS_MemGet and are not released here.
SYS_List_t* Modes(std::vector<wm_videomode_t> modes) {
  SYS_List_t* list = nullptr;
  for (const wm_videomode_t& mode : modes) {
    auto* record = static_cast<wm_videomode_t*>(SYS_MemGet(sizeof(wm_videomode_t), "wmGetVideoModes"));
    *record = mode;
    list = SYS_ListAddLast(list, record);
  }
  return list;
}
// 1024 x 768 is listed at 32 and at 16 bits so that the log test can tell whether the 16-bit entry
// is left out. 1280 x 1024 is missing on purpose: the DisabledSizeIgnored case depends on it.
SYS_List_t* DesktopModes() {
  return Modes({{800, 600, 32, 60}, {1024, 768, 32, 60}, {1024, 768, 16, 60}, {1280, 720, 32, 60},
                {1920, 1080, 32, 60}, {2560, 1440, 32, 60}});
}
// A null list is the empty list, the same value Modes gives for no entries.
SYS_List_t* NoModes() { return nullptr; }

// Aims at the middle of the widget: one at x 100 with width 51 is clicked at x 125. For an unknown
// id the assertion leaves this function before any input is pushed, and the script then goes on
// with its next step.
void ClickWidget(wdg_set_t* set, int32_t id) {
  wdg_widget_t* widget = wdgGetById(set, id);
  ASSERT_NE(widget, nullptr) << id;
  int32_t x = 0, y = 0, w = 0, h = 0;
  wdgGetPos(widget, &x, &y);
  wdgGetSize(widget, &w, &h);
  // The motion goes into the queue ahead of the click and to the same point, so the pointer is
  // already over the widget when the button event is handled.
  PushMotion(wdgGetWindow(set), x + w / 2, y + h / 2);
  PushClick(wdgGetWindow(set), x + w / 2, y + h / 2);
}

// Prints to standard error because EXPECT_EXIT matches its pattern against that stream. The order
// of the six numbers is the one ChoiceCase::settings is written in, so the two must change
// together.
void ReportSettings() {
  fprintf(stderr, "settings %d %d %d %d %d %d\n", demoSettings.width, demoSettings.height, demoSettings.fullScreen,
          demoSettings.vsync, demoSettings.noSound, demoSettings.textureQuality);
}

// Brings up what the demo has before its dialog (base library, window manager, error
// callback, dialog unit) in a directory holding the shipped descriptions and fonts.
void StartDemoSide(std::vector<std::string> arguments, VideoModeSource_t modes) {
  // The verbose switch goes in front of the test's own arguments: {"-default"} becomes -v
  // -default.
  arguments.insert(arguments.begin(), "-v");
  childBaseRun = new BaseRun(arguments);
  // The exit codes 90 to 98 each belong to one place in this file, so the code in a failed
  // EXPECT_EXIT tells where the child stopped. None of them equals 0, 1 or kReported, the codes
  // the tests expect.
  if (wmInit() != 0) exit(90);
  ErrorUnitStart();
  DialogUnitStart();
  // The mode source and the step hook have to be in place before a dialog runs: the first decides
  // which sizes are on offer, and without the second nothing would press a button.
  SetVideoModeSource(modes);
  SetDialogStepHook(RunScript);
}

// Steps of a script: after the first step (the dialog is shown), clicks and keys.
using Action = std::function<void(wdg_set_t*)>;
// The lambda keeps its own copy of the actions, since the parameter is gone by the time the dialog
// calls it.
std::function<void(wdg_set_t*, int)> Steps(std::vector<Action> actions) {
  return [actions](wdg_set_t* set, int step) {
    // With two actions, step 0 does nothing, step 1 runs actions[0], step 2 runs actions[1], and
    // later steps only wait for the dialog to end, until step 201 gives up.
    if (step >= 1 && step <= int(actions.size())) actions[step - 1](set);
    if (step > 200) exit(91);  // the dialog never finished
  };
}
// Holds just the id and looks the widget up when the step runs, because the widget set does not
// exist yet while the script is being put together.
Action Click(int32_t id) {
  return [id](wdg_set_t* set) { ClickWidget(set, id); };
}
Action Key(SDL_Scancode key) {
  return [key](wdg_set_t* set) { PushKeyRelease(wdgGetWindow(set), key); };
}
Action Close() {
  return [](wdg_set_t* set) { PushClose(wdgGetWindow(set)); };
}

// ---- the parent's side ----

class SetupDialogTest : public testing::Test {
 protected:
  void SetUp() override {
    // In this style each child is the test program started afresh, running the test again up to
    // its EXPECT_EXIT. SetUp and a Remove ahead of the EXPECT_EXIT therefore take effect in the
    // child too, and it inherits no SDL state from the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    UseOffscreenVideoWithoutDisplay();
    dir_ = std::make_unique<TempDir>();
    CopyDialogFonts(dir_->path());
    for (const char* name : {"cfg.xml", "msgbox.xml"})
      std::filesystem::copy_file(std::filesystem::path(VELMORA_ASSETS) / name, dir_->path() / name);
  }
  void Remove(const char* name) { std::filesystem::remove(dir_->path() / name); }

 private:
  std::unique_ptr<TempDir> dir_;
};

// The clicks are widget ids, pressed in order, one per dialog step. The settings text is searched
// for in the child's output; its closing newline pins the end of the last number. Full screen
// reads as -1 when on, the other switches as 1.
struct ChoiceCase {
  const char* name;
  std::vector<int32_t> clicks;
  const char* settings;  // width height fullScreen vsync noSound textureQuality
};

class SetupChoices : public SetupDialogTest, public testing::WithParamInterface<ChoiceCase> {};

// For {109, 122, 122} the script has four actions: three clicks in steps 1 to 3 and Enter in step
// 4. RunSetupDialog must then return 0, or the child ends with 92 before it reports.
TEST_P(SetupChoices, EnterStartsWithTheChoices) {
  EXPECT_EXIT(
      {
        StartDemoSide({}, DesktopModes);
        std::vector<Action> actions;
        for (int32_t id : GetParam().clicks) actions.push_back(Click(id));
        actions.push_back(Key(SDL_SCANCODE_RETURN));
        Script() = Steps(actions);
        if (RunSetupDialog() != 0) exit(92);
        ReportSettings();
        exit(kReported);
      },
      testing::ExitedWithCode(kReported), std::string("settings ") + GetParam().settings);
}

// In these cases 122 toggles full screen and 101 to 109 pick sizes, which count only in full
// screen; windowed gives 1024 x 576. LastSizeWins goes 102, 109, 101, 101 and ends at 800 x 600,
// so a second click on the chosen size does not clear it.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetupChoices,
    testing::Values(
        // The description's initial state: windowed, vertical sync on, sound on, quality high.
        ChoiceCase{"Initial", {}, "1024 576 0 1 0 0\n"},
        // 1920 x 1080, then the windowed box: still the 1024 x 576 window.
        ChoiceCase{"SizeThenWindowed", {109, 122, 122}, "1024 576 0 1 0 0\n"},
        ChoiceCase{"FullScreenSize", {109, 122}, "1920 1080 -1 1 0 0\n"},
        ChoiceCase{"LastSizeWins", {122, 102, 109, 101, 101}, "800 600 -1 1 0 0\n"},
        // 1280 x 1024 is not a mode of the display: its button stays disabled.
        ChoiceCase{"DisabledSizeIgnored", {122, 103, 105}, "1280 720 -1 1 0 0\n"},
        ChoiceCase{"QualitySoundSync", {117, 120, 121, 116}, "1024 576 0 0 1 1\n"}),
    [](const testing::TestParamInfo<ChoiceCase>& info) { return info.param.name; });

// The log is read after SYS_BaseDone, once the base library is shut down. The child prints a line
// for each text it misses, and since the pattern is anchored at both ends, a single such line
// before "done" fails the test.
TEST_F(SetupDialogTest, StartButtonStartsAndTheLogShowsTheOutcome) {
  EXPECT_EXIT(
      {
        StartDemoSide({}, DesktopModes);
        Script() = Steps({Click(1000)});
        RunSetupDialog();
        SYS_BaseDone();
        std::string log = ReadText("debug.log");
        for (const char* line : {"[cfg] yep.", "[cfg] - 1920x1080 32bits", "anyad\n", "anyad1\n", "[cfg] width: 1024",
                                 "[cfg] height: 576", "[cfg] windowed: true", "[cfg] vsync on", "[cfg] sound on",
                                 "[cfg] texture quality high"})
          if (log.find(line) == std::string::npos) fprintf(stderr, "missing: %s\n", line);
        if (log.find("32bits") != std::string::npos && log.find("16bits") != std::string::npos)
          fprintf(stderr, "logged a 16-bit mode\n");
        fprintf(stderr, "done\n");
        exit(kReported);
      },
      testing::ExitedWithCode(kReported), "^done\n$");
}

// CreateDemoWindow must not return here: the process has to end with 0 from inside the dialog,
// while reaching the last line would give kReported. The script prints the state of demoWindow
// just before it quits.
TEST_F(SetupDialogTest, QuittingEndsTheProcessWithZeroBeforeAnyDemoWindow) {
  for (auto [name, action] : std::vector<std::pair<const char*, Action>>{
           {"escape", Key(SDL_SCANCODE_ESCAPE)}, {"close", Close()}, {"quit button", Click(23)}}) {
    SCOPED_TRACE(name);
    EXPECT_EXIT(
        {
          StartDemoSide({}, DesktopModes);
          Script() = Steps({[action](wdg_set_t* set) {
            fprintf(stderr, "demo window: %s\n", demoWindow ? "open" : "none");
            action(set);
          }});
          int32_t width = 0;
          int32_t height = 0;
          int32_t fullScreen = 0;
          CreateDemoWindow("Velmora", &width, &height, &fullScreen);
          exit(kReported);
        },
        testing::ExitedWithCode(0), "demo window: none");
  }
}

// The mode list is still logged with -default, but "anyad", which the start button test does find,
// must be absent. The settings keep the values of the Initial case.
TEST_F(SetupDialogTest, DefaultSwitchSkipsTheDialog) {
  EXPECT_EXIT(
      {
        StartDemoSide({"-default"}, DesktopModes);
        Script() = [](wdg_set_t*, int) { exit(93); };  // no step may run
        RunSetupDialog();
        SYS_BaseDone();
        std::string log = ReadText("debug.log");
        bool logged = log.find("[cfg] yep.") != std::string::npos &&
                      log.find("[cfg] - 800x600 32bits") != std::string::npos &&
                      log.find("anyad") == std::string::npos;
        ReportSettings();
        exit(logged ? kReported : 94);
      },
      testing::ExitedWithCode(kReported), "settings 1024 576 0 1 0 0");
}

// Step 1 inspects the buttons, then full screen is switched on, the disabled 101 is clicked and
// Enter pressed. The demo still starts, at 800 x 600. Because the pattern begins with the grey
// line, an "enabled" line printed earlier would fail it.
TEST_F(SetupDialogTest, WithoutDisplayModesEverySizeStaysDisabled) {
  EXPECT_EXIT(
      {
        StartDemoSide({}, NoModes);
        Script() = Steps({[](wdg_set_t* set) {
                            for (int32_t id = 101; id <= 110; ++id)
                              if (!wdgIsDisabled(wdgGetById(set, id))) fprintf(stderr, "enabled: %d\n", id);
                            // Colours are floats from 0 to 1. Adding a half rounds to the nearest
                            // step, so a stored 100 / 255 that comes back as 99.99 gives 100 and
                            // not 99.
                            const float* grey = wdgGetById(set, 105)->style.colours[WDG_COLOUR_TEXT];
                            fprintf(stderr, "grey %d\n", int(grey[0] * 255 + 0.5f));
                          },
                          Click(122), Click(101), Key(SDL_SCANCODE_RETURN)});
        RunSetupDialog();
        SYS_BaseDone();
        if (ReadText("debug.log").find("[cfg] ! no available video modes?") == std::string::npos) exit(95);
        ReportSettings();
        exit(kReported);
      },
      testing::ExitedWithCode(kReported), "^grey 100\nsettings 800 600 -1 1 0 0\n$");
}

// The error dialog takes the setup dialog's place, so the script first checks which set it was
// given. Widget 100 carries the message and 23 closes it. The process then ends with 1 inside
// RunSetupDialog, and the kReported exit is not reached.
TEST_F(SetupDialogTest, MissingSetupDescriptionShowsTheMessageDialogAndEndsWithOne) {
  Remove("cfg.xml");
  EXPECT_EXIT(
      {
        StartDemoSide({}, DesktopModes);
        Script() = Steps({[](wdg_set_t* set) {
          if (set != MessageDialogSet()) exit(96);
          fprintf(stderr, "message: %s\n", wdgGetById(set, 100)->title);
          ClickWidget(set, 23);
        }});
        RunSetupDialog();
        exit(kReported);
      },
      testing::ExitedWithCode(1), "message: File not found: cfg\\.xml\\.");
}

// The reported name is msgbox.xml and not cfg.xml: the failure to open the message dialog is the
// one that reaches standard error.
TEST_F(SetupDialogTest, MissingMessageDescriptionFallsBackWithoutWaiting) {
  Remove("cfg.xml");
  Remove("msgbox.xml");
  EXPECT_EXIT(
      {
        StartDemoSide({}, DesktopModes);
        Script() = [](wdg_set_t*, int) { exit(97); };  // no dialog may run
        RunSetupDialog();
        exit(kReported);
      },
      testing::ExitedWithCode(1), "Error!: File not found: msgbox\\.xml\\.");
}

// Unlike the setup dialog, closing this one returns to the caller. The text is read back from
// widget 100 after that, which relies on the set outliving its dialog.
TEST_F(SetupDialogTest, MessageDialogClosesOnEnterEscapeOrClose) {
  for (auto [name, action] : std::vector<std::pair<const char*, Action>>{
           {"enter", Key(SDL_SCANCODE_RETURN)}, {"escape", Key(SDL_SCANCODE_ESCAPE)}, {"close", Close()}}) {
    SCOPED_TRACE(name);
    EXPECT_EXIT(
        {
          StartDemoSide({}, DesktopModes);
          Script() = Steps({action});
          ShowMessageBox("Something failed.");
          fprintf(stderr, "closed: %s\n", wdgGetById(MessageDialogSet(), 100)->title);
          exit(kReported);
        },
        testing::ExitedWithCode(kReported), "closed: Something failed\\.");
  }
}

// A frame of the setup dialog, pointer over the start button, saved as a PNG for a look;
// the pixels show the enabled and disabled size buttons apart.
TEST_F(SetupDialogTest, RendersAReadableFrame) {
  // Two steps are needed: the pointer motion pushed in the first has to be handled before the
  // second draws the hovered button. The child ends inside the second step, so a return from
  // RunSetupDialog is a failure (98).
  EXPECT_EXIT(
      {
        StartDemoSide({}, DesktopModes);
        Script() = Steps({[](wdg_set_t* set) { PushMotion(wdgGetWindow(set), 430, 340); },
                          [](wdg_set_t* set) {
                            DrawnFrame frame = DrawAndRead(set);
                            pxBitmap bitmap = txCreateDummy(TX_SUB_RGBA32, frame.width, frame.height);
                            // The writers take blue, green, red order.
                            for (size_t i = 0; i < frame.rgba.size(); i += 4) {
                              // Red and blue trade places, so the pixel 10, 20, 30 is stored as
                              // 30, 20, 10. Alpha is forced to 255 to keep the picture opaque.
                              uint8_t* p = bitmap->image[0] + i;
                              p[0] = frame.rgba[i + 2];
                              p[1] = frame.rgba[i + 1];
                              p[2] = frame.rgba[i];
                              p[3] = 255;
                            }
                            bitmap->type = TX_TYPE_BGR;
                            int32_t saved = txSave(TX_FILTER_PNG, VELMORA_SHOT, bitmap);
                            txFree(&bitmap);
                            // Brightest text pixel inside an enabled (101) and a disabled (105) button.
                            auto brightest = [&](int32_t id) {
                              wdg_widget_t* w = wdgGetById(set, id);
                              int best = 0;
                              // A margin of two pixels on each side keeps the button's edge out of
                              // the search: a button at x 10 with width 100 is scanned from x 12
                              // to 107.
                              for (int32_t y = w->y + 2; y < w->y + w->height - 2; ++y)
                                for (int32_t x = w->x + 2; x < w->x + w->width - 2; ++x)
                                  best = std::max(best, int(frame.at(x, y)[1]));
                              return best;
                            };
                            // The disabled text is grey 100, hence the limit of 110, while enabled
                            // text must pass 180; the gap leaves room for smoothed glyph edges.
                            // The last number is the blue value of a pixel on the hovered button.
                            fprintf(stderr, "saved %d size %dx%d enabled %s disabled %s hover %d\n", saved,
                                    frame.width, frame.height, brightest(101) > 180 ? "bright" : "dim",
                                    brightest(105) < 110 ? "grey" : "bright",
                                    int(frame.at(365, 330)[2]));
                            exit(kReported);
                          }});
        RunSetupDialog();
        exit(98);
      },
      testing::ExitedWithCode(kReported), "saved 0 size 520x376 enabled bright disabled grey hover 232");
}

}  // namespace
