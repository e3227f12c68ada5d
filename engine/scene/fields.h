// The scene file's chunk table: every chunk id with its name, its element type, the record
// that owns it and the record member it fills. The chunk reader and writer (file.cpp), the
// configuration reader and writer (config.cpp) and the tools' record reports all walk
// this one table, so a new scene field is one row of _3DK_CHUNK_LIST.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/scene/scene.h"

// The rows in the writer's order. Columns of a field row:
//   NAME      the enumerator _3DK_CHUNK_NAME
//   id        the chunk id in the file
//   TYPE      the element type written (_3DK_TYPE_TYPE); it must match the member
//   OWNER     SCENE, MATERIAL, OBJECT or LIGHT: the record the chunk's index selects
//   member    the record member (nested members allowed, e.g. particles.power); its last
//             part is the field's key in configuration files and reports
//   config    place among the owner's lines of a written configuration file; 0: the
//             field is not part of configuration files
//   report    place among the owner's values in the tools' reports; 0: not reported
// An array row names the pointer member, the member holding its announced count, the
// allocation name after the owner's name, when it is written and checked (NEED, a
// SceneChunkNeed) and for Flagged arrays the field chunk whose value says it is there.
// An UNWRITTEN row is a field the reader takes and the writer leaves out.
#define _3DK_CHUNK_LIST(FIELD, ARRAY, UNWRITTEN)                                                            \
  FIELD(CHUNKCOUNT, 87, INT32, SCENE, chunkcount, 0, 4)                                                     \
  FIELD(MAJOR, 1, UINT8, SCENE, major, 0, 2)                                                                \
  FIELD(MINOR, 2, UINT8, SCENE, minor, 0, 3)                                                                \
  FIELD(NAME, 3, STRING, SCENE, name, 0, 1)                                                                 \
  FIELD(USERWORD, 4, INT32, SCENE, userword, 0, 5)                                                          \
  FIELD(MATERIALCOUNT, 5, INT32, SCENE, materialcount, 0, 6)                                                \
  FIELD(OBJECTCOUNT, 6, INT32, SCENE, objectcount, 0, 7)                                                    \
  FIELD(CAMERAFOV, 7, FLOAT32, SCENE, camerafov, 1, 8)                                                      \
  FIELD(CAMERANEAR, 8, FLOAT32, SCENE, cameranear, 2, 9)                                                    \
  FIELD(CAMERAFAR, 9, FLOAT32, SCENE, camerafar, 3, 10)                                                     \
  FIELD(CAMPOSCOUNT, 10, INT32, SCENE, camposcount, 0, 11)                                                  \
  FIELD(CAMTARGETCOUNT, 11, INT32, SCENE, camtargetcount, 0, 12)                                            \
  FIELD(VIEWDISTANCE, 84, FLOAT32, SCENE, viewdistance, 0, 13)                                              \
  FIELD(LIGHTFACTOR, 90, FLOAT32, SCENE, lightfactor, 0, 14)                                                \
  FIELD(MATERIAL_NAME, 12, STRING, MATERIAL, name, 0, 1)                                                    \
  FIELD(MATERIAL_TEXTURENAME, 13, STRING, MATERIAL, texturename, 1, 2)                                      \
  FIELD(MATERIAL_ENVMAPTEXTURE, 14, STRING, MATERIAL, envmaptexture, 11, 12)                                \
  FIELD(MATERIAL_TRANSPARENCY, 15, FLOAT32, MATERIAL, transparency, 2, 3)                                   \
  FIELD(MATERIAL_UTILE, 16, FLOAT32, MATERIAL, utile, 3, 4)                                                 \
  FIELD(MATERIAL_VTILE, 17, FLOAT32, MATERIAL, vtile, 4, 5)                                                 \
  FIELD(MATERIAL_ALPHATEST, 18, FLOAT32, MATERIAL, alphatest, 15, 16)                                       \
  FIELD(MATERIAL_CONSTANTALPHA, 19, FLOAT32, MATERIAL, constantalpha, 17, 20)                               \
  FIELD(MATERIAL_FLARESIZE, 20, FLOAT32, MATERIAL, flaresize, 18, 21)                                       \
  FIELD(MATERIAL_ENVALPHA, 92, FLOAT32, MATERIAL, envalpha, 0, 24)                                          \
  FIELD(MATERIAL_ENVCOLOR, 93, VECTOR, MATERIAL, envcolor, 0, 23)                                           \
  FIELD(MATERIAL_ENVALPHABLEND, 94, BOOL8, MATERIAL, envalphablend, 0, 25)                                  \
  FIELD(MATERIAL_MAGTYPE, 21, INT32, MATERIAL, magtype, 12, 14)                                             \
  FIELD(MATERIAL_SHINE, 22, INT32, MATERIAL, shine, 9, 11)                                                  \
  FIELD(MATERIAL_ENVMAP, 23, BOOL8, MATERIAL, envmap, 10, 13)                                               \
  FIELD(MATERIAL_RECEIVELIGHT, 24, BOOL8, MATERIAL, receivelight, 13, 15)                                   \
  FIELD(MATERIAL_TEXTURED, 25, BOOL8, MATERIAL, textured, 5, 7)                                             \
  FIELD(MATERIAL_DEPTHTEST, 26, UINT8, MATERIAL, depthtest, 14, 17)                                         \
  FIELD(MATERIAL_DEPTHFUNC, 82, UINT8, MATERIAL, depthfunc, 0, 22)                                          \
  FIELD(MATERIAL_BLEND, 27, UINT8, MATERIAL, blend, 19, 18)                                                 \
  FIELD(MATERIAL_TEXTUREWRAP, 28, UINT8, MATERIAL, texturewrap, 16, 19)                                     \
  FIELD(MATERIAL_TEXTUREBITS, 29, UINT8, MATERIAL, texturebits, 0, 6)                                       \
  FIELD(MATERIAL_AMBIENT, 30, VECTOR, MATERIAL, ambient, 6, 8)                                              \
  FIELD(MATERIAL_DIFFUSE, 31, VECTOR, MATERIAL, diffuse, 7, 9)                                              \
  FIELD(MATERIAL_SPECULAR, 32, VECTOR, MATERIAL, specular, 8, 10)                                           \
  FIELD(OBJECT_NAME, 33, STRING, OBJECT, name, 0, 6)                                                        \
  FIELD(VERTEXCOUNT, 34, INT32, OBJECT, vertexcount, 0, 7)                                                  \
  FIELD(FACECOUNT, 35, INT32, OBJECT, facecount, 0, 8)                                                      \
  FIELD(OBJECT_MATERIAL, 36, INT32, OBJECT, material, 1, 9)                                                 \
  FIELD(POSKEYCOUNT, 37, INT32, OBJECT, poskeycount, 0, 10)                                                 \
  FIELD(ROTKEYCOUNT, 38, INT32, OBJECT, rotkeycount, 0, 11)                                                 \
  FIELD(SCALEKEYCOUNT, 39, INT32, OBJECT, scalekeycount, 0, 12)                                             \
  FIELD(STRIPCOUNT, 40, INT32, OBJECT, stripcount, 0, 13)                                                   \
  FIELD(OBJECT_PASSNO, 41, INT32, OBJECT, passno, 15, 15)                                                   \
  FIELD(OBJECT_HASUV, 42, BOOL8, OBJECT, hasuv, 0, 3)                                                       \
  FIELD(OBJECT_HASCOLORS, 43, BOOL8, OBJECT, hascolors, 0, 4)                                               \
  FIELD(OBJECT_HASNORMALS, 44, BOOL8, OBJECT, hasnormals, 0, 2)                                             \
  FIELD(OBJECT_VISIBLE, 45, BOOL8, OBJECT, visible, 3, 5)                                                   \
  FIELD(OBJECT_BACKFACECULL, 46, BOOL8, OBJECT, backfacecull, 16, 14)                                       \
  FIELD(OBJECT_CASTSHADOW, 88, BOOL8, OBJECT, castshadow, 0, 31)                                            \
  FIELD(OBJECT_SCENELIGHT, 89, BOOL8, OBJECT, scenelight, 0, 32)                                            \
  FIELD(OBJECT_DISTANCECULL, 83, UINT8, OBJECT, distancecull, 0, 16)                                        \
  FIELD(OBJECT_RENDERMODE, 47, UINT8, OBJECT, rendermode, 2, 1)                                             \
  FIELD(OBJECT_MATRIX, 48, MATRIX, OBJECT, matrix, 0, 17)                                                   \
  FIELD(OBJECT_PIVOT, 49, VECTOR, OBJECT, pivot, 0, 18)                                                     \
  FIELD(OBJECT_TEXSCROLL, 91, VECTOR, OBJECT, texscroll, 0, 30)                                             \
  FIELD(OBJECT_FOG, 95, BOOL8, OBJECT, fog, 0, 33)                                                          \
  FIELD(OBJECT_FOGMODE, 96, UINT8, OBJECT, fogmode, 0, 34)                                                  \
  FIELD(OBJECT_FOGPARAM, 97, VECTOR, OBJECT, fogparam, 0, 35)                                               \
  FIELD(OBJECT_FOGCOLOR, 98, RGBA, OBJECT, fogcolor, 0, 36)                                                 \
  FIELD(PARTICLE_TEXTURE, 59, STRING, OBJECT, particles.particletexture, 13, 28)                            \
  FIELD(PARTICLE_NEWPARTICLE, 60, INT32, OBJECT, particles.newparticle, 12, 27)                             \
  FIELD(PARTICLE_POWER, 61, FLOAT32, OBJECT, particles.power, 10, 25)                                       \
  FIELD(PARTICLE_DELTAPOWER, 62, FLOAT32, OBJECT, particles.deltapower, 11, 26)                             \
  FIELD(PARTICLE_SIZE, 63, FLOAT32, OBJECT, particles.size, 14, 29)                                         \
  FIELD(PARTICLE_ENABLED, 64, BOOL8, OBJECT, particles.particleenabled, 4, 19)                              \
  FIELD(PARTICLE_COLORATTRIB, 65, UINT8, OBJECT, particles.colorattrib, 9, 24)                              \
  FIELD(PARTICLE_DELTAVECTOR, 66, VECTOR, OBJECT, particles.deltavector, 5, 20)                             \
  FIELD(PARTICLE_DELTAVECTORSPREAD, 67, VECTOR, OBJECT, particles.deltavectorspread, 6, 21)                 \
  FIELD(PARTICLE_COLOR, 68, VECTOR, OBJECT, particles.color, 7, 22)                                         \
  FIELD(PARTICLE_COLORSPREAD, 69, VECTOR, OBJECT, particles.colorspread, 8, 23)                             \
  ARRAY(STRIP, 50, UINT16, OBJECT, strip, stripcount, " triangle strip", Always, NONE)                      \
  ARRAY(VERTICES, 51, VECTOR, OBJECT, vertices, vertexcount, " vertex vectors", Always, NONE)               \
  ARRAY(FACES, 52, FACE, OBJECT, faces, facecount, " face list", Always, NONE)                              \
  ARRAY(ORIGFACES, 99, FACE, OBJECT, origfaces, facecount, " orignal face list", FromFaces, NONE)           \
  ARRAY(NEIGHBOURS, 86, FACE, OBJECT, neighbours, facecount, " connectivity list", FromFaces, NONE)         \
  ARRAY(COLORS, 53, VECTOR, OBJECT, colors, vertexcount, " vertex color list", Flagged, OBJECT_HASCOLORS)   \
  ARRAY(UVS, 54, TEXTCOORD, OBJECT, uvs, vertexcount, " UV coordinates", Flagged, OBJECT_HASUV)             \
  ARRAY(NORMALS, 55, VECTOR, OBJECT, normals, vertexcount, " vertex normals", Flagged, OBJECT_HASNORMALS)   \
  ARRAY(POSKEYS, 56, KEYVECTOR, OBJECT, poskeys, poskeycount, " position vectors", Keys, NONE)              \
  ARRAY(ROTKEYS, 57, KEYQUAT, OBJECT, rotkeys, rotkeycount, " rotation quats", Keys, NONE)                  \
  ARRAY(SCALEKEYS, 58, KEYVECTOR, OBJECT, scalekeys, scalekeycount, " scale vectors", Keys, NONE)           \
  UNWRITTEN(OBJECT_SPAREFLAG1, 80, BOOL8, OBJECT, spareflag1)                                               \
  UNWRITTEN(OBJECT_SPAREFLAG2, 81, BOOL8, OBJECT, spareflag2)                                               \
  ARRAY(CAMPOS, 70, KEYVECTOR, SCENE, campos, camposcount, " camera positions", Keys, NONE)                 \
  ARRAY(CAMTARGET, 71, KEYVECTOR, SCENE, camtarget, camtargetcount, " camera target positions", Keys, NONE) \
  FIELD(LIGHT_NAME, 72, STRING, LIGHT, name, 0, 1)                                                          \
  FIELD(LIGHT_KEYCOUNT, 73, INT32, LIGHT, keycount, 0, 3)                                                   \
  FIELD(LIGHT_ENABLED, 74, BOOL8, LIGHT, enabled, 1, 7)                                                     \
  FIELD(LIGHT_POS, 75, VECTOR, LIGHT, pos, 2, 2)                                                            \
  FIELD(LIGHT_AMBIENT, 76, VECTOR, LIGHT, ambient, 3, 4)                                                    \
  FIELD(LIGHT_DIFFUSE, 77, VECTOR, LIGHT, diffuse, 4, 5)                                                    \
  FIELD(LIGHT_SPECULAR, 78, VECTOR, LIGHT, specular, 5, 6)                                                  \
  ARRAY(LIGHT_KEYS, 79, KEYVECTOR, LIGHT, keys, keycount, " light positions", Keys, NONE)

