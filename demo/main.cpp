// The demo's main program: unit start sections in their fixed order, the subsystem start
// chain, the asset pack, the window, and the show, or a frame-counted capture of it into
// pictures or a video file.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "demo/bench.h"
#include "demo/dialogs.h"
#include "demo/scenes/scenes.h"
#include "demo/switches.h"
#include "demo/timeline.h"
#include "engine/scene/scene.h"
#include "framework/base/cfg.h"
#include "framework/base/file.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"
#include "framework/base/path.h"
#include "framework/base/time.h"
#include "runtime/binding.h"
#include "runtime/capture.h"
#include "runtime/units.h"
#include "runtime/video.h"
#include "runtime/window.h"

namespace {

constexpr int kUsageError = 2;

// The units' start sections, in their fixed order: the dialog unit after the window unit.
void StartUnits(int argc, char** argv) {
  StartRuntimeUnits(argc, argv, {.dialogUnit = DialogUnitStart, .errorUnit = true});
  SceneEngineStart();
}

// The pack beside the program; a missing pack is fine while the assets lie there as loose files.
// No pack is fine (the assets may lie beside the program); a pack that is there but
// refused is fatal with its reason, not a puzzling "File not found" later.
void MountAssetPack() {
  char* pack = SYS_PathGet(SYS_PATH_PROGRAM, "velmora.dat");
  const bool refused = SYS_FilePackOpen(pack) != 0 && access(pack, F_OK) == 0;
  SYS_MemFree(&pack);
  if (refused) FatalError((std::string("Damaged asset pack: ") + SYS_FilePackWhy()).c_str());
}

// A capture takes the setup dialog's initial choices without asking, then its own size;
// it is windowed, without sound and without waiting for the display's refresh.
CaptureOptions captureOptions;
SetupDialog_t setupDialog = nullptr;

// Without -size the dialog's initial choices give the size; with it the dialog is not needed.
int32_t CaptureSetupDialog() {
  if (captureOptions.width > 0) {
    demoSettings.width = captureOptions.width;
    demoSettings.height = captureOptions.height;
  } else if (setupDialog) {
    setupDialog();
  } else {
    demoSettings.width = 1024;
    demoSettings.height = 576;
  }
  demoSettings.fullScreen = 0;
  demoSettings.vsync = 0;
  demoSettings.noSound = -1;
  return 0;
}

// Errors of a capture go to standard error: nobody is there to close a dialog.
void PrintMessage(const char* text) { fprintf(stderr, "Error!: %s\n", text ? text : ""); }

void PrepareCapture() {
  UseOffscreenVideoWithoutDisplay();
  SYS_CfgAdd("-default");
  setupDialog = demoSetupDialog;
  demoSetupDialog = CaptureSetupDialog;
  SetMessageShower(PrintMessage);
}

// A capture, a video export or the benchmark on the open window: the show prepared as for
// playing, the mode run, the window closed. A video export renders like a capture and
// ffmpeg encodes the frames and the soundtrack; the benchmark draws without sound and
// without waiting for the display's refresh.
template <typename Mode>
int32_t runOffline(Mode mode) {
  PrepareShow();
  int32_t code = mode();
  CloseDemoWindow();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  if (WantsHelp(argc, argv)) {
    fputs(kDemoUsage, stdout);
    return EXIT_SUCCESS;
  }
  StartUnits(argc, argv);
  std::string error;
  int32_t startMs = 0;
  if (!ReadCaptureOptions(&captureOptions, &error) || !ReadStartTime(&startMs, &error)) {
    fprintf(stderr, "velmora: %s\n%s", error.c_str(), kDemoUsage);
    SYS_BaseDone();
    return kUsageError;
  }
  captureOptions.drawFrame = DrawShowFrame;
  const bool capturing = !captureOptions.directory.empty();
  const bool exporting = !captureOptions.video.empty();
  const bool benchmarking = !capturing && !exporting && WantsBenchmark();
  // An export that cannot start fails before the window opens and the assets load.
  std::string ffmpeg;
  if (exporting && !CheckVideoExport(captureOptions, &ffmpeg, &error)) {
    fprintf(stderr, "video: %s\n", error.c_str());
    SYS_BaseDone();
    return EXIT_FAILURE;
  }
  if (capturing || exporting || benchmarking) PrepareCapture();
  if (SYS_CfgGet("immediate", SYS_CFG_FLAG) == 1) sceneFastPath = false;

  RunInitChain();
  MountAssetPack();
  OpenShowWindow();
  debugFlag = SYS_CfgGet("debug", SYS_CFG_FLAG) == 1 ? 1 : 0;
  int32_t code = capturing      ? runOffline([] { return RunCapture(captureOptions); })
                 : exporting    ? runOffline([&ffmpeg] { return RunVideoExport(captureOptions, ffmpeg); })
                 : benchmarking ? runOffline(RunSceneBenchmark)
                                : PlayShow(startMs, nullptr);
  // The normal end skips the stop chain; the base library is still taken down so
  // that the log closes and the leak report is written.
  SYS_BaseDone();
  return code;
}
