// The shader loader: builds a GLSL program object from a vertex shader file and a
// fragment ("pixel") shader file through the ARB shader-object entry points of the runtime's
// GL unit (runtime/gl.h). Failures are reported in the log only; the handles are returned in
// any case and the caller decides what to do with them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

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

// A program built with its errors: one line per problem, "FILE:LINE: compiler text" where
// the compiler names a line, else "FILE: text"; a link error names both files.
struct ShaderBuild {
  uint32_t program = 0, vertex = 0, pixel = 0;
  std::vector<std::string> errors;
  bool Usable() const { return program != 0 && errors.empty(); }
};
// As LoadShader, and also reads the compile and link status: a shader that does not
// compile, a program that does not link or a source file that is too large is an error,
// logged as " - " + the error line. The handles are made even when there are errors.
ShaderBuild BuildShader(const ShortString& vertexFile, const ShortString& pixelFile);
// Deletes the program and shaders of a build and empties it.
void DeleteShader(ShaderBuild* build);
// The compiler's information log as error lines naming the file and, where the log names
// one, the line ("0:3(12): error: ..." and "0(3) : error ..." forms); empty lines dropped.
std::vector<std::string> ShaderLogLines(const std::string& file, const std::string& log);
