// The showcase's effect project in its JSON form: the scenes and layer animations it
// names and its operators in drawing order, keyed to the sections of the time grid.
#pragma once
#include <string>
#include <vector>

namespace showcase {

// Scene files (data/NAME) in the project's scene order. The colonnade is named twice,
// under two paths, so that its second use comes from the scene cache.
extern const char* const kSceneFiles[5];

// The project as JSON text.
std::string ProjectJson();

}  // namespace showcase
