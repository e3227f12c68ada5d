// The runtime's GL unit: the library, part one of the table at start, and glInitExt with the
// extension checks, the texture-size limit and the compressed formats the driver lists.
#include "runtime/gl.h"

#include <cstring>
#include <string>

#include "framework/base/dl.h"
#include "framework/window/wgl.h"
#include "runtime/binding.h"
#include "runtime/library.h"

bool glExtCompiledVertexArray = false;
bool glExtCubeMap = false;
bool glExtMultitexture = false;
bool glExtEnvCombine = false;
bool glExtEnvDot3 = false;
bool glExtCompression = false;
bool glExtAnisotropic = false;
bool glExtMultisample = false;
bool glExtShaders = false;
bool glExtVertexShader = false;
int32_t glMaxTextureSize = 0;
bool glHasDXT1 = false, glHasDXT3 = false, glHasDXT5 = false;

const char* glUnitLibName = "libGL.so.1";

namespace {

void* glLibrary = nullptr;

// Core functions by export name; the WGL names are served by the window manager.
void* LookupExport(const char* name, void* library) {
  if (void* address = SYS_DlGetProc(library, name)) return address;
  return wglStandIn(name);
}

void* LookupProcAddress(const char* name, void*) {
  return wglGetProcAddress ? wglGetProcAddress(name) : wglProcAddress(name);
}

std::string GLText(GLenum name) {
  const GLubyte* text = glGetString ? glGetString(name) : nullptr;
  return text ? reinterpret_cast<const char*>(text) : "";
}

GLint GLInteger(GLenum name) {
  GLint value = 0;
  if (glGetIntegerv) glGetIntegerv(name, &value);
  return value;
}

// Each name in table order; a later name overwrites the flag an earlier one set.
void CheckExtensions(const std::string& extensions) {
  const struct {
    const char* name;
    bool* flag;
  } checks[] = {
      {"GL_EXT_compiled_vertex_array", &glExtCompiledVertexArray},
      {"GL_EXT_texture_cube_map", &glExtCubeMap},
      {"GL_ARB_multitexture", &glExtMultitexture},
      {"GL_ARB_texture_env_combine", &glExtEnvCombine},
      {"GL_ARB_texture_env_dot3", &glExtEnvDot3},
      {"GL_ARB_texture_compression", &glExtCompression},
      {"GL_EXT_texture_compression_s3tc", &glExtCompression},
      {"GL_EXT_texture_filter_anisotropic", &glExtAnisotropic},
      {"GL_ARB_multisample", &glExtMultisample},
      {"GL_ARB_shading_language_100", &glExtShaders},
      {"GL_ARB_fragment_shader", &glExtShaders},
      {"GL_ARB_vertex_shader", &glExtVertexShader},
  };
  LogLine("[gl] --- check extensions:");
  for (const auto& check : checks) {
    *check.flag = extensions.find(check.name) != std::string::npos;
    LogLine(("[gl] - " + std::string(check.name) + " : " + (*check.flag ? "" : "not ") + "available").c_str());
  }
}

// Renderers whose drivers claim more than they manage: the texture size is capped at 1024.
void CapTextureSize(const std::string& renderer) {
  if (renderer.find("Intel GMA 950") != std::string::npos || renderer.find("Intel 965/963") != std::string::npos) {
    LogLine("[gl]   - Intel GMA950 detected. Maximum texture size overridden to 1024.");
    glMaxTextureSize = 1024;
  }
  if (renderer.find("Intel GMA X3100") != std::string::npos) {
    LogLine("[gl]   - Intel GMA X3100 detected. Maximum texture size overridden to 1024.");
    glMaxTextureSize = 1024;
  }
  if (renderer.find("ATI Radeon 9200") != std::string::npos) {
    LogLine("[gl]   - ATI Radeon 9200 detected. Maximum texture size overridden to 1024.");
    glMaxTextureSize = 1024;
  }
}

void DetectDXTC() {
  if (!glExtCompression) {
    LogLine("[gl] DXTC : not available.");
    return;
  }
  // A driver's count is trusted only within reason; a negative or absurd number lists nothing.
  GLint count = GLInteger(GL_NUM_COMPRESSED_TEXTURE_FORMATS);
  if (count < 0 || count > 65536) count = 0;
  auto* formats = static_cast<GLint*>(DemoMemGet(static_cast<int32_t>((count + 1) * sizeof(GLint)),
                                                 "glInitExt: DDS Support"));
  if (count > 0 && formats && glGetIntegerv) glGetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, formats);
  std::string line = "[gl]   - supported DXTC modes (" + std::to_string(count) + "):";
  for (GLint i = 0; formats && i < count; ++i) {
    switch (formats[i]) {
      case GL_COMPRESSED_RGB_S3TC_DXT1_EXT:
        line += " DXT1";
        glHasDXT1 = true;
        break;
      case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT:
        line += " DXT3";
        glHasDXT3 = true;
        break;
      case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT:
        line += " DXT5";
        glHasDXT5 = true;
        break;
      default:
        break;
    }
  }
  LogLine(line.c_str());
  DemoMemFree(&formats);
}

}  // namespace

void InitGLUnit() {
  std::string error;
  if (InitGLUnitChecked(&error) != 0) FatalError(error.c_str());
}

int32_t InitGLUnitChecked(std::string* error) {
  return OpenLibraryTable(&glLibrary, glUnitLibName, demogl::part1_entries, LookupExport, "OpenGL lib not found.",
                          error);
}

void DoneGLUnit() { CloseLibraryTable(&glLibrary); }

void RegisterGLUnit() {
  RegisterInitCall("GL unit ...", kSlotGL, InitGLUnit);
  RegisterExitCall("Uninit GL unit ...", kSlotGL, DoneGLUnit);
}

void glInitExt() {
  CheckExtensions(GLText(GL_EXTENSIONS));
  const std::string renderer = GLText(GL_RENDERER);
  LogLine(("[gl] - renderer: " + renderer).c_str());
  glMaxTextureSize = GLInteger(GL_MAX_TEXTURE_SIZE);
  LogLine(("[gl] - Maximum texture size : " + std::to_string(glMaxTextureSize)).c_str());
  CapTextureSize(renderer);
  DetectDXTC();
  glFillTable(demogl::part2_entries, LookupProcAddress, nullptr);
}

// The table's pointer definitions; they forget the GL name macros, so they come last.
#include "runtime/gl_table.inc"
