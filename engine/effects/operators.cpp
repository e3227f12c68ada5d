// The operator table, key values and the index checks of effect projects.
#include "engine/effects/operators.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "runtime/ife/ife.h"

namespace {

constexpr VqxParam kViewport[] = {{"rect", 0, VQX_PARAM_RECT, -1}};
constexpr VqxParam kObjectRotation[] = {
    {"object", 0, VQX_PARAM_OBJECT, 3}, {"axis", 2, VQX_PARAM_AXIS, -1}, {"all", 3, VQX_PARAM_FLAG, -1}};
constexpr VqxParam kClear[] = {{"colour", 0, VQX_PARAM_COLOUR, -1}, {"buffers", 3, VQX_PARAM_BUFFERS, -1}};
constexpr VqxParam kDrawScene[] = {{"particles", 1, VQX_PARAM_FLAG, -1}, {"shadows", 2, VQX_PARAM_FLAG, -1}};
constexpr VqxParam kTexturedOverlay[] = {{"colour", 0, VQX_PARAM_COLOUR, -1},
                                         {"texture", 3, VQX_PARAM_SCREEN_TEXTURE, -1},
                                         {"blend", 4, VQX_PARAM_BLEND, -1}};
constexpr VqxParam kPostEffect[] = {{"texture", 0, VQX_PARAM_SCREEN_TEXTURE, -1}};
constexpr VqxParam kCopyFrame[] = {{"rect", 0, VQX_PARAM_RECT, -1}, {"texture", 8, VQX_PARAM_SCREEN_TEXTURE, -1}};
constexpr VqxParam kEngineCopy[] = {{"slot", 0, VQX_PARAM_ENGINE_SLOT, -1}};
constexpr VqxParam kReflection[] = {{"mirror", 0, VQX_PARAM_OBJECT, -1}};

// One operator per row: type, name, target, parameters, fixed objects of scene 0, fixed
// layer animation, summary.
// clang-format off
constexpr VqxOperatorInfo kOperators[] = {
    {VQX_OP_VIEWPORT, "viewport", VQX_TARGET_NONE, kViewport, 0, {}, -1,
     "sets the viewport to the rectangle, its size scaled by V / 1000"},
    {VQX_OP_OBJECT_ROTATION, "object-rotation", VQX_TARGET_SCENE, kObjectRotation, 0, {}, -1,
     "sets one rotation axis of an object (or of all) to V degrees"},
    {VQX_OP_CAMERA_LENS, "camera-lens", VQX_TARGET_SCENE, {}, 0, {}, -1,
     "sets the scene's field of view to V degrees"},
    {VQX_OP_CLEAR, "clear", VQX_TARGET_NONE, kClear, 0, {}, -1,
     "clears the flagged buffers to the colour times V / 1000"},
    {VQX_OP_DRAW_SCENE, "draw-scene", VQX_TARGET_SCENE, kDrawScene, 0, {}, -1,
     "draws the scene at scene time V, with shadows and particles when flagged"},
    {VQX_OP_DRAW_LAYER, "draw-layer", VQX_TARGET_LAYER, {}, 0, {}, -1,
     "draws the layer animation at time V"},
    {VQX_OP_NOISE, "noise", VQX_TARGET_NONE, {}, 0, {}, -1,
     "adds a random noise texture at brightness V / 1000"},
    {VQX_OP_TEXTURED_OVERLAY, "textured-overlay", VQX_TARGET_NONE, kTexturedOverlay, 0, {}, -1,
     "draws a screen texture over the window in the colour times V / 1000"},
    {VQX_OP_POST_EFFECT_1, "post-effect-1", VQX_TARGET_NONE, kPostEffect, 0, {}, -1,
     "draws a screen texture through post-effect program 1 at size V / 1000"},
    {VQX_OP_POST_EFFECT_2, "post-effect-2", VQX_TARGET_NONE, kPostEffect, 0, {}, -1,
     "draws a screen texture through post-effect program 2 at size V / 1000"},
    {VQX_OP_TWO_PASS_POST_EFFECT, "two-pass-post-effect", VQX_TARGET_NONE, kPostEffect, 0, {}, -1,
     "draws a screen texture through program 1, copies the window, draws that through program 2"},
    {VQX_OP_COPY_FRAME, "copy-frame", VQX_TARGET_NONE, kCopyFrame, 0, {}, -1,
     "copies the rectangle of the window, scaled by V / 1000, into a screen texture"},
    {VQX_OP_RANDOM_SPARKS, "random-sparks", VQX_TARGET_NONE, {}, 3, {111, 105, 114}, -1,
     "switches the particles of objects 111, 105 and 114 of scene 0 at random"},
    {VQX_OP_TEXTURED_RING, "textured-ring", VQX_TARGET_NONE, {}, 0, {}, 1,
     "draws a ring textured with layer animation 1, turning with V"},
    {VQX_OP_FLOOR_GRID, "floor-grid", VQX_TARGET_NONE, {}, 0, {}, -1,
     "draws a floor grid of lines at grey level V / 1000"},
    {VQX_OP_LIGHTNING, "lightning", VQX_TARGET_NONE, {}, 5, {0, 1, 2, 3, 4}, -1,
     "draws bolts from objects 1 to 4 of scene 0 to the faces of object 0, and a grid"},
    {VQX_OP_STAR_FIELD, "star-field", VQX_TARGET_NONE, {}, 0, {}, -1,
     "draws the star field"},
    {VQX_OP_PARTICLE_SWITCH, "particle-switch", VQX_TARGET_NONE, {}, 1, {99}, -1,
     "shows object 99 of scene 0, or its particles instead when V > 0"},
    {VQX_OP_FLARES, "flares", VQX_TARGET_SCENE, {}, 0, {}, -1,
     "tests and draws the scene's light flares at scene time V"},
    {VQX_OP_ENGINE_COPY, "engine-copy", VQX_TARGET_NONE, kEngineCopy, 0, {}, -1,
     "copies the frame into an engine frame-buffer slot or the glow texture"},
    {VQX_OP_REFLECTION, "reflection", VQX_TARGET_SCENE, kReflection, 0, {}, -1,
     "draws the scene at scene time V mirrored in an object"},
};
// clang-format on

double easeIn(uint8_t ease, double u) {
  switch (ease) {
    case VQX_EASE_LINGER_AT_MIDDLE: return std::sin(u * std::numbers::pi / 2);
    case VQX_EASE_LINGER_AT_ENDS: return 1 - std::cos(u * std::numbers::pi / 2);
    default: return u;
  }
}

double easeOut(uint8_t ease, double u) {
  switch (ease) {
    case VQX_EASE_LINGER_AT_MIDDLE: return 1 - std::cos(u * std::numbers::pi / 2);
    case VQX_EASE_LINGER_AT_ENDS: return std::sin(u * std::numbers::pi / 2);
    default: return u;
  }
}

// Collects the problems of one operator under one heading.
class OperatorCheck {
 public:
  OperatorCheck(const VQX_Operator& op, const VqxOperatorInfo& info, int32_t index, std::vector<std::string>* problems)
      : problems_(problems),
        heading_("operator " + std::to_string(index) + " \"" + std::string(op.name.view()) + "\" (" + info.name +
                 "): ") {}

