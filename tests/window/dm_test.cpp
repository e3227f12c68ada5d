/*
 * Checks display modes, the screen-saver guard and the adapter probe of the window layer. The mode
 * tests ask SDL about display 0 at run time and compare the framework's answers with it, so they
 * don't depend on one screen size. The guard tests set SDL's screen-saver switch first and read it
 * back after the calls. The probe tests start no window manager: they write a small tree of card
 * directories under a temporary directory, point the probe at it with ddSetSysRoot, and check
 * names and sizes through the getters and debug.log.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/base/list.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"
#include "framework/window/ddraw.h"
#include "framework/window/dm.h"
#include "framework/window/dpms.h"
#include "tests/support/window_fixture.h"

namespace {

// Depth is counted from whole bytes per pixel, so a format with 24 colour bits stored in 4 bytes
// gives 32, not 24. SdlModes uses the same rule, which keeps the two comparable.
wm_videomode_t SdlDesktop() {
  SDL_DisplayMode mode = {};
  SDL_GetDesktopDisplayMode(0, &mode);
  return {mode.w, mode.h, static_cast<int32_t>(SDL_BYTESPERPIXEL(mode.format)) * 8,
          static_cast<float>(mode.refresh_rate)};
}

// ---- display modes ------------------------------------------------------------------------

TEST_F(WindowTest, DesktopModeIsReadAndLogged) {
  const wm_videomode_t desktop = SdlDesktop();
  EXPECT_EQ(dmDesktopMode()->width, desktop.width);
  EXPECT_EQ(dmDesktopMode()->height, desktop.height);
  EXPECT_EQ(dmDesktopMode()->bits, desktop.bits);
  char line[128];
  // The text starts at "()]" so the function name and source line logged before it may change
  // freely. A 60 Hz desktop gives for example "1920x1080 60.00Hz 32bits".
  snprintf(line, sizeof line, "()] Screen size: %dx%d %.2fHz %dbits\n", desktop.width, desktop.height,
           static_cast<double>(desktop.hz), desktop.bits);
  EXPECT_NE(Log().find(std::string("[wm][dm][dm.cpp:")), std::string::npos);
  EXPECT_NE(Log().find(line), std::string::npos) << line;
}

// The display's modes as SDL lists them, without entries that have no size; the desktop
// mode when that leaves none.
std::vector<wm_videomode_t> SdlModes() {
  std::vector<wm_videomode_t> modes;
  for (int i = 0; i < SDL_GetNumDisplayModes(0); ++i) {
    SDL_DisplayMode mode;
    // The return value is tested first because mode is uninitialised until SDL fills it.
    if (SDL_GetDisplayMode(0, i, &mode) == 0 && mode.w > 0 && mode.h > 0)
      modes.push_back({mode.w, mode.h, static_cast<int32_t>(SDL_BYTESPERPIXEL(mode.format)) * 8,
                       static_cast<float>(mode.refresh_rate)});
  }
  if (modes.empty()) modes.push_back(SdlDesktop());
  return modes;
}

TEST_F(WindowTest, VideoModeListFollowsTheDisplaysOrder) {
  const std::vector<wm_videomode_t> expected = SdlModes();
  SYS_List_t* modes = wmGetVideoModes();
  ASSERT_NE(modes, nullptr);
  size_t index = 0;
  for (SYS_List_t* node = modes; node; node = node->next, ++index) {
    // Stops the test before expected is read out of range when the framework's list is longer; the
    // count after the loop catches a shorter one.
    ASSERT_LT(index, expected.size());
    const auto* mode = static_cast<const wm_videomode_t*>(node->item);
    EXPECT_EQ(mode->width, expected[index].width);
    EXPECT_EQ(mode->height, expected[index].height);
    EXPECT_EQ(mode->bits, expected[index].bits);
    EXPECT_EQ(mode->hz, expected[index].hz);
    EXPECT_GT(mode->width, 0);
    // Each item must be a tracked allocation of exactly one mode record.
    EXPECT_EQ(SYS_MemSize(mode), static_cast<int32_t>(sizeof(wm_videomode_t)));
  }
  EXPECT_EQ(index, expected.size());
  // Takes the address of the head so that it can clear the caller's pointer as well as free the
  // list.
  wmFreeVideoModes(&modes);
  EXPECT_EQ(modes, nullptr);
}

TEST_F(WindowTest, AskingForTheDesktopModeChangesNothingAndLogsNothing) {
  const wm_videomode_t desktop = *dmDesktopMode();
  EXPECT_EQ(wmSetVideoMode(desktop.width, desktop.height, desktop.bits, desktop.hz), 0);
  // A null active mode means that no switch is in force, so a request for the desktop mode must
  // leave it null.
  EXPECT_EQ(dmActiveMode(), nullptr);
  EXPECT_EQ(Log().find("switch to"), std::string::npos);
}

TEST_F(WindowTest, ModeTheDisplayDoesNotOfferIsError3007) {
  // Relies on no display listing a 123x45 mode. The failed request must leave no active mode
  // behind.
  EXPECT_EQ(wmSetVideoMode(123, 45, 32, 59.94f), -1);
  EXPECT_EQ(errPeekLastError(), 3007);
  EXPECT_EQ(dmActiveMode(), nullptr);
  const std::string log = Log();
  EXPECT_NE(log.find("()] switch to 123x45 (59.94Hz) 32 bits\n"), std::string::npos) << log;
  EXPECT_NE(log.find("()]  ! unable to switch to requested mode.\n"), std::string::npos) << log;
}

TEST_F(WindowTest, ModeInForceMakesShownWindowsFullScreenUntilRestored) {
  const wm_videomode_t desktop = *dmDesktopMode();
  // A rate that differs from the desktop's but truncates to 0 Hz: "any rate of this size".
  const float hz = desktop.hz + 0.5f;
  // Size and depth equal the desktop's, so the screen need not really change. Only the rate, say
  // 60.5 against 60, keeps this from being the desktop request that is ignored.
  ASSERT_EQ(wmSetVideoMode(desktop.width, desktop.height, desktop.bits, hz), 0) << Log();
  ASSERT_NE(dmActiveMode(), nullptr);
  EXPECT_EQ(dmActiveMode()->width, desktop.width);
  // No full-screen option is set on this window, so the flag checked below can come only from the
  // mode in force.
  wm_window_t* window = NewWindow(0, 0, desktop.width, desktop.height);
  ASSERT_EQ(wmShowWindow(window), 0);
  EXPECT_TRUE(SDL_GetWindowFlags(SdlWindow(window)) & SDL_WINDOW_FULLSCREEN);
  // Restoring must also act on windows that are already shown, not just clear the active mode.
  EXPECT_EQ(wmRestoreVideoMode(), 0);
  EXPECT_EQ(dmActiveMode(), nullptr);
  EXPECT_FALSE(SDL_GetWindowFlags(SdlWindow(window)) & SDL_WINDOW_FULLSCREEN);
}

TEST_F(WindowTest, RestoreWithoutASwitchDoesNothing) {
  wm_window_t* window = NewWindow(0, 0, 40, 30);
  // Set before showing, because on a window already on screen this option changes only the record.
  wmOptions(window, WM_OPT_FULLSCREEN, 1);
  ASSERT_EQ(wmShowWindow(window), 0);
  EXPECT_TRUE(SDL_GetWindowFlags(SdlWindow(window)) & SDL_WINDOW_FULLSCREEN);
  EXPECT_EQ(wmRestoreVideoMode(), 0);
  // Its own full-screen option keeps the window full screen.
  EXPECT_TRUE(SDL_GetWindowFlags(SdlWindow(window)) & SDL_WINDOW_FULLSCREEN);
}

// ---- screen-saver guard -------------------------------------------------------------------

class ScreenSaverTest : public WindowTest, public testing::WithParamInterface<bool> {};

TEST_P(ScreenSaverTest, GuardSwitchesItOffAndPutsTheSettingBack) {
  const bool before = GetParam();
  // The fixture's wmInit has already switched the saver off, so the starting state is set anew
  // here, and dpmsInit must run after it to pick it up.
  before ? SDL_EnableScreenSaver() : SDL_DisableScreenSaver();
  ASSERT_EQ(dpmsInit(), 0);
  ASSERT_EQ(dpmsEnable(0), 0);
  EXPECT_FALSE(SDL_IsScreenSaverEnabled());
  ASSERT_EQ(dpmsRestore(), 0);
  EXPECT_EQ(SDL_IsScreenSaverEnabled() == SDL_TRUE, before);
  // The number in brackets is the setting found at the start: "ScreenSaver: 1 (0)" when the saver
  // was off before.
  const std::string expected = std::string("()] ScreenSaver: 1 (") + (before ? "1" : "0") + ")\n";
  EXPECT_NE(Log().find(expected), std::string::npos) << Log();
  EXPECT_NE(Log().find(std::string("()] DPMS: 1 (") + (before ? "1" : "0") + ")\n"), std::string::npos);
}

// The run that starts with false shows that restoring puts back the old value rather than just
// switching the saver on.
INSTANTIATE_TEST_SUITE_P(BeforeStart, ScreenSaverTest, testing::Bool());

TEST_F(WindowTest, InitSwitchesTheScreenSaverOffAndDoneRestoresIt) {
  // Undoes the fixture's start so that the next wmInit meets an enabled saver. The wmInit at the
  // end leaves the manager running again, as the body found it.
  wmDone();
  SDL_EnableScreenSaver();
  ASSERT_EQ(wmInit(), 0);
  EXPECT_FALSE(SDL_IsScreenSaverEnabled());
  wmDone();
  EXPECT_TRUE(SDL_IsScreenSaverEnabled());
  ASSERT_EQ(wmInit(), 0);
}

// ---- adapter probe ------------------------------------------------------------------------

class AdapterProbeTest : public testing::Test {
 protected:
  void SetUp() override { run_ = std::make_unique<BaseRun>(std::vector<std::string>{"-v"}); }
  void TearDown() override {
    // Drops the override so that later tests don't go on probing this test's directory.
    ddSetSysRoot(nullptr);
    run_.reset();
  }
  void Card(const std::string& name, const std::string& uevent) {
    std::filesystem::create_directories(dir_.path() / "drm" / name / "device");
    WriteText(dir_.path() / "drm" / name / "device" / "uevent", uevent);
  }
  // Needs Card to have made the device directory first. The sizes are passed as text so that tests
  // can write malformed numbers or leave out the newline.
  void Vram(const std::string& name, const std::string& total, const std::string& used) {
    WriteText(dir_.path() / "drm" / name / "device" / "mem_info_vram_total", total);
    WriteText(dir_.path() / "drm" / name / "device" / "mem_info_vram_used", used);
  }
  std::string Root() const { return (dir_.path() / "drm").string(); }
  // The caller owns the returned block, so it is copied before being freed. A null result becomes
  // "(null)", since building a std::string from a null pointer is undefined.
  std::string Name() {
    char* name = ddGetDriverName();
    std::string copy = name ? name : "(null)";
    SYS_MemFree(&name);
    return copy;
  }

  TempDir dir_;
  std::unique_ptr<BaseRun> run_;
};

TEST_F(AdapterProbeTest, FirstCardNamesTheAdapterAndReportsItsMemory) {
  // card1 is written before card0, yet card0 must name the adapter, so creation order must not
  // count. The connector entry card0-HDMI-A-1 must not be counted as a third adapter.
  Card("card1", "DRIVER=i915\nPCI_CLASS=30000\nPCI_ID=8086:9A49\n");
  Card("card0", "DRIVER=amdgpu\nPCI_ID=1002:73BF\nPCI_SUBSYS_ID=1002:0E3A\n");
  Card("card0-HDMI-A-1", "");
  // In units of 1048576 bytes, 8589934592 is 8192 MB and 1073741824 is 1024 MB, which leaves 7168
  // MB free.
  Vram("card0", "8589934592\n", "1073741824\n");
  ddSetSysRoot(Root().c_str());
  EXPECT_EQ(ddInit(), 0);
  EXPECT_EQ(Name(), "AMD [1002:73BF]");
  EXPECT_EQ(ddCheckVideoMemory(), 8192);
  const std::string log = ReadText(dir_.path() / "debug.log");
  EXPECT_NE(log.find("()] adapters: 2\n"), std::string::npos) << log;
  EXPECT_NE(log.find("()]  - 1: Intel [8086:9A49] (i915)\n"), std::string::npos) << log;
  EXPECT_NE(log.find("()] Total video memory: 8192 MB\n"), std::string::npos) << log;
  EXPECT_NE(log.find("()] Free video memory: 7168 MB\n"), std::string::npos) << log;
}

TEST_F(AdapterProbeTest, NothingToTellGivesUnknownAndZero) {
  // Covers a root that exists but is empty and one that doesn't exist; both must give the same
  // answers without an error.
  for (const std::string& root : {Root(), (dir_.path() / "absent").string()}) {
    std::filesystem::create_directories(dir_.path() / "drm");
    ddSetSysRoot(root.c_str());
    EXPECT_EQ(ddInit(), 0);
    EXPECT_EQ(Name(), "Unknown");
    EXPECT_EQ(ddCheckVideoMemory(), 0);
  }
}

TEST_F(AdapterProbeTest, UnreadableOrOddValuesAreUnknown) {
  Card("card0", "PCI_ID=ABCD:0001\n");  // no driver, vendor not known
  Vram("card0", "lots\n", "0\n");
  Card("card2", "DRIVER=virtio-pci\n");  // no PCI id
  Vram("card2", "1048576", "9999999999");  // used above total counts as unknown
  ddSetSysRoot(Root().c_str());
  // ddInit is not called here after the root changes, so the getters must read the new tree
  // themselves. Without a known vendor only the bracketed id is left.
  EXPECT_EQ(Name(), "[ABCD:0001]");
  // The 1 comes from card2, whose 1048576 bytes make 1 MB; the unreadable total of card0 must not
  // hide it.
  EXPECT_EQ(ddCheckVideoMemory(), 1);
  // The 2 is taken from the name card2, not from its position as second card. Without a PCI id the
  // driver name stands in for the adapter name.
  EXPECT_NE(ReadText(dir_.path() / "debug.log").find("()]  - 2: virtio-pci (virtio-pci)\n"), std::string::npos);
}

}  // namespace
