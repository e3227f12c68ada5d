// The show's assets: one fixed load list, loaded once after the window opens while the
// loading animation advances one step per load; the two textures the demo builds itself
// (the overlay font and the frame-buffer capture texture BUF0); the random tables that
// give every scene instance its own parameters; the meshes, validated as they load.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/ife/ife.h"

// A mesh from three raw dumps: faces (3 x int32 vertex indices), vertices (3 x float32)
// and one normal (3 x float32) per vertex.
struct DemoMesh {
  const int32_t* faces;
  const float* vertices;
  const float* normals;
  int32_t faceCount;
  int32_t vertexCount;
  float* working;  // Trumpet only: a separate copy of the vertices that a scene rewrites
  uint32_t displayList;  // compiled on first use when display lists are on, else 0
};

struct DemoAssets {
  ife_interface loading, whitefadein, intro, brannoc, title, whiteflash;
  ife_interface layer[5];
  ife_interface ostrel, vBlur, hBlur, bkg, csillag, endpart;
  ife_interface bullet[8], gun[8];
  uint32_t star, envmap, envmap2, gunBullet;  // GL texture names
  const uint8_t* sax;     // 8,192 bytes: 128 rows of 64
  const uint8_t* greets;  // 8,192 bytes: 8 rows of 1,024
  DemoMesh body, loft, trumpet, toe, hyper;
  uint32_t fontTexture;   // 64x64 luminance
  uint32_t buf0;          // 512x512 RGB, frame-buffer slot 0
};
extern DemoAssets demoAssets;

// Every file the show reads from the pack, in load order, each name once: the load list
// of LoadAssets followed by the soundtrack "music.ogg".
const char* const* DemoAssetNames(int* count);

// Random tables: R1, R2, R3 in [-1, 0.999] (indices 0 to 100,000), K in 2..24 (0 to 8,192).
enum { kRandomFloats = 100001, kRandomInts = 8193 };
extern float R1[kRandomFloats], R2[kRandomFloats], R3[kRandomFloats];
extern int32_t K[kRandomInts];
// Fills the tables from the fixed-seed generator: the same values in every run.
void FillRandomTables();

// Checks that the face, vertex and normal buffers make a mesh: sizes that hold whole
// records, as many normals as vertices, every index in range. Empty when valid, else a
// message naming the mesh.
std::string ValidateMesh(const char* name, const int32_t* faces, int32_t faceBytes, const float* vertices,
                         int32_t vertexBytes, int32_t normalBytes);

// The number of loading steps a complete start-up takes (75).
int32_t LoadStepCount();
extern int32_t loadingSteps;  // steps taken so far
extern int32_t loadingPauseMs;  // of the loading time, the pauses that keep each step on screen 10 ms

// Loads every asset with the loading screen running; called once after the window opens.
void LoadAssets();
// One loading-screen step: draw "loading.ife" at steps x 13.5, present, pump messages.
void LoadStep();
// The whole file in a new buffer (never freed); performs one LoadStep.
uint8_t* LoadRawFile(const char* name);
