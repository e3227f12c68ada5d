// Scene files: byte-exact round trips, the chunk search, repeated, empty, ignored, packed,
// short and long chunks, and the version rules for neighbours and original faces.
#include <map>
#include <tuple>

#include "engine/scene/tracks.h"
#include "tests/support/scene_fixture.h"

namespace scenetest {
namespace {

// One entry of the expected file layout. The type number picks the branch in Element() that makes
// the payload, and it is also the index into kElementSize.
struct Row {
  uint8_t id, type;
};

// The writer's chunk order, written down from the format rather than taken from the engine.
const Row kSceneRows[] = {{87, 3}, {1, 1}, {2, 1}, {3, 8},  {4, 3},  {5, 3},  {6, 3},
                          {7, 4},  {8, 4}, {9, 4}, {10, 3}, {11, 3}, {84, 4}, {90, 4}};
const Row kMaterialRows[] = {{12, 8}, {13, 8}, {14, 8},  {15, 4}, {16, 4}, {17, 4},  {18, 4},  {19, 4},  {20, 4},
                             {92, 4}, {93, 6}, {94, 13}, {21, 3}, {22, 3}, {23, 13}, {24, 13}, {25, 13}, {26, 1},
                             {82, 1}, {27, 1}, {28, 1},  {29, 1}, {30, 6}, {31, 6},  {32, 6}};
// The ids are not ascending, and sorting them would break the byte comparison: 59 to 69 come
// before the arrays 50 to 58, and 99 and 86 stand between 52 and 53.
const Row kObjectRows[] = {
    {33, 8},  {34, 3},  {35, 3},  {36, 3},  {37, 3}, {38, 3}, {39, 3},  {40, 3}, {41, 3},  {42, 13}, {43, 13}, {44, 13},
    {45, 13}, {46, 13}, {88, 13}, {89, 13}, {83, 1}, {47, 1}, {48, 12}, {49, 6}, {91, 6},  {95, 13}, {96, 1},  {97, 6},
    {98, 7},  {59, 8},  {60, 3},  {61, 4},  {62, 4}, {63, 4}, {64, 13}, {65, 1}, {66, 6},  {67, 6},  {68, 6},  {69, 6},
    {50, 2},  {51, 6},  {52, 9},  {99, 9},  {86, 9}, {53, 6}, {54, 5},  {55, 6}, {56, 10}, {57, 11}, {58, 10}};
// Row 79 holds the light's keys. Build() adds it just for the slot kKeyedLight, while the other
// rows are written for each light.
const Row kLightRows[] = {{72, 8}, {73, 3}, {74, 13}, {75, 6}, {76, 6}, {77, 6}, {78, 6}, {79, 10}};
// Bytes per element, indexed by type number. Element() reads it in its default branch to find how
// many floats to make: type 6 has 12 bytes and so 3 floats, type 12 has 64 bytes and so 16.
const int32_t kElementSize[] = {1, 1, 2, 4, 4, 8, 12, 16, 256, 12, 16, 20, 64, 1};

// A scene file in which every field holds its own value: counts and indices that make a
// valid scene, distinct numbers and names everywhere else.
class DistinctScene {
 public:
  // kFaces and kVertices are tied to the table in FaceElement(), which has four faces over the
  // corners 0 to 3. Changing either one means changing that table too.
  static constexpr int32_t kMaterials = 2, kObjects = 2, kVertices = 4, kFaces = 4, kStrip = 5;
  static constexpr int32_t kPosKeys = 2, kRotKeys = 2, kScaleKeys = 3, kCamPos = 2, kCamTarget = 3, kLightKeys = 2;
  // The one light slot that gets keys. It must stay below _3DK_LIGHTS, or Build() would write no
  // key chunk at all.
  static constexpr int32_t kKeyedLight = 3;

