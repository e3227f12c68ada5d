// Scene engine tests: the base library and the engine started in a fresh temporary folder,
// the loader's warnings and error texts collected, and a builder for chunk files written
// byte by byte, independently of the engine's writer.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/scene/file.h"
#include "engine/scene/prepare.h"
#include "engine/scene/scene.h"
#include "framework/base/endian.h"
#include "framework/base/file.h"
#include "framework/base/log.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"

namespace scenetest {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

inline std::vector<std::string> warnings;
inline std::string lastError;

inline void WriteBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string ReadText(const fs::path& path) {
  const Bytes bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Little-endian payloads.
inline Bytes Le32(uint32_t value) {
  Bytes bytes(4);
  SYS_WriteLE32(bytes.data(), value);
  return bytes;
}
inline Bytes Floats(std::initializer_list<float> values) {
  Bytes bytes;
  for (float value : values) {
    bytes.resize(bytes.size() + 4);
    SYS_WriteLEFloat(bytes.data() + bytes.size() - 4, value);
  }
  return bytes;
}
inline Bytes Ints(std::initializer_list<int32_t> values) {
  Bytes bytes;
  for (int32_t value : values) {
    const Bytes word = Le32(uint32_t(value));
    bytes.insert(bytes.end(), word.begin(), word.end());
  }
  return bytes;
}
inline Bytes ShortString(const std::string& text) {
  Bytes bytes(256, 0);
  bytes[0] = uint8_t(text.size());
  memcpy(bytes.data() + 1, text.data(), text.size());
  return bytes;
}

inline Bytes operator+(Bytes left, const Bytes& right) {
  left.insert(left.end(), right.begin(), right.end());
  return left;
}

// A chunk file built chunk by chunk.
class ChunkFile {
 public:
  // One chunk with every header field given.
  ChunkFile& Raw(uint8_t type, uint8_t id, int32_t count, int32_t size, int32_t packedsize, int32_t index,
                 const Bytes& payload) {
    const uint8_t tag[4] = {'T', 'K', type, id};
    bytes_.insert(bytes_.end(), tag, tag + 4);
    for (int32_t field : {count, size, packedsize, index}) Append(Le32(uint32_t(field)));
    Append(payload);
    return *this;
  }
  // A plain chunk whose size is its payload's.
  ChunkFile& Chunk(uint8_t type, uint8_t id, int32_t count, const Bytes& payload, int32_t index = 0) {
    return Raw(type, id, count, int32_t(payload.size()), 0, index, payload);
  }
  ChunkFile& Int(uint8_t id, int32_t value, int32_t index = 0) {
    return Chunk(_3DK_TYPE_INT32, id, 1, Ints({value}), index);
  }
  ChunkFile& Byte(uint8_t id, uint8_t value, int32_t index = 0) {
    return Chunk(_3DK_TYPE_UINT8, id, 1, {value}, index);
  }
  ChunkFile& Text(uint8_t id, const std::string& text, int32_t index = 0) {
    return Chunk(_3DK_TYPE_STRING, id, 1, ShortString(text), index);
  }
  ChunkFile& Append(const Bytes& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  const Bytes& bytes() const { return bytes_; }
  size_t size() const { return bytes_.size(); }

 private:
  Bytes bytes_;
};

// The chunks of a small valid 1.2 scene: one material, one closed object (a tetrahedron
// that casts a shadow), two-key camera tracks and one light. The parts can be taken one
// by one so that a test can put something between them.
struct SmallScene {
  static ChunkFile Head(uint8_t minor = 2) {
    ChunkFile file;
    file.Byte(_3DK_CHUNK_MAJOR, 1).Byte(_3DK_CHUNK_MINOR, minor).Text(_3DK_CHUNK_NAME, "small");
    file.Int(_3DK_CHUNK_MATERIALCOUNT, 1).Int(_3DK_CHUNK_OBJECTCOUNT, 1);
    file.Int(_3DK_CHUNK_CAMPOSCOUNT, 2).Int(_3DK_CHUNK_CAMTARGETCOUNT, 2);
    file.Text(_3DK_CHUNK_MATERIAL_NAME, "Floor");
    return file;
  }
  static Bytes Vertices() { return Floats({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}); }
  static Bytes Faces() { return Ints({0, 2, 1, 0, 1, 3, 1, 2, 3, 2, 0, 3}); }
  static void Object(ChunkFile& file) {
    file.Text(_3DK_CHUNK_OBJECT_NAME, "Tetra").Int(_3DK_CHUNK_VERTEXCOUNT, 4).Int(_3DK_CHUNK_FACECOUNT, 4);
    file.Int(_3DK_CHUNK_OBJECT_MATERIAL, 0).Chunk(_3DK_TYPE_BOOL8, 88, 1, {1});
    file.Chunk(_3DK_TYPE_VECTOR, _3DK_CHUNK_VERTICES, 4, Vertices());
    file.Chunk(_3DK_TYPE_FACE, _3DK_CHUNK_FACES, 4, Faces());
  }
  static void Camera(ChunkFile& file) {
    file.Chunk(_3DK_TYPE_KEYVECTOR, _3DK_CHUNK_CAMPOS, 2, Key(0, 0, -10, 0) + Key(1000, 5, -10, 0));
    file.Chunk(_3DK_TYPE_KEYVECTOR, _3DK_CHUNK_CAMTARGET, 2, Key(0, 0, 0, 0) + Key(1000, 1, 0, 0));
  }
  static void Light(ChunkFile& file) { file.Text(_3DK_CHUNK_LIGHT_NAME, "Sun").Chunk(_3DK_TYPE_BOOL8, 74, 1, {1}); }
  static Bytes Whole() {
    ChunkFile file = Head();
    Object(file);
    Camera(file);
    Light(file);
    return file.bytes();
  }
  static Bytes Key(int32_t frame, float x, float y, float z) {
    Bytes key = Ints({frame});
    const Bytes xyz = Floats({x, y, z});
    key.insert(key.end(), xyz.begin(), xyz.end());
    return key;
  }
};

// The base library and the engine, run inside a fresh temporary folder.
class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velmora-scene-test-XXXXXX";
    folder_ = mkdtemp(pattern);
    previous_ = fs::current_path();
    fs::current_path(folder_);
    static char name[] = "engine_scene_tests";
    static char* argv[] = {name, nullptr};
    SYS_BaseInit(nullptr, 1, argv, nullptr);
    SceneEngineStart();
    warnings.clear();
    lastError.clear();
    SceneSetWarningHook([](const char* text) { warnings.emplace_back(text); });
    errSetCallback([](int32_t, const char* text) { lastError = text; });
    blocks_ = SYS_MemCount(&blockBytes_);
  }
  void TearDown() override {
    SceneSetWarningHook(nullptr);
    errSetCallback(nullptr);
    SYS_BaseDone();
    fs::current_path(previous_);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // Writes the log from here on to the named file, plain lines (no time in front).
  static void LogTo(const char* name) {
    SYS_DbgLogFile(name);
    SYS_DbgSetFlag(SYS_LOG_ON);
  }

  // Writes the bytes to a file and loads it.
  int32_t LoadBytes(const Bytes& bytes, _3DK_SCENE* scene, const char* name = "scene.3dk",
                    EngineError* error = nullptr) {
    WriteBytes(name, bytes);
    return LoadScene(scene, name, error);
  }
  // Tracked blocks and open files are back to what they were at the start of the test.
  void ExpectNothingLeft() {
    uint32_t bytes = 0;
    EXPECT_EQ(SYS_MemCount(&bytes), blocks_);
    EXPECT_EQ(bytes, blockBytes_);
    EXPECT_EQ(SYS_FileOpenCount(), 0);
  }

  fs::path folder_, previous_;
  int32_t blocks_ = 0;
  uint32_t blockBytes_ = 0;
};

}  // namespace scenetest
