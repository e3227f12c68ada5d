// The showcase's pictures in the group's look: scene textures (floor, brushed metal,
// the chrome sphere map, sprites for sparks and flares, the scrolling stripes, the
// ring) and the pictures its layer animations draw (title, badge, captions, credits).
#pragma once
#include <string>

namespace showcase {

// One caption card: a title and the line under it.
struct Caption {
  const char* title;
  const char* line;
};
// The captions of the sections after the intro, in section order, then the end's lines.
extern const Caption kCaptions[7];
extern const char* const kCredits[4];

// Writes every picture into `directory` (PNG); false with a message on failure.
bool WritePictures(const std::string& directory, const std::string& fontDirectory, std::string* error);

}  // namespace showcase
