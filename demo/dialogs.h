// The demo's dialogs: the setup dialog ("cfg.xml") that fills demoSettings before the
// demo window opens, and the message dialog ("msgbox.xml") that shows framework errors.
// Both are widget sets run by the framework's widget engine in windows of their own.
#pragma once
#include <cstdint>

#include "framework/widgets/widget.h"

struct SYS_List_t;

// Dialog state, shared by both dialogs.
enum { kDialogRunning = 0, kDialogStart = 1, kDialogQuit = 2 };

// Prepares the framework parts the widget engine needs and loads the message dialog;
// done once (later calls, and calls made while it runs, answer 0 at once).
int32_t DialogEngineStart();
// Runs the setup dialog (unless the "default" switch skips the interaction) and fills
// demoSettings; answers 0. Quitting the dialog ends the process with exit code 0.
int32_t RunSetupDialog();
// Shows the text in the message dialog until the user closes it; answers 0. When the
// dialog cannot be loaded or shown, the text goes to the fatal message box (and standard
// error) instead, so the call never waits for a dialog that does not exist.
int32_t ShowMessageBox(const char* text);

// The dialog unit's start section: makes RunSetupDialog the demo's setup dialog and
// ShowMessageBox the shower of framework errors.
void DialogUnitStart();

// The widget sets, once loaded (null before, or when the description is missing).
wdg_set_t* SetupDialogSet();
wdg_set_t* MessageDialogSet();

// Seams for tests: the source of the display modes (wmGetVideoModes unless replaced; the
// list is released with wmFreeVideoModes), and a call made after every step of a dialog
// loop with the set that runs.
typedef SYS_List_t* (*VideoModeSource_t)();
void SetVideoModeSource(VideoModeSource_t source);
typedef void (*DialogStepHook_t)(wdg_set_t* set);
void SetDialogStepHook(DialogStepHook_t hook);
