// The operator table, key values and the index checks of effect projects.
#include "engine/effects/operators.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/effects/resources.h"
#include "framework/base/file.h"
#include "runtime/ife/ife.h"

namespace {

// The parameter layouts and fixed objects the rows of VQX_OPERATOR_TABLE name.
constexpr VqxParam kViewport[] = {{"rect", 0, VQX_PARAM_RECT, -1}};
// The 3 in the object row is the offset of "all": when that flag is 1 the object index is unused,
// so checkParam leaves it unchecked.
constexpr VqxParam kObjectRotation[] = {
    {"object", 0, VQX_PARAM_OBJECT, 3}, {"axis", 2, VQX_PARAM_AXIS, -1}, {"all", 3, VQX_PARAM_FLAG, -1}};
// The colour takes bytes 0 to 2, so the four buffer flags start at byte 3 and end at byte 6, where
// the player's clear reads them.
constexpr VqxParam kClear[] = {{"colour", 0, VQX_PARAM_COLOUR, -1}, {"buffers", 3, VQX_PARAM_BUFFERS, -1}};
constexpr VqxParam kDrawScene[] = {{"particles", 1, VQX_PARAM_FLAG, -1}, {"shadows", 2, VQX_PARAM_FLAG, -1}};
// The texture index is range-checked; the blend byte is not, and a value above 2 leaves the blend
// state as the operators before set it.
constexpr VqxParam kTexturedOverlay[] = {{"colour", 0, VQX_PARAM_COLOUR, -1},
                                         {"texture", 3, VQX_PARAM_SCREEN_TEXTURE, -1},
                                         {"blend", 4, VQX_PARAM_BLEND, -1}};
constexpr VqxParam kPostEffect[] = {{"texture", 0, VQX_PARAM_SCREEN_TEXTURE, -1}};
// The rectangle's four words fill bytes 0 to 7, which puts the texture index at byte 8.
constexpr VqxParam kCopyFrame[] = {{"rect", 0, VQX_PARAM_RECT, -1}, {"texture", 8, VQX_PARAM_SCREEN_TEXTURE, -1}};
constexpr VqxParam kEngineCopy[] = {{"slot", 0, VQX_PARAM_ENGINE_SLOT, -1}};
constexpr VqxParam kReflection[] = {{"mirror", 0, VQX_PARAM_OBJECT, -1}};
// VqxPictureName takes the file's offset from the third entry, so the order of these rows matters.
// The name starts at byte 9 and its 23 bytes end with the last of the 32 parameter bytes.
constexpr VqxParam kPicture[] = {
    {"rect", 0, VQX_PARAM_RECT, -1}, {"blend", 8, VQX_PARAM_PICTURE_BLEND, -1}, {"file", 9, VQX_PARAM_FILE, -1}};

// The player indexes scene 0 with these numbers directly; checkFixed compares them with the
// scene's object count first, so a smaller scene gets the operator skipped.
constexpr uint16_t kSparkObjects[] = {111, 105, 114};
constexpr uint16_t kBoltObjects[] = {0, 1, 2, 3, 4};
// The player's particleSwitch reads entry 0, so this array must hold at least one object.
constexpr uint16_t kSwitchedObject[] = {99};

// The number and the player function are dropped here: the enumerators come from operators.h and
// the functions are known only to player.cpp.
#define VQX_OPERATOR_ROW(type, number, perform, name, target, params, fixedObjects, fixedLayer, summary) \
  {type, name, target, params, fixedObjects, fixedLayer, summary},
constexpr VqxOperatorInfo kOperators[] = {VQX_OPERATOR_TABLE(VQX_OPERATOR_ROW)};
#undef VQX_OPERATOR_ROW

// VqxOperators promises ascending type order; a row out of place fails the build.
constexpr bool ascendingTypes(std::span<const VqxOperatorInfo> table) {
  // Comparing neighbours with >= rejects a repeated type as well as a descending one.
  for (size_t i = 1; i < table.size(); ++i)
    if (table[i - 1].type >= table[i].type) return false;
  return true;
}
static_assert(ascendingTypes(kOperators), "the rows of VQX_OPERATOR_TABLE are in ascending type order");

// Maps the first half of a key, u from 0 to 1, onto 0 to 1. At u = 0.5 ease 1 gives about 0.71,
// ease 2 about 0.29 and any other type 0.5.
double easeIn(uint8_t ease, double u) {
  switch (ease) {
    case VQX_EASE_LINGER_AT_MIDDLE: return std::sin(u * std::numbers::pi / 2);
    case VQX_EASE_LINGER_AT_ENDS: return 1 - std::cos(u * std::numbers::pi / 2);
    default: return u;
  }
}

// The second half swaps the two curves of easeIn, so the speed matches on both sides of the
// middle: near zero for ease 1, at its highest for ease 2.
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
  // Keeps the caller's vector by pointer, so the vector must outlive the check.
  OperatorCheck(const VQX_Operator& op, const VqxOperatorInfo& info, int32_t index, std::vector<std::string>* problems)
      : problems_(problems),
        heading_("operator " + std::to_string(index) + " \"" + std::string(op.name.view()) + "\" (" + info.name +
                 "): ") {}

