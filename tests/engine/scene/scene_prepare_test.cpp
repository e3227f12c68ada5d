// Preparation: the neighbour table against the pairwise search it replaces, face normals
// and centres, the shadow-volume index pattern, maxpass and maxfaces.
#include <random>

#include "tests/support/scene_fixture.h"

namespace scenetest {
namespace {

// The pairwise search, face pair by face pair, as the format's readers always did it.
std::vector<_3DK_FACE> PairwiseNeighbours(const std::vector<_3DK_FACE>& faces) {
  const size_t n = faces.size();
  std::vector<_3DK_FACE> neighbours(n, _3DK_FACE{-1, -1, -1});
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j)
      for (int a = 0; a < 3; ++a) {
        if (neighbours[i].at(a) != -1) continue;
        for (int b = 0; b < 3; ++b) {
          const int32_t p1 = faces[i].at(a), p2 = faces[i].at((a + 1) % 3);
          const int32_t q1 = faces[j].at(b), q2 = faces[j].at((b + 1) % 3);
          if (std::min(p1, p2) == std::min(q1, q2) && std::max(p1, p2) == std::max(q1, q2)) {
            neighbours[i].at(a) = int32_t(j);
            neighbours[j].at(b) = int32_t(i);
          }
        }
      }
  return neighbours;
}

std::vector<_3DK_FACE> EdgeMapNeighbours(std::vector<_3DK_FACE> faces) {
  std::vector<_3DK_FACE> neighbours(faces.size(), _3DK_FACE{7, 7, 7});
  _3DK_OBJECT object{};
  object.facecount = int32_t(faces.size());
  object.origfaces = faces.data();
  object.neighbours = neighbours.data();
  ComputeNeighbours(&object);
  return neighbours;
}

// Random faces over few vertices, so that edges are shared by two, three or more faces,
// stay open, or repeat inside one degenerate face; duplicates of whole faces included.
std::vector<_3DK_FACE> RandomMesh(std::mt19937& random, int32_t faceCount, int32_t vertexCount) {
  std::vector<_3DK_FACE> faces;
  std::uniform_int_distribution<int32_t> vertex(0, vertexCount - 1);
  for (int32_t f = 0; f < faceCount; ++f) {
    if (f > 0 && random() % 10 == 0) {
      faces.push_back(faces[random() % faces.size()]);
      continue;
    }
    _3DK_FACE face{vertex(random), vertex(random), vertex(random)};
    if (random() % 4 == 0) face.c = face.a;
    faces.push_back(face);
  }
  return faces;
}

TEST(Neighbours, EdgeMapGivesExactlyThePairwiseResult) {
  std::mt19937 random(15);
  int shared = 0;
  for (int round = 0; round < 300; ++round) {
    const int32_t faces = 1 + int32_t(random() % 60), vertices = 2 + int32_t(random() % 12);
    const std::vector<_3DK_FACE> mesh = RandomMesh(random, faces, vertices);
    const auto expected = PairwiseNeighbours(mesh);
    const auto actual = EdgeMapNeighbours(mesh);
    for (size_t f = 0; f < mesh.size(); ++f)
      for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(actual[f].at(k), expected[f].at(k)) << "round " << round << " face " << f << " edge " << k;
        shared += expected[f].at(k) != -1;
      }
  }
  EXPECT_GT(shared, 1000);  // the meshes do share edges
}

TEST(Neighbours, EdgeOfManyFacesPairsThemInOrder) {
  // Faces 0 to 4 share the edge (0,1): 0 pairs with 1, 2 with 3, and 4 is left open.
  const std::vector<_3DK_FACE> mesh = {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}, {5, 0, 1}, {1, 0, 6}};
  const auto neighbours = EdgeMapNeighbours(mesh);
  const int32_t expected[] = {1, 0, 3, 2, -1};
  const int32_t edgeOf[] = {0, 0, 0, 1, 0};
  for (int f = 0; f < 5; ++f) EXPECT_EQ(neighbours[f].at(edgeOf[f]), expected[f]) << "face " << f;
}

