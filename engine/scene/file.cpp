// Scene files: the chunk reader and writer.
//
// A scene file has no header; it is a sequence of chunks read until the end of the file.
// Every chunk is a 20-byte header and a payload, all numbers little-endian:
//   0   2  tag "TK"
//   2   1  type: element type code (scene.h; sizes 1,1,2,4,4,8,12,16,256,12,16,20,64,1)
//   3   1  id: the field or array the payload fills (the chunk table of fields.h)
//   4   4  count (int32): number of elements
//   8   4  size (int32): payload bytes when plain; count x element size of the type
//   12  4  packedsize (int32): 0 for a plain payload, else the bytes of the packed payload,
//          a compressed block (framework/base/zlib.h) that unpacks to exactly size bytes
//   16  4  index (int32): the material, object or light slot the chunk belongs to
//   20     payload: size bytes, or packedsize bytes when packed
// A field chunk copies its payload over the leading bytes of the field's file image (a
// shorter payload fills only the leading bytes, a longer one the field and no more); the
// field images are the records of scene.h with 1 byte per uint8 and bool8, 4 per int32 and
// float32 and 256 per short string (length byte, 255 characters). An array chunk fills an
// array of exactly count elements. Chunks 5 and 6 set the material and object counts and
// allocate the records. Between chunks the reader looks for the tag at steps of 4 bytes,
// counted from the end of the previous chunk. Ids 0, 85 and above 99 are ignored.
//
// The reader trusts nothing: a cut-off chunk, a negative count or size, a payload the rest
// of the file cannot hold, an array of the wrong size or count, a count beyond the limits,
// a bad packed payload, and (once the file is read) an index out of range or an announced
// array that never came fail the load. Element chunks before their count or for an index
// out of range are skipped with a warning.
#include "engine/scene/file.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/scene/fields.h"
#include "engine/scene/prepare.h"
#include "engine/scene/tracks.h"
#include "framework/base/endian.h"
#include "framework/base/error.h"
#include "framework/base/file.h"
#include "framework/base/log.h"
#include "framework/base/mem.h"
#include "framework/base/zlib.h"

namespace {

constexpr uint8_t kUnloadedTextureBits = 24;  // a material's depth until its texture loads
constexpr int64_t kPieceBytes = 256 * 1024;   // index arrays pass through the cache in pieces of this size

// ---- Field images ----

// One field as the scalars of its file image, in order.
class FieldImage {
 public:
  void add(uint8_t* p) { push(Kind::kByte, p, 1); }
  void add(int32_t* p) { push(Kind::kInt, p, 4); }
  void add(float* p) { push(Kind::kFloat, p, 4); }
  void add(_3DK_STRING* p) { push(Kind::kString, p, 256); }
  // count consecutive floats: the vector, colour, fog, RGBA and matrix records are
  // nothing but floats (checked below).
  void addFloats(float* first, int count) {
    for (int i = 0; i < count; ++i) add(first + i);
  }

  int32_t bytes() const { return bytes_; }

  void encode(uint8_t* out) const {
    for (int i = 0; i < count_; ++i) {
      const Scalar& s = scalars_[i];
      switch (s.kind) {
        case Kind::kByte: *out = *static_cast<uint8_t*>(s.at); break;
        case Kind::kInt: SYS_WriteLE32(out, static_cast<uint32_t>(*static_cast<int32_t*>(s.at))); break;
        case Kind::kFloat: SYS_WriteLEFloat(out, *static_cast<float*>(s.at)); break;
        case Kind::kString: {
          const auto* text = static_cast<_3DK_STRING*>(s.at);
          out[0] = text->length;
          memcpy(out + 1, text->text, sizeof text->text);
          break;
        }
      }
      out += s.width;
    }
  }

  void decode(const uint8_t* in) const {
    for (int i = 0; i < count_; ++i) {
      const Scalar& s = scalars_[i];
      switch (s.kind) {
        case Kind::kByte: *static_cast<uint8_t*>(s.at) = *in; break;
        case Kind::kInt: *static_cast<int32_t*>(s.at) = static_cast<int32_t>(SYS_ReadLE32(in)); break;
        case Kind::kFloat: *static_cast<float*>(s.at) = SYS_ReadLEFloat(in); break;
        case Kind::kString: {
          auto* text = static_cast<_3DK_STRING*>(s.at);
          text->length = in[0];
          memcpy(text->text, in + 1, sizeof text->text);
          break;
        }
      }
      in += s.width;
    }
  }

 private:
  enum class Kind : uint8_t { kByte, kInt, kFloat, kString };
  struct Scalar {
    Kind kind;
    int32_t width;
    void* at;
  };
  static constexpr int kMaxScalars = 16;

  void push(Kind kind, void* at, int32_t width) {
    if (count_ == kMaxScalars) return;
    scalars_[count_++] = {kind, width, at};
    bytes_ += width;
  }

