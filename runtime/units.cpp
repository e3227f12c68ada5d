// The runtime's start sequence.
#include "runtime/units.h"

#include <string>

#include "framework/image/TL.h"
#include "runtime/gl.h"
#include "runtime/glu.h"
#include "runtime/texcache.h"
#include "runtime/window.h"

namespace {

// Brings the runtime up by one of two routes. Normally the window, GL, GLU and texture loader
// units are only registered here, in that order, for the start chain to run later. On a window the
// caller has opened, GL and GLU start at once, and a failure returns before the error unit,
// message shower or texture table is touched.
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

int32_t startUnitsOnOpenWindow(std::string* why) {
  std::string reason;
  // GLU is tried only after GL succeeds, so the reason belongs to the first one that failed.
  if (InitGLUnitChecked(&reason) != 0 || InitGLUUnitChecked(&reason) != 0) {
    if (why) *why = reason;
    return -1;
  }
  glInitExt();
  return 0;
}

}  // namespace

int32_t StartRuntimeUnits(int argc, char** argv, const RuntimeUnits& units, std::string* why) {
  if (units.onOpenWindow) {
    if (startUnitsOnOpenWindow(why) != 0) return -1;
  } else {
    startChainedUnits(argc, argv, units);
  }
  if (units.errorUnit) ErrorUnitStart();
  if (units.messageShower) SetMessageShower(units.messageShower);
  TexCacheReset();
  return 0;
}
