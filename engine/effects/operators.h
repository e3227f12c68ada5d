// The operator table of effect projects: every operator type with its number, its name in
// the project's text form, what its target selects, the layout of its 32 parameter bytes
// and the indices it takes from them; the dump and check tools, the player and its overlay
// all read this one table. Also the animated value of a key and the index checks.
//
// In the layouts, w(i) is the unsigned 16-bit value p[i] + 256 x p[i+1].
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/effects/project.h"

// Operator types.
enum : int32_t {
  VQX_OP_VIEWPORT = 1,
  VQX_OP_OBJECT_ROTATION = 6,
  VQX_OP_CAMERA_LENS = 7,
  VQX_OP_CLEAR = 1000,
  VQX_OP_DRAW_SCENE = 1001,
  VQX_OP_DRAW_LAYER = 1002,
  VQX_OP_NOISE = 1004,
  VQX_OP_TEXTURED_OVERLAY = 1005,
  VQX_OP_POST_EFFECT_1 = 2001,
  VQX_OP_POST_EFFECT_2 = 2002,
  VQX_OP_TWO_PASS_POST_EFFECT = 2003,
  VQX_OP_COPY_FRAME = 3000,
  VQX_OP_RANDOM_SPARKS = 4001,
  VQX_OP_TEXTURED_RING = 4002,
  VQX_OP_FLOOR_GRID = 4003,
  VQX_OP_LIGHTNING = 4004,
  VQX_OP_STAR_FIELD = 4005,
  VQX_OP_PARTICLE_SWITCH = 4006,
  VQX_OP_FLARES = 5001,
  VQX_OP_ENGINE_COPY = 5002,
  VQX_OP_REFLECTION = 5003,
};

// What an operator's target selects.
enum VqxTarget : uint8_t {
  VQX_TARGET_NONE,   // the target is stored but not used
  VQX_TARGET_SCENE,  // a scene of the project
  VQX_TARGET_LAYER,  // a layer animation of the project
};

// How parameter bytes are read. Indices are checked against their range before use.
enum VqxParamKind : uint8_t {
  VQX_PARAM_FLAG,            // p[i]: on when 1
  VQX_PARAM_COLOUR,          // p[i], p[i+1], p[i+2]: red, green, blue, 0..255
  VQX_PARAM_BUFFERS,         // p[i] .. p[i+3]: clear flags of colour, depth, accumulation, stencil
  VQX_PARAM_RECT,            // w(i), w(i+2), w(i+4), w(i+6): x, y, width, height
  VQX_PARAM_SCREEN_TEXTURE,  // p[i]: screen texture 0..3
  VQX_PARAM_OBJECT,          // w(i): object of the target scene
  VQX_PARAM_AXIS,            // p[i]: 0 x, 1 y, 2 z
  VQX_PARAM_BLEND,           // p[i]: 0 off, 1 (one, one), 2 (source colour, one minus source colour)
  VQX_PARAM_ENGINE_SLOT,     // p[i]: engine frame-buffer slot 0..7, or 255 for the glow texture
};

enum {
  kVqxScreenTextures = 4,
  kVqxAxes = 3,
  kVqxEngineSlots = 8,
  kVqxGlowSlot = 255,
  kVqxMaxFixedObjects = 5,
};

struct VqxParam {
  const char* name;  // key in the project's text form
  uint8_t offset;    // first byte in p
  VqxParamKind kind;
  int8_t unlessFlag;  // for an object index: offset of a flag that, when 1, makes the index unused; else -1
};

struct VqxOperatorInfo {
  int32_t type;
  const char* name;  // name in the project's text form
  VqxTarget target;
  std::span<const VqxParam> params;
  // Objects of the project's scene 0 that the operator always uses (their count, then the indices).
  int32_t fixedObjectCount;
  uint16_t fixedObjects[kVqxMaxFixedObjects];
  // Layer animation of the project that the operator always uses (its first layer's texture), or -1.
  int32_t fixedLayer;
  const char* summary;  // one line for help texts and the overlay
};

// Every operator type, in ascending type order.
std::span<const VqxOperatorInfo> VqxOperators();
// The table row of a type or of a name; null when the table has none.
const VqxOperatorInfo* VqxFindOperator(int32_t type);
const VqxOperatorInfo* VqxFindOperator(std::string_view name);

// Bytes a parameter of the kind occupies.
int32_t VqxParamSize(VqxParamKind kind);
// w(offset): the unsigned 16-bit value at the offset of the parameter bytes.
uint16_t VqxWord(const uint8_t* params, int32_t offset);

// Key easings: the value rises from `from` to `mid` over the first half of the key and
// goes on to `to` over the second half.
enum : uint8_t {
  VQX_EASE_LINEAR = 0,
  VQX_EASE_LINGER_AT_MIDDLE = 1,  // fast away from from, slow into mid, slow out of it, fast into to
  VQX_EASE_LINGER_AT_ENDS = 2,    // the reverse; any type above 2 is linear
};

// Source of the random value a key with from = -303 gives: an integer in 0..n-1.
typedef int32_t (*VqxRandom_t)(int32_t n);
enum { kVqxRandomFrom = -303, kVqxRandomRange = 1000 };

// Whether the key performs its operator at project time t: start <= trunc(t) <= end.
bool VqxKeyActive(const VQX_Key& key, float t);
// The key's value at project time t: from before the start, to after the end, mid at the
// middle, eased in between (ease 1 rises fast and falls fast, ease 2 the reverse, any
// other linear); a key whose from is -303 gives random(1000) instead.
float VqxKeyValue(const VQX_Key& key, float t, VqxRandom_t random);

// What the index checks know besides the project: the object count of each scene, or null
// while the scenes are not loaded (object indices are then not checked). The layer
// animations are checked when project.layers holds them.
struct VqxLoadedCounts {
  const int32_t* sceneObjects;
};

// Appends one line per index of the operator that is out of range (target, screen
// textures, axes, engine slots, object indices, the fixed scene objects and layer
// animation); answers how many it appended.
int32_t VqxCheckOperator(const VQX_Project& project, int32_t index, const VqxLoadedCounts& counts,
                         std::vector<std::string>* problems);