  Scalar scalars_[kMaxScalars];
  int count_ = 0;
  int32_t bytes_ = 0;
};

enum { kMaxFieldBytes = 256 };

static_assert(sizeof(_3DK_VECTOR) == 3 * sizeof(float) && sizeof(_3DK_RGB) == 3 * sizeof(float) &&
                  sizeof(_3DK_FOGPARAM) == 3 * sizeof(float) && sizeof(_3DK_RGBA) == 4 * sizeof(float) &&
                  sizeof(_3DK_MATRIX) == 16 * sizeof(float),
              "vector-like fields are read as consecutive floats");

// The file image of a field row's member in the record.
FieldImage fieldImage(const SceneChunk& row, void* record) {
  void* at = SceneChunkField(row, record);
  FieldImage image;
  switch (row.type) {
    case _3DK_TYPE_UINT8:
    case _3DK_TYPE_BOOL8: image.add(static_cast<uint8_t*>(at)); break;
    case _3DK_TYPE_INT32: image.add(static_cast<int32_t*>(at)); break;
    case _3DK_TYPE_FLOAT32: image.add(static_cast<float*>(at)); break;
    case _3DK_TYPE_STRING: image.add(static_cast<_3DK_STRING*>(at)); break;
    case _3DK_TYPE_VECTOR: image.addFloats(static_cast<float*>(at), 3); break;
    case _3DK_TYPE_RGBA: image.addFloats(static_cast<float*>(at), 4); break;
    case _3DK_TYPE_MATRIX: image.addFloats(static_cast<float*>(at), 16); break;
  }
  return image;
}

// ---- Element arrays ----

// Element codecs, field by field; each element's file size equals its record's size, so
// an array read straight into its records is decoded in place.
void getElement(const uint8_t* p, uint16_t* e) { *e = SYS_ReadLE16(p); }
void getElement(const uint8_t* p, _3DK_VECTOR* e) {
  *e = {SYS_ReadLEFloat(p), SYS_ReadLEFloat(p + 4), SYS_ReadLEFloat(p + 8)};
}
void getElement(const uint8_t* p, _3DK_RGB* e) {
  *e = {SYS_ReadLEFloat(p), SYS_ReadLEFloat(p + 4), SYS_ReadLEFloat(p + 8)};
}
void getElement(const uint8_t* p, _3DK_FACE* e) {
  *e = {static_cast<int32_t>(SYS_ReadLE32(p)), static_cast<int32_t>(SYS_ReadLE32(p + 4)),
        static_cast<int32_t>(SYS_ReadLE32(p + 8))};
}
void getElement(const uint8_t* p, _3DK_TEXTCOORD* e) { *e = {SYS_ReadLEFloat(p), SYS_ReadLEFloat(p + 4)}; }
void getElement(const uint8_t* p, _3DK_KEYVECTOR* e) {
  *e = {static_cast<int32_t>(SYS_ReadLE32(p)), SYS_ReadLEFloat(p + 4), SYS_ReadLEFloat(p + 8), SYS_ReadLEFloat(p + 12)};
}
void getElement(const uint8_t* p, _3DK_KEYQUAT* e) {
  *e = {static_cast<int32_t>(SYS_ReadLE32(p)),
        {SYS_ReadLEFloat(p + 4), SYS_ReadLEFloat(p + 8), SYS_ReadLEFloat(p + 12), SYS_ReadLEFloat(p + 16)}};
}

void putElement(uint8_t* p, const uint16_t& e) { SYS_WriteLE16(p, e); }
void putFloats(uint8_t* p, std::initializer_list<float> values) {
  for (float value : values) SYS_WriteLEFloat(p, value), p += 4;
}
void putElement(uint8_t* p, const _3DK_VECTOR& e) { putFloats(p, {e.x, e.y, e.z}); }
void putElement(uint8_t* p, const _3DK_RGB& e) { putFloats(p, {e.r, e.g, e.b}); }
void putElement(uint8_t* p, const _3DK_FACE& e) {
  SYS_WriteLE32(p, static_cast<uint32_t>(e.a));
  SYS_WriteLE32(p + 4, static_cast<uint32_t>(e.b));
  SYS_WriteLE32(p + 8, static_cast<uint32_t>(e.c));
}
void putElement(uint8_t* p, const _3DK_TEXTCOORD& e) { putFloats(p, {e.u, e.v}); }
void putElement(uint8_t* p, const _3DK_KEYVECTOR& e) {
  SYS_WriteLE32(p, static_cast<uint32_t>(e.frame));
  putFloats(p + 4, {e.x, e.y, e.z});
}
void putElement(uint8_t* p, const _3DK_KEYQUAT& e) {
  SYS_WriteLE32(p, static_cast<uint32_t>(e.frame));
  putFloats(p + 4, {e.q[0], e.q[1], e.q[2], e.q[3]});
}

static_assert(sizeof(uint16_t) == 2 && sizeof(_3DK_VECTOR) == 12 && sizeof(_3DK_RGB) == 12 && sizeof(_3DK_FACE) == 12 &&
                  sizeof(_3DK_TEXTCOORD) == 8 && sizeof(_3DK_KEYVECTOR) == 16 && sizeof(_3DK_KEYQUAT) == 20,
              "array elements are decoded in place: record size must equal file size");

// Where an array came from and the range of the indices it holds, gathered while it is
// decoded so that the index checks need no second pass over the data.
struct ArrayFacts {
  int64_t offset = 0;
  int32_t low = INT32_MAX, high = INT32_MIN;
  bool within(int32_t first, int32_t end) const { return low > high || (low >= first && high < end); }
};

// Widens [low, high] to the n values, and copies them to `copy` in the same pass when it is
// set: four lanes at a time with SSE2 (which has no 32-bit minimum or maximum of its own,
// so a comparison picks), the rest one by one.
void widenRange(const int32_t* values, int64_t n, int32_t* low, int32_t* high, int32_t* copy) {
  int64_t i = 0;
#if defined(__SSE2__)
  if (n >= 4) {
    __m128i lo = _mm_set1_epi32(*low), hi = _mm_set1_epi32(*high);
    for (; i + 4 <= n; i += 4) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i));
      if (copy) _mm_storeu_si128(reinterpret_cast<__m128i*>(copy + i), v);
      const __m128i below = _mm_cmpgt_epi32(lo, v), above = _mm_cmpgt_epi32(v, hi);
      lo = _mm_or_si128(_mm_and_si128(below, v), _mm_andnot_si128(below, lo));
      hi = _mm_or_si128(_mm_and_si128(above, v), _mm_andnot_si128(above, hi));
    }
    alignas(16) int32_t lanes[2][4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes[0]), lo);
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes[1]), hi);
    *low = *std::min_element(lanes[0], lanes[0] + 4);
    *high = *std::max_element(lanes[1], lanes[1] + 4);
  }
