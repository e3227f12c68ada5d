// The shader loader: builds a GLSL program object from a vertex shader file and a
// fragment ("pixel") shader file through the ARB shader-object entry points of the runtime's
// GL unit (runtime/gl.h). Failures are reported in the log only; the handles are returned in
// any case and the caller decides what to do with them.
#pragma once
#include <cstdint>

#include "runtime/binding.h"

// Longest shader source file, in bytes; larger files are refused with a log line and their
// shader gets no source.
enum { kShaderMaxSource = 65535 };

// Creates the program and the two shaders, reads the pixel file and then the vertex file
// through the framework's files, compiles both, attaches vertex then pixel shader and links.
// Logs " - unable to compile vertex shader.", " - unable to compile pixel shader." or
// " - unable to link shader program." when the driver's information log is not empty.
// Without the shader-object entry points all three handles are 0.
void LoadShader(uint32_t* program, uint32_t* vertexShader, uint32_t* pixelShader, const ShortString& vertexFile,
                const ShortString& pixelFile);