// Chunk ids: which field or array a chunk fills.
enum : uint8_t {
  _3DK_CHUNK_NONE = 0,  // no chunk: the reader skips id 0
#define _3DK_CHUNK_ENUM_FIELD(NAME, id, ...) _3DK_CHUNK_##NAME = id,
  _3DK_CHUNK_LIST(_3DK_CHUNK_ENUM_FIELD, _3DK_CHUNK_ENUM_FIELD, _3DK_CHUNK_ENUM_FIELD)
#undef _3DK_CHUNK_ENUM_FIELD
};

enum class SceneOwner : uint8_t { kScene, kMaterial, kObject, kLight };

// When a chunk is written and when a loaded scene must hold an array.
enum class SceneChunkNeed : uint8_t {
  kAlways,     // written (an array also when its count is 0) and required
  kUnwritten,  // a field read and never written
  kKeys,       // written when the count is above 0, required
  kFromFaces,  // written; made from the faces when a file lacks it
  kFlagged,    // written and required when the owner's flag field (flag) is set
};

// An array's destination: the owner's pointer slot and the element count it announces.
// elem names the record's element type (colours are _3DK_RGB, written as vectors).
struct SceneArrayRef {
  enum class Elem : uint8_t { kU16, kVector, kRgb, kFace, kTextCoord, kKeyVector, kKeyQuat } elem;
  void* slot;  // T** of the element type
  int32_t* announced;
};

