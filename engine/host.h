// What the engine asks of the program that hosts it: random numbers and the textures it
// draws with. The host hands the engine one table of functions at start (EngineSetHost);
// a program that sets none gets the runtime's: the run's seeded random generator and the
// texture cache. The engine calls nothing of the host but through this table.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/texcache.h"

struct EngineHost {
  // An integer in 0..n-1 (0 when n <= 0).
  int32_t (*random)(int32_t n);
  // The GL texture of the file loaded with the load mode of texcache.h; 0 with the reason
  // in why when it cannot be loaded. Every texture loaded is given back once through release.
  TextureLoader_t loadTexture;
  void (*releaseTexture)(uint32_t texture);
  // Bits per pixel of a loaded texture, or 0.
  int32_t (*textureBits)(uint32_t texture);
  // Forget the textures loaded from a file that changed (or from every file), so that the
  // next load reads it anew; their users keep them.
  void (*evictTexture)(std::string_view name);
  void (*evictAllTextures)();
};

// The table bound to the runtime.
const EngineHost& EngineRuntimeHost();
// Installs the host's table; every member must be set.
void EngineSetHost(const EngineHost& host);
// The table the engine calls.
const EngineHost& EngineGetHost();
