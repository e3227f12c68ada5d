// The load list, the loading screen, the textures the demo builds itself, the random
// tables and the mesh checks.
#include "demo/assets.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "demo/scenes/scenes.h"
#include "demo/timeline.h"
#include "framework/base/file.h"
#include "framework/base/time.h"
#include "framework/image/TL.h"
#include "framework/window/WM.h"
#include "runtime/binding.h"
#include "runtime/draw.h"
#include "runtime/gl.h"
#include "runtime/random.h"
#include "runtime/texcache.h"
#include "runtime/window.h"

DemoAssets demoAssets{};
float R1[kRandomFloats], R2[kRandomFloats], R3[kRandomFloats];
int32_t K[kRandomInts];
int32_t loadingSteps = 0;
int32_t loadingPauseMs = 0;

namespace {

// The kind decides how an entry is loaded and what its target pointer is cast to. Within a mesh,
// MeshFaces comes first because it records the name for error messages, and MeshNormals last
// because it triggers the validation.
enum class AssetKind { Ife, Texture, Raw, MeshFaces, MeshVertices, MeshWorking, MeshNormals };

struct AssetEntry {
  AssetKind kind;
  const char* name;
  void* target;  // ife_interface*, uint32_t*, const uint8_t** or DemoMesh*
};

DemoAssets& A = demoAssets;

// The one load list, in load order (after "loading.ife" and the two built textures).
const AssetEntry kLoadList[] = {
    {AssetKind::Ife, "whitefadein.ife", &A.whitefadein},
    {AssetKind::Ife, "intro.ife", &A.intro},
    {AssetKind::Ife, "brannoc.ife", &A.brannoc},
    {AssetKind::Ife, "title.ife", &A.title},
    {AssetKind::Ife, "whiteflash.ife", &A.whiteflash},
    {AssetKind::Ife, "layer0.ife", &A.layer[0]},
    {AssetKind::Ife, "layer1.ife", &A.layer[1]},
    {AssetKind::Ife, "layer2.ife", &A.layer[2]},
    {AssetKind::Ife, "layer3.ife", &A.layer[3]},
    {AssetKind::Ife, "layer4.ife", &A.layer[4]},
    {AssetKind::Ife, "ostrel.ife", &A.ostrel},
    {AssetKind::Ife, "v_blur.ife", &A.vBlur},
    {AssetKind::Ife, "h_blur.ife", &A.hBlur},
    {AssetKind::Ife, "bkg.ife", &A.bkg},
    {AssetKind::Ife, "csillag.ife", &A.csillag},
    {AssetKind::Ife, "endpart.ife", &A.endpart},
    {AssetKind::Ife, "bullet0.ife", &A.bullet[0]},
    {AssetKind::Ife, "bullet1.ife", &A.bullet[1]},
    {AssetKind::Ife, "bullet2.ife", &A.bullet[2]},
    {AssetKind::Ife, "bullet3.ife", &A.bullet[3]},
    {AssetKind::Ife, "bullet4.ife", &A.bullet[4]},
    {AssetKind::Ife, "bullet5.ife", &A.bullet[5]},
    {AssetKind::Ife, "bullet6.ife", &A.bullet[6]},
    {AssetKind::Ife, "bullet7.ife", &A.bullet[7]},
    {AssetKind::Ife, "gun0.ife", &A.gun[0]},
    {AssetKind::Ife, "gun1.ife", &A.gun[1]},
    {AssetKind::Ife, "gun2.ife", &A.gun[2]},
    {AssetKind::Ife, "gun3.ife", &A.gun[3]},
    {AssetKind::Ife, "gun4.ife", &A.gun[4]},
    {AssetKind::Ife, "gun5.ife", &A.gun[5]},
    {AssetKind::Ife, "gun6.ife", &A.gun[6]},
    {AssetKind::Ife, "gun7.ife", &A.gun[7]},
    {AssetKind::Texture, "star.tga", &A.star},
    {AssetKind::Texture, "envmap.tga", &A.envmap},
    {AssetKind::Texture, "envmap2.tga", &A.envmap2},
    {AssetKind::Texture, "gunbulletkicsi.tga", &A.gunBullet},
    {AssetKind::Raw, "sax.raw", &A.sax},
    {AssetKind::Raw, "greets.raw", &A.greets},
    {AssetKind::MeshFaces, "0000_Body.face", &A.body},
    {AssetKind::MeshVertices, "0000_Body.vertex", &A.body},
    {AssetKind::MeshNormals, "0000_Body.vertexnormal", &A.body},
    {AssetKind::MeshFaces, "0000_Loft_NURBS.face", &A.loft},
    {AssetKind::MeshVertices, "0000_Loft_NURBS.vertex", &A.loft},
    {AssetKind::MeshNormals, "0000_Loft_NURBS.vertexnormal", &A.loft},
    {AssetKind::MeshFaces, "0000_Trumpet.face", &A.trumpet},
    {AssetKind::MeshVertices, "0000_Trumpet.vertex", &A.trumpet},
    {AssetKind::MeshWorking, "0000_Trumpet.vertex", &A.trumpet},
    {AssetKind::MeshNormals, "0000_Trumpet.vertexnormal", &A.trumpet},
    {AssetKind::MeshFaces, "0000_lPinkyToe2.face", &A.toe},
    {AssetKind::MeshVertices, "0000_lPinkyToe2.vertex", &A.toe},
    {AssetKind::MeshNormals, "0000_lPinkyToe2.vertexnormal", &A.toe},
    {AssetKind::MeshFaces, "0000_HyperNURBS.face", &A.hyper},
    {AssetKind::MeshVertices, "0000_HyperNURBS.vertex", &A.hyper},
    {AssetKind::MeshNormals, "0000_HyperNURBS.vertexnormal", &A.hyper},
};

const char* const kLoadingAnimation = "loading.ife";
const char* const kSoundtrack = "music.ogg";
// A minimum buffer size, not a check: a shorter file still gets a buffer of 8192 bytes, so code
// indexing the full image stays inside it.
const int32_t kRawImageBytes = 8192;  // sax.raw and greets.raw
const int32_t kBuf0Size = 512;
const int32_t kLoadingPauseMs = 10;  // after every loading step

// The file's bytes in a new buffer of at least minimum bytes (zero-filled past the file).
uint8_t* ReadWholeFile(const char* name, int32_t minimum, int32_t* size) {
  SYS_File_t* file = SYS_FileOpen(name, 0);
  // A negative size counts as an empty file, and the 1 in the allocation below keeps the request
  // from being zero bytes.
  int32_t bytes = std::max(SYS_FileSize(name), 0);
  auto* buffer = static_cast<uint8_t*>(DemoMemGet(std::max({bytes, minimum, 1}), "LoadRawFile"));
  if (!buffer) FatalError("Out of memory while loading the assets.");
  if (file) {
    SYS_FileRead(file, buffer, bytes);
    SYS_FileClose(file);
  }
  // Reports the bytes of the file, not of the padded buffer: a 100-byte file with a minimum of
  // 8192 reports 100.
  if (size) *size = bytes;
  return buffer;
}

// Takes a loading step of its own after the read. LoadListEntry adds another for raw and mesh
// entries, which is why LoadStepCount counts those as two.
uint8_t* LoadRaw(const char* name, int32_t minimum, int32_t* size) {
  uint8_t* buffer = ReadWholeFile(name, minimum, size);
  LoadStep();
  return buffer;
}

// Byte sizes of the parts of the mesh being loaded.
struct MeshSizes {
  int32_t faces = 0, vertices = 0, normals = 0;
};

// Validates first and passes any message to FatalError. The counts come from dividing by 12, the
// bytes of three 4-byte values: 1200 face bytes are 100 triangles.
void FinishMesh(DemoMesh* mesh, const char* faceFile, const MeshSizes& sizes) {
  std::string name(faceFile);
  // Cuts the extension for the message: "0000_Body.face" becomes "0000_Body".
  name = name.substr(0, name.rfind('.'));
  std::string error = ValidateMesh(name.c_str(), mesh->faces, sizes.faces, mesh->vertices, sizes.vertices,
                                   sizes.normals);
  if (!error.empty()) FatalError(error.c_str());
  mesh->faceCount = sizes.faces / 12;
  mesh->vertexCount = sizes.vertices / 12;
}

// Carries state between calls: the faces entry stores its size and file name, the vertices entry
// its size, and the normals entry hands all of it to FinishMesh and clears the sizes. The entries
// of one mesh must therefore stay together in kLoadList, with no other mesh's entries in between.
void LoadListEntry(const AssetEntry& entry, MeshSizes* mesh, const char** meshFaceFile) {
  switch (entry.kind) {
    case AssetKind::Ife:
      IfeLoad(static_cast<ife_interface*>(entry.target), ShortString(entry.name), ShortString());
      LoadStep();
      break;
    case AssetKind::Texture:
      *static_cast<uint32_t*>(entry.target) = TexCacheLoad(ShortString(entry.name), 3);
      LoadStep();
      break;
    case AssetKind::Raw:
      *static_cast<const uint8_t**>(entry.target) = LoadRaw(entry.name, kRawImageBytes, nullptr);
      LoadStep();
      break;
    case AssetKind::MeshFaces: {
      auto* target = static_cast<DemoMesh*>(entry.target);
      target->faces = reinterpret_cast<const int32_t*>(LoadRaw(entry.name, 0, &mesh->faces));
      *meshFaceFile = entry.name;
      LoadStep();
      break;
    }
    case AssetKind::MeshVertices:
      static_cast<DemoMesh*>(entry.target)->vertices =
          reinterpret_cast<const float*>(LoadRaw(entry.name, 0, &mesh->vertices));
      LoadStep();
      break;
    case AssetKind::MeshWorking:
      // Reads into a second buffer, so a scene can rewrite these vertices while the originals stay
      // intact. No size is kept, because the list names the same file as for the vertices.
      static_cast<DemoMesh*>(entry.target)->working = reinterpret_cast<float*>(LoadRaw(entry.name, 0, nullptr));
      LoadStep();
      break;
    case AssetKind::MeshNormals: {
      auto* target = static_cast<DemoMesh*>(entry.target);
      target->normals = reinterpret_cast<const float*>(LoadRaw(entry.name, 0, &mesh->normals));
      LoadStep();
      FinishMesh(target, *meshFaceFile, *mesh);
      *mesh = MeshSizes{};
      break;
    }
  }
}

void BuildFontTexture() {
  std::vector<uint8_t> image(kFontTextureSize * kFontTextureSize);
  BuildFontImage(image.data());
  GLuint name = 0;
  glGenTextures(1, &name);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, name);
  // GL's default minifying filter expects mipmaps; with only level 0 uploaded, the texture would
  // be incomplete without this setting.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // The internal format 1 is the old GL form for one component per pixel. GL copies the pixels
  // during the call, so image may go away afterwards.
  glTexImage2D(GL_TEXTURE_2D, 0, 1, kFontTextureSize, kFontTextureSize, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE,
               image.data());
  demoAssets.fontTexture = name;
}

