// Drawing ahead without leaving a trace: the GL state a frame may change, saved and put
// back, and a texture's image, read back and written again. The show and the effect
// player draw their frames once while they load, so that the GL driver builds its code
// for every state they use before the first real frame.
#pragma once
#include <cstdint>
#include <vector>

#include "runtime/gl.h"

// Every GL attribute and client attribute, the three matrices, the current program and
// the bound buffers, from construction until destruction.
class SavedGLState {
 public:
  SavedGLState();
  ~SavedGLState();
  SavedGLState(const SavedGLState&) = delete;
  SavedGLState& operator=(const SavedGLState&) = delete;

 private:
  GLint matrixMode_ = GL_MODELVIEW, program_ = 0, arrayBuffer_ = 0, elementBuffer_ = 0;
};

// Level 0 of a 2D texture as RGB bytes, with its size and internal format. Saving and
// restoring binds the texture and sets the pixel alignment: do both while a SavedGLState
// holds the state.
struct TextureImage {
  uint32_t texture = 0;
  GLint width = 0, height = 0, internalFormat = GL_RGB;
  std::vector<uint8_t> bytes;
};
TextureImage SaveTextureImage(uint32_t texture);
void RestoreTextureImage(const TextureImage& image);
