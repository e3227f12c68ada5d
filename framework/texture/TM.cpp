// Texture manager: nodes in one framework list, newest first; GL through the
// framework's entry-point table.
#include "framework/texture/TM.h"

#include <cstring>

#include "framework/base/cfg.h"
#include "framework/base/error.h"
#include "framework/base/list.h"
#include "framework/base/log.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"
#include "framework/window/glu_stub.h"
#include "framework/window/gl_stub.h"

#ifndef GL_GENERATE_MIPMAP
#define GL_GENERATE_MIPMAP 0x8191
#endif

namespace {

// Newest node at the head. Nodes hang on the list cells as items, so removing a cell and freeing
// its node are separate steps.
SYS_List_t* nodes = nullptr;
bool debug = false;

#define TM_DLOG(FMT, ...) SYS_LOG(SYS_VERBOSE(debug), "[TM]", FMT __VA_OPT__(, ) __VA_ARGS__)

// Leaves the last error alone on a miss, so the load functions can treat an unknown name as a
// reason to create a node; lookup is the variant that records the miss as an error.
tmNode_t* findNode(const char* name) {
  if (!name) return nullptr;
  for (SYS_List_t* n = nodes; n; n = n->next) {
    tmNode_t* node = (tmNode_t*)n->item;
    if (strcmp(node->name, name) == 0) return node;
  }
  return nullptr;
}

tmNode_t* lookup(const char* name) {
  tmNode_t* node = findNode(name);
  if (!node) errSetLastError(TM_ERR_UNKNOWN_NAME);
  return node;
}

// Sets just the name and filter. The callers read refs, id, uploaded and bitmap without setting
// them first, so this counts on SYS_MemGet handing out zeroed memory.
tmNode_t* newNode(const char* name, int32_t filter) {
  tmNode_t* node = (tmNode_t*)SYS_MemGet(sizeof(tmNode_t), "tmLoad: New node");
  if (node) node->name = SYS_StrDup(name);
  if (!node || !node->name) {
    if (node) SYS_MemFree(&node);
    return errFailNull(SYS_ERR_NO_MEMORY);
  }
  node->filter = filter;
  return node;
}

// Does not unlink the node: a listed node must be taken off the list, or the whole list dropped,
// by the caller. The entry point is tested so that nodes can still be freed when it is null.
void freeNode(tmNode_t* node) {
  if (node->uploaded && glDeleteTextures) glDeleteTextures(1, &node->id);
  if (node->bitmap) txFree(&node->bitmap);
  SYS_MemFree(&node->name);
  SYS_MemFree(&node);
}

// Keeps the old number in id. The tmUpload that follows passes it to glDeleteTextures again, which
// GL ignores for a name that no longer exists.
void deleteTexture(tmNode_t* node) {
  if (node->uploaded) glDeleteTextures(1, &node->id);
  node->uploaded = 0;
}

GLenum pixelFormat(int32_t subtype) {
  switch (subtype) {
    case 0: return GL_RGB;
    case 1: return GL_BGR;
    case 2: return GL_RGBA;
    case 3: return GL_LUMINANCE;
    default: return 0;  // palette indices and raw samples: txNormalise brings them to one of the above
  }
}

int32_t formatBytes(GLenum format) { return format == GL_LUMINANCE ? 1 : format == GL_RGBA ? 4 : 3; }

// Acts on the texture bound at the moment, so tmUpload binds first. A mode outside 0 to 3 leaves
// the texture with GL's default filters. Magnification has no mipmap variants in GL, hence modes 2
// and 3 repeat the plain ones there.
void setFilters(int32_t filter) {
  static const GLint mag[4] = {GL_NEAREST, GL_LINEAR, GL_NEAREST, GL_LINEAR};
  static const GLint min[4] = {GL_NEAREST, GL_LINEAR, GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR};
  if (filter < 0 || filter > 3) return;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag[filter]);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min[filter]);
}

void uploadCompressed(const tmNode_t* node) {
  const txBitmap* b = node->bitmap;
  glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 0);
  for (int32_t i = 0; i < b->levels && i < TX_MAX_LEVELS; i++) {
    // Each level halves the size, and a side that reaches 0 is passed as 1: a 256 x 64 image at
    // level 7 gives 2 x 0, uploaded as 2 x 1.
    int32_t w = b->width >> i, h = b->height >> i;
    if (!glCompressedTexImage2DARB || !b->image[i]) continue;
    // For compressed bitmaps subtype already holds the GL internal format, so it is passed on
    // without going through pixelFormat.
    glCompressedTexImage2DARB(GL_TEXTURE_2D, i, (GLenum)b->subtype, w < 1 ? 1 : w, h < 1 ? 1 : h, 0,
                              b->imagesize[i], b->image[i]);
    GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
      SYS_LOG(SYS_LOG_VERBOSE, "[TM]", "Texture upload error: %d (0x%04x)\n", (int)error, (unsigned)error);
      SYS_LOG(SYS_LOG_VERBOSE, "[TM]", " - node's name: %s\n", node->name);
    }
  }
}

