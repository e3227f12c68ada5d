// Small services the base library needs from the platform layer above it.
#pragma once

// Shows a modal message. The text always goes to standard error (a headless run
// never waits on a box nobody sees); a handler installed by the window layer shows
// it on screen as well.
typedef void (*SYS_MessageBoxHandler_t)(const char* caption, const char* text);
void SYS_ShowMessageBox(const char* caption, const char* text);
void SYS_SetMessageBoxHandler(SYS_MessageBoxHandler_t handler);
