// The framework's bail-out idiom and the one table of error texts.
//
//   if (!file) return errFail(SYS_ERR_NOT_FOUND);          // int32_t functions: -1
//   if (!bitmap) return errFailNull(TX_ERR_MEMORY);        // pointer functions: null
//   if (bad) return errFailEx(SYS_ERR_INVALID, reason);    // with a text for the callback
//
// Each sets the process-wide last error and yields the failure value, so an error path
// is one line. errText gives the short text of any framework error code.
#pragma once
#include <cstddef>
#include <cstdint>

#include "framework/base/main.h"

inline int32_t errFail(int32_t code) {
  errSetLastError(code);
  return -1;
}

inline int32_t errFailEx(int32_t code, const char* text) {
  errSetLastErrorEx(code, text);
  return -1;
}

inline std::nullptr_t errFailNull(int32_t code) {
  errSetLastError(code);
  return nullptr;
}

inline std::nullptr_t errFailNullEx(int32_t code, const char* text) {
  errSetLastErrorEx(code, text);
  return nullptr;
}

// Short lower-case text of a framework error code ("file not found"); "unknown error"
// for a code no subsystem defines.
const char* errText(int32_t code);
