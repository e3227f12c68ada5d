// The textures that generated scenes name, so that a generated scene draws as it is.
#pragma once
#include <string>

// Writes stone.jpg, sky.png and spark.png into the folder (made when missing). 0, or -1
// with the framework's error set.
int WriteGeneratedTextures(const std::string& folder);
