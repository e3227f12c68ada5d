// The font renderer's backend interface and the TrueType backend over FreeType.
// Internal to framework/font: callers use FR.h.
#pragma once
#include <cstdint>
#include <vector>

#include "framework/font/FR.h"

// One backend: a fixed, null-terminated list of them is kept by FR.cpp.
struct FR_Backend_t {
  const char* name;
  int32_t (*init)();
  int32_t (*done)();
  int32_t (*addFace)(FR_Face_t* face);   // validates the face and fills its flags; 0 accepts it
  void (*removeFace)(FR_Face_t* face);   // releases what addFace opened
  FR_Render_t render;
};

extern const FR_Backend_t fr_ttfBackend;

// Verbose logging of the renderer ("debug-fr").
extern bool fr_verbose;

// The TrueType backend's add-face and render operations.
int32_t FR_AddFontFace(FR_Face_t* face);
int32_t FR_Render(FR_Font_t* font, txBitmap* image, const char* text, int32_t* width, int32_t* height);

// The text as UCS-2 code points, converted from the font's encoding (ISO-8859 through the
// framework's converter, UTF-8 and UCS-2 here). Invalid UTF-8 and characters outside the
// 16-bit range become U+FFFD. -1 with the converter's error code on failure.
int32_t FR_TextToUCS2(int32_t encoding, const char* text, std::vector<uint16_t>* out);
