// The show's pictures: the textures the scenes bind (star sprite, sphere maps,
// bullet sprite), the two raw greyscale images, and the images that the layer
// animations draw (backgrounds, title cards, captions, logo, guns, end screen,
// loading bar). Each writer puts its files into `directory`.
#pragma once
#include <string>

namespace gen {

bool WriteTextures(const std::string& directory, std::string* error);
bool WriteRawImages(const std::string& directory, const std::string& fontDirectory, std::string* error);
bool WriteLayerImages(const std::string& directory, const std::string& fontDirectory, std::string* error);

}  // namespace gen
