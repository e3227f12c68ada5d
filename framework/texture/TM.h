// The texture manager: the framework's name-keyed cache of OpenGL textures. A texture
// is loaded by its image name (txLoad), uploaded with one of four filter modes and
// kept with its bitmap for later re-uploads. Needs a current GL context; main thread.
#pragma once
#include <cstdint>

#include "framework/image/TL.h"

// Filter modes: 0 nearest, 1 linear (level 0 only); 2 nearest-mipmap-nearest,
// 3 linear-mipmap-linear (mipmaps built by GLU for single-level images).
enum { TM_NEAREST = 0, TM_LINEAR = 1, TM_MIPMAP_NEAREST = 2, TM_MIPMAP_LINEAR = 3 };

// Error codes besides the base ones.
enum { TM_ERR_UNKNOWN_NAME = 14, TM_ERR_LOAD = 1005 };

struct tmNode_t {
  char* name;       // the key, compared case-sensitively
  uint32_t id;      // GL texture name, 0 before the first upload
  int32_t uploaded;
  int32_t refs;     // loads of this name; never decremented
  int32_t filter;
  pxBitmap bitmap;  // owned by the node
};

int32_t tmInit();
int32_t tmDone();
int32_t tmLoad(const char* name, int32_t filter);
int32_t tmLoadFromBitmap(const char* name, pxBitmap bitmap, int32_t filter);
int32_t tmReload(const char* name);
int32_t tmReloadFromBitmap(const char* name, pxBitmap bitmap);
int32_t tmUnload(const char* name);
int32_t tmBind(const char* name);
int32_t tmGetId(const char* name);
pxBitmap tmGetBitmap(const char* name);
int32_t tmUpload(tmNode_t* node);
// The node of a name, or null with error 14.
tmNode_t* tmFind(const char* name);