#endif
  for (; i < n; ++i) {
    if (copy) copy[i] = values[i];
    *low = std::min(*low, values[i]), *high = std::max(*high, values[i]);
  }
}

// The range of the indices that the elements of a type hold (faces and strips; the other
// types hold none), taken while the elements are copied to `copy` when it is set.
template <typename T>
struct IndexRange {
  static constexpr bool kHasIndices = false;
};
template <>
struct IndexRange<_3DK_FACE> {
  static constexpr bool kHasIndices = true;
  static void widen(const _3DK_FACE* faces, int64_t count, ArrayFacts* facts, _3DK_FACE* copy) {
    widenRange(reinterpret_cast<const int32_t*>(faces), 3 * count, &facts->low, &facts->high,
               reinterpret_cast<int32_t*>(copy));
  }
};
template <>
struct IndexRange<uint16_t> {
  static constexpr bool kHasIndices = true;
  static void widen(const uint16_t* indices, int64_t count, ArrayFacts* facts, uint16_t* copy) {
    for (int64_t i = 0; i < count; ++i) {
      if (copy) copy[i] = indices[i];
      facts->low = std::min<int32_t>(facts->low, indices[i]), facts->high = std::max<int32_t>(facts->high, indices[i]);
    }
  }
};
static_assert(sizeof(_3DK_FACE) == 3 * sizeof(int32_t), "a face array is a run of int32 corners");

// Decodes count elements from bytes into out (in place when bytes are out's own memory)
// and takes the range of their indices. On a little-endian host the file bytes are the
// records already: decoding is a copy, which takes the range on its way, or, in place,
// only the range.
template <typename T>
void decodeArray(const uint8_t* bytes, T* out, int64_t count, ArrayFacts* facts) {
  if (std::endian::native != std::endian::little) {
    for (int64_t i = 0; i < count; ++i) getElement(bytes + i * int64_t(sizeof(T)), &out[i]);
    if constexpr (IndexRange<T>::kHasIndices) IndexRange<T>::widen(out, count, facts, nullptr);
    return;
  }
  const bool inPlace = bytes == reinterpret_cast<const uint8_t*>(out);
  if constexpr (IndexRange<T>::kHasIndices)
    IndexRange<T>::widen(reinterpret_cast<const T*>(bytes), count, facts, inPlace ? nullptr : out);
  else if (!inPlace)
    memcpy(out, bytes, size_t(count) * sizeof(T));
}

// Calls f with the typed pointer slot (T*&) of the array.
template <typename F>
void visitArray(const SceneArrayRef& a, F&& f) {
  switch (a.elem) {
    case SceneArrayRef::Elem::kU16: f(*static_cast<uint16_t**>(a.slot)); break;
    case SceneArrayRef::Elem::kVector: f(*static_cast<_3DK_VECTOR**>(a.slot)); break;
    case SceneArrayRef::Elem::kRgb: f(*static_cast<_3DK_RGB**>(a.slot)); break;
    case SceneArrayRef::Elem::kFace: f(*static_cast<_3DK_FACE**>(a.slot)); break;
    case SceneArrayRef::Elem::kTextCoord: f(*static_cast<_3DK_TEXTCOORD**>(a.slot)); break;
    case SceneArrayRef::Elem::kKeyVector: f(*static_cast<_3DK_KEYVECTOR**>(a.slot)); break;
    case SceneArrayRef::Elem::kKeyQuat: f(*static_cast<_3DK_KEYQUAT**>(a.slot)); break;
  }
}

int32_t elementSize(const SceneArrayRef& a) {
  int32_t size = 0;
  visitArray(a, [&](auto*& slot) { size = static_cast<int32_t>(sizeof(*slot)); });
  return size;
}

// Elements an array holds (tracked blocks know their size).
int64_t arrayLength(const SceneArrayRef& a) {
  int64_t length = 0;
  visitArray(a, [&](auto*& slot) { length = slot ? SYS_MemSize(slot) / int64_t(sizeof(*slot)) : 0; });
  return length;
}

SceneWarningHook_t warningHook = nullptr;

void warn(const std::string& text) { SceneWarning(text); }

// The format's own line, exactly as it stands, then where it happened on a line of its own.
void warnSizeCorruption(uint8_t id, int64_t offset) {
  SYS_DbgLog("Chunk size corruption !\n");
  if (warningHook) warningHook("Chunk size corruption !");
  warn("chunk " + std::to_string(id) + " at offset " + std::to_string(offset));
}

// ---- Reader ----

struct ChunkHeader {
  uint8_t type, id;
  int32_t count, size, packedsize, index;
  int64_t offset;  // of the tag
  int32_t payloadBytes() const { return packedsize ? packedsize : size; }
};

class SceneReader {
 public:
  SceneReader(_3DK_SCENE* scene, SYS_File_t* file, const char* path)
      : scene_(scene), file_(file), path_(path), total_(SYS_FileHandleSize(file)) {
    if (total_ < 0) total_ = INT32_MAX;
  }
  ~SceneReader() { SceneMemFree(&piece_); }
  SceneReader(const SceneReader&) = delete;
  SceneReader& operator=(const SceneReader&) = delete;

  // Why the file breaks the format ("" while it does not).
  const std::string& why() const { return why_; }

  // Reads every chunk; -1 with the reason set when the file breaks the format.
  int32_t readChunks() {
    uint8_t tag[4];
    while (read(tag, sizeof tag) == int32_t(sizeof tag)) {
      if (tag[0] != 'T' || tag[1] != 'K') continue;
      if (readChunk(tag[2], tag[3]) != 0) return -1;
    }
    return 0;
  }

  // The checks that need the whole file, then origfaces and neighbours where missing.
  int32_t finish();

 private:
  int32_t read(void* buffer, int64_t bytes) {
    const int32_t got = SYS_FileRead(file_, buffer, static_cast<int32_t>(bytes));
    if (got > 0) position_ += got;
    return got;
  }
  int32_t skip(const ChunkHeader& h, int64_t bytes) {
    position_ += bytes;
    if (SYS_FileSeek(file_, static_cast<int32_t>(position_)) != 0)
      return errFailEx(SYS_ERR_INVALID, chunkWhy(h, "cannot skip the payload"));
    return 0;
  }

