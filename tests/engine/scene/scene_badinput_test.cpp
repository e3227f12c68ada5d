// Hostile scene files: each is refused with its reason or has its stray chunk skipped
// with a warning, and none leaves a tracked block or an open file behind.
#include <functional>

#include "framework/base/zlib.h"
#include "tests/support/scene_fixture.h"

namespace scenetest {
namespace {

// The small scene with the object's chunks replaced by `object`.
Bytes WithObject(const std::function<void(ChunkFile&)>& object) {
  // The object callback runs between the head and the camera keys. The camera is still written
  // because the head announces its keys, and a file without them is refused for that alone, which
  // would hide the object's own reason.
  ChunkFile file = SmallScene::Head();
  object(file);
  SmallScene::Camera(file);
  return file.bytes();
}

// The small scene with extra chunks between its head and its object.
Bytes WithChunks(const std::function<void(ChunkFile&)>& extra) {
  // The extra chunks come after the head's counts, so the reader already knows the material and
  // object counts when it meets them. The object and camera behind them are complete, which leaves
  // the extra chunk as the one cause of a refusal.
  ChunkFile file = SmallScene::Head();
  extra(file);
  SmallScene::Object(file);
  SmallScene::Camera(file);
  return file.bytes();
}

// Announces the counts of an object without delivering its arrays. The defaults fit the
// tetrahedron, 4 vertices and 4 faces, so a case can add one faulty array or pass a faulty count
// of its own.
void ObjectHead(ChunkFile& file, int32_t vertices = 4, int32_t faces = 4) {
  file.Text(_3DK_CHUNK_OBJECT_NAME, "Tetra").Int(_3DK_CHUNK_VERTEXCOUNT, vertices).Int(_3DK_CHUNK_FACECOUNT, faces);
}

// Returns the compressed form of the data, or no bytes if compression fails. The compressor hands
// over a block of its own, so the bytes are copied out and the block freed here; left alone it
// would still be held when the test looks for leftovers.
Bytes Packed(const Bytes& data) {
  uint8_t* block = nullptr;
  int32_t length = 0;
  if (SYS_ZCompress(data.data(), int32_t(data.size()), &block, &length) != 0) return {};
  Bytes bytes(block, block + length);
  SYS_MemFree(&block);
  return bytes;
}

// One refusal case. The text in `what` also becomes the test's name, so two cases must not share
// it, and the file is built by a function so that it is composed when the test runs and not while
// the table is initialised.
struct Hostile {
  const char* what;
  std::function<Bytes()> bytes;
  const char* reason;  // in the refusal's text
};

// Raw takes the type, chunk, count, size and packed size as given, so a header can contradict its
// payload; a packed size of 0 means a plain payload. Chunk is used where the header should agree
// with the bytes. Apart from its one fault a case stays consistent, or an earlier check would
// answer with another reason.
const Hostile kRefused[] = {
    {"header cut off", [] { return SmallScene::Whole() + Bytes{'T', 'K', 3, 4, 1, 0}; },
     "chunk header cut off by the end of the file"},
    {"payload cut off",
     [] {
       // Built without WithObject, because the camera chunks it appends would count as bytes left.
       // Three floats make the 12 bytes of the reason, against the 48 the header claims.
       ChunkFile file = SmallScene::Head();
       ObjectHead(file);
       return file.Raw(_3DK_TYPE_VECTOR, _3DK_CHUNK_VERTICES, 4, 48, 0, 0, Floats({1, 2, 3})).bytes();
     },
     "payload of 48 bytes cut off by the end of the file (12 bytes left)"},
    {"negative count", [] { return WithChunks([](ChunkFile& f) { f.Raw(3, 4, -1, 4, 0, 0, Ints({1})); }); },
     "negative count -1"},
    {"negative size", [] { return WithChunks([](ChunkFile& f) { f.Raw(3, 4, 1, -4, 0, 0, {}); }); }, "size -4"},
    {"negative packed size", [] { return WithChunks([](ChunkFile& f) { f.Raw(3, 4, 1, 4, -2, 0, {}); }); },
     "packed size -2"},
    {"size beyond the file",
     [] { return WithChunks([](ChunkFile& f) { f.Raw(3, 4, 1, 0x7ffffff0, 0, 0, Ints({1})); }); },
     "cut off by the end of the file"},
    {"array size not count times element size",
     [] {
       // All 40 claimed bytes are present, so the file is not cut off; only the product is wrong,
       // as 4 elements of 12 bytes need 48.
       return WithObject([](ChunkFile& f) {
         ObjectHead(f);
         f.Raw(6, 51, 4, 40, 0, 0, Bytes(40, 0));
       });
     },
     "size 40 is not 4 elements of 12 bytes"},
    {"array count other than announced",
     [] {
       // The chunk agrees with itself, 3 elements in 36 bytes, and fails only against the 4
       // vertices announced by ObjectHead.
       return WithObject([](ChunkFile& f) {
         ObjectHead(f);
         f.Chunk(6, 51, 3, Bytes(36, 0));
       });
     },
     "count 3 differs from the announced 4"},
    {"bad packed block",
     [] {
       // The 16 packed bytes are all there and 4 times 12 gives 48, so the header passes and the
       // failure comes from unpacking.
       return WithObject([](ChunkFile& f) {
         ObjectHead(f);
         f.Raw(6, 51, 4, 48, 16, 0, Bytes(16, 0x5a));
       });
     },
     "packed payload does not unpack to its 48 bytes"},
    {"packed block of the wrong size",
     [] {
       return WithObject([](ChunkFile& f) {
         ObjectHead(f);
         // This block is a valid one but unpacks to 36 bytes instead of 48. A successful unpack is
         // therefore not enough: the length has to match as well.
         const Bytes block = Packed(Bytes(36, 1));
         f.Raw(6, 51, 4, 48, int32_t(block.size()), 0, block);
       });
     },
     "packed payload does not unpack to its 48 bytes"},
    {"material count beyond the limit", [] { return WithChunks([](ChunkFile& f) { f.Int(5, 5002); }); },
     "material count 5002 outside 0..5001"},
    {"object count beyond the limit", [] { return WithChunks([](ChunkFile& f) { f.Int(6, 8002); }); },
     "object count 8002 outside 0..8001"},
    {"array count beyond the limit",
     [] {
       // The size is consistent, 500002 times 12 being 6000024, and the packed size of 16 lets a
       // tiny file claim it. The expected reason is the limit, although the count also differs
       // from the announced 4 and the block is no packed data, so the limit has to be checked
       // first.
       return WithObject([](ChunkFile& f) {
         ObjectHead(f);
         f.Raw(6, 51, 500002, 6000024, 16, 0, Bytes(16, 0));
       });
     },
     "count 500002 beyond the limit 500001"},
    {"announced count beyond the limit", [] { return WithObject([](ChunkFile& f) { ObjectHead(f, 500002, 0); }); },
     "count 500002 outside 0..500001"},
    {"negative announced count", [] { return WithObject([](ChunkFile& f) { ObjectHead(f, 0, -3); }); },
     "count -3 outside"},
    {"face index out of range",
     [] {
       // With 4 vertices the valid indices are 0 to 3, and the third face names 4. The expected
       // text checks that the reason carries the object's index and name along with the chunk.
       return WithObject([](ChunkFile& f) {
         ObjectHead(f);
         f.Chunk(6, 51, 4, SmallScene::Vertices()).Chunk(9, 52, 4, Ints({0, 2, 1, 0, 1, 3, 1, 2, 4, 2, 0, 3}));
       });
     },
     "object 0 (Tetra), chunk 52 at offset"},
    {"original face index out of range",
     [] {
       // The object is complete before this chunk arrives, so the second face list is judged by
       // itself. Its last face holds 2, -1, 3, which tests the lower bound.
       return WithObject([](ChunkFile& f) {
         SmallScene::Object(f);
         f.Chunk(9, 99, 4, Ints({0, 2, 1, 0, 1, 3, 1, 2, 3, 2, -1, 3}));
       });
     },
     "face 3 names vertex -1 of 4"},
    {"neighbour out of range",
     [] {
       // Neighbours are face indices, so the bound is the face count: 4 faces allow 0 to 3, and
       // the last entry of face 3 is 4.
       return WithObject([](ChunkFile& f) {
         SmallScene::Object(f);
         f.Chunk(9, 86, 4, Ints({3, 2, 1, 0, 2, 3, 0, 3, 1, 0, 1, 4}));
       });
     },
     "face 3 names neighbour 4 of 4"},
    {"strip index out of range",
     [] {
       // Chunk 40 announces three strip indices, and the six bytes are three 16-bit values with
       // the low byte first: 0, 1 and 9. The last is beyond the 4 vertices.
       return WithObject([](ChunkFile& f) {
         SmallScene::Object(f);
         f.Int(40, 3).Chunk(2, 50, 3, {0, 0, 1, 0, 9, 0});
       });
     },
     "strip index 2 names vertex 9 of 4"},
    {"material index at the material count",
     [] {
       // The scene has one material, so 0 is the only valid index and 1 is the first one past the
       // end.
       return WithObject([](ChunkFile& f) {
         SmallScene::Object(f);
         f.Int(36, 1);
       });
     },
     "material 1 of 1"},
    {"announced array that never came",
     [] {
       // Both counts are announced but only the vertices follow. No chunk in the file is wrong in
       // itself, so the gap shows only when the announced counts are compared with what arrived.
       return WithObject([](ChunkFile& f) {
         ObjectHead(f);
         f.Chunk(6, 51, 4, SmallScene::Vertices());
       });
     },
     "chunk 52: announced 4 elements that never came"},
    {"announced normals that never came",
     [] {
       // Here the promise is a flag and not a count: chunk 44 set to 1 says that normals exist,
       // and chunk 55 then owes one for each of the 4 vertices.
       return WithObject([](ChunkFile& f) {
         SmallScene::Object(f);
         f.Chunk(13, 44, 1, {1});
       });
     },
     "chunk 55: announced 4 elements that never came"},
    {"count changed after its array",
     [] {
       // The array has arrived with 4 elements when the count is raised to 5. Accepting it would
       // send a loop over the count one element past the end of the array.
       return WithObject([](ChunkFile& f) {
         SmallScene::Object(f);
         f.Int(34, 5);
       });
     },
     "holds 4 elements, the count says 5"},
    {"camera keys that never came",
     [] {
       // Neither helper fits, since both end with the camera that this case leaves out.
       ChunkFile file = SmallScene::Head();
       SmallScene::Object(file);
       return file.bytes();
     },
     "scene, chunk 70: announced 2 elements that never came"},
};

class HostileFile : public SceneTest, public ::testing::WithParamInterface<Hostile> {};

// Loads one hostile file and checks the result from several sides: the return value, the reason
// handed to the caller, the reported error, the state of the scene and what is left allocated or
// open.
TEST_P(HostileFile, IsRefusedWithItsReasonAndLeavesNothing) {
  const Hostile& hostile = GetParam();
  const Bytes bytes = hostile.bytes();
  _3DK_SCENE scene{};
  scene.objectcount = 99;  // a load starts from a zeroed scene
  EngineError error;
  EXPECT_EQ(LoadBytes(bytes, &scene, "hostile.3dk", &error), -1);
  const std::string why = EngineErrorText(error);
  // A fragment is searched for because the full text also holds details such as the chunk's
  // offset.
  EXPECT_NE(why.find(hostile.reason), std::string::npos) << why;
  // Searching backwards from position 0 can match only at the start, so this is a test for the
  // prefix.
  EXPECT_EQ(why.rfind("Scene file hostile.3dk: ", 0), 0u) << why;
  EXPECT_EQ(lastError, why);
  EXPECT_EQ(errGetLastError(), SYS_ERR_INVALID);
  // ReleaseScene is not called on this path, so a refused load has to free what it had built by
  // itself. The count must also have dropped from the 99 set above to 0, or later code would index
  // a null table.
  EXPECT_EQ(scene.objects, nullptr);
  EXPECT_EQ(scene.objectcount, 0);
  ExpectNothingLeft();
}

// Test names may hold only letters, digits and underscores, so "header cut off" becomes
// header_cut_off. The cast matters because isalnum is undefined for a negative char.
INSTANTIATE_TEST_SUITE_P(Scene, HostileFile, ::testing::ValuesIn(kRefused), [](const auto& info) {
  std::string name;
  for (const char* c = info.param.what; *c; ++c) name += isalnum(uint8_t(*c)) ? *c : '_';
  return name;
});

// The small scene with an object of four vertices and `faces` faces whose corner c names
// vertex corner(c).
Bytes FaceListScene(int32_t faces, const std::function<int32_t(int32_t)>& corner) {
  // The corners are laid out as one flat run, three to a face, so corner c belongs to face c / 3.
  // At 4 bytes each, a face takes 12 bytes.
  Bytes corners;
  for (int32_t c = 0; c < 3 * faces; ++c) {
    const Bytes one = Ints({corner(c)});
    corners.insert(corners.end(), one.begin(), one.end());
  }
  return WithObject([&](ChunkFile& f) {
    ObjectHead(f, 4, faces);
    f.Int(_3DK_CHUNK_OBJECT_MATERIAL, 0).Chunk(_3DK_TYPE_VECTOR, _3DK_CHUNK_VERTICES, 4, SmallScene::Vertices());
    f.Chunk(_3DK_TYPE_FACE, _3DK_CHUNK_FACES, faces, corners);
  });
}

// A load refused because corner `bad` names vertex `value`, the reason saying so.
void ExpectCornerRefused(int32_t result, const EngineError& error, int32_t bad, int32_t value,
                         const std::string& where) {
  EXPECT_EQ(result, -1) << where;
  // Integer division turns the corner into its face: corner 7 belongs to face 2.
  const std::string named = "face " + std::to_string(bad / 3) + " names vertex " + std::to_string(value);
  EXPECT_NE(EngineErrorText(error).find(named), std::string::npos) << where << ": " << EngineErrorText(error);
}

// The face list's indices are checked as one run of corners, several at a time with a
// tail one by one: a bad corner is found at every place of lists of every length there.
TEST_F(SceneTest, BadCornerIsFoundWhereverItStandsInTheFaceList) {
  // Lists of 1 to 6 faces give runs of 3 to 18 corners. The values -1 and 4 lie just outside the
  // valid 0 to 3, one at either end.
  for (int32_t faces = 1; faces <= 6; ++faces)
    for (int32_t bad = -1; bad < 3 * faces; ++bad)
      for (const int32_t value : {-1, 4}) {
        if (bad == -1 && value == 4) continue;  // bad -1: every corner in range, once
        // The good corners vary instead of all being 0: with one face they are 1, 0 and 3.
        const Bytes bytes = FaceListScene(faces, [&](int32_t c) { return c == bad ? value : (c * 7 + faces) % 4; });
        _3DK_SCENE scene{};
        EngineError error;
        const int32_t result = LoadBytes(bytes, &scene, "corners.3dk", &error);
        const std::string where = std::to_string(faces) + " faces, corner " + std::to_string(bad);
        if (bad == -1)
          EXPECT_EQ(result, 0) << where << ": " << EngineErrorText(error);
        else
          ExpectCornerRefused(result, error, bad, value, where);
        // Called after refused loads too, so releasing a scene whose load failed has to be
        // harmless.
        ReleaseScene(&scene);
      }
  ExpectNothingLeft();
}

// A face list longer than the reader's buffer is read and checked in pieces: every face
// arrives as written, and a bad corner is found in any piece, at the seams too.
TEST_F(SceneTest, LongFaceListArrivesWholeAndIsCheckedInEveryPiece) {
  constexpr int32_t kFaces = 50000;  // more than 200,000 bytes per piece, less than 3 pieces
  // The corners repeat as 1, 0, 3, 2. The period of 4 does not divide the 3 corners of a face, so
  // a list shifted by one face shows up. A shift of 21845 faces is 65535 corners, which leaves 3
  // when divided by 4, so a misplaced piece shows up as well.
  auto corner = [](int32_t c) { return (c * 7 + 1) % 4; };
  // The seams are taken to lie after 21845 and 43690 faces; 21845 faces are 262140 bytes, the most
  // whole faces that fit in 262144. The list holds no bad corner, the first corner, both sides of
  // the first seam, a corner just after the second, and the last corner.
  for (const int32_t bad : {-1, 0, 3 * 21845, 3 * 21845 - 1, 3 * 43690 + 2, 3 * kFaces - 1}) {
    const Bytes bytes = FaceListScene(kFaces, [&](int32_t c) { return c == bad ? 4 : corner(c); });
    _3DK_SCENE scene{};
    EngineError error;
    const int32_t result = LoadBytes(bytes, &scene, "long.3dk", &error);
    if (bad == -1) {
      ASSERT_EQ(result, 0) << EngineErrorText(error);
      // Reads the faces as a flat run of integers, so loaded[c] is compared with the same corner
      // number the file was written from.
      const int32_t* loaded = &scene.objects[0].faces[0].a;
      for (int32_t c = 0; c < 3 * kFaces; ++c) ASSERT_EQ(loaded[c], corner(c)) << "corner " << c;
    } else {
      ExpectCornerRefused(result, error, bad, 4, "bad corner " + std::to_string(bad));
    }
    ReleaseScene(&scene);
  }
  ExpectNothingLeft();
}

TEST_F(SceneTest, ChunkReasonNamesTheChunkAndItsOffset) {
  ChunkFile file = SmallScene::Head();
  // The size before the chunk is appended is the position of its header, which is the offset the
  // reason must give.
  const size_t at = file.size();
  file.Raw(3, 4, -1, 4, 0, 0, Ints({1}));
  _3DK_SCENE scene{};
  EngineError error;
  ASSERT_EQ(LoadBytes(file.bytes(), &scene, "named.3dk", &error), -1);
  EXPECT_EQ(EngineErrorText(error), "Scene file named.3dk: chunk 4 at offset " + std::to_string(at) +
                                        ": negative count -1, size 4 or packed size 0");
}

// Goes through LoadScene with a path instead of LoadBytes. A file that cannot be found has a text
// without the "Scene file" prefix and its own error code, so a caller can tell it from a damaged
// one.
TEST_F(SceneTest, MissingFileFailsCleanlyWithTheNotFoundLine) {
  _3DK_SCENE scene{};
  EngineError error;
  EXPECT_EQ(LoadScene(&scene, "missing.3dk", &error), -1);
  EXPECT_EQ(EngineErrorText(error), "File (missing.3dk) not found.");
  EXPECT_EQ(lastError, "File (missing.3dk) not found.");
  EXPECT_EQ(errGetLastError(), SYS_ERR_NOT_FOUND);
  ExpectNothingLeft();
}

struct Stray {
  const char* what;
  // The chunk is placed either before the material and object counts, where no table exists yet to
  // index, or after them, where only its index can be wrong.
  std::function<void(ChunkFile&)> beforeCounts, afterCounts;
  const char* warning;
};

// Fills the hook a case does not use. The test calls both, and calling an empty std::function
// throws.
void none(ChunkFile&) {}

// The last argument of a chunk call is the element index. The cases cover the first index past the
// end, a negative one and one far beyond; the 8 light slots are numbered 0 to 7.
const Stray kSkipped[] = {
    {"material chunk before the count", [](ChunkFile& f) { f.Text(12, "early"); }, none,
     "material chunk before the material count"},
    {"object chunk before the count", [](ChunkFile& f) { f.Int(34, 3); }, none, "object chunk before the object count"},
    {"object index at the count", none, [](ChunkFile& f) { f.Int(34, 3, 1); }, "object 1 of 1"},
    {"negative object index", none, [](ChunkFile& f) { f.Int(36, 0, -1); }, "object -1 of 1"},
    {"material index beyond the count", none, [](ChunkFile& f) { f.Text(13, "x.png", 7); }, "material 7 of 1"},
    {"light slot 8", none, [](ChunkFile& f) { f.Text(72, "Ninth", 8); }, "light slot 8 of 8"},
    {"light keys for slot 9", none, [](ChunkFile& f) { f.Chunk(10, 79, 1, SmallScene::Key(0, 1, 2, 3), 9); },
     "light slot 9 of 8"},
};

class StrayChunk : public SceneTest, public ::testing::WithParamInterface<Stray> {};

TEST_P(StrayChunk, IsSkippedWithAWarningAndTheLoadGoesOn) {
  const Stray& stray = GetParam();
  ChunkFile file;
  // The head is written out here because a stray chunk may have to stand in front of the counts,
  // which chunks 5 and 6 give as one material and one object.
  file.Byte(1, 1).Byte(2, 2).Text(3, "small");
  stray.beforeCounts(file);
  file.Int(5, 1).Int(6, 1).Int(10, 2).Int(11, 2);
  stray.afterCounts(file);
  SmallScene::Object(file);
  SmallScene::Camera(file);
  _3DK_SCENE scene{};
  ASSERT_EQ(LoadBytes(file.bytes(), &scene), 0) << lastError;
  // Exactly one warning proves that the chunks after the stray one were read normally, and
  // stopping here keeps warnings[0] valid below.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].rfind("skipped chunk ", 0), 0u) << warnings[0];
  EXPECT_NE(warnings[0].find(stray.warning), std::string::npos) << warnings[0];
  // The skipped chunk must leave no trace: the object keeps 4 vertices although a stray chunk said
  // 3, and element 0 must not receive a name or texture meant for an index that does not exist.
  EXPECT_EQ(scene.objects[0].vertexcount, 4);
  EXPECT_EQ(scene.materials[0].name.view(), "");
  EXPECT_EQ(scene.materials[0].texturename.view(), "");
  EXPECT_EQ(scene.lights[0].name.view(), "");
  ReleaseScene(&scene);
  ExpectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(Scene, StrayChunk, ::testing::ValuesIn(kSkipped), [](const auto& info) {
  std::string name;
  for (const char* c = info.param.what; *c; ++c) name += isalnum(uint8_t(*c)) ? *c : '_';
  return name;
});

}  // namespace
}  // namespace scenetest