// True when level i holds at least w x h pixels of the given format.
bool levelHolds(const txBitmap* b, int32_t i, int32_t w, int32_t h, GLenum format) {
  // The cast widens the whole product to 64 bits, so large sizes cannot overflow before the
  // comparison. A 64 x 64 GL_RGB level needs 12288 bytes. The depth test also refuses a format
  // wider than the bitmap's own pixels.
  return b->image[i] && (int64_t)w * h * formatBytes(format) <= b->imagesize[i] &&
         formatBytes(format) <= b->bits / 8;
}

// Answers -1 on a refused layout, 0 when a single image was uploaded and 1 when stored levels
// were; tmUpload goes on to limit the level range only for 1.
int32_t uploadPixels(const tmNode_t* node) {
  const txBitmap* b = node->bitmap;
  GLenum format = pixelFormat(b->subtype);
  // Legacy GL accepts a plain component count from 1 to 4 as internal format, so 24 bits become 3.
  GLint components = b->bits / 8;
  if (format == 0 || !levelHolds(b, 0, b->width, b->height, format)) {
    // Layouts GL cannot take as they are, and levels the format would over-read, are not uploaded.
    SYS_LOG(SYS_LOG_VERBOSE, "[TM]", "Unsupported layout (subtype %d, %d bits): %s\n", b->subtype, b->bits, node->name);
    return errFail(TX_ERR_DEPTH);
  }
  // Bitmap rows are tightly packed, whatever their width.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (b->levels <= 1) {
    // Without the GLU table (glu_stub not run) only level 0 can be uploaded.
    if (node->filter == TM_NEAREST || node->filter == TM_LINEAR || !gluBuild2DMipmaps)
      glTexImage2D(GL_TEXTURE_2D, 0, components, b->width, b->height, 0, format, GL_UNSIGNED_BYTE, b->image[0]);
    else
      gluBuild2DMipmaps(GL_TEXTURE_2D, components, b->width, b->height, format, GL_UNSIGNED_BYTE, b->image[0]);
    // Stops tmUpload before it sets the maximum level: with levels at 1 that would be 0 and would
    // shut out the mipmaps GLU has just built.
    return 0;
  }
  // The bitmap brings its own levels, so GL must not generate others from level 0 over them.
  glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 0);
  for (int32_t i = 0; i < b->levels && i < TX_MAX_LEVELS; i++) {
    int32_t w = b->width >> i, h = b->height >> i;
    w = w < 1 ? 1 : w, h = h < 1 ? 1 : h;
    if (levelHolds(b, i, w, h, format))
      glTexImage2D(GL_TEXTURE_2D, i, components, w, h, 0, format, GL_UNSIGNED_BYTE, b->image[i]);
  }
  return 1;
}

}  // namespace

tmNode_t* tmFind(const char* name) {
  errClear();
  return lookup(name);
}

int32_t tmInit() {
  errClear();
  debug = SYS_CfgGet("debug-tm", SYS_CFG_FLAG) == 1;
  return 0;
}

int32_t tmUpload(tmNode_t* node) {
  if (!node || !node->bitmap) return errFail(SYS_ERR_INVALID);
  glEnable(GL_TEXTURE_2D);
  // GL ignores name 0, so this is harmless on a first upload and frees the former texture on a
  // repeated one.
  glDeleteTextures(1, &node->id);
  glGenTextures(1, &node->id);
  glBindTexture(GL_TEXTURE_2D, node->id);
  TM_DLOG("Upload texture: %s\n", node->name);
  setFilters(node->filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  if (node->bitmap->type == TX_TYPE_COMPRESSED) {
    uploadCompressed(node);
  } else {
    int32_t result = uploadPixels(node);
    // Set before the result is checked, because a GL name exists by now and freeNode deletes it
    // only when this flag is set.
    node->uploaded = 1;
    if (result <= 0) return result;
  }
  // GL's default maximum is far higher, and a mipmapped texture whose chain stops before 1 x 1
  // would count as incomplete. Four stored levels give a maximum of 3.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, node->bitmap->levels - 1);
  node->uploaded = 1;
  return 0;
}

int32_t tmLoad(const char* name, int32_t filter) {
  errClear();
  if (!name) return errFail(SYS_ERR_INVALID);
  // On a cache hit the filter argument has no effect; the node keeps the mode it was created with.
  if (tmNode_t* node = findNode(name)) {
    if (!node->uploaded) tmUpload(node);
    node->refs++;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, node->id);
    TM_DLOG("Load texture from cache: %s\n", name);
    return (int32_t)node->id;
  }
  TM_DLOG(" ! New node: %s\n", name);
  tmNode_t* node = newNode(name, filter);
  if (!node) return -1;
  node->refs = 1;
  node->bitmap = txLoad(name);
  // Palette images, 16-bit samples and grey with alpha become layouts GL takes.
  if (node->bitmap && node->bitmap->type != TX_TYPE_COMPRESSED &&
      txNormalise(node->bitmap, txOptions(TX_OPT_GET_COLOUR_ORDER, 0)) != 0) {
    SYS_LOG(SYS_LOG_WARNING, "[TM]", "Unsupported layout (subtype %d, %d bits): %s\n", node->bitmap->subtype,
            node->bitmap->bits, name);
    // Dropping the bitmap lets the check below treat an unusable layout like a file that failed to
    // load.
    txFree(&node->bitmap);
  }
  if (!node->bitmap) {
    // Logged before errFail replaces the loader's error code with TM_ERR_LOAD.
    SYS_LOG(SYS_LOG_VERBOSE, "[TM]", " ! texture loading error: %d\n", errPeekLastError());
    freeNode(node);
    return errFail(TM_ERR_LOAD);
  }
  tmUpload(node);
  // Linked only after the bitmap is in place, so the failure path above can free the node without
  // touching the list.
  nodes = SYS_ListAddFirst(nodes, node);
  return (int32_t)node->id;
}