  // The reason a load fails, naming the file, the chunk and its offset; kept in why_.
  const char* chunkWhy(const ChunkHeader& h, const std::string& why) {
    why_ = "Scene file " + std::string(path_) + ": chunk " + std::to_string(h.id) + " at offset " +
           std::to_string(h.offset) + ": " + why;
    return why_.c_str();
  }
  // The same for an array found wrong once the file is read (its offset when it came).
  const char* arrayWhy(const std::string& owner, uint8_t id, const void* array, const std::string& why) {
    auto at = arrayFacts_.find(array);
    why_ = "Scene file " + std::string(path_) + ": " + owner + ", chunk " + std::to_string(id) +
           (at == arrayFacts_.end() ? std::string() : " at offset " + std::to_string(at->second.offset)) + ": " + why;
    return why_.c_str();
  }
  void skipped(const ChunkHeader& h, const std::string& why) {
    warn("skipped chunk " + std::to_string(h.id) + " at offset " + std::to_string(h.offset) + ": " + why);
  }

  int32_t readChunk(uint8_t type, uint8_t id);
  int32_t readPayload(const ChunkHeader& h, uint8_t* buffer, int32_t wanted);
  int32_t unpack(const ChunkHeader& h, uint8_t** data);
  int32_t applyField(const ChunkHeader& h, FieldImage& field);
  int32_t applyCount(const ChunkHeader& h);
  template <typename T>
  void forget(T** slot);
  int32_t applyArray(const ChunkHeader& h, const SceneArrayRef& array, const std::string& ownerName,
                     const char* suffix);
  template <typename T>
  int32_t readArray(const ChunkHeader& h, T* elements, ArrayFacts* facts);
  bool resolveOwner(const ChunkHeader& h, SceneOwner owner, void** record, std::string* ownerName);

  int32_t checkArray(const std::string& owner, uint8_t id, const SceneArrayRef& array);
  // Whether every index of the array is known to lie in first..end - 1 (false when unknown).
  bool withinRange(const void* array, int32_t first, int32_t end) const {
    const auto at = arrayFacts_.find(array);
    return at != arrayFacts_.end() && at->second.within(first, end);
  }
  int32_t checkObject(int32_t index);
  int32_t checkIndices(int32_t index);

  _3DK_SCENE* scene_;
  SYS_File_t* file_;
  const char* path_;
  int64_t total_;
  int64_t position_ = 0;
  bool sawMaterialCount_ = false, sawObjectCount_ = false;
  std::unordered_map<const void*, ArrayFacts> arrayFacts_;
  uint8_t* piece_ = nullptr;  // the read buffer of index arrays
  std::string why_;
};

int32_t SceneReader::readChunk(uint8_t type, uint8_t id) {
  ChunkHeader h{type, id, 0, 0, 0, 0, position_ - 4};
  uint8_t fields[16];
  if (read(fields, sizeof fields) != int32_t(sizeof fields))
    return errFailEx(SYS_ERR_INVALID, chunkWhy(h, "chunk header cut off by the end of the file"));
  h.count = static_cast<int32_t>(SYS_ReadLE32(fields));
  h.size = static_cast<int32_t>(SYS_ReadLE32(fields + 4));
  h.packedsize = static_cast<int32_t>(SYS_ReadLE32(fields + 8));
  h.index = static_cast<int32_t>(SYS_ReadLE32(fields + 12));
  if (h.count < 0 || h.size < 0 || h.packedsize < 0)
    return errFailEx(SYS_ERR_INVALID,
                     chunkWhy(h, "negative count " + std::to_string(h.count) + ", size " + std::to_string(h.size) +
                                     " or packed size " + std::to_string(h.packedsize)));
  if (h.payloadBytes() > total_ - position_)
    return errFailEx(SYS_ERR_INVALID, chunkWhy(h, "payload of " + std::to_string(h.payloadBytes()) +
                                                      " bytes cut off by the end of the file (" +
                                                      std::to_string(total_ - position_) + " bytes left)"));
  if (type >= _3DK_TYPE_COUNT || int64_t(h.count) * sceneElementSize[type] != h.size)
    warnSizeCorruption(id, h.offset);

  const SceneChunk* row = FindSceneChunk(id);
  if (!row) return skip(h, h.payloadBytes());
  if (id == _3DK_CHUNK_MATERIALCOUNT || id == _3DK_CHUNK_OBJECTCOUNT) return applyCount(h);

  void* record = nullptr;
  std::string ownerName;
  if (!resolveOwner(h, row->owner, &record, &ownerName)) return skip(h, h.payloadBytes());
  if (row->array) return applyArray(h, row->array(record), ownerName, row->suffix);
  FieldImage field = fieldImage(*row, record);
  return applyField(h, field);
}

// The record a chunk belongs to and the name its arrays are allocated under; false (with a
// warning) when the chunk comes before its element count or names an element that is not there.
bool SceneReader::resolveOwner(const ChunkHeader& h, SceneOwner owner, void** record, std::string* ownerName) {
  const std::string sceneName(scene_->name.view());
  auto element = [&](const char* what, int32_t count, bool allocated) {
    if (!allocated) {
      skipped(h, std::string(what) + " chunk before the " + what + " count");
      return false;
    }
    if (h.index < 0 || h.index >= count) {
      skipped(h, std::string(what) + " " + std::to_string(h.index) + " of " + std::to_string(count));
      return false;
    }
    return true;
  };
  switch (owner) {
    case SceneOwner::kScene:
      *record = scene_;
      *ownerName = sceneName;
      return true;
    case SceneOwner::kMaterial:
      if (!element("material", scene_->materialcount, sawMaterialCount_)) return false;
      *record = &scene_->materials[h.index];
      return true;
    case SceneOwner::kObject:
      if (!element("object", scene_->objectcount, sawObjectCount_)) return false;
      *record = &scene_->objects[h.index];
      *ownerName = sceneName + " " + std::string(scene_->objects[h.index].name.view());
      return true;
    case SceneOwner::kLight:
      if (!element("light slot", _3DK_LIGHTS, true)) return false;
      *record = &scene_->lights[h.index];
      *ownerName = sceneName + " " + std::string(scene_->lights[h.index].name.view());
      return true;
  }
  return false;
}

