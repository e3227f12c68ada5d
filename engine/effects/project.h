// Effect projects: the records of a project (its scenes, layer animations and keyed
// operators), the reader and writer of the project file, and the loading of the layer
// animations a project names. Built on the framework's files and tracked memory.
//
// Project file, little-endian, no alignment, read and written field by field:
//   offset 0    256 bytes  project name: short string (length byte, then the characters;
//                          the bytes after the characters are not used)
//   offset 256  7 x int32  four preserved values, scenecount, layercount, operatorcount
//   offset 284             scenecount x 256 bytes: one scene path per scene (short string)
//                          layercount x 256 bytes: one layer-animation path each
//                          operatorcount x 304 bytes: the operator records
//                          then, per operator in order, keycount x 24 bytes: its keys
// Operator record (304 bytes):
//   0 int32 type, 4 int32 target, 8 32 parameter bytes, 40 uint32 key pointer (a memory
//   address in the program that wrote the file; ignored, written as 0), 44 int32 keycount,
//   48 256 bytes name (short string)
// Key record (24 bytes):
//   0 int32 start, 4 int32 end (project milliseconds, both inclusive), 8 uint8 ease,
//   9 3 bytes not used (written as 0), 12 int32 from, 16 int32 mid, 20 int32 to
// Counts run from 0 to 101; bytes after the last key are ignored.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/error.h"
#include "runtime/binding.h"

struct ife_interface;
struct IfeTextures;
struct _3DK_SCENE;

enum {
  kVqxMaxElements = 101,  // scenes, layer animations, operators, and keys of one operator
  kVqxParamBytes = 32,
  kVqxPreservedValues = 4,
  kVqxStringBytes = 256,
  kVqxHeaderBytes = kVqxStringBytes + 7 * 4,
  kVqxOperatorBytes = 304,
  kVqxKeyBytes = 24,
};

// A four-byte colour record of the project format; no operator reads it.
struct VQX_RGBA {
  uint8_t r, g, b, a;
};

struct VQX_Key {
  int32_t start;  // first project millisecond of the key
  int32_t end;    // last project millisecond, inclusive
  uint8_t ease;   // easing (VQX_EASE_..., operators.h); above 2 linear
  int32_t from;   // value at start; -303 asks for a random value
  int32_t mid;    // value at the middle of the key
  int32_t to;     // value at end
};

struct VQX_Operator {
  int32_t type = 0;    // operator type (operators.h)
  int32_t target = 0;  // scene or layer animation the operator acts on, 0-based
  uint8_t params[kVqxParamBytes] = {};
  VQX_Key* keys = nullptr;  // keycount records, owned
  int32_t keycount = 0;
  ShortString name;
};

struct VQX_Project {
  ShortString name;
  int32_t preserved[kVqxPreservedValues] = {};  // carried by the file, written back unchanged
  int32_t scenecount = 0;
  int32_t layercount = 0;
  int32_t operatorcount = 0;
  VQX_Operator* operators = nullptr;  // operatorcount records, owned
  ShortString* scenepaths = nullptr;  // scenecount paths as the file holds them, owned
  ShortString* layerpaths = nullptr;  // layercount paths, owned
  _3DK_SCENE* scenes = nullptr;       // scenecount loaded scenes, once the scene loader has run
  ife_interface* layers = nullptr;    // layercount loaded layer animations, after VqxLoadLayers
  uint32_t* pictures = nullptr;       // operatorcount textures, once loaded: the picture of each picture operator, else 0
};

// The file name a scene or layer path stands for: the text after the last backslash, or
// the whole path when it has none.
std::string_view VqxPathName(const ShortString& path);

// Reads the project file into records (nothing it names is loaded). On bad input answers
// -1 with the last error set (SYS_ERR_NOT_FOUND, SYS_ERR_INVALID, SYS_ERR_NO_MEMORY), dest
// empty and nothing allocated, and the reason in error (when given: file is the path, what
// a text naming it); else 0.
int32_t VqxRead(const char* path, VQX_Project* dest, EngineError* error);
// Writes the records as a project file; -1 with the reason in error (when given) when the
// project breaks the format's limits or the file cannot be written.
int32_t VqxWrite(const char* path, const VQX_Project& project, EngineError* error);

// Allocates empty records for the given counts (each 0..101): zero-filled operators
// without keys, empty paths. -1 with SYS_ERR_RANGE or SYS_ERR_NO_MEMORY, dest empty.
int32_t VqxAllocate(VQX_Project* dest, int32_t scenecount, int32_t layercount, int32_t operatorcount);
// Allocates keycount zero-filled keys for the operator (0..101).
int32_t VqxAllocateKeys(VQX_Operator* op, int32_t keycount);
// Copies the records of source (name, preserved values, paths, operators and their keys)
// into dest; nothing loaded comes along. -1 with SYS_ERR_NO_MEMORY, dest empty.
int32_t VqxCopyRecords(const VQX_Project& source, VQX_Project* dest);
// Releases the records and the layer animations, and empties the project.
void VqxFree(VQX_Project* project);

// Loads every layer animation the project names with the textures: per animation one
// loading-screen step, then "data\" + name with the texture prefix "textures". 0, or -1
// with the reason in error when one cannot be loaded; no animation stays loaded then.
int32_t VqxLoadLayers(VQX_Project* project, const IfeTextures& textures, EngineError* error);
