// Display modes over SDL: the desktop mode of the first display, its mode list, and the
// full-screen mode kept in force between wmSetVideoMode and wmRestoreVideoMode.
#include "framework/window/dm.h"

#include <SDL.h>

#include <vector>

#include "framework/base/error.h"
#include "framework/base/list.h"
#include "framework/base/log.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"
#include "framework/window/WM.h"
#include "framework/window/wm_window.h"

namespace {

const int kDisplay = 0;

wm_videomode_t desktopMode = {};
wm_videomode_t activeMode = {};
bool modeActive = false;
bool modeSwitched = false;  // a switch happened; makes the restore act

wm_videomode_t FromSdl(const SDL_DisplayMode& mode) {
  return {mode.w, mode.h, static_cast<int32_t>(SDL_BYTESPERPIXEL(mode.format)) * 8,
          static_cast<float>(mode.refresh_rate)};
}

// The display's modes in its own order. Entries without a size (a headless driver lists
// one) are no modes; a display that lists no real mode offers its desktop mode.
std::vector<wm_videomode_t> DisplayModes() {
  std::vector<wm_videomode_t> modes;
  const int count = SDL_GetNumDisplayModes(kDisplay);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode mode;
    if (SDL_GetDisplayMode(kDisplay, i, &mode) != 0) break;
    if (mode.w > 0 && mode.h > 0) modes.push_back(FromSdl(mode));
  }
  SDL_DisplayMode desktop;
  if (modes.empty() && SDL_GetDesktopDisplayMode(kDisplay, &desktop) == 0 && desktop.w > 0 && desktop.h > 0)
    modes.push_back(FromSdl(desktop));
  return modes;
}

// The display's first mode of that size and depth, at the rate asked (any rate for 0).
bool FindMode(int32_t width, int32_t height, int32_t bits, int32_t hz, wm_videomode_t* found) {
  for (const wm_videomode_t& mode : DisplayModes()) {
    if (mode.width == width && mode.height == height && mode.bits == bits &&
        (hz == 0 || static_cast<int32_t>(mode.hz) == hz)) {
      *found = mode;
      return true;
    }
  }
  return false;
}

}  // namespace

int32_t dmInit() {
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(kDisplay, &mode) == 0) desktopMode = FromSdl(mode);
  SYS_LOG(SYS_LOG_VERBOSE, "[wm][dm]", "Screen size: %dx%d %.2fHz %dbits\n", desktopMode.width,
          desktopMode.height, static_cast<double>(desktopMode.hz), desktopMode.bits);
  return 0;
}

const wm_videomode_t* dmDesktopMode() { return &desktopMode; }

const wm_videomode_t* dmActiveMode() { return modeActive ? &activeMode : nullptr; }

SYS_List_t* wmGetVideoModes() {
  errClear();
  SYS_List_t* list = nullptr;
  for (const wm_videomode_t& mode : DisplayModes()) {
    auto* record = static_cast<wm_videomode_t*>(SYS_MemGet(sizeof(wm_videomode_t), "wmGetVideoModes"));
    if (!record) break;
    *record = mode;
    SYS_List_t* head = SYS_ListAddLast(list, record);
    if (errPeekLastError() != 0) {
      SYS_MemFree(&record);
      break;
    }
    list = head;
  }
  return list;
}

void wmFreeVideoModes(SYS_List_t** list) {
  if (!list || !*list) return;
  for (SYS_List_t* node = *list; node; node = node->next) SYS_MemFree(&node->item);
  SYS_ListRemove(*list);
  *list = nullptr;
}

int32_t wmSetVideoMode(int32_t width, int32_t height, int32_t bits, float hz) {
  errClear();
  if (width == desktopMode.width && height == desktopMode.height && bits == desktopMode.bits &&
      hz == desktopMode.hz)
    return 0;
  SYS_LOG(SYS_LOG_VERBOSE, "[wm][dm]", "switch to %dx%d (%.2fHz) %d bits\n", width, height,
          static_cast<double>(hz), bits);
  wm_videomode_t mode;
  if (!FindMode(width, height, bits, static_cast<int32_t>(hz), &mode)) {
    SYS_LOG(SYS_LOG_VERBOSE, "[wm][dm]", " ! unable to switch to requested mode.\n");
    return errFail(WM_ERR_VIDEOMODE);
  }
  activeMode = mode;
  modeActive = true;
  modeSwitched = true;
  return 0;
}

int32_t wmRestoreVideoMode() {
  errClear();
  if (modeSwitched) {
    modeActive = false;
    wmLeaveDisplayMode();
  }
  return 0;
}