// Reads the payload into buffer: the first `wanted` bytes of a plain payload (the rest is
// skipped), or the unpacked payload's first bytes.
int32_t SceneReader::readPayload(const ChunkHeader& h, uint8_t* buffer, int32_t wanted) {
  if (h.packedsize == 0) {
    if (read(buffer, wanted) != wanted)
      return errFailEx(SYS_ERR_INVALID, chunkWhy(h, "payload cut off by the end of the file"));
    return h.size > wanted ? skip(h, int64_t(h.size) - wanted) : 0;
  }
  uint8_t* data = nullptr;
  if (unpack(h, &data) != 0) return -1;
  memcpy(buffer, data, static_cast<size_t>(wanted));
  SYS_MemFree(&data);
  return 0;
}

// Reads a packed payload and unpacks it; it must give exactly size bytes.
int32_t SceneReader::unpack(const ChunkHeader& h, uint8_t** data) {
  auto* block = static_cast<uint8_t*>(SceneMemGet(h.packedsize, "3dkloader compressed temp data"));
  if (!block) return errFailEx(SYS_ERR_INVALID, chunkWhy(h, "no memory for the packed payload"));
  const bool whole = read(block, h.packedsize) == h.packedsize;
  int32_t unpacked = 0;
  const int32_t result = whole ? SYS_ZUncompressEx(block, h.packedsize, data, &unpacked) : -1;
  SceneMemFree(&block);
  if (!whole) return errFailEx(SYS_ERR_INVALID, chunkWhy(h, "packed payload cut off by the end of the file"));
  if (result != 0 || unpacked != h.size) {
    SYS_MemFree(data);
    warn("bad packed payload in chunk " + std::to_string(h.id) + " at offset " + std::to_string(h.offset));
    return errFailEx(SYS_ERR_INVALID,
                     chunkWhy(h, "packed payload does not unpack to its " + std::to_string(h.size) + " bytes"));
  }
  return 0;
}

int32_t SceneReader::applyField(const ChunkHeader& h, FieldImage& field) {
  uint8_t image[kMaxFieldBytes];
  field.encode(image);
  const int32_t wanted = std::min(h.size, field.bytes());
  if (readPayload(h, image, wanted) != 0) return -1;
  field.decode(image);
  return 0;
}

// Chunks 5 and 6: the count, then the records (earlier ones and their arrays released).
int32_t SceneReader::applyCount(const ChunkHeader& h) {
  const bool materials = h.id == _3DK_CHUNK_MATERIALCOUNT;
  int32_t count = materials ? scene_->materialcount : scene_->objectcount;
  FieldImage field;
  field.add(&count);
  if (applyField(h, field) != 0) return -1;
  const int32_t limit = materials ? _3DK_MAX_MATERIALS : _3DK_MAX_OBJECTS;
  if (count < 0 || count > limit)
    return errFailEx(SYS_ERR_INVALID, chunkWhy(h, std::string(materials ? "material" : "object") + " count " +
                                                      std::to_string(count) + " outside 0.." + std::to_string(limit)));
  const std::string name = std::string(scene_->name.view()) + (materials ? " materials" : " objects");
  if (materials) {
    SceneMemFree(&scene_->materials);
    scene_->materialcount = 0;
    scene_->materials = static_cast<_3DK_MATERIAL*>(SceneMemGet(int64_t(count) * sizeof(_3DK_MATERIAL), name.c_str()));
    if (count && !scene_->materials) return errFailEx(SYS_ERR_INVALID, chunkWhy(h, "no memory for the materials"));
    scene_->materialcount = count;
    sawMaterialCount_ = true;
    return 0;
  }
  for (int32_t i = 0; i < scene_->objectcount; ++i) ReleaseObject(&scene_->objects[i]);
  SceneMemFree(&scene_->objects);
  scene_->objectcount = 0;
  scene_->objects = static_cast<_3DK_OBJECT*>(SceneMemGet(int64_t(count) * sizeof(_3DK_OBJECT), name.c_str()));
  if (count && !scene_->objects) return errFailEx(SYS_ERR_INVALID, chunkWhy(h, "no memory for the objects"));
  scene_->objectcount = count;
  sawObjectCount_ = true;
  return 0;
}

// An array whose read failed part-way holds bytes that were never written: it goes.
template <typename T>
void SceneReader::forget(T** slot) {
  arrayFacts_.erase(*slot);
  SceneMemFree(slot);
}

// Reads a plain array payload into its records. An array without indices is read whole,
// straight into them. An array with indices passes through a piece buffer that stays in
// the cache and is copied into the records and checked in one pass: a large read leaves
// what it wrote out of the cache, so checking the records after it would fetch every byte
// from memory once more.
template <typename T>
int32_t SceneReader::readArray(const ChunkHeader& h, T* elements, ArrayFacts* facts) {
  auto cutOff = [&] { return errFailEx(SYS_ERR_INVALID, chunkWhy(h, "payload cut off by the end of the file")); };
  auto* bytes = reinterpret_cast<uint8_t*>(elements);
  if constexpr (!IndexRange<T>::kHasIndices) {
    if (read(bytes, h.size) != h.size) return cutOff();
    decodeArray(bytes, elements, h.count, facts);
    return 0;
  }
  if (!piece_) piece_ = static_cast<uint8_t*>(SceneMemGetUnfilled(kPieceBytes, "3dkloader temp data"));
  if (!piece_) return errFailEx(SYS_ERR_INVALID, chunkWhy(h, "no memory for the read buffer"));
  const int64_t perPiece = kPieceBytes / int64_t(sizeof(T));
  for (int64_t done = 0; done < h.count; done += perPiece) {
    const int64_t count = std::min(perPiece, h.count - done), pieceBytes = count * int64_t(sizeof(T));
    if (read(piece_, pieceBytes) != pieceBytes) return cutOff();
    decodeArray(piece_, elements + done, count, facts);
  }
  return 0;
}

