// Screen-saver guard over SDL's screen-saver switch. SDL has one switch for the screen
// saver and the monitor power-off, so both settings are read from and written to it.
#include "framework/window/dpms.h"

#include <SDL.h>

#include "framework/base/log.h"

namespace {

struct Setting {
  int32_t queried;  // 1 when the current setting could be read
  int32_t value;
};
Setting screenSaver = {};
Setting powerOff = {};

Setting ReadSetting() {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return {0, 0};
  return {1, SDL_IsScreenSaverEnabled() ? 1 : 0};
}

void WriteSetting(int32_t enabled) {
  if (enabled)
    SDL_EnableScreenSaver();
  else
    SDL_DisableScreenSaver();
}

}  // namespace

int32_t dpmsInit() {
  screenSaver = ReadSetting();
  powerOff = ReadSetting();
  SYS_LOG(SYS_LOG_VERBOSE, "[wm][dpms]", "ScreenSaver: %d (%d)\n", screenSaver.queried, screenSaver.value);
  SYS_LOG(SYS_LOG_VERBOSE, "[wm][dpms]", "DPMS: %d (%d)\n", powerOff.queried, powerOff.value);
  return 0;
}

int32_t dpmsEnable(int32_t flag) {
  SYS_LOG(SYS_LOG_VERBOSE, "[wm][dpms]", "ScreenSaver & DPMS %s.\n", flag ? "enabled" : "disabled");
  if (screenSaver.queried || powerOff.queried) WriteSetting(flag);
  return 0;
}

int32_t dpmsRestore() {
  // Both settings share SDL's switch; the screen saver's reading decides when it was read.
  if (screenSaver.queried)
    WriteSetting(screenSaver.value);
  else if (powerOff.queried)
    WriteSetting(powerOff.value);
  return 0;
}
