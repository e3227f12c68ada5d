// The scene file's chunk table, expanded from _3DK_CHUNK_LIST: one row per chunk id with
// accessors to the record member, checked at compile time against the row's type.
#include "engine/scene/fields.h"

#include <algorithm>
#include <type_traits>

namespace {

// The record type of each owner column.
using SCENE = _3DK_SCENE;
using MATERIAL = _3DK_MATERIAL;
using OBJECT = _3DK_OBJECT;
using LIGHT = _3DK_LIGHT;

// Turns a row's OWNER column into its enumerator at compile time. A type that is none of the first
// three ends up as kLight, so a further record type needs its own line here as well as a new
// enumerator.
template <typename Record>
constexpr SceneOwner ownerOf() {
  if constexpr (std::is_same_v<Record, _3DK_SCENE>) return SceneOwner::kScene;
  if constexpr (std::is_same_v<Record, _3DK_MATERIAL>) return SceneOwner::kMaterial;
  if constexpr (std::is_same_v<Record, _3DK_OBJECT>) return SceneOwner::kObject;
  return SceneOwner::kLight;
}

// Whether a member of type T is stored with the element type code: bool8 and uint8 fields
// are bytes, the three-float records are vectors in the file.
template <typename T>
constexpr bool fieldMatches(uint8_t type) {
  // Element types that only arrays use, such as UINT16 or FACE, fall to the default, so a FIELD
  // row naming one stops the build at the static_assert in FIELD_NEED.
  switch (type) {
    // Both codes are held in a uint8_t, so this check cannot tell a flag from a small number;
    // choosing between UINT8 and BOOL8 in the list is up to whoever adds the row.
    case _3DK_TYPE_UINT8:
    case _3DK_TYPE_BOOL8: return std::is_same_v<T, uint8_t>;
    case _3DK_TYPE_INT32: return std::is_same_v<T, int32_t>;
    case _3DK_TYPE_FLOAT32: return std::is_same_v<T, float>;
    case _3DK_TYPE_STRING: return std::is_same_v<T, _3DK_STRING>;
    case _3DK_TYPE_VECTOR:
      return std::is_same_v<T, _3DK_VECTOR> || std::is_same_v<T, _3DK_RGB> || std::is_same_v<T, _3DK_FOGPARAM>;
    case _3DK_TYPE_RGBA: return std::is_same_v<T, _3DK_RGBA>;
    case _3DK_TYPE_MATRIX: return std::is_same_v<T, _3DK_MATRIX>;
    default: return false;
  }
}

// The same check for array rows, where T is the element type with the pointer already removed by
// ARRAY_ROW.
template <typename T>
constexpr bool arrayMatches(uint8_t type) {
  switch (type) {
    case _3DK_TYPE_UINT16: return std::is_same_v<T, uint16_t>;
    case _3DK_TYPE_VECTOR: return std::is_same_v<T, _3DK_VECTOR> || std::is_same_v<T, _3DK_RGB>;
    case _3DK_TYPE_FACE: return std::is_same_v<T, _3DK_FACE>;
    case _3DK_TYPE_TEXTCOORD: return std::is_same_v<T, _3DK_TEXTCOORD>;
    case _3DK_TYPE_KEYVECTOR: return std::is_same_v<T, _3DK_KEYVECTOR>;
    case _3DK_TYPE_KEYQUAT: return std::is_same_v<T, _3DK_KEYQUAT>;
    default: return false;
  }
}

// Overload resolution picks the Elem from the slot's declared pointer type. The slot is taken by
// reference so that &slot is the address of the record's own pointer member, through which a
// caller can install an array, not that of a local copy.
SceneArrayRef arrayRef(uint16_t*& slot, int32_t* count) { return {SceneArrayRef::Elem::kU16, &slot, count}; }
SceneArrayRef arrayRef(_3DK_VECTOR*& slot, int32_t* count) { return {SceneArrayRef::Elem::kVector, &slot, count}; }
// Colour arrays are VECTOR in the row's type column, so this tag is what tells them apart from
// real vectors.
SceneArrayRef arrayRef(_3DK_RGB*& slot, int32_t* count) { return {SceneArrayRef::Elem::kRgb, &slot, count}; }
SceneArrayRef arrayRef(_3DK_FACE*& slot, int32_t* count) { return {SceneArrayRef::Elem::kFace, &slot, count}; }
SceneArrayRef arrayRef(_3DK_TEXTCOORD*& slot, int32_t* count) {
  return {SceneArrayRef::Elem::kTextCoord, &slot, count};
}
SceneArrayRef arrayRef(_3DK_KEYVECTOR*& slot, int32_t* count) {
  return {SceneArrayRef::Elem::kKeyVector, &slot, count};
}
SceneArrayRef arrayRef(_3DK_KEYQUAT*& slot, int32_t* count) { return {SceneArrayRef::Elem::kKeyQuat, &slot, count}; }

// The last part of a member path ("particles.power" gives "power").
constexpr const char* lastPart(const char* path) {
  // A path without a dot is returned whole. For "particles.power" the dot is at index 9, so part
  // ends up at index 10; the result points into the same literal and needs no storage.
  const char* part = path;
  for (const char* at = path; *at; ++at)
    if (*at == '.') part = at + 1;
  return part;
}

#define FIELD_ROW(NAME, id, TYPE, OWNER, member, config, report) \
  FIELD_NEED(NAME, id, TYPE, OWNER, member, config, report, Always)
// Both places are 0, which keeps the field out of SceneChunksInOrder; FindSceneChunkByKey still
// finds it by its key.
#define UNWRITTEN_ROW(NAME, id, TYPE, OWNER, member) FIELD_NEED(NAME, id, TYPE, OWNER, member, 0, 0, Unwritten)
// The initializers are positional and must follow the member order of SceneChunk. The lambda
// captures nothing, so it converts to the plain function pointer the row stores. Its cast from
// void* is unchecked: the record passed in must be of the row's owner type, as SceneChunkRecord
// returns for row.owner. The null array pointer marks the row as a field.
#define FIELD_NEED(NAME, id, TYPE, OWNER, member, config, report, NEED)                                   \
  SceneChunk{id,                                                                                          \
             _3DK_TYPE_##TYPE,                                                                            \
             ownerOf<OWNER>(),                                                                            \
             #NAME,                                                                                       \
             #member,                                                                                     \
             lastPart(#member),                                                                           \
             config,                                                                                      \
             report,                                                                                      \
             [](void* record) -> void* {                                                                  \
               static_assert(fieldMatches<decltype(OWNER::member)>(_3DK_TYPE_##TYPE), "chunk " #NAME      \
                                                                                      ": member "         \
                                                                                      "and type differ"); \
               return &static_cast<OWNER*>(record)->member;                                               \
             },                                                                                           \
             nullptr,                                                                                     \
             nullptr,                                                                                     \
             SceneChunkNeed::k##NEED,                                                                     \
             _3DK_CHUNK_NONE},
// The counterpart for arrays: field is null and array is set. Several rows may share one count
// member, as faces, origfaces and neighbours do with facecount, so writing through announced
// changes it for all of them. NONE in the flag column pastes to _3DK_CHUNK_NONE.
#define ARRAY_ROW(NAME, id, TYPE, OWNER, slot, count, suffix, NEED, flag)                                  \
  SceneChunk{id,                                                                                           \
             _3DK_TYPE_##TYPE,                                                                             \
             ownerOf<OWNER>(),                                                                             \
             #NAME,                                                                                        \
             #slot,                                                                                        \
             #slot,                                                                                        \
             0,                                                                                            \
             0,                                                                                            \
             nullptr,                                                                                      \
             [](void* record) {                                                                            \
               static_assert(arrayMatches<std::remove_pointer_t<decltype(OWNER::slot)>>(_3DK_TYPE_##TYPE), \
                             "chunk " #NAME ": member and type differ");                                   \
               auto* owner = static_cast<OWNER*>(record);                                                  \
               return arrayRef(owner->slot, &owner->count);                                                \
             },                                                                                            \
             suffix,                                                                                       \
             SceneChunkNeed::k##NEED,                                                                      \
             _3DK_CHUNK_##flag},

constexpr SceneChunk kChunks[] = {_3DK_CHUNK_LIST(FIELD_ROW, ARRAY_ROW, UNWRITTEN_ROW)};

#undef FIELD_ROW
#undef FIELD_NEED
#undef UNWRITTEN_ROW
#undef ARRAY_ROW

// Every id appears once.
constexpr bool idsUnique() {
  // Starting j after i keeps a row from being compared with itself; the quadratic scan runs only
  // in the compiler.
  for (size_t i = 0; i < std::size(kChunks); ++i)
    for (size_t j = i + 1; j < std::size(kChunks); ++j)
      if (kChunks[i].id == kChunks[j].id) return false;
  return true;
}
// A repeated enumerator value is legal C++, so the enum would not catch it, and FindSceneChunk
// would return the first row and never reach the second.
static_assert(idsUnique(), "a chunk id has two rows");

}  // namespace

std::span<const SceneChunk> SceneChunks() { return kChunks; }

// The loop variable is a reference so that the returned address lies in the static table and stays
// valid. No row uses id 0 or 85, for example, so both give null.
const SceneChunk* FindSceneChunk(uint8_t id) {
  for (const SceneChunk& row : kChunks)
    if (row.id == id) return &row;
  return nullptr;
}

// Keys are unique only within an owner: "name" exists for all four. Array rows and rows with
// config 0 match too, so a caller after a configurable field has to look at the row's field and
// config itself.
const SceneChunk* FindSceneChunkByKey(SceneOwner owner, std::string_view key) {
  for (const SceneChunk& row : kChunks)
    if (row.owner == owner && row.key == key) return &row;
  return nullptr;
}

// The column is passed as a member pointer, &SceneChunk::config or &SceneChunk::report, so one
// function serves both orders.
std::vector<const SceneChunk*> SceneChunksInOrder(SceneOwner owner, uint8_t SceneChunk::*place) {
  std::vector<const SceneChunk*> rows;
  for (const SceneChunk& row : kChunks)
    if (row.owner == owner && row.*place > 0) rows.push_back(&row);
  // The table is in file order, so the places need sorting: for objects, config gives material
  // (1), rendermode (2), visible (3), although passno (15) comes before the last two in the list.
  // std::sort does not keep equal elements in order, so places should stay distinct within an
  // owner.
  std::sort(rows.begin(), rows.end(), [&](const SceneChunk* a, const SceneChunk* b) { return a->*place < b->*place; });
  return rows;
}

// The index is ignored for the scene and not range-checked for the others.
void* SceneChunkRecord(_3DK_SCENE* scene, SceneOwner owner, int32_t index) {
  switch (owner) {
    case SceneOwner::kScene: return scene;
    case SceneOwner::kMaterial: return &scene->materials[index];
    case SceneOwner::kObject: return &scene->objects[index];
    case SceneOwner::kLight: return &scene->lights[index];
  }
  // Reached only with a value outside the enumerators. With no default case, compilers that check
  // enum switches can point out a newly added owner.
  return nullptr;
}

const void* SceneChunkRecord(const _3DK_SCENE* scene, SceneOwner owner, int32_t index) {
  // Without the cast this call would choose the const overload again and recurse forever. The
  // other overload only forms an address and writes nothing, and the result becomes const again on
  // return.
  return SceneChunkRecord(const_cast<_3DK_SCENE*>(scene), owner, index);
}