void BuildCaptureTexture() {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // A null pointer reserves the storage without filling it; the contents are undefined until
  // something is written to the texture.
  glTexImage2D(GL_TEXTURE_2D, 0, 3, kBuf0Size, kBuf0Size, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
  demoAssets.buf0 = name;
  ifeFrameBuffers[0] = name;
}


}  // namespace

// Builds the list on the first call and returns the same array afterwards, so callers must not
// free it. It has no terminating null; its length comes only through count, which may be null.
const char* const* DemoAssetNames(int* count) {
  static std::vector<const char*> names = [] {
    std::vector<const char*> list{kLoadingAnimation};
    for (const AssetEntry& entry : kLoadList) {
      // Compares the text, not the pointers. "0000_Trumpet.vertex" stands in the load list twice,
      // for the vertices and the working copy, and must appear here once.
      bool seen = std::any_of(list.begin(), list.end(),
                              [&](const char* name) { return std::string_view(name) == entry.name; });
      if (!seen) list.push_back(entry.name);
    }
    list.push_back(kSoundtrack);
    return list;
  }();
  if (count) *count = static_cast<int>(names.size());
  return names.data();
}

void FillRandomTables() {
  // Seeding here makes the tables independent of earlier draws. The order counts too: R1, R2 and
  // R3 take turns and K follows, so an extra draw or a changed table size shifts the values after
  // it.
  DemoRandomSeed(kDemoRandomSeed);
  for (int i = 0; i < kRandomFloats; ++i) {
    // Steps of a thousandth: a draw of 0 gives -1, 1500 gives 0.5 and 1999 gives 0.999.
    R1[i] = static_cast<float>(DemoRandom(2000)) / 1000.0f - 1.0f;
    R2[i] = static_cast<float>(DemoRandom(2000)) / 1000.0f - 1.0f;
    R3[i] = static_cast<float>(DemoRandom(2000)) / 1000.0f - 1.0f;
  }
  for (int i = 0; i < kRandomInts; ++i) K[i] = DemoRandom(23) + 2;
}

