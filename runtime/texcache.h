// The runtime's texture cache: a fixed table of 1000 entries keyed by file name and load
// mode. Each texture is loaded once through the image loader, shrunk to the card's
// texture-size limit, uploaded with the runtime's GL entry points and counted per request,
// so that textures shared by several scenes are freed when the last user releases them.
// Compressed (DXT) textures stay compressed where the card takes them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/image/TL.h"
#include "runtime/binding.h"

enum { kTexCacheEntries = 1000 };

// Load modes: 0 nearest, 1 linear (level 0 only); 2 nearest-mipmap-nearest, 3
// linear-mipmap-linear (GLU builds the mipmaps of single-level images).
struct txNode {
  ShortString name;
  int32_t glRef;
  bool uploaded;
  bool free;
  int32_t mode;
  int32_t reqs;
  int32_t bits;
};

extern txNode texCache[kTexCacheEntries];

void TexCacheReset();
// GL texture name of the file loaded with the mode; loads it on the first request. A
// texture that cannot be loaded is fatal.
uint32_t TexCacheLoad(const ShortString& name, int32_t mode);
// As TexCacheLoad, but a texture that cannot be loaded answers 0 with the reason in why
// ("Texture cache full", "Texture Loader Error") and leaves the table as it was.
uint32_t TexCacheTryLoad(const ShortString& name, int32_t mode, std::string* why);
// A loader of textures by file name and mode, in the form of TexCacheTryLoad.
typedef uint32_t (*TextureLoader_t)(const ShortString& name, int32_t mode, std::string* why);
// Forgets the file name of the live entries loaded from it (or of every live entry): their
// users keep the textures, and the next request loads the file anew.
void TexCacheEvict(std::string_view name);
void TexCacheEvictAll();
// Drops one request; deletes the texture when none is left.
void TexCacheRelease(uint32_t glRef);
// Bits per pixel of the live uploaded entry of that texture, or 0.
int32_t TexCacheBits(uint32_t glRef);
// Uploads the bitmap into the bound texture; level0Only skips GLU's mipmaps for single-level images.
void TexCacheUpload(pxBitmap bitmap, bool level0Only);
