// The one table of error texts. Subsystems that define a code of the same number
// share its row, so each row's text covers every name listed beside it.
#include "framework/base/error.h"

#include <iterator>

#include "framework/font/FR.h"
#include "framework/image/TL.h"
#include "framework/sound/TSS_Music.h"
#include "framework/texture/TM.h"
#include "framework/widgets/widget.h"
#include "framework/window/WM.h"

namespace {

// Turns a numeric error code into a short fixed text by scanning one table. The table is built at
// compile time, and a check over it stops the build when two rows carry the same number, so the
// scan in errText can stop at its first match. Nothing here reads or changes the last error; the
// caller passes the code in.
struct ErrorText {
  int32_t code;
  const char* text;
};

constexpr ErrorText kErrorTexts[] = {
    {SYS_ERR_NONE, "no error"},
    {SYS_ERR_NOT_FOUND, "file not found"},
    {SYS_ERR_OPEN, "cannot be opened"},  // TSS_ERR_NO_DEVICE
    {TX_ERR_SHORT_READ, "file cannot be read"},
    {SYS_ERR_NO_MEMORY, "out of memory, or data the codec rejects"},  // WDG_ERR_NO_MEMORY
    {SYS_ERR_RANGE, "value out of range"},
    {SYS_ERR_COMPRESSION, "compression or decompression failed"},
    {SYS_ERR_CREATE, "cannot create the output file"},
    {SYS_ERR_INVALID, "invalid argument"},  // FR_ERR_INVALID, WDG_ERR_INVALID
    {SYS_ERR_NO_HANDLER, "no handler or backend for the request"},  // FR_ERR_NO_BACKEND
    {SYS_ERR_NOT_PACK, "not a pack file"},
    {FR_ERR_FREETYPE, "font engine cannot be started"},
    {TM_ERR_UNKNOWN_NAME, "unknown name or id"},  // FR_ERR_NO_FACE, WDG_ERR_NOT_FOUND
    {TSS_ERR_FROM_MEMORY, "loading from memory is not supported"},
    {SYS_ERR_LIB_NOT_FOUND, "library not found"},
    {SYS_ERR_LIB_LOAD, "library cannot be loaded"},
    {SYS_ERR_LIB_HANDLE, "no library handle"},
    {SYS_ERR_LIB_RELEASE, "library cannot be released"},
    {TX_ERR_FORMAT, "unknown or unsupported format"},
    {TX_ERR_NULL_BITMAP, "no bitmap given"},
    {TX_ERR_TRUNCATED, "file shorter than its header says"},
    {TX_ERR_NO_ALPHA, "alpha map not found"},
    {TX_ERR_DEPTH, "unsupported bit depth"},
    {TX_ERR_LAYOUT, "layout the writer cannot store, or texture not loaded"},  // TM_ERR_LOAD
    {WM_ERR_GL, "graphics cannot be set up"},
    {WM_ERR_CREATE, "window cannot be created"},
    {WM_ERR_NO_WINDOW, "no window given"},
    {WM_ERR_VIDEOMODE, "display mode cannot be switched"},
    {WM_ERR_REGISTER, "windowing system cannot be started"},
};

constexpr bool oneRowPerCode() {
  // Compares each row with the rows after it, so a pair is checked once: three rows give 0-1, 0-2
  // and 1-2.
  for (size_t i = 0; i < std::size(kErrorTexts); ++i)
    for (size_t j = i + 1; j < std::size(kErrorTexts); ++j)
      if (kErrorTexts[i].code == kErrorTexts[j].code) return false;
  return true;
}
// Evaluated by the compiler, at no cost at run time.
static_assert(oneRowPerCode(), "names of one number share its row");

}  // namespace

// The result is a string literal: it stays valid for the whole run and must not be freed. A code
// without a row gets a text too, so the result is never null.
const char* errText(int32_t code) {
  for (const ErrorText& row : kErrorTexts)
    if (row.code == code) return row.text;
  return "unknown error";
}