std::string ValidateMesh(const char* name, const int32_t* faces, int32_t faceBytes, const float* vertices,
                         int32_t vertexBytes, int32_t normalBytes) {
  std::string mesh = std::string("Invalid mesh ") + (name ? name : "") + ": ";
  int32_t faceCount = std::max(faceBytes, 0) / 12;
  int32_t vertexCount = std::max(vertexBytes, 0) / 12;
  int32_t normalCount = std::max(normalBytes, 0) / 12;
  if (normalCount != vertexCount)
    return mesh + std::to_string(vertexCount) + " vertices but " + std::to_string(normalCount) + " normals.";
  // Only a mesh with faces needs its buffers; without faces, matching vertex and normal counts are
  // enough, even with null pointers.
  if (faceCount > 0 && (!faces || !vertices)) return mesh + "missing data.";
  for (int32_t f = 0; f < faceCount; ++f)
    for (int k = 0; k < 3; ++k) {
      int32_t index = faces[3 * f + k];
      // With 4 vertices, indices 0 to 3 pass and 4 is refused. Using an index outside that range
      // would read beyond the vertex and normal buffers.
      if (index < 0 || index >= vertexCount)
        return mesh + "face " + std::to_string(f) + " refers to vertex " + std::to_string(index) + " of " +
               std::to_string(vertexCount) + ".";
    }
  return {};
}

