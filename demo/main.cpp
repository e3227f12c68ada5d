// The demo's main program: unit start sections in their fixed order, the
// subsystem start chain, the asset pack, the window, and the show.
#include <cstdlib>

#include "demo/binding.h"
#include "demo/gl.h"
#include "demo/glu.h"
#include "demo/window.h"
#include "framework/base/cfg.h"
#include "framework/base/file.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"
#include "framework/base/path.h"
#include "framework/base/time.h"
#include "framework/image/TL.h"

namespace {

void StartTextureLoader() { txInit(nullptr); }

void RegisterTextureLoaderUnit() {
  RegisterInitCall("Texture loader ...", 4, StartTextureLoader);
  RegisterExitCall("Uninit texture loader ...", 4, nullptr);
}

// The units' start sections, in their fixed order.
void StartUnits(int argc, char** argv) {
  BindingUnitStart(argc, argv);
  RegisterWindowUnit();
  RegisterGLUnit();
  RegisterGLUUnit();
  RegisterTextureLoaderUnit();
  ErrorUnitStart();
}

// The pack beside the program; a missing pack is fine while the assets lie there as loose files.
void MountAssetPack() {
  char* pack = SYS_PathGet(1, "velmora.dat");
  SYS_FilePackOpen(pack);
  SYS_MemFree(&pack);
}

}  // namespace

int main(int argc, char** argv) {
  StartUnits(argc, argv);
  RunInitChain();
  MountAssetPack();
  int32_t width = 800, height = 600, fullScreen = 0;
  CreateDemoWindow("Velmora", &width, &height, &fullScreen);
  debugFlag = SYS_CfgGet("debug", SYS_CFG_FLAG) == 1 ? 1 : 0;
  SYS_TimerReset();
  CloseDemoWindow();
  // The normal end skips the stop chain; the base library is still taken down so
  // that the log closes and the leak report is written.
  SYS_BaseDone();
  return EXIT_SUCCESS;
}
