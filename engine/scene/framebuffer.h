// Image-space helpers beside the renderer: eight frame-buffer textures that receive
// copies of the colour or depth buffer (slot 0 is the texture behind the material texture
// name "$framebuffer$.jpg"), a small glow texture that receives the lower-left corner of
// the frame, and light flares: objects whose material has a flaresize above 0, measured
// by drawing them as points behind black silhouettes of everything else and reading the
// pixels back, then drawn as additive sprites in the colour that survived.
//
// Copies take only the part of the area that exists in the current frame buffer, and the
// flare read-back is clamped to it: nothing reads outside the frame buffer.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/scene/scene.h"

enum {
  _3DK_FRAMEBUFFER_SLOTS = 8,
  _3DK_FRAMEBUFFER_WIDTH = 800,
  _3DK_FRAMEBUFFER_HEIGHT = 600,
  _3DK_DEPTH_COPY_SIZE = 512,
};

// Generates and allocates slots 0 to 7 (800 x 600, RGBA, linear, clamp to edge) in the
// current context. 0, or -1 with the framework's error set when the temporary buffer
// cannot be had.
int32_t CreateFrameBufferTextures();
// GL texture name of the slot (generated on first use, its image made by the first copy
// into it: until then it draws as no texture); 0 for a slot out of range.
uint32_t FrameBufferTexture(int32_t slot);
// The colour area (800 x 600) or the depth area (512 x 512) at (0, 0) into the slot; a
// slot out of range is ignored. A slot without an image gets a zeroed one first.
void CopyFrameToSlot(int32_t slot);
void CopyDepthToSlot(int32_t slot);

// The glow texture (glowsize x glowsize of the GL settings, RGBA, linear): Create makes
// its zeroed image; GlowTexture gives its name (generated on first use, no image before
// the first copy); the copy takes the glowsize x glowsize corner as glowsize is at the
// copy, making the image again when its size differs.
int32_t CreateGlowTexture();
uint32_t GlowTexture();
void CopyFrameToGlow();

// What the slots and the glow texture hold (which have images, of which kind, and the
// images), taken so that frames drawn ahead of time (a warm-up while a project loads)
// leave nothing behind once it is put back.
struct FrameBufferImages {
  struct Image {
    bool defined = false, depth = false;
    int32_t size = 0;  // edge of the glow image; 0 for none
    std::vector<uint8_t> bytes;
  };
  Image slots[_3DK_FRAMEBUFFER_SLOTS];
  Image glow;
};
FrameBufferImages SaveFrameBufferImages();
void RestoreFrameBufferImages(const FrameBufferImages& images);

// Deletes the frame-buffer and glow textures of the current context and forgets them;
// run before the context goes away.
void ReleaseFrameBufferTextures();

// Measures flarecolor of every flare object and hides the flare objects from the lit
// passes. A flare outside the frame buffer, or behind the camera, measures black.
void TestFlares(_3DK_SCENE* scene, float time);
// Draws every flare object as an additive sprite in its flarecolor, with the camera of
// the last render.
void DrawFlares(_3DK_SCENE* scene, float time);