int32_t LoadStepCount() {
  int32_t steps = 2;  // the loading animation, the built textures
  // The list holds 36 animations and textures at one step each and 18 raw and mesh files at two,
  // so the total is 2 + 36 + 36 + 1 = 75. A change to the LoadStep calls made while loading has to
  // be matched here.
  for (const AssetEntry& entry : kLoadList) steps += entry.kind == AssetKind::Ife || entry.kind == AssetKind::Texture ? 1 : 2;
  return steps + 1;  // after the meshes
}

// The animation's progress follows the number of steps, not the clock: step 2 draws at 27 and step
// 75 at 1012.5. Needs the window open and demoAssets.loading already loaded.
void LoadStep() {
  ++loadingSteps;
  SetLetterboxViewport();
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  float time = static_cast<float>(loadingSteps) * 13.5f;
  IfeDraw(&demoAssets.loading, time);
  wmSwapBuffers(demoWindow);
  // Cleared before the events are pumped, so a key code found here afterwards dates from this
  // step.
  lastKeyCode = 0;
  wmProcessEvents();
  IfeDraw(&demoAssets.loading, time);
  // Every step keeps the loading screen up for 10 ms more, however long its load took.
  SYS_Sleep(kLoadingPauseMs);
  // Adds the nominal pause, not the measured sleep: 75 steps give 750.
  loadingPauseMs += kLoadingPauseMs;
}

uint8_t* LoadRawFile(const char* name) { return LoadRaw(name, 0, nullptr); }

void LoadAssets() {
  // Also zeroes each mesh's displayList, which marks it as not yet compiled.
  demoAssets = DemoAssets{};
  loadingSteps = 0;
  loadingPauseMs = 0;
  // Loaded ahead of everything else because each LoadStep draws it.
  IfeLoad(&demoAssets.loading, ShortString(kLoadingAnimation), ShortString());
  LoadStep();

  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  txOptions(TX_OPT_COLOUR_ORDER, 1);
  txOptions(TX_OPT_QUALITY, demoSettings.textureQuality);
  TexCacheReset();
  BuildFontTexture();
  BuildCaptureTexture();
  LoadStep();

  MeshSizes mesh;
  const char* meshFaceFile = "";
  for (const AssetEntry& entry : kLoadList) LoadListEntry(entry, &mesh, &meshFaceFile);
  // The last step's work: the random tables and the scenes' geometry.
  FillRandomTables();
  // Runs after the list and the random tables, so the geometry can draw on both.
  PrepareSceneGeometry();
  LoadStep();
}