TEST_F(SceneTest, PreparationFillsFaceDataAndVolumeIndices) {
  _3DK_SCENE scene{};
  ASSERT_EQ(LoadBytes(SmallScene::Whole(), &scene), 0) << lastError;
  const _3DK_OBJECT& tetra = scene.objects[0];
  // Face 3 (2,0,3): (A - B) x (C - B) with A = (0,1,0), B = (0,0,0), C = (0,0,1) is (1,0,0).
  EXPECT_EQ(tetra.facenormals[3].x, 1);
  EXPECT_EQ(tetra.facenormals[3].y, 0);
  EXPECT_FLOAT_EQ(tetra.facecenters[3].y, 1.0f / 3);
  EXPECT_FLOAT_EQ(tetra.facecenters[3].z, 1.0f / 3);
  EXPECT_FLOAT_EQ(tetra.facenormals[2].x, -1 / std::sqrt(3.0f));  // (1,-1,0) x (0,-1,1)
  EXPECT_EQ(tetra.planes[3].d, 0);
  EXPECT_NE(tetra.lightvisible, nullptr);
  EXPECT_EQ(SYS_MemSize(tetra.contour), 3 * 4 + 16);
  EXPECT_EQ(scene.volumelength, 1000);
  EXPECT_EQ(SYS_MemSize(scene.volume), 4 * 144);
  ASSERT_EQ(SYS_MemSize(scene.volumeindex), 4 * 72);
  const int32_t lastQuad = 3 * 4 - 1;
  const int32_t expected[6] = {4 * lastQuad,     4 * lastQuad + 1, 4 * lastQuad + 2,
                               4 * lastQuad + 2, 4 * lastQuad + 3, 4 * lastQuad};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(scene.volumeindex[6 * lastQuad + i], expected[i]);
  ReleaseScene(&scene);
  ExpectNothingLeft();
}

// The volume index array is written several quad slots at a time with the rest one by one:
// every slot of scenes of odd and even slot counts holds its quad.
TEST_F(SceneTest, EveryVolumeIndexSlotHoldsItsQuad) {
  for (int32_t faces = 1; faces <= 5; ++faces) {
    ChunkFile file = SmallScene::Head();
    file.Text(_3DK_CHUNK_OBJECT_NAME, "Fan").Int(_3DK_CHUNK_VERTEXCOUNT, 4).Int(_3DK_CHUNK_FACECOUNT, faces);
    file.Int(_3DK_CHUNK_OBJECT_MATERIAL, 0).Chunk(_3DK_TYPE_VECTOR, _3DK_CHUNK_VERTICES, 4, SmallScene::Vertices());
    Bytes corners;
    for (int32_t f = 0; f < faces; ++f) corners = corners + Ints({0, 1 + f % 3, 1 + (f + 1) % 3});
    file.Chunk(_3DK_TYPE_FACE, _3DK_CHUNK_FACES, faces, corners);
    SmallScene::Camera(file);
    _3DK_SCENE scene{};
    ASSERT_EQ(LoadBytes(file.bytes(), &scene), 0) << lastError;
    const int32_t quads = 3 * faces;
    ASSERT_EQ(SYS_MemSize(scene.volumeindex), quads * 6 * int32_t(sizeof(int32_t)));
    for (int32_t q = 0; q < quads; ++q) {
      const int32_t expected[6] = {4 * q, 4 * q + 1, 4 * q + 2, 4 * q + 2, 4 * q + 3, 4 * q};
      for (int i = 0; i < 6; ++i)
        ASSERT_EQ(scene.volumeindex[6 * q + i], expected[i]) << faces << " faces, slot " << q << ", index " << i;
    }
    ReleaseScene(&scene);
  }
  ExpectNothingLeft();
}

TEST_F(SceneTest, DegenerateFaceHasZeroNormal) {
  ChunkFile file = SmallScene::Head();
  SmallScene::Object(file);
  file.Chunk(_3DK_TYPE_FACE, _3DK_CHUNK_FACES, 4, Ints({0, 2, 1, 0, 1, 3, 1, 1, 3, 2, 0, 3}));
  SmallScene::Camera(file);
  _3DK_SCENE scene{};
  ASSERT_EQ(LoadBytes(file.bytes(), &scene), 0);
  const _3DK_VECTOR n = scene.objects[0].facenormals[2];
  EXPECT_EQ(n.x, 0);
  EXPECT_EQ(n.y, 0);
  EXPECT_EQ(n.z, 0);
  ReleaseScene(&scene);
}

TEST_F(SceneTest, MaxpassAndMaxfacesCoverEveryObject) {
  ChunkFile file;
  file.Byte(1, 1).Byte(2, 2).Int(5, 1).Int(6, 2);
  SmallScene::Object(file);
  file.Int(41, 3);
  file.Int(_3DK_CHUNK_FACECOUNT, 0, 1).Int(41, 5, 1);
  _3DK_SCENE scene{};
  ASSERT_EQ(LoadBytes(file.bytes(), &scene), 0) << lastError;
  EXPECT_EQ(scene.maxpass, 5);
  EXPECT_EQ(scene.maxfaces, 4);
  EXPECT_EQ(scene.volumefaces, 4);
  ReleaseScene(&scene);
}

}  // namespace
}  // namespace scenetest
