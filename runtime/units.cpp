// The runtime's start sequence.
#include "runtime/units.h"

#include "framework/image/TL.h"
#include "runtime/gl.h"
#include "runtime/glu.h"
#include "runtime/texcache.h"
#include "runtime/window.h"

namespace {

void startTextureLoader() { txInit(nullptr); }

void registerTextureLoaderUnit() {
  RegisterInitCall("Texture loader ...", kSlotTextureLoader, startTextureLoader);
  RegisterExitCall("Uninit texture loader ...", kSlotTextureLoader, nullptr);
}

void startChainedUnits(int argc, char** argv, const RuntimeUnits& units) {
  BindingUnitStart(argc, argv);
  RegisterWindowUnit();
  if (units.dialogUnit) units.dialogUnit();
  RegisterGLUnit();
  RegisterGLUUnit();
  registerTextureLoaderUnit();
}

void startUnitsOnOpenWindow() {
  InitGLUnit();
  InitGLUUnit();
  glInitExt();
}

}  // namespace

void StartRuntimeUnits(int argc, char** argv, const RuntimeUnits& units) {
  if (units.onOpenWindow) {
    startUnitsOnOpenWindow();
  } else {
    startChainedUnits(argc, argv, units);
  }
  if (units.errorUnit) ErrorUnitStart();
  if (units.messageShower) SetMessageShower(units.messageShower);
  TexCacheReset();
}
