// The demo's window unit: starts the window manager (slot kSlotWindowManager), opens the
// demo window with the setup dialog's choices, closes it, and reacts to its events.
#pragma once
#include <cstdint>

#include "framework/window/WM.h"

// The demo window, from CreateDemoWindow to CloseDemoWindow.
extern wm_window_t* demoWindow;

// Runs the setup dialog and fills demoSettings. Until a dialog is installed here, the
// dialog's default choices apply: windowed, 1024 x 576.
typedef int32_t (*SetupDialog_t)();
extern SetupDialog_t demoSetupDialog;

// The unit's start section: registers slot kSlotWindowManager ("Window manager ...", whose
// failure is fatal with "WM initialization error.", and "Uninit window manager ...") and
// hands the binding layer CloseDemoWindow and the display-mode restore for its error path.
void RegisterWindowUnit();
// Runs the setup dialog, then opens the window with its GL context (full screen switches
// the display mode first), checks the GL extensions and clears four frames. Width, height
// and the full-screen flag come back from the dialog's choices.
void CreateDemoWindow(const char* title, int32_t* width, int32_t* height, int32_t* fullScreen);
// Hides and destroys the demo window; without one the window manager records error 10.
void CloseDemoWindow();
// The demo window's event callback: Escape and a close request set the quit flag, every
// key sets the last key code, a size change resets the viewport. Always 0.
int32_t OnWindowEvent(wm_event_t* event);

// The demo window's size, taken by OpenShowWindow.
extern int32_t screenWidth, screenHeight;
// round(width / 16 * 9), rounding halves to even.
int32_t LetterboxHeight(int32_t width);
// The 16:9 band in the middle of the window.
void SetLetterboxViewport();
// Clears the whole window, then sets the letterbox viewport.
void ClearWindowToLetterbox();
// Opens the demo window with the setup dialog's choices and takes its size.
void OpenShowWindow();
// Presents the frame: swap buffers, clear the last key code, pump window messages, and
// write pending GL errors as "GL_ERROR:" lines on standard output.
void PresentFrame();