  // Appends the chunks in the writer's order and puts the count chunk in front at the end. The
  // payloads, the counters and file_ accumulate in the object, so call it once per instance, and
  // before Payload().
  Bytes Build() {
    // Chunk 87 holds the number of chunks, which is not known until the others have been added, so
    // it is left out here.
    for (const Row& row : kSceneRows)
      if (row.id != 87) Add(row, 0, 1);
    for (int32_t m = 0; m < kMaterials; ++m)
      for (const Row& row : kMaterialRows) Add(row, m, 1);
    for (int32_t o = 0; o < kObjects; ++o)
      for (const Row& row : kObjectRows) Add(row, o, ArrayCount(row.id));
    Add({70, 10}, 0, kCamPos);
    Add({71, 10}, 0, kCamTarget);
    for (int32_t l = 0; l < _3DK_LIGHTS; ++l)
      for (const Row& row : kLightRows)
        if (row.id != 79 || l == kKeyedLight) Add(row, l, row.id == 79 ? kLightKeys : 1);
    ChunkFile head;
    // The count includes chunk 87 itself, hence the extra one.
    head.Int(87, chunks_ + 1);
    return head.bytes() + file_.bytes();
  }
  // The payload given to a chunk.
  const Bytes& Payload(uint8_t id, int32_t index) { return payloads_[{id, index}]; }

 private:
  // Elements in the payload of an object chunk. These must agree with the counts that Fixed() puts
  // into chunks 34, 35 and 37 to 40, because the loader gets both. Chunks that hold a single value
  // count as 1.
  static int32_t ArrayCount(uint8_t id) {
    switch (id) {
      case 50: return kStrip;
      case 51:
      case 53:
      case 54:
      case 55: return kVertices;
      case 52:
      case 99:
      case 86: return kFaces;
      case 56: return kPosKeys;
      case 57: return kRotKeys;
      case 58: return kScaleKeys;
      default: return 1;
    }
  }
  // Values that must be what they are for the scene to be valid; -1 when any value will do.
  static int64_t Fixed(uint8_t id) {
    switch (id) {
      case 1: return 1;
      case 2: return 2;
      case 5: return kMaterials;
      case 6: return kObjects;
      case 10: return kCamPos;
      case 11: return kCamTarget;
      // Another depth would not be sure to survive the round trip: the texture bits test below
      // loads 32 here and gets 24 back.
      case 29: return 24;
      case 34: return kVertices;
      case 35: return kFaces;
      case 36: return 1;
      case 37: return kPosKeys;
      case 38: return kRotKeys;
      case 39: return kScaleKeys;
      case 40: return kStrip;
      case 42:
      case 43:
      case 44: return 7;   // hasuv, hascolors, hasnormals: true, as stored
      case 73: return -2;  // light keycount: depends on the slot
      default: return -1;
    }
  }
  // Makes one element. Values from Next() keep rising, so two fields swapped by the reader or the
  // writer show up as a difference in the saved bytes.
  Bytes Element(uint8_t id, uint8_t type, int32_t index, int32_t element) {
    const int64_t fixed = Fixed(id);
    switch (type) {
      case 1:
      // A free byte lies between 1 and 251, so it is never zero and never overflows; the first
      // Next() is 101 and gives 102.
      case 13: return {uint8_t(fixed >= 0 ? fixed : Next() % 251 + 1)};
      // A 16-bit vertex index, low byte first. With five elements and four vertices the strip is
      // 0, 1, 2, 3, 0, so each index names an existing vertex.
      case 2: return {uint8_t(element % kVertices), 0};
      case 3:
        // Only the keyed light announces keys; the others say 0, in step with the missing chunk
        // 79.
        if (fixed == -2) return Ints({index == kKeyedLight ? kLightKeys : 0});
        return Ints({int32_t(fixed >= 0 ? fixed : Next())});
      case 8: return ShortString("s" + std::to_string(Next()));
      case 9: return FaceElement(id, element);
      case 10:
      case 11: {
        // A key is a frame number followed by three floats (16 bytes) or four (20 bytes). Frames
        // rise from key to key because Next() does, and small numbers plus a quarter are exact in
        // a float.
        Bytes key = Ints({int32_t(Next())});
        for (int k = 0; k < (type == 10 ? 3 : 4); ++k) key = key + Floats({float(Next()) + 0.25f});
        return key;
      }
      default: {
        Bytes floats;
        for (int k = 0; k < kElementSize[type] / 4; ++k) floats = floats + Floats({float(Next()) + 0.5f});
        return floats;
      }
    }
  }
  // Faces and original faces name vertices, neighbours name faces or -1.
  static Bytes FaceElement(uint8_t id, int32_t element) {
    const int32_t faces[kFaces][3] = {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {2, 0, 3}};
    const int32_t* face = faces[element];
    // The same triangle with its corners rotated: face 0 (0,2,1) becomes (1,0,2). Original faces
    // that were merely copied from the faces would therefore fail the comparison.
    if (id == 99) return Ints({face[2], face[0], face[1]});
    // Face 0 gets (1,-1,3) and face 3 gets (0,-1,2). The mesh is closed, so computed neighbours
    // would hold no -1; the bytes match only if the loader keeps the stored table.
    if (id == 86) return Ints({(element + 1) % kFaces, -1, (element + 3) % kFaces});
    return Ints({face[0], face[1], face[2]});
  }
  void Add(const Row& row, int32_t index, int32_t count) {
    Bytes payload;
    for (int32_t e = 0; e < count; ++e) payload = payload + Element(row.id, row.type, index, e);
    // Remembered by id and index so that the test can compare loaded fields with the exact bytes
    // written.
    payloads_[{row.id, index}] = payload;
    file_.Chunk(row.type, row.id, count, payload, index);
    ++chunks_;
  }
  int32_t Next() { return ++counter_; }