// The node takes ownership of the bitmap, which must not be freed by the caller afterwards. Unlike
// tmLoad, it replaces the image and filter of an existing node and does not normalise the layout,
// so uploadPixels refuses one that GL cannot take.
int32_t tmLoadFromBitmap(const char* name, pxBitmap bitmap, int32_t filter) {
  errClear();
  if (!name || !bitmap) return errFail(SYS_ERR_INVALID);
  TM_DLOG("New node from bitmap: %s\n", name);
  tmNode_t* node = findNode(name);
  if (!node) {
    node = newNode(name, filter);
    if (!node) return -1;
    nodes = SYS_ListAddFirst(nodes, node);
  }
  node->refs++;
  // The comparison keeps a caller that passes the node's current bitmap again from having it freed
  // just before it is used.
  if (node->bitmap && node->bitmap != bitmap) txFree(&node->bitmap);
  node->bitmap = bitmap;
  node->filter = filter;
  tmUpload(node);
  return (int32_t)node->id;
}

int32_t tmReload(const char* name) {
  errClear();
  tmNode_t* node = lookup(name);
  if (!node) return -1;
  TM_DLOG("Reload texture: %s\n", name);
  glEnable(GL_TEXTURE_2D);
  deleteTexture(node);
  tmUpload(node);
  return 0;
}

int32_t tmReloadFromBitmap(const char* name, pxBitmap bitmap) {
  errClear();
  tmNode_t* node = lookup(name);
  if (!node) return -1;
  TM_DLOG("Reload texture from bitmap: %s\n", name);
  glDisable(GL_TEXTURE_2D);
  if (node->bitmap && node->bitmap != bitmap) txFree(&node->bitmap);
  node->bitmap = bitmap;
  glEnable(GL_TEXTURE_2D);
  deleteTexture(node);
  tmUpload(node);
  return 0;
}

int32_t tmUnload(const char* name) {
  errClear();
  tmNode_t* node = lookup(name);
  if (!node) return -1;
  TM_DLOG("Remove texture: '%s'\n", name);
  // Unlinked before it is freed, since findNode reads the name of every node it passes. The
  // reference count is not consulted: one call removes the texture however often it was loaded.
  nodes = SYS_ListDelItem(nodes, node);
  freeNode(node);
  return 0;
}

int32_t tmBind(const char* name) {
  errClear();
  tmNode_t* node = lookup(name);
  if (!node) return -1;
  // A known node without an uploaded texture leaves the current binding as it was and still
  // answers 0.
  if (node->uploaded) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, node->id);
  }
  return 0;
}

int32_t tmGetId(const char* name) {
  errClear();
  tmNode_t* node = lookup(name);
  return node ? (int32_t)node->id : -1;
}

pxBitmap tmGetBitmap(const char* name) {
  errClear();
  tmNode_t* node = lookup(name);
  // The node keeps ownership, so the pointer is good only until the texture is unloaded or its
  // bitmap replaced.
  return node ? node->bitmap : nullptr;
}

int32_t tmDone() {
  errClear();
  TM_DLOG("Delete all loaded textures:\n");
  // Freeing the node leaves its list cell intact, so n->next can still be read; the cells go
  // together after the loop.
  for (SYS_List_t* n = nodes; n; n = n->next) {
    tmNode_t* node = (tmNode_t*)n->item;
    TM_DLOG(" - '%s'\n", node->name);
    freeNode(node);
  }
  if (nodes) SYS_ListRemove(nodes);
  nodes = nullptr;
  return 0;
}
