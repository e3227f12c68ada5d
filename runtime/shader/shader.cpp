// The shader loader (see shader.h).
#include "runtime/shader/shader.h"

#include <string>
#include <vector>

#include "framework/base/file.h"
#include "runtime/gl.h"

namespace {

enum { kSourceBuffer = kShaderMaxSource + 1, kInfoLogCapacity = 2048 };

bool shaderObjectsAvailable() {
  return glCreateProgramObjectARB && glCreateShaderObjectARB && glShaderSourceARB && glCompileShaderARB &&
         glGetInfoLogARB && glAttachObjectARB && glLinkProgramARB;
}

// Reads the file whole into the buffer, ended by a zero byte. A file that does not fit is
// refused with a log line and leaves the buffer empty.
void readSource(const ShortString& name, std::vector<char>* source) {
  source->assign(kSourceBuffer, '\0');
  const char* path = PasStr(name);
  const int32_t size = SYS_FileSize(path);
  if (size > kShaderMaxSource) {
    LogLine((" - shader file " + std::string(name.view()) + " is too large (" + std::to_string(size) +
             " bytes; at most " + std::to_string(kShaderMaxSource) + ").")
                .c_str());
    return;
  }
  SYS_File_t* file = SYS_FileOpen(path, 0);
  if (!file) return;
  const int32_t got = size > 0 ? SYS_FileRead(file, source->data(), size) : 0;
  (*source)[got > 0 ? got : 0] = '\0';
  SYS_FileClose(file);
}

// True when the object's information log holds any text.
bool hasInfoLog(GLhandleARB object) {
  std::vector<GLcharARB> log(kInfoLogCapacity + 1, '\0');
  GLsizei length = 0;
  glGetInfoLogARB(object, kInfoLogCapacity, &length, log.data());
  return length > 0 && log[0] != '\0';
}

void compile(GLhandleARB shader, const std::vector<char>& source, const char* failure) {
  const GLcharARB* text = source.data();
  glShaderSourceARB(shader, 1, &text, nullptr);
  glCompileShaderARB(shader);
  if (hasInfoLog(shader)) LogLine(failure);
}

}  // namespace

void LoadShader(uint32_t* program, uint32_t* vertexShader, uint32_t* pixelShader, const ShortString& vertexFile,
                const ShortString& pixelFile) {
  LogLine(
      (" - loading " + std::string(vertexFile.view()) + " and " + std::string(pixelFile.view()) + " shader.").c_str());
  *program = *vertexShader = *pixelShader = 0;
  if (!shaderObjectsAvailable()) {
    LogLine(" - shader objects are not available.");
    return;
  }
  *program = glCreateProgramObjectARB();
  *vertexShader = glCreateShaderObjectARB(GL_VERTEX_SHADER_ARB);
  *pixelShader = glCreateShaderObjectARB(GL_FRAGMENT_SHADER_ARB);
  std::vector<char> pixelSource, vertexSource;
  readSource(pixelFile, &pixelSource);
  readSource(vertexFile, &vertexSource);
  compile(*vertexShader, vertexSource, " - unable to compile vertex shader.");
  compile(*pixelShader, pixelSource, " - unable to compile pixel shader.");
  glAttachObjectARB(*program, *vertexShader);
  glAttachObjectARB(*program, *pixelShader);
  glLinkProgramARB(*program);
  if (hasInfoLog(*program)) LogLine(" - unable to link shader program.");
}
