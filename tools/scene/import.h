// velmora-scene import: turns a model file (OBJ with MTL, glTF 2.0, Collada, FBX, PLY, STL,
// 3DS and the other formats of the model-loading library) into a version-1.2 scene file
// written by the engine's own writer, with its textures in a texture folder.
#pragma once
#include <string>

struct ImportOptions {
  std::string model, out;
  std::string textures;  // texture folder; empty: "textures" beside OUT
  std::string name;      // scene name; empty: the model file's base name
  float scale = 1;
  bool shadows = false;  // every closed object casts a shadow
  bool twx = false;      // textures converted to TWX
  bool strict = false;   // a texture that cannot be found or read ends the import
  unsigned memoryLimitMb = 4096;  // address space of the import's process; 0: none
  unsigned timeLimitSeconds = 120;  // wall time of the import's process; 0: none
  char up = 0;           // 'y' or 'z'; 0: by the model's format (y for glTF, OBJ and most others)
};

// Imports the model and writes OUT through a temporary name, so a failure leaves nothing
// at OUT. Warnings and the reason of a failure go to standard error. 0 done, 1 bad input.
int ImportCommand(const ImportOptions& options);