struct SceneChunk {
  uint8_t id;
  uint8_t type;  // element type as written
  SceneOwner owner;
  const char* name;    // enumerator name without the _3DK_CHUNK_ prefix
  const char* member;  // record member path, e.g. "particles.power"
  const char* key;     // its last part: the key of configuration files and reports
  uint8_t config;      // place in a written configuration file, 0: none
  uint8_t report;      // place in the tools' reports, 0: none
  // A field: the member in the owner's record (of the type the column says).
  void* (*field)(void* record);
  // An array: the pointer slot and count in the owner's record; null for a field.
  SceneArrayRef (*array)(void* record);
  const char* suffix;  // allocation name of an array after the owner's name
  SceneChunkNeed need;
  uint8_t flag;  // the field chunk whose value says a kFlagged array is present
};

// Every chunk in the writer's order.
std::span<const SceneChunk> SceneChunks();
// The row of the chunk id; null for ids the reader skips.
const SceneChunk* FindSceneChunk(uint8_t id);
// The owner's row whose key is the given one; null when there is none.
const SceneChunk* FindSceneChunkByKey(SceneOwner owner, std::string_view key);

// The owner's rows whose place in the given column (config or report) is above 0, in
// the order of their places.
std::vector<const SceneChunk*> SceneChunksInOrder(SceneOwner owner, uint8_t SceneChunk::*place);

// The record of the owner: the scene itself, or its material, object or light slot of the
// index (which the caller keeps in range).
void* SceneChunkRecord(_3DK_SCENE* scene, SceneOwner owner, int32_t index);
const void* SceneChunkRecord(const _3DK_SCENE* scene, SceneOwner owner, int32_t index);

// The member a field row names in its owner's record; the row's type says what it is.
inline void* SceneChunkField(const SceneChunk& row, void* record) { return row.field(record); }
inline const void* SceneChunkField(const SceneChunk& row, const void* record) {
  return row.field(const_cast<void*>(record));
}