  // Counts are exclusive: index 4 of 4 is reported, and a count of 0 rejects every index.
  void index(const std::string& what, int64_t value, int64_t count, const std::string& of) {
    if (value >= 0 && value < count) return;
    report(what + " " + std::to_string(value) + " is out of range (" + std::to_string(count) + " " + of + ")");
  }

  void report(const std::string& text) {
    problems_->push_back(heading_ + text);
    ++found_;
  }

  // Counts this operator's lines alone, as the vector may already hold those of other operators.
  int32_t found() const { return found_; }

 private:
  std::vector<std::string>* problems_;
  std::string heading_;
  int32_t found_ = 0;
};

// An operator with VQX_TARGET_NONE passes with any stored target, since its function does not use
// it.
void checkTarget(const VQX_Project& project, const VQX_Operator& op, const VqxOperatorInfo& info,
                 OperatorCheck& check) {
  if (info.target == VQX_TARGET_SCENE) check.index("target scene", op.target, project.scenecount, "scenes");
  if (info.target == VQX_TARGET_LAYER)
    check.index("target layer animation", op.target, project.layercount, "layer animations");
}

// Object count of a scene when the scenes are loaded, else -1.
int32_t objectCount(const VQX_Project& project, const VqxLoadedCounts& counts, int32_t scene) {
  // A scene index out of range also answers -1: its own check has reported it already, and a
  // second line about objects would add nothing.
  if (!counts.sceneObjects || scene < 0 || scene >= project.scenecount) return -1;
  return counts.sceneObjects[scene];
}

// Flags, colours, buffers, rectangles and overlay blends fall to the default case, where any byte
// value is accepted.
void checkParam(const VQX_Project& project, const VQX_Operator& op, const VqxParam& param,
                const VqxLoadedCounts& counts, OperatorCheck& check) {
  const uint8_t value = op.params[param.offset];
  const std::string what = std::string("parameter ") + param.name;
  switch (param.kind) {
    case VQX_PARAM_SCREEN_TEXTURE: check.index(what, value, kVqxScreenTextures, "screen textures"); break;
    case VQX_PARAM_AXIS: check.index(what, value, kVqxAxes, "axes"); break;
    case VQX_PARAM_ENGINE_SLOT:
      // 255 lies outside 0 to 7 but is a valid choice, so it is let through before the range
      // check.
      if (value != kVqxGlowSlot) check.index(what, value, kVqxEngineSlots, "engine slots; 255 is the glow texture");
      break;
    case VQX_PARAM_PICTURE_BLEND: check.index(what, value, kVqxPictureBlends, "blend modes of a picture"); break;
    case VQX_PARAM_FILE: {
      const std::string name = VqxFileParam(op.params, param.offset);
      const std::string problem = VqxFileNameProblem(name);
      const std::string path = std::string(kVqxTextureFolder) + "/" + name;
      // The disk is asked only about a well-formed name, so a name with ".." or a backslash is
      // reported without being looked up. SYS_FileExist answers 0 for a file that exists.
      if (!problem.empty()) {
        check.report(what + " \"" + name + "\" " + problem);
      } else if (SYS_FileExist(path.c_str()) != 0) {
        check.report(what + ": the picture " + path + " is missing");
      }
      break;
    }
    case VQX_PARAM_OBJECT: {
      if (param.unlessFlag >= 0 && op.params[param.unlessFlag] == 1) break;
      int32_t objects = objectCount(project, counts, op.target);
      if (objects >= 0) check.index(what, VqxWord(op.params, param.offset), objects, "objects in the target scene");
      break;
    }
    default: break;
  }
}

