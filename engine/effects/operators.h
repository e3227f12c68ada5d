// The operator table of effect projects: every operator type with its number, its name in
// the project's text form, what its target selects, the layout of its 32 parameter bytes,
// the indices it takes from them and the player function that performs it; the dump and
// check tools, the player and its overlay all read this one table. Also the animated value
// of a key and the index checks.
//
// In the layouts, w(i) is the unsigned 16-bit value p[i] + 256 x p[i+1].
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/effects/project.h"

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
  VQX_PARAM_PICTURE_BLEND,   // p[i]: 0 over (source alpha, one minus source alpha), 1 added (source alpha, one)
  VQX_PARAM_FILE,            // p[i] .. p[i+22]: a file name, 8-bit characters, zero-padded
};

enum {
  kVqxScreenTextures = 4,
  kVqxAxes = 3,
  kVqxEngineSlots = 8,
  kVqxGlowSlot = 255,
  kVqxPictureBlends = 2,
  kVqxFileBytes = 23,
};

struct VqxParam {
  const char* name;  // key in the project's text form
  uint8_t offset;    // first byte in p
  VqxParamKind kind;
  int8_t unlessFlag;  // for an object index: offset of a flag that, when 1, makes the index unused; else -1
};

// Every operator type, one row each, in ascending type order. A row holds the type's
// enumerator and number, the player function that performs it, its name in the project's
// text form, what its target selects, its parameter layout (a VqxParam array of
// operators.cpp, or {}), the objects of the project's scene 0 it always uses (a uint16_t
// array of operators.cpp, or {}), the layer animation it always uses (its first layer's
// texture) or -1, and a one-line summary. operators.cpp expands the rows into the table
// VqxOperators answers (without the functions), player.cpp into its dispatch (the
// functions alone), so a new operator type is one row here and one function in player.cpp.
// clang-format off
#define VQX_OPERATOR_TABLE(X) \
  X(VQX_OP_VIEWPORT, 1, viewport, "viewport", VQX_TARGET_NONE, kViewport, {}, -1, \
    "sets the viewport to the rectangle, its size scaled by V / 1000") \
  X(VQX_OP_OBJECT_ROTATION, 6, objectRotation, "object-rotation", VQX_TARGET_SCENE, kObjectRotation, {}, -1, \
    "sets one rotation axis of an object (or of all) to V degrees") \
  X(VQX_OP_CAMERA_LENS, 7, cameraLens, "camera-lens", VQX_TARGET_SCENE, {}, {}, -1, \
    "sets the scene's field of view to V degrees") \
  X(VQX_OP_CLEAR, 1000, clear, "clear", VQX_TARGET_NONE, kClear, {}, -1, \
    "clears the flagged buffers to the colour times V / 1000") \
  X(VQX_OP_DRAW_SCENE, 1001, drawScene, "draw-scene", VQX_TARGET_SCENE, kDrawScene, {}, -1, \
    "draws the scene at scene time V, with shadows and particles when flagged") \
  X(VQX_OP_DRAW_LAYER, 1002, drawLayer, "draw-layer", VQX_TARGET_LAYER, {}, {}, -1, \
    "draws the layer animation at time V") \
  X(VQX_OP_NOISE, 1004, noise, "noise", VQX_TARGET_NONE, {}, {}, -1, \
    "adds a random noise texture at brightness V / 1000") \
  X(VQX_OP_TEXTURED_OVERLAY, 1005, texturedOverlay, "textured-overlay", VQX_TARGET_NONE, kTexturedOverlay, {}, -1, \
    "draws a screen texture over the window in the colour times V / 1000") \
  X(VQX_OP_POST_EFFECT_1, 2001, postEffect1, "post-effect-1", VQX_TARGET_NONE, kPostEffect, {}, -1, \
    "draws a screen texture through post-effect program 1 at size V / 1000") \
  X(VQX_OP_POST_EFFECT_2, 2002, postEffect2, "post-effect-2", VQX_TARGET_NONE, kPostEffect, {}, -1, \
    "draws a screen texture through post-effect program 2 at size V / 1000") \
  X(VQX_OP_TWO_PASS_POST_EFFECT, 2003, twoPassPostEffect, "two-pass-post-effect", VQX_TARGET_NONE, kPostEffect, {}, \
    -1, "draws a screen texture through program 1, copies the window, draws that through program 2") \
  X(VQX_OP_COPY_FRAME, 3000, copyFrame, "copy-frame", VQX_TARGET_NONE, kCopyFrame, {}, -1, \
    "copies the rectangle of the window, scaled by V / 1000, into a screen texture") \
  X(VQX_OP_RANDOM_SPARKS, 4001, randomSparks, "random-sparks", VQX_TARGET_NONE, {}, kSparkObjects, -1, \
    "switches the particles of objects 111, 105 and 114 of scene 0 at random") \
  X(VQX_OP_TEXTURED_RING, 4002, texturedRing, "textured-ring", VQX_TARGET_NONE, {}, {}, 1, \
    "draws a ring textured with layer animation 1, turning with V") \
  X(VQX_OP_FLOOR_GRID, 4003, floorGrid, "floor-grid", VQX_TARGET_NONE, {}, {}, -1, \
    "draws a floor grid of lines at grey level V / 1000") \
  X(VQX_OP_LIGHTNING, 4004, lightning, "lightning", VQX_TARGET_NONE, {}, kBoltObjects, -1, \
    "draws bolts from objects 1 to 4 of scene 0 to the faces of object 0, and a grid") \
  X(VQX_OP_STAR_FIELD, 4005, starField, "star-field", VQX_TARGET_NONE, {}, {}, -1, \
    "draws the star field") \
  X(VQX_OP_PARTICLE_SWITCH, 4006, particleSwitch, "particle-switch", VQX_TARGET_NONE, {}, kSwitchedObject, -1, \
    "shows object 99 of scene 0, or its particles instead when V > 0") \
  X(VQX_OP_FLARES, 5001, flares, "flares", VQX_TARGET_SCENE, {}, {}, -1, \
    "tests and draws the scene's light flares at scene time V") \
  X(VQX_OP_ENGINE_COPY, 5002, engineCopy, "engine-copy", VQX_TARGET_NONE, kEngineCopy, {}, -1, \
    "copies the frame into an engine frame-buffer slot or the glow texture") \
  X(VQX_OP_REFLECTION, 5003, reflection, "reflection", VQX_TARGET_SCENE, kReflection, {}, -1, \
    "draws the scene at scene time V mirrored in an object") \
  X(VQX_OP_PICTURE, 5004, picture, "picture", VQX_TARGET_NONE, kPicture, {}, -1, \
    "draws a picture file of textures/ in the rectangle at opacity V / 1000")
// clang-format on

// Operator types.
#define VQX_OPERATOR_ENUMERATOR(type, number, ...) type = number,
enum : int32_t { VQX_OPERATOR_TABLE(VQX_OPERATOR_ENUMERATOR) };
#undef VQX_OPERATOR_ENUMERATOR

struct VqxOperatorInfo {
  int32_t type;
  const char* name;  // name in the project's text form
  VqxTarget target;
  std::span<const VqxParam> params;
  std::span<const uint16_t> fixedObjects;  // objects of the project's scene 0 that the operator always uses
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
// The file name a VQX_PARAM_FILE parameter at the offset holds: its bytes up to the first
// zero, at most kVqxFileBytes.
std::string VqxFileParam(const uint8_t* params, int32_t offset);
// The file name (inside the textures folder) of a picture operator's picture.
std::string VqxPictureName(const VQX_Operator& op);
// Why the name cannot stand for a file inside the textures folder (empty, a backslash,
// an absolute path, a ".." part), or "" when it can.
std::string VqxFileNameProblem(std::string_view name);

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