  ChunkFile file_;
  int32_t chunks_ = 0;
  int32_t counter_ = 100;
  std::map<std::pair<uint8_t, int32_t>, Bytes> payloads_;
};

TEST_F(SceneTest, SceneWithEveryFieldDistinctSurvivesLoadAndSaveByteForByte) {
  DistinctScene distinct;
  const Bytes original = distinct.Build();
  _3DK_SCENE scene{};
  ASSERT_EQ(LoadBytes(original, &scene), 0) << lastError;
  // The streamed warnings[0] is evaluated only when the expectation fails, so an empty list is not
  // indexed.
  EXPECT_TRUE(warnings.empty()) << warnings[0];
  ASSERT_EQ(SaveScene(&scene, "saved.3dk"), 0);
  EXPECT_EQ(ReadBytes("saved.3dk"), original);

  // The fields hold the values of their chunks.
  EXPECT_EQ(scene.userword, int32_t(SYS_ReadLE32(distinct.Payload(4, 0).data())));
  EXPECT_EQ(scene.lightfactor, SYS_ReadLEFloat(distinct.Payload(90, 0).data()));
  EXPECT_EQ(scene.materials[1].envalpha, SYS_ReadLEFloat(distinct.Payload(92, 1).data()));
  // The matrix is stored row by row: row 3, column 2 is float 14, at byte 56.
  EXPECT_EQ(scene.objects[1].matrix.m[3][2], SYS_ReadLEFloat(distinct.Payload(48, 1).data() + (3 * 4 + 2) * 4));
  EXPECT_EQ(scene.objects[0].fogcolor.a, SYS_ReadLEFloat(distinct.Payload(98, 0).data() + 12));
  // A stored string is a length byte followed by its characters, so the text starts at byte 1.
  EXPECT_EQ(
      scene.objects[1].particles.particletexture.view(),
      std::string_view(reinterpret_cast<const char*>(distinct.Payload(59, 1).data() + 1), distinct.Payload(59, 1)[0]));
  EXPECT_EQ(scene.lights[7].specular.b, SYS_ReadLEFloat(distinct.Payload(78, 7).data() + 8));
  // Keys of this type take 16 bytes and start with the frame, so byte 16 is the frame of key 1.
  EXPECT_EQ(scene.lights[DistinctScene::kKeyedLight].keys[1].frame,
            int32_t(SYS_ReadLE32(distinct.Payload(79, DistinctScene::kKeyedLight).data() + 16)));
  // A rotation key takes 20 bytes: key 1 starts at 20, and its fourth component follows the frame
  // and three floats, 16 bytes further on.
  EXPECT_EQ(scene.objects[0].rotkeys[1].q[3], SYS_ReadLEFloat(distinct.Payload(57, 0).data() + 20 + 16));
  ReleaseScene(&scene);
  ExpectNothingLeft();
}

TEST_F(SceneTest, OldFileGetsNeighboursComputedEvenWithChunk86AndIsSavedAs12) {
  ChunkFile file = SmallScene::Head(1);
  SmallScene::Object(file);
  // All zeros would make face 0 the neighbour on each edge, which differs from the expected table,
  // so a loader that used this chunk is caught.
  file.Chunk(_3DK_TYPE_FACE, _3DK_CHUNK_NEIGHBOURS, 4, Ints({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  SmallScene::Camera(file);
  _3DK_SCENE scene{};
  ASSERT_EQ(LoadBytes(file.bytes(), &scene), 0) << lastError;
  const _3DK_OBJECT& tetra = scene.objects[0];
  // Face 0 (0,2,1): edge (0,2) lies on face 3, (2,1) on face 2, (1,0) on face 1.
  const int32_t expected[4][3] = {{3, 2, 1}, {0, 2, 3}, {0, 3, 1}, {0, 1, 2}};
  for (int f = 0; f < 4; ++f)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(tetra.neighbours[f].at(k), expected[f][k]) << f << " " << k;
  // Without chunk 99 the faces are the original faces.
  for (int f = 0; f < 4; ++f) EXPECT_EQ(tetra.origfaces[f].b, tetra.faces[f].b);

  ASSERT_EQ(SaveScene(&scene, "saved.3dk"), 0);
  // This ends the life of the objects that tetra refers to; the checks below go through
  // scene.objects again.
  ReleaseScene(&scene);
  ASSERT_EQ(LoadScene(&scene, "saved.3dk"), 0);
  EXPECT_EQ(scene.minor, 2);
  EXPECT_EQ(scene.objects[0].neighbours[2].a, 0);
  ReleaseScene(&scene);
}

TEST_F(SceneTest, VersionTwelveFileWithoutNeighboursGetsThemComputed) {
  _3DK_SCENE scene{};
  ASSERT_EQ(LoadBytes(SmallScene::Whole(), &scene), 0) << lastError;
  EXPECT_EQ(scene.objects[0].neighbours[0].a, 3);
  ReleaseScene(&scene);
}

// Saves the scene that the bytes load into (or "<refused>").
class Resaved : public SceneTest {
 protected:
  // Brings a file into the writer's form, so two inputs count as equal when they load into the
  // same saved scene. A refused file yields a text with the reason, which then shows in the failed
  // comparison with a good file.
  Bytes LoadAndSave(const Bytes& bytes) {
    _3DK_SCENE scene{};
    if (EngineError error; LoadBytes(bytes, &scene, "scene.3dk", &error) != 0)
      return ToBytes("<refused> " + error.what);
    SaveScene(&scene, "resaved.3dk");
    ReleaseScene(&scene);
    return ReadBytes("resaved.3dk");
  }
  static Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }
};

TEST_F(Resaved, StrayBytesInStepsOfFourChangeNothingAndOthersLoseTheFollowingChunks) {
  const Bytes plain = LoadAndSave(SmallScene::Whole());
  ChunkFile head = SmallScene::Head();
  ChunkFile rest;
  SmallScene::Object(rest);
  SmallScene::Camera(rest);
  SmallScene::Light(rest);
  EXPECT_EQ(LoadAndSave(head.bytes() + Bytes(8, 0) + rest.bytes()), plain);
  EXPECT_EQ(LoadAndSave(head.bytes() + Bytes{'T', 'X', 0, 0} + rest.bytes()), plain);

  ChunkFile lead = SmallScene::Head();
  SmallScene::Object(lead);
  SmallScene::Camera(lead);
  ChunkFile light;
  SmallScene::Light(light);
  _3DK_SCENE scene{};
  // Two bytes shift the light chunks off the four-byte steps of the search. The load still
  // succeeds, because the chunks before them are complete, but the light keeps its zeroed fields.
  ASSERT_EQ(LoadBytes(lead.bytes() + Bytes(2, 0) + light.bytes(), &scene), 0) << lastError;
  EXPECT_EQ(scene.lights[0].name.view(), "");
  EXPECT_EQ(scene.lights[0].enabled, 0);
  ReleaseScene(&scene);
}

TEST_F(Resaved, UnassignedIdsAreConsumedAndIgnored) {
  const Bytes plain = LoadAndSave(SmallScene::Whole());
  ChunkFile file = SmallScene::Head();
  // The payload begins with the bytes T and K, so a reader that searched inside it, rather than
  // stepping over its three integers, could take it for another chunk.
  for (uint8_t id : {0, 85, 100, 255}) file.Chunk(_3DK_TYPE_INT32, id, 3, Ints({'T' | 'K' << 8, 5, 6}));
  SmallScene::Object(file);
  SmallScene::Camera(file);
  SmallScene::Light(file);
  EXPECT_EQ(LoadAndSave(file.bytes()), plain);
}

TEST_F(SceneTest, LaterChunkWinsAndEmptyChunksChangeNothing) {
  ChunkFile file = SmallScene::Head();
  file.Int(4, 5).Int(4, 9).Raw(_3DK_TYPE_INT32, 7, 0, 0, 0, 0, {});
  SmallScene::Object(file);
  // A second vertex array for the same object replaces the first: vertex 0 becomes (1,1,1) and
  // vertex 3 becomes (0,0,2).
  file.Chunk(_3DK_TYPE_VECTOR, _3DK_CHUNK_VERTICES, 4, Floats({1, 1, 1, 2, 0, 0, 0, 2, 0, 0, 0, 2}));
  file.Raw(_3DK_TYPE_UINT16, _3DK_CHUNK_STRIP, 0, 0, 0, 0, {});
  SmallScene::Camera(file);
  _3DK_SCENE scene{};
  ASSERT_EQ(LoadBytes(file.Raw(_3DK_TYPE_FLOAT32, 7, 0, 0, 0, 0, {}).bytes(), &scene), 0) << lastError;
  EXPECT_EQ(scene.userword, 9);
  EXPECT_EQ(scene.camerafov, 0);
  EXPECT_EQ(scene.objects[0].vertices[0].x, 1);
  EXPECT_EQ(scene.objects[0].vertices[3].z, 2);
  EXPECT_EQ(scene.objects[0].strip, nullptr);
  ReleaseScene(&scene);
  ExpectNothingLeft();
}

TEST_F(SceneTest, ShortFieldChunkFillsLeadingBytesAndLongOneNoMore) {
  LogTo("lines.log");
  ChunkFile file = SmallScene::Head();
  file.Int(4, 0x11223344);
  // Taken before the chunk is appended, because the warning names the offset where the chunk
  // starts.
  const size_t shortChunkAt = file.size();
  // The field holds the bytes 44 33 22 11 in file order. Two new bytes replace the first two,
  // giving aa bb 22 11, which reads as 0x1122bbaa.
  file.Chunk(_3DK_TYPE_INT32, 4, 1, {0xaa, 0xbb});
  // Eight bytes for a four-byte field: 2.5 is stored and 99 must not spill into the next field.
  file.Chunk(_3DK_TYPE_FLOAT32, 84, 1, Floats({2.5f, 99}));
  file.Chunk(_3DK_TYPE_STRING, 3, 1, {3, 'a', 'b', 'c', 'd'});
  SmallScene::Object(file);
  SmallScene::Camera(file);
  _3DK_SCENE scene{};
  ASSERT_EQ(LoadBytes(file.bytes(), &scene), 0) << lastError;
  EXPECT_EQ(uint32_t(scene.userword), 0x1122bbaau);
  EXPECT_EQ(scene.viewdistance, 2.5f);
  EXPECT_EQ(scene.name.view(), "abc");
  // The object's chunks follow the wrongly sized ones, so this shows that the reader still finds
  // its place after them.
  EXPECT_EQ(scene.objects[0].vertexcount, 4);
  ASSERT_GE(warnings.size(), 2u);
  EXPECT_EQ(warnings[0], "Chunk size corruption !");
  EXPECT_EQ(warnings[1], "chunk 4 at offset " + std::to_string(shortChunkAt));
  const std::string log = ReadText("lines.log");
  EXPECT_NE(log.find("Chunk size corruption !\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("[3dk] Chunk size corruption"), std::string::npos) << "the line stands as it is: " << log;
  EXPECT_NE(log.find("[3dk] chunk 4 at offset " + std::to_string(shortChunkAt) + "\n"), std::string::npos) << log;
  ReleaseScene(&scene);
}

TEST_F(Resaved, PackedArraysLoadLikePlainOnes) {
  _3DK_SCENE scene{};
  ASSERT_EQ(LoadBytes(SmallScene::Whole(), &scene), 0);
  ASSERT_EQ(SaveSceneEx(&scene, "packed.3dk", _3DK_SAVE_PACKED), 0);
  ASSERT_EQ(SaveScene(&scene, "plain.3dk"), 0);
  ReleaseScene(&scene);
  // Without this check the test would also pass if the packing flag had no effect.
  EXPECT_NE(ReadBytes("packed.3dk"), ReadBytes("plain.3dk"));
  EXPECT_EQ(LoadAndSave(ReadBytes("packed.3dk")), ReadBytes("plain.3dk"));
  ExpectNothingLeft();
}

TEST_F(SceneTest, LoadComputesCameraTangentsAndSetsTextureBits) {
  ChunkFile file = SmallScene::Head();
  file.Byte(29, 32);
  SmallScene::Object(file);
  SmallScene::Camera(file);
  _3DK_SCENE scene{};
  ASSERT_EQ(LoadBytes(file.bytes(), &scene), 0);
  EXPECT_EQ(scene.materials[0].texturebits, 24);
  // Stops the test here if there are no tangents, since the next line reads through the pointer.
  ASSERT_NE(scene.camposease, nullptr);
  EXPECT_FLOAT_EQ(scene.camposease[0].x, 5.0f / 6);
  EXPECT_FLOAT_EQ(scene.camtargetease[1].x, 1.0f / 6);
  ReleaseScene(&scene);
}

TEST_F(SceneTest, SceneWithoutCameraTracksLoadsWithoutTangents) {
  ChunkFile file;
  // Written out by hand with just the version and the two counts, so that the file announces no
  // camera keys.
  file.Byte(1, 1).Byte(2, 2).Int(_3DK_CHUNK_MATERIALCOUNT, 1).Int(_3DK_CHUNK_OBJECTCOUNT, 1);
  SmallScene::Object(file);
  _3DK_SCENE scene{};
  ASSERT_EQ(LoadBytes(file.bytes(), &scene), 0) << lastError;
  EXPECT_EQ(scene.camposease, nullptr);
  EXPECT_EQ(scene.camtargetease, nullptr);
  _3DK_VECTOR eye, target;
  CameraAt(&scene, 10, &eye, &target);
  EXPECT_EQ(eye.x, 0);
  ReleaseScene(&scene);
}

}  // namespace
}  // namespace scenetest
