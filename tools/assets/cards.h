// The look shared by every production of the group: DejaVu type set white on a clear
// ground, the soft shadow that keeps it readable on light and dark grounds, light
// sprites saved for additive blending, the backdrop and the group badge. The show's
// layer pictures (cards.cpp) and the engine showcase's pictures are made with them.
#pragma once
#include <string>

#include "tools/assets/canvas.h"
#include "tools/assets/text.h"

namespace gen {

struct Fonts {
  Font regular, bold;
};

enum class Align { kLeft, kCentre };

// One line of type on a clear canvas, its capitals centred on `centreY`.
void Type(Canvas* canvas, const Font& font, const std::string& text, double size, double tracking, Align align, double x,
          double centreY, Colour colour = palette::kWhite);
// A soft dark shadow under everything already painted.
void UnderShadow(Canvas* canvas, double sigma, float strength);
// Saves DIRECTORY/NAME as PNG; with alpha, the colour first bleeds into clear pixels.
bool Save(Canvas canvas, const std::string& directory, const std::string& name, bool alpha, std::string* error);
// Saves a light for additive blending: its colour is multiplied by its alpha first.
bool SaveLight(Canvas canvas, const std::string& directory, const std::string& name, std::string* error);

// A round white light falling off from the centre.
Canvas RadialGlow(int size, double falloff);
// A four-pointed white sparkle with a soft halo.
Canvas Sparkle(int size);
// The dark backdrop with its cyan and lime glows, for a 1280 x 720 screen.
Canvas Backdrop(int width, int height);
// The group badge: a dark pill with the group's name in white.
Canvas LogoBadge(const Fonts& fonts);

}  // namespace gen
