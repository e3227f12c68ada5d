// The chunk table (fields.h) against the file format and the configuration files: every
// id of the format has one named row, every field row survives the reader and the writer
// with its bytes, and every configuration field survives a written and re-read file.
#include <map>
#include <set>
#include <utility>

#include "engine/scene/config.h"
#include "engine/scene/fields.h"
#include "tests/support/scene_fixture.h"

namespace scenetest {
namespace {

// Ids the format ignores (file.cpp): 0, 85 and above 99.
bool formatId(int id) { return id >= 1 && id <= 99 && id != 85; }

TEST(SceneFields, EveryIdOfTheFormatHasOneNamedRow) {
  std::set<std::string> names;
  for (int id = 0; id < 256; ++id) {
    const SceneChunk* row = FindSceneChunk(uint8_t(id));
    ASSERT_EQ(row != nullptr, formatId(id)) << "chunk " << id;
    if (!row) continue;
    EXPECT_EQ(row->id, id);
    EXPECT_TRUE(names.insert(row->name).second) << "two rows named " << row->name;
    int rows = 0;
    for (const SceneChunk& other : SceneChunks()) rows += other.id == id;
    EXPECT_EQ(rows, 1) << "chunk " << id;
  }
}

TEST(SceneFields, EveryConfigurationKeyFindsItsRow) {
  for (const SceneChunk& row : SceneChunks()) {
    if (row.config == 0) continue;
    EXPECT_EQ(FindSceneChunkByKey(row.owner, row.key), &row) << row.name << " shares its key " << row.key;
    EXPECT_EQ(row.array, nullptr) << row.name;
  }
}

// A payload of the row's type that no other row gets.
Bytes distinctPayload(const SceneChunk& row) {
  const float base = float(row.id) + 0.25f;
  switch (row.type) {
    case _3DK_TYPE_UINT8:
    case _3DK_TYPE_BOOL8: return {row.id};
    case _3DK_TYPE_INT32: return Ints({1000 + row.id});
    case _3DK_TYPE_FLOAT32: return Floats({base});
    case _3DK_TYPE_STRING: return ShortString(std::string("row ") + row.name);
    case _3DK_TYPE_VECTOR: return Floats({base, base + 1, base + 2});
    case _3DK_TYPE_RGBA: return Floats({base, base + 1, base + 2, base + 3});
    case _3DK_TYPE_MATRIX: {
      Bytes matrix;
      for (int k = 0; k < 16; ++k) matrix = matrix + Floats({base + float(k)});
      return matrix;
    }
  }
  return {};
}

// The fields whose value the loader or the writer sets itself, and those that steer the
// arrays (their counts and presence flags), which a lone value would break.
bool keepsItsOwnValue(const SceneChunk& row) {
  static const std::set<uint8_t> kRewritten = {
      _3DK_CHUNK_CHUNKCOUNT,          _3DK_CHUNK_MAJOR,       _3DK_CHUNK_MINOR,
      _3DK_CHUNK_MATERIALCOUNT,       _3DK_CHUNK_OBJECTCOUNT, _3DK_CHUNK_OBJECT_MATERIAL,
      _3DK_CHUNK_MATERIAL_TEXTUREBITS};
  if (kRewritten.count(row.id)) return true;
  _3DK_SCENE scene{};
  _3DK_MATERIAL material{};
  _3DK_OBJECT object{};
  scene.materials = &material;
  scene.objects = &object;
  void* record = SceneChunkRecord(&scene, row.owner, 0);
  for (const SceneChunk& array : SceneChunks())
    if (array.array && array.owner == row.owner &&
        (array.flag == row.id || array.array(record).announced == SceneChunkField(row, record)))
      return true;
  return false;
}

// The plain chunks of a file by id and index.
std::map<std::pair<int, int32_t>, Bytes> chunksOf(const Bytes& file) {
  std::map<std::pair<int, int32_t>, Bytes> chunks;
  for (size_t at = 0; at + _3DK_CHUNK_HEADER <= file.size();) {
    const auto size = int32_t(SYS_ReadLE32(&file[at + 8]));
    const auto index = int32_t(SYS_ReadLE32(&file[at + 16]));
    const size_t payload = at + _3DK_CHUNK_HEADER;
    chunks[{file[at + 3], index}] = Bytes(file.begin() + long(payload), file.begin() + long(payload + size_t(size)));
    at = payload + size_t(size);
  }
  return chunks;
}

TEST_F(SceneTest, EveryFieldRowComesBackThroughReaderAndWriter) {
  ChunkFile file;
  file.Append(SmallScene::Whole());
  std::vector<const SceneChunk*> rows;
  for (const SceneChunk& row : SceneChunks()) {
    if (row.array || row.need == SceneChunkNeed::kUnwritten || keepsItsOwnValue(row)) continue;
    file.Chunk(row.type, row.id, 1, distinctPayload(row));
    rows.push_back(&row);
  }
  WriteBytes("fields.3dk", file.bytes());
  _3DK_SCENE scene{};
  ASSERT_EQ(LoadSceneEx(&scene, "fields.3dk", _3DK_LOAD_UNPREPARED), 0) << lastError;
  ASSERT_EQ(SaveScene(&scene, "saved.3dk"), 0);
  ReleaseScene(&scene);
  const auto saved = chunksOf(ReadBytes("saved.3dk"));
  for (const SceneChunk* row : rows) {
    const auto chunk = saved.find({row->id, 0});
    ASSERT_NE(chunk, saved.end()) << row->name << " was not written";
    EXPECT_EQ(chunk->second, distinctPayload(*row)) << row->name;
  }
  EXPECT_TRUE(warnings.empty());
  ExpectNothingLeft();
}

// Sets a configuration field to a value that a written file keeps (reals with at most
// four decimals, flags 1) and that no other field of the owner gets.
void setDistinct(const SceneChunk& row, void* record) {
  void* at = SceneChunkField(row, record);
  const float base = float(row.id) + 0.25f;
  switch (row.type) {
    case _3DK_TYPE_UINT8: *static_cast<uint8_t*>(at) = row.id; break;
    case _3DK_TYPE_BOOL8: *static_cast<uint8_t*>(at) = 1; break;
    case _3DK_TYPE_INT32: *static_cast<int32_t*>(at) = row.id; break;
    case _3DK_TYPE_FLOAT32: *static_cast<float*>(at) = base; break;
    case _3DK_TYPE_STRING: _3DK_SetString(static_cast<_3DK_STRING*>(at), std::string("cfg ") + row.name); break;
    case _3DK_TYPE_VECTOR: {
      auto* x = static_cast<float*>(at);
      x[0] = base, x[1] = base + 1, x[2] = base + 2;
      break;
    }
  }
}

bool sameField(const SceneChunk& row, const void* left, const void* right) {
  const void* a = SceneChunkField(row, left);
  const void* b = SceneChunkField(row, right);
  if (row.type == _3DK_TYPE_STRING)
    return static_cast<const _3DK_STRING*>(a)->view() == static_cast<const _3DK_STRING*>(b)->view();
  return memcmp(a, b, size_t(sceneElementSize[row.type])) == 0;
}

TEST_F(SceneTest, EveryConfigurationFieldReadsBackAsWritten) {
  _3DK_SCENE first{}, second{};
  ASSERT_EQ(LoadBytes(SmallScene::Whole(), &first), 0);
  ASSERT_EQ(LoadBytes(SmallScene::Whole(), &second), 0);
  const SceneOwner owners[] = {SceneOwner::kScene, SceneOwner::kMaterial, SceneOwner::kObject, SceneOwner::kLight};
  for (SceneOwner owner : owners)
    for (const SceneChunk* row : SceneChunksInOrder(owner, &SceneChunk::config))
      setDistinct(*row, SceneChunkRecord(&first, owner, 0));
  // The material index must name a material; blend and pass are written as the texture
  // suggests, which for a transparent 24-bit texture is 1.
  first.objects[0].material = 0;
  first.materials[0].blend = 1;
  first.objects[0].passno = 1;
  ASSERT_EQ(WriteSceneConfig(&first, "first.cfg"), 0);
  ASSERT_EQ(ReadSceneConfig(&second, "first.cfg"), 0) << lastError;
  for (SceneOwner owner : owners)
    for (const SceneChunk* row : SceneChunksInOrder(owner, &SceneChunk::config))
      EXPECT_TRUE(sameField(*row, SceneChunkRecord(&first, owner, 0), SceneChunkRecord(&second, owner, 0)))
          << row->name;
  ReleaseScene(&first);
  ReleaseScene(&second);
  ExpectNothingLeft();
}

TEST_F(SceneTest, GLHooksAreInstalledInPairsAndRunAroundTheScene) {
  static int prepared = 0, released = 0;
  prepared = released = 0;
  const SceneHook_t prepare = [](_3DK_SCENE*) { ++prepared; };
  const SceneHook_t release = [](_3DK_SCENE*) { ++released; };
  EXPECT_FALSE(SceneGLHooksInstalled());
  EXPECT_EQ(SceneSetGLHooks(prepare, nullptr), -1);
  EXPECT_EQ(SceneSetGLHooks(nullptr, release), -1);
  EXPECT_FALSE(SceneGLHooksInstalled());

  ASSERT_EQ(SceneSetGLHooks(prepare, release), 0);
  EXPECT_TRUE(SceneGLHooksInstalled());
  _3DK_SCENE scene{};
  ASSERT_EQ(LoadBytes(SmallScene::Whole(), &scene), 0);
  EXPECT_EQ(std::make_pair(prepared, released), std::make_pair(1, 0));
  ReleaseScene(&scene);
  EXPECT_EQ(std::make_pair(prepared, released), std::make_pair(1, 1));

  ASSERT_EQ(SceneSetGLHooks(nullptr, nullptr), 0);
  EXPECT_FALSE(SceneGLHooksInstalled());
  ExpectNothingLeft();
}

}  // namespace
}  // namespace scenetest
