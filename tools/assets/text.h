// Type for the asset generators: lines of text set with FreeType into coverage masks.
#pragma once
#include <string>

#include "tools/assets/canvas.h"

namespace gen {

class Font {
 public:
  Font() = default;
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  // Opens a TrueType file; false with a message when it cannot.
  bool Open(const std::string& path, std::string* error);
  void* Face() const { return face_; }

 private:
  void* library_ = nullptr;
  void* face_ = nullptr;
};

struct TextStyle {
  double size = 32;      // pixel size (em height)
  double tracking = 0;   // extra pixels after every character
  bool monochrome = false;  // one-bit glyphs (hinted for the pixel grid)
};

// One line of UTF-8 text. The mask spans the line's advance plus `pad` pixels on
// every side; `baseline` receives the row of the baseline inside the mask.
Mask SetText(const Font& font, const std::string& text, const TextStyle& style, int pad, int* baseline);
// The advance width of the line in pixels (tracking included, except after the last character).
double TextWidth(const Font& font, const std::string& text, const TextStyle& style);

}  // namespace gen
