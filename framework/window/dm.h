// Display modes: the desktop mode, the list of modes the display offers, and the switch to
// a full-screen mode and back.
//
// SDL changes the display mode only for a full-screen window, so wmSetVideoMode checks the
// mode against the display's list and keeps it in force; a window shown while a mode is in
// force (or with its full-screen option set) opens full screen in that mode, and
// wmRestoreVideoMode returns such windows to the desktop. Bits per pixel are the storage
// size of a pixel (bytes per pixel times 8), so 24-bit-colour desktops count as 32 bits.
#pragma once
#include <cstdint>

struct SYS_List_t;

struct wm_videomode_t {
  int32_t width, height;
  int32_t bits;  // bits per pixel
  float hz;      // refresh rate, whole hertz as the system reports them (0 when unknown)
};

// Reads the desktop mode of the first display and logs it; 0.
int32_t dmInit();
// The desktop mode read by dmInit (all zero before it).
const wm_videomode_t* dmDesktopMode();
// The mode set by wmSetVideoMode and not yet restored, or null.
const wm_videomode_t* dmActiveMode();

// List of wm_videomode_t (each allocated with the tag "wmGetVideoModes" and owned by the
// caller, like the list nodes), in the display's order; null when the display lists none.
// A display that lists no mode with a size (SDL's headless driver) offers its desktop mode.
SYS_List_t* wmGetVideoModes();
// Switches to the mode; 0, or -1 with error 3007 when the display does not offer it.
// hz 0.0 accepts the display's default rate for that size; other rates are truncated.
int32_t wmSetVideoMode(int32_t width, int32_t height, int32_t bits, float hz);
// Back to the desktop mode when a switch happened; 0.
int32_t wmRestoreVideoMode();
// Releases a list returned by wmGetVideoModes, records and nodes, and sets it to null.
void wmFreeVideoModes(SYS_List_t** list);