int32_t SceneReader::applyArray(const ChunkHeader& h, const SceneArrayRef& array, const std::string& ownerName,
                                const char* suffix) {
  const int32_t elementBytes = elementSize(array);
  if (h.count > _3DK_MAX_ELEMENTS)
    return errFailEx(SYS_ERR_INVALID, chunkWhy(h, "count " + std::to_string(h.count) + " beyond the limit " +
                                                      std::to_string(_3DK_MAX_ELEMENTS)));
  if (int64_t(h.count) * elementBytes != h.size)
    return errFailEx(SYS_ERR_INVALID,
                     chunkWhy(h, "size " + std::to_string(h.size) + " is not " + std::to_string(h.count) +
                                     " elements of " + std::to_string(elementBytes) + " bytes"));
  if (h.count != *array.announced)
    return errFailEx(SYS_ERR_INVALID, chunkWhy(h, "count " + std::to_string(h.count) + " differs from the announced " +
                                                      std::to_string(*array.announced)));
  int32_t result = 0;
  visitArray(array, [&](auto*& slot) {
    using T = std::remove_reference_t<decltype(*slot)>;
    arrayFacts_.erase(slot);
    SceneMemFree(&slot);
    if (h.size == 0) return;
    auto* elements = static_cast<T*>(SceneMemGetUnfilled(h.size, (ownerName + suffix).c_str()));
    if (!elements) {
      result = errFailEx(SYS_ERR_INVALID, chunkWhy(h, "no memory for " + std::to_string(h.size) + " bytes"));
      return;
    }
    slot = elements;
    ArrayFacts& facts = arrayFacts_[elements];
    facts = ArrayFacts{h.offset};
    if (h.packedsize != 0) {
      uint8_t* data = nullptr;
      result = unpack(h, &data);
      if (result == 0) decodeArray(data, elements, h.count, &facts);
      SYS_MemFree(&data);
      if (result != 0) forget(&slot);
      return;
    }
    if (readArray(h, elements, &facts) != 0) {
      result = -1;
      forget(&slot);
    }
  });
  return result;
}

int32_t SceneReader::checkArray(const std::string& owner, uint8_t id, const SceneArrayRef& array) {
  const int32_t announced = *array.announced;
  if (announced < 0 || announced > _3DK_MAX_ELEMENTS)
    return errFailEx(SYS_ERR_INVALID, arrayWhy(owner, id, nullptr,
                                               "count " + std::to_string(announced) + " outside 0.." +
                                                   std::to_string(_3DK_MAX_ELEMENTS)));
  const int64_t length = arrayLength(array);
  void* block = nullptr;
  visitArray(array, [&](auto*& slot) { block = slot; });
  if (length == announced) return 0;
  if (length == 0)
    return errFailEx(SYS_ERR_INVALID, arrayWhy(owner, id, nullptr,
                                               "announced " + std::to_string(announced) + " elements that never came"));
  return errFailEx(SYS_ERR_INVALID, arrayWhy(owner, id, block,
                                             "holds " + std::to_string(length) + " elements, the count says " +
                                                 std::to_string(announced)));
}

// Whether a loaded record must hold the array: false for one made from the faces and for
// one whose flag field is clear.
bool arrayPresent(const SceneChunk& row, const void* record) {
  switch (row.need) {
    case SceneChunkNeed::kFromFaces: return false;
    case SceneChunkNeed::kFlagged:
      return *static_cast<const uint8_t*>(SceneChunkField(*FindSceneChunk(row.flag), record)) != 0;
    default: return true;
  }
}

std::string objectLabel(const _3DK_SCENE& scene, int32_t index) {
  return "object " + std::to_string(index) + " (" + std::string(scene.objects[index].name.view()) + ")";
}

int32_t SceneReader::checkObject(int32_t index) {
  _3DK_OBJECT& o = scene_->objects[index];
  const std::string label = objectLabel(*scene_, index);
  // The arrays the writer always gives first, then those made from the faces when missing.
  for (const bool fromFaces : {false, true})
    for (const SceneChunk& row : SceneChunks()) {
      if (row.owner != SceneOwner::kObject || !row.array || (row.need == SceneChunkNeed::kFromFaces) != fromFaces)
        continue;
      const SceneArrayRef array = row.array(&o);
      if (!arrayPresent(row, &o) && arrayLength(array) == 0) continue;
      if (checkArray(label, row.id, array) != 0) return -1;
    }
  if (o.material < 0 || o.material >= scene_->materialcount)
    return errFailEx(SYS_ERR_INVALID, arrayWhy(label, _3DK_CHUNK_OBJECT_MATERIAL, nullptr,
                                               "material " + std::to_string(o.material) + " of " +
                                                   std::to_string(scene_->materialcount)));
  return checkIndices(index);
}