  void index(const std::string& what, int64_t value, int64_t count, const std::string& of) {
    if (value >= 0 && value < count) return;
    report(what + " " + std::to_string(value) + " is out of range (" + std::to_string(count) + " " + of + ")");
  }

  void report(const std::string& text) {
    problems_->push_back(heading_ + text);
    ++found_;
  }

  int32_t found() const { return found_; }

 private:
  std::vector<std::string>* problems_;
  std::string heading_;
  int32_t found_ = 0;
};

void checkTarget(const VQX_Project& project, const VQX_Operator& op, const VqxOperatorInfo& info,
                 OperatorCheck& check) {
  if (info.target == VQX_TARGET_SCENE) check.index("target scene", op.target, project.scenecount, "scenes");
  if (info.target == VQX_TARGET_LAYER)
    check.index("target layer animation", op.target, project.layercount, "layer animations");
}

// Object count of a scene when the scenes are loaded, else -1.
int32_t objectCount(const VQX_Project& project, const VqxLoadedCounts& counts, int32_t scene) {
  if (!counts.sceneObjects || scene < 0 || scene >= project.scenecount) return -1;
  return counts.sceneObjects[scene];
}

void checkParam(const VQX_Project& project, const VQX_Operator& op, const VqxParam& param,
                const VqxLoadedCounts& counts, OperatorCheck& check) {
  const uint8_t value = op.params[param.offset];
  const std::string what = std::string("parameter ") + param.name;
  switch (param.kind) {
    case VQX_PARAM_SCREEN_TEXTURE: check.index(what, value, kVqxScreenTextures, "screen textures"); break;
    case VQX_PARAM_AXIS: check.index(what, value, kVqxAxes, "axes"); break;
    case VQX_PARAM_ENGINE_SLOT:
      if (value != kVqxGlowSlot) check.index(what, value, kVqxEngineSlots, "engine slots; 255 is the glow texture");
      break;
    case VQX_PARAM_OBJECT: {
      if (param.unlessFlag >= 0 && op.params[param.unlessFlag] == 1) break;
      int32_t objects = objectCount(project, counts, op.target);
      if (objects >= 0) check.index(what, VqxWord(op.params, param.offset), objects, "objects in the target scene");
      break;
    }
    default: break;
  }
}

void checkFixed(const VQX_Project& project, const VqxOperatorInfo& info, const VqxLoadedCounts& counts,
                OperatorCheck& check) {
  if (info.fixedObjectCount > 0) {
    check.index("scene", 0, project.scenecount, "scenes");
    int32_t objects = objectCount(project, counts, 0);
    for (int32_t i = 0; objects >= 0 && i < info.fixedObjectCount; ++i)
      check.index("object", info.fixedObjects[i], objects, "objects in scene 0");
  }
  if (info.fixedLayer >= 0) {
    check.index("layer animation", info.fixedLayer, project.layercount, "layer animations");
    if (project.layers && info.fixedLayer < project.layercount && project.layers[info.fixedLayer].layerCount < 1)
      check.report("layer animation " + std::to_string(info.fixedLayer) + " has no layer to take the texture from");
  }
}

}  // namespace