// Fixed objects belong to scene 0 whatever the operator's target is, so the project needs at least
// one scene even when the target is unused.
void checkFixed(const VQX_Project& project, const VqxOperatorInfo& info, const VqxLoadedCounts& counts,
                OperatorCheck& check) {
  if (!info.fixedObjects.empty()) {
    check.index("scene", 0, project.scenecount, "scenes");
    int32_t objects = objectCount(project, counts, 0);
    // With an unknown object count of -1 the loop does not run at all, leaving just the scene
    // check.
    for (size_t i = 0; objects >= 0 && i < info.fixedObjects.size(); ++i)
      check.index("object", info.fixedObjects[i], objects, "objects in scene 0");
  }
  if (info.fixedLayer >= 0) {
    check.index("layer animation", info.fixedLayer, project.layercount, "layer animations");
    // The tests run left to right: layers may still be null before loading, and the index must be
    // below the count before the array is read.
    if (project.layers && info.fixedLayer < project.layercount && project.layers[info.fixedLayer].layerCount < 1)
      check.report("layer animation " + std::to_string(info.fixedLayer) + " has no layer to take the texture from");
  }
}

}  // namespace

std::span<const VqxOperatorInfo> VqxOperators() { return kOperators; }

// A linear search of the table; callers must handle null, as a project can hold a type the table
// lacks.
const VqxOperatorInfo* VqxFindOperator(int32_t type) {
  for (const VqxOperatorInfo& info : kOperators)
    if (info.type == type) return &info;
  return nullptr;
}

// The whole name must match, including case.
const VqxOperatorInfo* VqxFindOperator(std::string_view name) {
  for (const VqxOperatorInfo& info : kOperators)
    if (name == info.name) return &info;
  return nullptr;
}

// The default of one byte covers flags, axes, screen textures, engine slots and both kinds of
// blend.
int32_t VqxParamSize(VqxParamKind kind) {
  switch (kind) {
    case VQX_PARAM_COLOUR: return 3;
    case VQX_PARAM_BUFFERS: return 4;
    case VQX_PARAM_RECT: return 8;
    case VQX_PARAM_OBJECT: return 2;
    case VQX_PARAM_FILE: return kVqxFileBytes;
    default: return 1;
  }
}

uint16_t VqxWord(const uint8_t* params, int32_t offset) {
  // The low byte comes first: bytes 44 and 1 give 44 + 256 = 300.
  return static_cast<uint16_t>(params[offset] | params[offset + 1] << 8);
}

std::string VqxFileParam(const uint8_t* params, int32_t offset) {
  const char* bytes = reinterpret_cast<const char*>(params + offset);
  // Limits the search to the parameter bytes left after the offset. A name that fills all of them
  // has no closing zero, and then the end of the range ends the string.
  const size_t room = static_cast<size_t>(std::min<int32_t>(kVqxFileBytes, kVqxParamBytes - offset));
  return std::string(bytes, std::find(bytes, bytes + room, '\0'));
}

std::string VqxPictureName(const VQX_Operator& op) { return VqxFileParam(op.params, kPicture[2].offset); }

std::string VqxFileNameProblem(std::string_view name) {
  if (name.empty()) return "names no file";
  if (name.find('\\') != std::string_view::npos) return "holds a backslash; separate folders with /";
  if (name.front() == '/') return "must be a file inside textures/, not an absolute path";
  // Takes the name apart at each "/" and compares whole parts, so "a/../b" is refused while "a..b"
  // passes. When no slash is left, end is the name's size and the next start ends the loop.
  for (size_t start = 0; start <= name.size();) {
    const size_t end = std::min(name.find('/', start), name.size());
    if (name.substr(start, end - start) == "..") return "must be a file inside textures/ (no \"..\")";
    start = end + 1;
  }
  return {};
}

bool VqxKeyActive(const VQX_Key& key, float t) {
  // Whole units are compared, so a key ending at 99 still holds at 99.9 and one starting at 100
  // follows without a gap.
  const double time = std::trunc(static_cast<double>(t));
  return key.start <= time && time <= key.end;
}

float VqxKeyValue(const VQX_Key& key, float t, VqxRandom_t random) {
  // Tested before any timing, so a random key draws a new number at each call, whatever t is.
  if (key.from == kVqxRandomFrom) return static_cast<float>(random(kVqxRandomRange));
  // Linear example: start 0, end 100, from 0, mid 10; at t = 25 the middle is 50, u is 0.5 and the
  // value 5. When start equals end, the returns for times outside the key come before either
  // division, so nothing divides by zero.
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
  // An unknown type adds no line and answers 0, so a caller that must refuse such types has to
  // test for them itself.
  if (!info) return 0;
  OperatorCheck check(op, *info, index, problems);
  // The target is checked first, so its problem is the first line added, the one the player logs.
  checkTarget(project, op, *info, check);
  for (const VqxParam& param : info->params) checkParam(project, op, param, counts, check);
  checkFixed(project, *info, counts, check);
  return check.found();
}
