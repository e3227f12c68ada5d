// Saving and restoring the GL state and texture images around frames drawn ahead.
#include "runtime/glstate.h"

namespace {

// The order is free because each mode has a matrix stack of its own, so pushes and pops need to
// match only within one mode.
constexpr GLenum kMatrixModes[] = {GL_PROJECTION, GL_TEXTURE, GL_MODELVIEW};

}  // namespace

SavedGLState::SavedGLState() {
  // Read before the loop below, which changes the matrix mode. The current program has to be
  // queried as well, since the attribute stacks do not hold it.
  glGetIntegerv(GL_MATRIX_MODE, &matrixMode_);
  glGetIntegerv(GL_CURRENT_PROGRAM, &program_);
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING_ARB, &arrayBuffer_);
  glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING_ARB, &elementBuffer_);
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  for (GLenum mode : kMatrixModes) glMatrixMode(mode), glPushMatrix();
}

SavedGLState::~SavedGLState() {
  // Undoes the constructor: matrices first, then the two attribute stacks, then the values held in
  // members.
  for (GLenum mode : kMatrixModes) glMatrixMode(mode), glPopMatrix();
  glPopClientAttrib();
  glPopAttrib();
  glMatrixMode(static_cast<GLenum>(matrixMode_));
  // A null entry point skips the call, as with the buffer bindings below.
  if (glUseProgramObjectARB) glUseProgramObjectARB(static_cast<GLhandleARB>(program_));
  if (glBindBufferARB) {
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, static_cast<GLuint>(arrayBuffer_));
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, static_cast<GLuint>(elementBuffer_));
  }
}

TextureImage SaveTextureImage(uint32_t texture) {
  TextureImage image{texture, 0, 0, GL_RGB, {}};
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &image.width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &image.height);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &image.internalFormat);
  image.bytes.resize(size_t(image.width) * size_t(image.height) * 3);
  // Rows are packed without padding to match the three bytes per pixel reserved above. With GL's
  // default alignment of 4, a row 5 pixels wide would take 16 bytes instead of 15 and the read
  // would run past the buffer.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  if (!image.bytes.empty()) glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, image.bytes.data());
  return image;
}

void RestoreTextureImage(const TextureImage& image) {
  glBindTexture(GL_TEXTURE_2D, image.texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, image.internalFormat, image.width, image.height, 0, GL_RGB, GL_UNSIGNED_BYTE,
               image.bytes.empty() ? nullptr : image.bytes.data());
}
