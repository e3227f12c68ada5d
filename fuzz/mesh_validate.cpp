// Checks the input as the three raw dumps of a mesh (faces, vertices, normals) the way
// the demo validates them after loading. The first four bytes give the byte sizes of
// the face and vertex dumps (16 bits each, cut to what follows); the rest is the
// normal dump. Each dump sits in a buffer of exactly its size, so a mesh that passes
// while an index reaches past the vertices or normals is caught when its faces are walked.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "demo/assets.h"
#include "framework/base/endian.h"

namespace {

// One raw dump in a heap block of exactly its size (null when empty).
class Dump {
 public:
  Dump(const uint8_t* data, size_t size) : bytes_(size ? static_cast<uint8_t*>(malloc(size)) : nullptr), size_(size) {
    if (size) memcpy(bytes_, data, size);
  }
  ~Dump() { free(bytes_); }
  Dump(const Dump&) = delete;
  Dump& operator=(const Dump&) = delete;
  template <typename T>
  const T* As() const {
    return reinterpret_cast<const T*>(bytes_);
  }
  int32_t Size() const { return static_cast<int32_t>(size_); }

 private:
  uint8_t* bytes_;
  size_t size_;
};

size_t TakeSize(const uint8_t* field, size_t available) {
  const size_t wanted = SYS_ReadLE16(field);
  return wanted < available ? wanted : available;
}

// What drawing a mesh does with its buffers: every corner's vertex and normal.
float WalkFaces(const int32_t* faces, int32_t faceCount, const float* vertices, const float* normals) {
  float sum = 0;
  for (int32_t i = 0; i < faceCount * 3; ++i) {
    const int32_t v = faces[i];
    for (int k = 0; k < 3; ++k) sum += vertices[3 * v + k] + normals[3 * v + k];
  }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  size_t rest = size - 4;
  const size_t faceBytes = TakeSize(data, rest);
  rest -= faceBytes;
  const size_t vertexBytes = TakeSize(data + 2, rest);
  rest -= vertexBytes;
  const uint8_t* at = data + 4;
  const Dump faces(at, faceBytes);
  const Dump vertices(at + faceBytes, vertexBytes);
  const Dump normals(at + faceBytes + vertexBytes, rest);

  const std::string error = ValidateMesh("fuzz", faces.As<int32_t>(), faces.Size(), vertices.As<float>(),
                                         vertices.Size(), normals.Size());
  if (!error.empty()) {
    if (error.rfind("Invalid mesh fuzz: ", 0) != 0) abort();
    return 0;
  }
  volatile float sink = WalkFaces(faces.As<int32_t>(), faces.Size() / 12, vertices.As<float>(), normals.As<float>());
  (void)sink;
  return 0;
}
