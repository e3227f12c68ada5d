// The font renderer: renders one line of text into an existing image record
// (txBitmap) with a chosen face, size, colour, encoding and alignment.
//
// Faces are loaded whole from font files through the virtual file system and kept
// in a registry, newest first, for the life of the process; they are found by the
// exact path they were loaded from. Font objects pick a face by that path. Rendering
// is done by a backend; the one backend is the TrueType backend over FreeType (ttf.cpp).
// Every call clears the last error on entry and sets an error code before failing.
#pragma once
#include <cstdint>

struct txBitmap;
struct FT_FaceRec_;

// Error codes of the font renderer.
enum {
  FR_ERR_INVALID = 10,     // bad argument, or a glyph could not be rendered
  FR_ERR_NO_BACKEND = 11,  // no backend accepts the face, or the font has no face or render operation
  FR_ERR_FREETYPE = 13,    // FreeType could not be initialised
  FR_ERR_NO_FACE = 14,     // no face of that name
};
// An image whose layout the renderer cannot write fails with the image library's
// TX_ERR_LAYOUT (1005, framework/image/TL.h); a font file read short with TX_ERR_SHORT_READ (3).

// Text encodings.
enum { FR_ENC_ISO88591 = 1, FR_ENC_ISO88592 = 2, FR_ENC_UTF8 = 20, FR_ENC_UCS2 = 30 };

// Alignments. Any other value means "use the explicit position".
enum {
  FR_ALIGN_NONE = -1,
  FR_ALIGN_LEFT = 0,
  FR_ALIGN_RIGHT = 1,
  FR_ALIGN_CENTER = 2,  // horizontal and vertical
  FR_ALIGN_TOP = 3,
  FR_ALIGN_BOTTOM = 4,
};

struct FR_Font_t;

// A backend's render operation: one text line into one image.
typedef int32_t (*FR_Render_t)(FR_Font_t* font, txBitmap* image, const char* text, int32_t* width,
                               int32_t* height);

// A loaded face ("new font face").
struct FR_Face_t {
  char* name;            // the font file path it was loaded from
  int32_t bold, italic;  // style flags of the face
  int32_t scalable;
  int32_t kerning;       // the face has kerning data
  uint8_t* data;         // the whole font file ("font buffer"), kept for the face's lifetime
  int32_t size;
  FT_FaceRec_* face;
  FR_Render_t render;
};

// A font object ("new font").
struct FR_Font_t {
  FR_Face_t* face;      // chosen by ftSetFont
  int32_t encoding;     // FR_ENC_*
  uint32_t colour;      // first stored channel in the top byte, alpha in the low byte
  int32_t horizontal;   // FR_ALIGN_LEFT, _RIGHT, _CENTER, else the explicit x
  int32_t vertical;     // FR_ALIGN_CENTER, _TOP, _BOTTOM, else the explicit y
  int32_t x, y;         // pen origin when the alignments are not used
  char* faceName;
  int32_t size;         // character size in points (default 10)
  int32_t weight, italic;
};

// Reads the "debug-fr" switch and initialises every backend; 0, or -1 when one fails
// (error 13 when FreeType cannot start; everything is shut down again).
int32_t ftInit();
// Shuts the backends down and releases every face; 0.
int32_t ftDone();

// Loads a font file whole and registers it as a face under `path`; 0 when a face of
// that name already exists. -1 keeps the file system's error, or 11 when no backend
// accepts the data.
int32_t FR_LoadFontFile(const char* path);
// The face registered under exactly that name, or null with error 14.
FR_Face_t* FR_FindFace(const char* name);

// New font object of size 10; null with error 10 for an encoding other than 1, 2, 20, 30.
FR_Font_t* FR_NewFont(int32_t encoding, uint32_t colour, int32_t horizontal, int32_t vertical);
// Releases the font and sets the pointer to null; -1 with error 10 for a null font.
int32_t FR_FreeFont(FR_Font_t** font);

// Setters; each answers 0, or -1 with error 10 for a null font or a value out of range.
int32_t FR_SetEncoding(FR_Font_t* font, int32_t encoding);
int32_t FR_SetHAlign(FR_Font_t* font, int32_t horizontal);  // 0 to 2
int32_t FR_SetVAlign(FR_Font_t* font, int32_t vertical);    // 2 to 4
int32_t FR_SetPosition(FR_Font_t* font, int32_t x, int32_t y);  // also turns both alignments off
int32_t FR_SetColour(FR_Font_t* font, uint32_t colour);
int32_t FR_SetWeight(FR_Font_t* font, int32_t weight);      // 0 to 1000
int32_t FR_SetItalic(FR_Font_t* font, int32_t italic);      // 0 or 1

// Records size, weight and italic and chooses the face registered under faceName;
// -1 with error 14 when there is none, error 10 for a null argument.
int32_t ftSetFont(FR_Font_t* font, const char* faceName, int32_t size, int32_t weight, int32_t italic);

// Renders `text` (in the font's encoding; UCS-2 texts are big-endian 16-bit units ended by a
// zero unit) into the image and reports the text's width and height in pixels. Glyph pixels
// that fall outside the image are skipped. An empty text changes nothing and answers 0 with
// width and height 0. Errors: 10 null argument or glyph failure, 11 no face, 1005 an image
// whose type or subtype is above 3 (the image is left untouched).
int32_t FR_RenderText(FR_Font_t* font, txBitmap* image, const char* text, int32_t* width, int32_t* height);

// Height in pixels of a line of the font's face at its size (the rule the vertical
// alignments use); -1 with error 10 or 11 when the font has no face.
int32_t FR_LineHeight(FR_Font_t* font);
