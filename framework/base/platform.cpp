/*
 * Writes each message to standard error and flushes it before the one stored handler runs, so the
 * text is out even if that handler blocks.
 */
#include "framework/base/platform.h"

#include <cstdio>

namespace {
SYS_MessageBoxHandler_t messageBoxHandler = nullptr;
}

void SYS_SetMessageBoxHandler(SYS_MessageBoxHandler_t handler) { messageBoxHandler = handler; }

void SYS_ShowMessageBox(const char* caption, const char* text) {
  fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
  fflush(stderr);
  if (messageBoxHandler) messageBoxHandler(caption, text);
}