// Face, original face and strip indices below vertexcount; neighbours -1 or below facecount.
int32_t SceneReader::checkIndices(int32_t index) {
  const _3DK_OBJECT& o = scene_->objects[index];
  const std::string label = objectLabel(*scene_, index);
  auto checkFaces = [&](uint8_t id, const _3DK_FACE* faces, int32_t low, int32_t high, const char* what) {
    if (!faces || withinRange(faces, low, high)) return 0;
    for (int32_t f = 0; f < o.facecount; ++f)
      for (int k = 0; k < 3; ++k) {
        const int32_t value = faces[f].at(k);
        if (value < low || value >= high)
          return errFailEx(SYS_ERR_INVALID, arrayWhy(label, id, faces,
                                                     "face " + std::to_string(f) + " names " + what + " " +
                                                         std::to_string(value) + " of " + std::to_string(high)));
      }
    return 0;
  };
  if (checkFaces(_3DK_CHUNK_FACES, o.faces, 0, o.vertexcount, "vertex") != 0 ||
      checkFaces(_3DK_CHUNK_ORIGFACES, o.origfaces, 0, o.vertexcount, "vertex") != 0)
    return -1;
  const bool storedNeighbours = scene_->major != 1 || scene_->minor >= 2;
  if (storedNeighbours && checkFaces(_3DK_CHUNK_NEIGHBOURS, o.neighbours, -1, o.facecount, "neighbour") != 0) return -1;
  for (int32_t i = 0; !withinRange(o.strip, 0, o.vertexcount) && i < o.stripcount; ++i)
    if (o.strip[i] >= o.vertexcount)
      return errFailEx(SYS_ERR_INVALID,
                       arrayWhy(label, _3DK_CHUNK_STRIP, o.strip,
                                "strip index " + std::to_string(i) + " names vertex " + std::to_string(o.strip[i]) +
                                    " of " + std::to_string(o.vertexcount)));
  return 0;
}

int32_t SceneReader::finish() {
  _3DK_SCENE& s = *scene_;
  for (const SceneChunk& row : SceneChunks())
    if (row.owner == SceneOwner::kScene && row.array && checkArray("scene", row.id, row.array(&s)) != 0) return -1;
  for (int32_t l = 0; l < _3DK_LIGHTS; ++l)
    for (const SceneChunk& row : SceneChunks())
      if (row.owner == SceneOwner::kLight && row.array &&
          checkArray("light " + std::to_string(l), row.id, row.array(&s.lights[l])) != 0)
        return -1;
  for (int32_t i = 0; i < s.objectcount; ++i)
    if (checkObject(i) != 0) return -1;

  // A file without original faces finds neighbours through its faces.
  for (int32_t i = 0; i < s.objectcount; ++i) {
    _3DK_OBJECT& o = s.objects[i];
    if (o.facecount == 0 || o.origfaces) continue;
    const int64_t bytes = int64_t(o.facecount) * sizeof(_3DK_FACE);
    const std::string name = std::string(s.name.view()) + " " + std::string(o.name.view()) + " orignal face list";
    o.origfaces = static_cast<_3DK_FACE*>(SceneMemGet(bytes, name.c_str()));
    if (!o.origfaces) return errFail(SYS_ERR_NO_MEMORY);
    memcpy(o.origfaces, o.faces, static_cast<size_t>(bytes));
  }
  return 0;
}

// ---- Writer ----

// Writes chunks to a file, or only counts them when there is no file.
class ChunkWriter {
 public:
  ChunkWriter(SYS_File_t* file, bool packArrays) : file_(file), packArrays_(packArrays) {}
  int32_t chunks() const { return chunks_; }
  bool failed() const { return failed_; }

  void field(uint8_t type, uint8_t id, int32_t index, const FieldImage& field) {
    uint8_t image[kMaxFieldBytes];
    field.encode(image);
    const int32_t size = sceneElementSize[type];
    header(type, id, 1, size, 0, index);
    write(image, std::min(size, field.bytes()));
  }

