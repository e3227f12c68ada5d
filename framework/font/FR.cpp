// The font renderer's front end: backend list, face registry, font objects and
// the conversion of texts to UCS-2. The drawing itself is the backend's (ttf.cpp).
#include "framework/font/FR.h"

#include <cstring>

#include "framework/base/cfg.h"
#include "framework/base/error.h"
#include "framework/base/file.h"
#include "framework/base/lang.h"
#include "framework/base/list.h"
#include "framework/base/log.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"
#include "framework/font/ttf.h"
#include "framework/image/TL.h"

// Keeps loaded font files and the font objects that refer to them, and hands drawing to whichever
// backend accepted the file. ftInit has to run first; FR_LoadFontFile then registers a face,
// ftSetFont binds a font to it by exact path, and FR_RenderText goes through the render pointer
// stored in the face. The registry owns the faces and fonts only borrow them, so after ftDone a
// font must choose a face again before it is used. The text decoders also live here, and the
// backend calls back into FR_TextToUCS2 for its 16-bit units.
bool fr_verbose = false;

namespace {

// RegisterFace tries these in order, and the null entry ends every loop over the table, so it has
// to stay last.
const FR_Backend_t* const backends[] = {&fr_ttfBackend, nullptr};

SYS_List_t* faces = nullptr;  // FR_Face_t, newest first

// Font files are read whole; anything larger than this is not a font we can use.
const int32_t kMaxFontFile = 64 << 20;

bool ValidEncoding(int32_t encoding) {
  return encoding == FR_ENC_ISO88591 || encoding == FR_ENC_ISO88592 || encoding == FR_ENC_UTF8 ||
         encoding == FR_ENC_UCS2;
}

// A backend that fails to close is only logged, so the remaining ones are still shut down.
void ShutDownBackends() {
  for (int i = 0; backends[i]; ++i) {
    SYS_LOG(SYS_VERBOSE(fr_verbose), "[fr]", " - closing: %s\n", backends[i]->name);
    if (backends[i]->done() != 0)
      SYS_LOG(SYS_VERBOSE(fr_verbose), "[fr]", "  - error code: %d\n", errPeekLastError());
  }
}

// The render pointer tells which backend accepted the face, so only that one is asked to remove
// it. This happens before data is freed, because FreeType reads from that buffer for as long as
// the face is open.
void ReleaseFace(FR_Face_t* face) {
  for (int i = 0; backends[i]; ++i)
    if (face->render == backends[i]->render) backends[i]->removeFace(face);
  SYS_MemFree(&face->name);
  SYS_MemFree(&face->data);
  SYS_MemFree(&face);
}

// Reads the whole file into a tracked buffer; null keeps the file system's error.
uint8_t* ReadWholeFile(const char* path, int32_t* size) {
  SYS_File_t* file = SYS_FileOpen(path, 0);
  if (!file) return nullptr;
  int32_t length = SYS_FileHandleSize(file);
  // A negative size from the handle makes the path the second source. Zero, a still negative size,
  // or more than 64 MiB (67,108,864 bytes) is then refused.
  if (length < 0) length = SYS_FileSize(path);
  if (length <= 0 || length > kMaxFontFile) {
    SYS_FileClose(file);
    return errFailNull(FR_ERR_INVALID);
  }
  auto* data = static_cast<uint8_t*>(SYS_MemGet(length, "font buffer"));
  if (!data) {
    SYS_FileClose(file);
    return errFailNull(SYS_ERR_NO_MEMORY);
  }
  int32_t got = SYS_FileRead(file, data, length);
  SYS_FileClose(file);
  if (got != length) {
    SYS_MemFree(&data);
    return errFailNull(TX_ERR_SHORT_READ);
  }
  *size = length;
  return data;
}

// Offers the face to each backend in turn; the first that accepts it renders it.
int32_t RegisterFace(FR_Face_t* face) {
  for (int i = 0; backends[i]; ++i) {
    if (backends[i]->addFace(face) == 0) {
      face->render = backends[i]->render;
      return 0;
    }
  }
  // Whatever error the last backend set is replaced, so the caller sees one code for a file that
  // none of them accepts.
  return errFail(FR_ERR_NO_BACKEND);
}

// UTF-8 to code points; malformed sequences, surrogates and characters beyond the
// 16-bit range become U+FFFD.
void DecodeUTF8(const uint8_t* s, std::vector<uint16_t>* out) {
  const uint16_t kReplacement = 0xFFFD;
  while (*s) {
    uint32_t c = *s;
    // The lead byte gives the number of continuation bytes: 0x41 needs 0, 0xC3 needs 1, 0xE2 needs
    // 2, 0xF0 needs 3. A stray continuation byte (0x80 to 0xBF) or 0xF8 and above gives -1 and is
    // replaced on its own.
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0) {
      out->push_back(kReplacement);
      ++s;
      continue;
    }
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for 1, 2 or 3 extra
    // bytes. E2 82 AC goes 0x2, 0x82, 0x20AC.
    uint32_t code = extra == 0 ? c : c & (0x3F >> extra);
    int taken = 1;
    bool valid = true;
    for (int i = 0; i < extra; ++i) {
      // The terminating zero fails this test too, so a sequence cut off by the end of the text is
      // not read past it. The offending byte is not consumed: C3 41 gives U+FFFD and then 'A'.
      if ((s[taken] & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      code = (code << 6) | (s[taken] & 0x3F);
      ++taken;
    }
    // The smallest code each length may carry; a lower one is an overlong form, such as C0 80 for
    // zero. A valid four-byte character is consumed whole and yields a single U+FFFD.
    static const uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (!valid || code < kMinimum[extra] || code > 0xFFFF || (code >= 0xD800 && code <= 0xDFFF))
      code = kReplacement;
    out->push_back(static_cast<uint16_t>(code));
    s += taken;
  }
}

// Big-endian 16-bit units up to a zero unit.
void DecodeUCS2(const uint8_t* s, std::vector<uint16_t>* out) {
  // The text must end with two zero bytes on a unit boundary, as nothing else stops the loop.
  // Surrogate units pass through unchanged here, unlike in DecodeUTF8.
  for (;; s += 2) {
    uint16_t unit = static_cast<uint16_t>((s[0] << 8) | s[1]);
    if (unit == 0) break;
    out->push_back(unit);
  }
}

int32_t DecodeISO8859(int32_t encoding, const char* text, std::vector<uint16_t>* out) {
  int32_t length = static_cast<int32_t>(strlen(text));
  // Two output bytes for each input character; the extra one also keeps the request above zero for
  // an empty text.
  auto* units = static_cast<uint8_t*>(SYS_MemGet(2 * length + 1, "temp str"));
  if (!units) return errFail(SYS_ERR_NO_MEMORY);
  int32_t bytes = 0;
  if (SYS_IConvToUCS(encoding, SYS_ENC_UCS2, text, length, units, &bytes) != 0) {
    // The converter's code is picked up before the buffer is released and then set again as the
    // final error.
    int32_t code = errPeekLastError();
    SYS_MemFree(&units);
    return errFail(code);
  }
  // The converted units are joined high byte first; an odd byte at the end would be ignored.
  for (int32_t i = 0; i + 1 < bytes; i += 2) out->push_back(static_cast<uint16_t>((units[i] << 8) | units[i + 1]));
  SYS_MemFree(&units);
  return 0;
}

}  // namespace

int32_t FR_TextToUCS2(int32_t encoding, const char* text, std::vector<uint16_t>* out) {
  // Cleared before anything can fail, so a failed conversion leaves an empty vector and no units
  // of an earlier text.
  out->clear();
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  switch (encoding) {
    case FR_ENC_UTF8: DecodeUTF8(bytes, out); return 0;
    case FR_ENC_UCS2: DecodeUCS2(bytes, out); return 0;
    case FR_ENC_ISO88591:
    case FR_ENC_ISO88592: return DecodeISO8859(encoding, text, out);
    default: return errFail(FR_ERR_INVALID);
  }
}

int32_t ftInit() {
  errClear();
  fr_verbose = SYS_CfgGet("debug-fr", SYS_CFG_FLAG) == 1;
  for (int i = 0; backends[i]; ++i) {
    SYS_LOG(SYS_VERBOSE(fr_verbose), "[fr]", " - initialize: %s\n", backends[i]->name);
    if (backends[i]->init() != 0) {
      // The code is saved because closing the earlier backends may set another error. Only those
      // before i are closed, as backend i never started.
      int32_t code = errPeekLastError();
      for (int j = 0; j < i; ++j) backends[j]->done();
      return errFail(code);
    }
    SYS_LOG(SYS_VERBOSE(fr_verbose), "[fr]", " ...done.\n");
  }
  return 0;
}

int32_t ftDone() {
  errClear();
  // Faces hold backend resources, so they go before the backends shut down.
  for (SYS_List_t* node = faces; node; node = node->next) ReleaseFace(static_cast<FR_Face_t*>(node->item));
  if (faces) SYS_ListRemove(faces);
  faces = nullptr;
  ShutDownBackends();
  return 0;
}

FR_Face_t* FR_FindFace(const char* name) {
  errClear();
  if (!name) return errFailNull(FR_ERR_INVALID);
  for (SYS_List_t* node = faces; node; node = node->next) {
    auto* face = static_cast<FR_Face_t*>(node->item);
    if (strcmp(face->name, name) == 0) return face;
  }
  return errFailNull(FR_ERR_NO_FACE);
}

int32_t FR_LoadFontFile(const char* path) {
  errClear();
  if (!path) return errFail(FR_ERR_INVALID);
  if (FR_FindFace(path)) return 0;
  // The lookup above left FR_ERR_NO_FACE behind, which is the expected result for a new path.
  errClear();
  int32_t size = 0;
  uint8_t* data = ReadWholeFile(path, &size);
  if (!data) return -1;
  auto* face = static_cast<FR_Face_t*>(SYS_MemGet(sizeof(FR_Face_t), "new font face"));
  if (!face) {
    SYS_MemFree(&data);
    return errFail(SYS_ERR_NO_MEMORY);
  }
  face->name = SYS_StrDup(path);
  face->data = data;
  face->size = size;
  // The name is tested first because the backend logs it while adding the face. On either failure
  // ReleaseFace also frees data, which the face has owned since the assignment above.
  if (!face->name || RegisterFace(face) != 0) {
    int32_t code = face->name ? errPeekLastError() : SYS_ERR_NO_MEMORY;
    ReleaseFace(face);
    return errFail(code);
  }
  // An unchanged head is taken as a failed insertion; the face is then in no list and has to be
  // released here.
  SYS_List_t* head = SYS_ListAddFirst(faces, face);
  if (head == faces) {
    ReleaseFace(face);
    return errFail(SYS_ERR_NO_MEMORY);
  }
  faces = head;
  return 0;
}

// The alignments are not range-checked, since any value outside the named ones selects the
// explicit position.
FR_Font_t* FR_NewFont(int32_t encoding, uint32_t colour, int32_t horizontal, int32_t vertical) {
  errClear();
  if (!ValidEncoding(encoding)) return errFailNull(FR_ERR_INVALID);
  auto* font = static_cast<FR_Font_t*>(SYS_MemGet(sizeof(FR_Font_t), "new font"));
  if (!font) return errFailNull(SYS_ERR_NO_MEMORY);
  font->encoding = encoding;
  font->colour = colour;
  font->horizontal = horizontal;
  font->vertical = vertical;
  font->size = 10;
  return font;
}

int32_t FR_FreeFont(FR_Font_t** font) {
  errClear();
  if (!font || !*font) return errFail(FR_ERR_INVALID);
  // Only the font's own copy of the name is freed; the face stays in the registry for other fonts.
  SYS_MemFree(&(*font)->faceName);
  SYS_MemFree(font);
  return 0;
}

int32_t FR_SetEncoding(FR_Font_t* font, int32_t encoding) {
  errClear();
  if (!font || !ValidEncoding(encoding)) return errFail(FR_ERR_INVALID);
  font->encoding = encoding;
  return 0;
}

int32_t FR_SetHAlign(FR_Font_t* font, int32_t horizontal) {
  errClear();
  if (!font || horizontal < FR_ALIGN_LEFT || horizontal > FR_ALIGN_CENTER) return errFail(FR_ERR_INVALID);
  font->horizontal = horizontal;
  return 0;
}

int32_t FR_SetVAlign(FR_Font_t* font, int32_t vertical) {
  errClear();
  if (!font || vertical < FR_ALIGN_CENTER || vertical > FR_ALIGN_BOTTOM) return errFail(FR_ERR_INVALID);
  font->vertical = vertical;
  return 0;
}

int32_t FR_SetPosition(FR_Font_t* font, int32_t x, int32_t y) {
  errClear();
  if (!font) return errFail(FR_ERR_INVALID);
  font->x = x;
  font->y = y;
  // Rendering uses x and y only while the alignments are off; a later FR_SetHAlign or FR_SetVAlign
  // overrides that axis again.
  font->horizontal = FR_ALIGN_NONE;
  font->vertical = FR_ALIGN_NONE;
  return 0;
}

int32_t FR_SetColour(FR_Font_t* font, uint32_t colour) {
  errClear();
  if (!font) return errFail(FR_ERR_INVALID);
  font->colour = colour;
  return 0;
}

int32_t FR_SetWeight(FR_Font_t* font, int32_t weight) {
  errClear();
  if (!font || weight < 0 || weight > 1000) return errFail(FR_ERR_INVALID);
  font->weight = weight;
  return 0;
}

int32_t FR_SetItalic(FR_Font_t* font, int32_t italic) {
  errClear();
  if (!font || italic < 0 || italic > 1) return errFail(FR_ERR_INVALID);
  font->italic = italic;
  return 0;
}

int32_t ftSetFont(FR_Font_t* font, const char* faceName, int32_t size, int32_t weight, int32_t italic) {
  errClear();
  if (!font || !faceName) return errFail(FR_ERR_INVALID);
  font->size = size;
  font->weight = weight;
  font->italic = italic;
  // The new name is copied before the old one is freed, so running out of memory keeps the old
  // name and face, though size, weight and italic have already changed.
  char* copy = SYS_StrDup(faceName);
  if (!copy) return errFail(SYS_ERR_NO_MEMORY);
  SYS_MemFree(&font->faceName);
  font->faceName = copy;
  // With no such face the font ends up with a null face and rendering fails until ftSetFont
  // succeeds. Loading the file afterwards does not bind it; ftSetFont must be called again.
  font->face = FR_FindFace(faceName);
  SYS_LOG(SYS_VERBOSE(fr_verbose), "[fr]", "! set font: %s (handler: %p)\n", faceName, static_cast<void*>(font->face));
  if (!font->face) return errFail(FR_ERR_NO_FACE);
  return 0;
}

int32_t FR_RenderText(FR_Font_t* font, txBitmap* image, const char* text, int32_t* width, int32_t* height) {
  errClear();
  if (!font || !image || !text || !width || !height) return errFail(FR_ERR_INVALID);
  if (!font->face || !font->face->render) return errFail(FR_ERR_NO_BACKEND);
  *width = 0;
  *height = 0;
  // UCS-2 needs both bytes tested, because 'A' is stored as 00 41 and its first byte alone would
  // look like the end.
  bool empty = font->encoding == FR_ENC_UCS2 ? (text[0] == 0 && text[1] == 0) : text[0] == 0;
  if (empty) return 0;
  return font->face->render(font, image, text, width, height);
}