std::span<const VqxOperatorInfo> VqxOperators() { return kOperators; }

const VqxOperatorInfo* VqxFindOperator(int32_t type) {
  for (const VqxOperatorInfo& info : kOperators)
    if (info.type == type) return &info;
  return nullptr;
}

const VqxOperatorInfo* VqxFindOperator(std::string_view name) {
  for (const VqxOperatorInfo& info : kOperators)
    if (name == info.name) return &info;
  return nullptr;
}

int32_t VqxParamSize(VqxParamKind kind) {
  switch (kind) {
    case VQX_PARAM_COLOUR: return 3;
    case VQX_PARAM_BUFFERS: return 4;
    case VQX_PARAM_RECT: return 8;
    case VQX_PARAM_OBJECT: return 2;
    default: return 1;
  }
}

uint16_t VqxWord(const uint8_t* params, int32_t offset) {
  return static_cast<uint16_t>(params[offset] | params[offset + 1] << 8);
}

bool VqxKeyActive(const VQX_Key& key, float t) {
  const double time = std::trunc(static_cast<double>(t));
  return key.start <= time && time <= key.end;
}

float VqxKeyValue(const VQX_Key& key, float t, VqxRandom_t random) {
  if (key.from == kVqxRandomFrom) return static_cast<float>(random(kVqxRandomRange));
  const double time = t, start = key.start, end = key.end, middle = (start + end) / 2;
  const double from = key.from, mid = key.mid, to = key.to;
  if (time < middle) {
    if (time < start) return static_cast<float>(from);
    return static_cast<float>(from + easeIn(key.ease, (time - start) / (middle - start)) * (mid - from));
  }
  if (time > middle) {
    if (time > end) return static_cast<float>(to);
    return static_cast<float>(mid + easeOut(key.ease, (time - middle) / (end - middle)) * (to - mid));
  }
  return static_cast<float>(mid);
}

int32_t VqxCheckOperator(const VQX_Project& project, int32_t index, const VqxLoadedCounts& counts,
                         std::vector<std::string>* problems) {
  const VQX_Operator& op = project.operators[index];
  const VqxOperatorInfo* info = VqxFindOperator(op.type);
  if (!info) return 0;
  OperatorCheck check(op, *info, index, problems);
  checkTarget(project, op, *info, check);
  for (const VqxParam& param : info->params) checkParam(project, op, param, counts, check);
  checkFixed(project, *info, counts, check);
  return check.found();
}