  template <typename T>
  void array(uint8_t type, uint8_t id, int32_t index, const T* elements, int32_t count) {
    if (count > 0 && !elements) return;  // an array the scene lacks is left out, not written empty
    const int32_t size = count * sceneElementSize[type];
    if (!file_ || count == 0) {
      header(type, id, count, size, 0, index);
      return;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    for (int32_t i = 0; i < count; ++i) putElement(bytes.data() + int64_t(i) * int64_t(sizeof(T)), elements[i]);
    if (!packArrays_) {
      header(type, id, count, size, 0, index);
      write(bytes.data(), size);
      return;
    }
    uint8_t* block = nullptr;
    int32_t blockLength = 0;
    if (SYS_ZCompress(bytes.data(), size, &block, &blockLength) != 0) {
      failed_ = true;
      return;
    }
    header(type, id, count, size, blockLength, index);
    write(block, blockLength);
    SYS_MemFree(&block);
  }

 private:
  void header(uint8_t type, uint8_t id, int32_t count, int32_t size, int32_t packedsize, int32_t index) {
    ++chunks_;
    uint8_t bytes[_3DK_CHUNK_HEADER] = {'T', 'K', type, id};
    SYS_WriteLE32(bytes + 4, static_cast<uint32_t>(count));
    SYS_WriteLE32(bytes + 8, static_cast<uint32_t>(size));
    SYS_WriteLE32(bytes + 12, static_cast<uint32_t>(packedsize));
    SYS_WriteLE32(bytes + 16, static_cast<uint32_t>(index));
    write(bytes, sizeof bytes);
  }
  void write(const void* data, int32_t bytes) {
    if (file_ && bytes > 0 && SYS_FileWrite(file_, data, bytes) < 0) failed_ = true;
  }

  SYS_File_t* file_;
  bool packArrays_;
  int32_t chunks_ = 0;
  bool failed_ = false;
};

// Whether the writer emits this chunk for the record (optional arrays only when present).
bool written(const SceneChunk& row, void* record) {
  switch (row.need) {
    case SceneChunkNeed::kUnwritten: return false;
    case SceneChunkNeed::kKeys: return *row.array(record).announced > 0;
    case SceneChunkNeed::kFlagged: return arrayPresent(row, record);
    default: return true;
  }
}

// One chunk of a record: its array or its field.
void writeChunk(ChunkWriter& out, const SceneChunk& row, int32_t index, void* record) {
  if (row.array) {
    const SceneArrayRef array = row.array(record);
    visitArray(array, [&](auto*& slot) { out.array(row.type, row.id, index, slot, *array.announced); });
    return;
  }
  out.field(row.type, row.id, index, fieldImage(row, record));
}

// The rows of one owner, arrays or fields, that the writer emits for the record.
void writeRows(ChunkWriter& out, SceneOwner owner, int32_t index, void* record) {
  for (const SceneChunk& row : SceneChunks())
    if (row.owner == owner && written(row, record)) writeChunk(out, row, index, record);
}

// Every chunk of the scene in the writer's order: the scene's fields (the version as this
// engine writes it), the materials, the objects, the camera tracks and the light slots.
// The records are only read; the field images take mutable pointers because the reader
// decodes through the same images.
void writeScene(ChunkWriter& out, _3DK_SCENE& s) {
  for (const SceneChunk& row : SceneChunks()) {
    if (row.owner != SceneOwner::kScene || row.array) continue;
    if (row.id == _3DK_CHUNK_MAJOR || row.id == _3DK_CHUNK_MINOR) {
      uint8_t version = row.id == _3DK_CHUNK_MAJOR ? _3DK_MAJOR_VERSION : _3DK_MINOR_VERSION;
      FieldImage field;
      field.add(&version);
      out.field(row.type, row.id, 0, field);
      continue;
    }
    writeChunk(out, row, 0, &s);
  }
  for (int32_t m = 0; m < s.materialcount; ++m) writeRows(out, SceneOwner::kMaterial, m, &s.materials[m]);
  for (int32_t i = 0; i < s.objectcount; ++i) writeRows(out, SceneOwner::kObject, i, &s.objects[i]);
  for (const SceneChunk& row : SceneChunks())
    if (row.owner == SceneOwner::kScene && row.array && written(row, &s)) writeChunk(out, row, 0, &s);
  for (int32_t l = 0; l < _3DK_LIGHTS; ++l) writeRows(out, SceneOwner::kLight, l, &s.lights[l]);
}

bool engineStarted() { return sceneElementSize[_3DK_TYPE_STRING] != 0; }

// Whether a load or save can start: -1 with the framework's error set and the reason in
// error when the scene or the path is missing or the engine is not started.
int32_t checkStart(const void* scene, const char* path, EngineError* error) {
  if (!scene || !path) {
    SetEngineError(error, path ? path : "", errText(SYS_ERR_INVALID));
    return errFail(SYS_ERR_INVALID);
  }
  if (!engineStarted()) {
    const char* why = "the scene engine is not started";
    SetEngineError(error, path, why);
    return errFailEx(SYS_ERR_INVALID, why);
  }
  return 0;
}

}  // namespace

int32_t LoadSceneEx(_3DK_SCENE* scene, const char* path, uint32_t flags, EngineError* error) {
  errClear();
  if (scene) *scene = _3DK_SCENE{};
  if (checkStart(scene, path, error) != 0) return -1;
  SYS_DbgLog(("[3dk] load: " + std::string(path) + "\n").c_str());
  SYS_File_t* file = SYS_FileOpen(path, 0);
  if (!file) {
    const std::string why = "File (" + std::string(path) + ") not found.";
    SYS_DbgLog((why + "\n").c_str());
    SetEngineError(error, path, why);
    return errFailEx(SYS_ERR_NOT_FOUND, why.c_str());
  }
  SceneReader reader(scene, file, path);
  int32_t result = reader.readChunks();
  SYS_FileClose(file);
  if (result == 0) result = reader.finish();
  if (result == 0 && scene->camposcount > 0 && scene->camtargetcount > 0) result = ComputeCameraTangents(scene);
  if (result == 0) {
    for (int32_t m = 0; m < scene->materialcount; ++m) scene->materials[m].texturebits = kUnloadedTextureBits;
    if (!(flags & _3DK_LOAD_UNPREPARED)) result = PrepareScene(scene);
  }
  if (result != 0) {
    const int32_t code = errPeekLastError();
    SetEngineError(error, path,
                   !reader.why().empty() ? reader.why()
                                         : "Scene file " + std::string(path) + ": preparation failed (error " +
                                               std::to_string(code) + ")");
    ReleaseScene(scene);
    errSetLastError(code ? code : SYS_ERR_INVALID);
    return -1;
  }
  return 0;
}

int32_t LoadScene(_3DK_SCENE* scene, const char* path, EngineError* error) {
  return LoadSceneEx(scene, path, 0, error);
}

int32_t SaveSceneEx(const _3DK_SCENE* scene, const char* path, uint32_t flags, EngineError* error) {
  errClear();
  if (checkStart(scene, path, error) != 0) return -1;
  _3DK_SCENE copy = *scene;  // chunkcount is written as counted
  ChunkWriter counter(nullptr, false);
  writeScene(counter, copy);
  copy.chunkcount = counter.chunks();
  SYS_File_t* file = SYS_FileOpen(path, SYS_FILE_WRITE);
  if (!file) {
    const std::string why = "cannot create " + std::string(path);
    SetEngineError(error, path, why);
    return errFailEx(SYS_ERR_CREATE, why.c_str());
  }
  ChunkWriter writer(file, (flags & _3DK_SAVE_PACKED) != 0);
  writeScene(writer, copy);
  SYS_FileClose(file);
  if (writer.failed()) {
    const std::string why = "cannot write " + std::string(path);
    SetEngineError(error, path, why);
    return errFailEx(SYS_ERR_CREATE, why.c_str());
  }
  return 0;
}

int32_t SaveScene(const _3DK_SCENE* scene, const char* path, EngineError* error) {
  return SaveSceneEx(scene, path, 0, error);
}

void SceneSetWarningHook(SceneWarningHook_t hook) { warningHook = hook; }

void SceneWarning(const std::string& text) {
  SYS_DbgLog(("[3dk] " + text + "\n").c_str());
  if (warningHook) warningHook(text.c_str());
}
