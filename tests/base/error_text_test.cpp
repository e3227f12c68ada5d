// The one table of error texts covers every code the framework's subsystems define.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "framework/base/error.h"
#include "framework/font/FR.h"
#include "framework/image/TL.h"
#include "framework/sound/TSS_Music.h"
#include "framework/texture/TM.h"
#include "framework/widgets/widget.h"
#include "framework/window/WM.h"

namespace {

TEST(ErrorText, EveryFrameworkCodeHasALowerCaseText) {
  // The list is kept by hand, so a code added to a subsystem is covered only once it is entered
  // here.
  const int32_t codes[] = {
      SYS_ERR_NONE,          SYS_ERR_NOT_FOUND,   SYS_ERR_OPEN,       SYS_ERR_NO_MEMORY,   SYS_ERR_RANGE,
      SYS_ERR_COMPRESSION,   SYS_ERR_CREATE,      SYS_ERR_INVALID,    SYS_ERR_NO_HANDLER,  SYS_ERR_NOT_PACK,
      SYS_ERR_LIB_NOT_FOUND, SYS_ERR_LIB_LOAD,    SYS_ERR_LIB_HANDLE, SYS_ERR_LIB_RELEASE, TX_ERR_SHORT_READ,
      TX_ERR_FORMAT,         TX_ERR_NULL_BITMAP,  TX_ERR_TRUNCATED,   TX_ERR_NO_ALPHA,     TX_ERR_DEPTH,
      TX_ERR_LAYOUT,         TM_ERR_UNKNOWN_NAME, TM_ERR_LOAD,        FR_ERR_INVALID,      FR_ERR_NO_BACKEND,
      FR_ERR_FREETYPE,       FR_ERR_NO_FACE,      WM_ERR_GL,          WM_ERR_CREATE,       WM_ERR_NO_WINDOW,
      WM_ERR_VIDEOMODE,      WM_ERR_REGISTER,     TSS_ERR_NO_DEVICE,  TSS_ERR_FROM_MEMORY, WDG_ERR_NO_MEMORY,
      WDG_ERR_INVALID,       WDG_ERR_NOT_FOUND,
  };
  for (int32_t code : codes) {
    const std::string text = errText(code);
    EXPECT_NE(text, "unknown error") << code;
    EXPECT_FALSE(text.empty()) << code;
    // The cast is needed because isupper is undefined for negative char values. An empty text is
    // harmless here, since text[0] is then the terminating zero.
    EXPECT_FALSE(isupper(static_cast<unsigned char>(text[0]))) << code << ": " << text;
  }
}

TEST(ErrorText, CodesNoSubsystemDefinesAreUnknown) {
  // Unused numbers, a negative one among them, must give the fallback text and not null. If a
  // subsystem takes one of these numbers, it has to leave this list.
  for (int32_t code : {-1, 4, 7, 999, 1006, 3002, 99999}) EXPECT_STREQ(errText(code), "unknown error") << code;
}

}  // namespace
