// The shader loader (see shader.h).
#include "runtime/shader/shader.h"

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "framework/base/file.h"
#include "runtime/gl.h"

namespace {

// Turns a vertex file and a pixel file into a GLSL program, and the driver's logs into error lines
// that name the files. Once the entry points are there, a build reads both files, compiles and
// attaches each shader, and links; a failed step adds to the build's error list and the next steps
// still run. Whether a compile or link failed comes from its status, and the information log
// supplies the text. The caller owns the three handles until it deletes them.
enum { kSourceBuffer = kShaderMaxSource + 1, kInfoLogCapacity = 2048 };

// The status query and the delete call are not asked for here; succeeded() and DeleteShader check
// those two themselves.
bool shaderObjectsAvailable() {
  return glCreateProgramObjectARB && glCreateShaderObjectARB && glShaderSourceARB && glCompileShaderARB &&
         glGetInfoLogARB && glAttachObjectARB && glLinkProgramARB;
}

// Reads the file whole into the buffer, ended by a zero byte. A file that does not fit is
// refused with a log line and an error, and leaves the buffer empty.
void readSource(const ShortString& name, std::vector<char>* source, std::vector<std::string>* errors) {
  // One byte more than the longest file, so 65535 bytes still leave index 65535 for the zero byte;
  // filling with zeros makes each early return leave an empty string.
  source->assign(kSourceBuffer, '\0');
  const char* path = PasStr(name);
  const int32_t size = SYS_FileSize(path);
  if (size > kShaderMaxSource) {
    LogLine((" - shader file " + std::string(name.view()) + " is too large (" + std::to_string(size) +
             " bytes; at most " + std::to_string(kShaderMaxSource) + ").")
                .c_str());
    errors->push_back(std::string(name.view()) + ": too large (" + std::to_string(size) + " bytes; at most " +
                      std::to_string(kShaderMaxSource) + ")");
    return;
  }
  SYS_File_t* file = SYS_FileOpen(path, 0);
  if (!file) return;
  // A count of zero or less puts the zero byte at index 0, so a read that yields nothing leaves an
  // empty source.
  const int32_t got = size > 0 ? SYS_FileRead(file, source->data(), size) : 0;
  (*source)[got > 0 ? got : 0] = '\0';
  SYS_FileClose(file);
}

// The object's information log ("" when empty).
std::string infoLog(GLhandleARB object) {
  std::vector<GLcharARB> log(kInfoLogCapacity + 1, '\0');
  GLsizei length = 0;
  glGetInfoLogARB(object, kInfoLogCapacity, &length, log.data());
  return length > 0 ? std::string(log.data(), std::min<size_t>(length, kInfoLogCapacity)) : std::string();
}

// The compile or link status; without the query, an empty information log counts as success.
bool succeeded(GLhandleARB object, GLenum status, const std::string& log) {
  if (!glGetObjectParameterivARB) return log.empty();
  GLint value = 0;
  glGetObjectParameterivARB(object, status, &value);
  return value != 0;
}

void addErrors(const std::string& file, const std::string& log, const char* fallback,
               std::vector<std::string>* errors) {
  std::vector<std::string> lines = ShaderLogLines(file, log);
  // A failed status with an empty log would otherwise add no error, and Usable() could then be
  // true.
  if (lines.empty()) lines.push_back(file + ": " + fallback);
  for (const std::string& line : lines) LogLine((" - " + line).c_str());
  errors->insert(errors->end(), lines.begin(), lines.end());
}

void compile(GLhandleARB shader, const std::vector<char>& source, const ShortString& file, const char* failure,
             std::vector<std::string>* errors) {
  const GLcharARB* text = source.data();
  // The null length array makes GL read up to the zero byte, which is why readSource must end
  // every buffer with one.
  glShaderSourceARB(shader, 1, &text, nullptr);
  glCompileShaderARB(shader);
  const std::string log = infoLog(shader);
  if (!log.empty()) LogLine(failure);
  // Goes by the status where it can be queried, so a warning from a successful compile is logged
  // above but adds no error.
  if (!succeeded(shader, GL_OBJECT_COMPILE_STATUS_ARB, log))
    addErrors(std::string(file.view()), log, "does not compile", errors);
}

}  // namespace

std::vector<std::string> ShaderLogLines(const std::string& file, const std::string& log) {
  // "0:3(12): text" (Mesa), "0(3) : text" (NVIDIA), "ERROR: 0:3: text".
  static const std::regex located(R"(^\s*(?:ERROR: |WARNING: )?\d+[:(](\d+)\)?(?:\(\d+\))?\s*:\s*(.*)$)");
  std::vector<std::string> lines;
  size_t begin = 0;
  while (begin < log.size()) {
    size_t end = log.find('\n', begin);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(begin, end - begin);
    begin = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\0')) line.pop_back();
    if (line.empty()) continue;
    std::smatch match;
    // For a file a.vs, "0:3(12): error: x" captures 3 and "error: x" and gives "a.vs:3: error: x";
    // "2 errors" does not match and gives "a.vs: 2 errors".
    lines.push_back(std::regex_match(line, match, located) ? file + ":" + match[1].str() + ": " + match[2].str()
                                                           : file + ": " + line);
  }
  return lines;
}

ShaderBuild BuildShader(const ShortString& vertexFile, const ShortString& pixelFile) {
  LogLine(
      (" - loading " + std::string(vertexFile.view()) + " and " + std::string(pixelFile.view()) + " shader.").c_str());
  ShaderBuild build;
  if (!shaderObjectsAvailable()) {
    LogLine(" - shader objects are not available.");
    build.errors.push_back(std::string(vertexFile.view()) + ": shader objects are not available");
    return build;
  }
  build.program = glCreateProgramObjectARB();
  build.vertex = glCreateShaderObjectARB(GL_VERTEX_SHADER_ARB);
  build.pixel = glCreateShaderObjectARB(GL_FRAGMENT_SHADER_ARB);
  std::vector<char> pixelSource, vertexSource;
  readSource(pixelFile, &pixelSource, &build.errors);
  readSource(vertexFile, &vertexSource, &build.errors);
  compile(build.vertex, vertexSource, vertexFile, " - unable to compile vertex shader.", &build.errors);
  compile(build.pixel, pixelSource, pixelFile, " - unable to compile pixel shader.", &build.errors);
  glAttachObjectARB(build.program, build.vertex);
  glAttachObjectARB(build.program, build.pixel);
  // Links even after a failed compile, so one build may list compile errors and a link error
  // naming both files.
  glLinkProgramARB(build.program);
  const std::string log = infoLog(build.program);
  if (!log.empty()) LogLine(" - unable to link shader program.");
  if (!succeeded(build.program, GL_OBJECT_LINK_STATUS_ARB, log))
    addErrors(std::string(vertexFile.view()) + " + " + std::string(pixelFile.view()), log, "does not link",
              &build.errors);
  return build;
}

void DeleteShader(ShaderBuild* build) {
  for (uint32_t object : {build->program, build->vertex, build->pixel})
    if (object && glDeleteObjectARB) glDeleteObjectARB(object);
  *build = ShaderBuild{};
}

// Keeps only the handles of the build; its error lines have been logged by then, and the caller
// must delete the objects itself.
void LoadShader(uint32_t* program, uint32_t* vertexShader, uint32_t* pixelShader, const ShortString& vertexFile,
                const ShortString& pixelFile) {
  const ShaderBuild build = BuildShader(vertexFile, pixelFile);
  *program = build.program;
  *vertexShader = build.vertex;
  *pixelShader = build.pixel;
}
