// GL context set-up and the WGL loader: the GL library loaded by name, the window's pixel
// format handed to SDL as GL attributes, and the WGL functions served by SDL.
#include "framework/window/wgl.h"

#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <cstring>

#include "framework/base/dl.h"
#include "framework/base/log.h"
#include "framework/window/wm_window.h"

const char* gl_libName = "libGL.so.1";
wgl_loader_t wgl = {};

namespace {

#ifdef VELMORA_PIN_GL_DRIVER
// The GL driver is unloaded again when its last context goes; a leak checker then
// sees the driver's own allocations from an unknown module and cannot tell them from
// ours. Leak-checked builds keep every library loaded so far until the process ends.
void PinLoadedLibraries() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        if (info->dlpi_name && info->dlpi_name[0]) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}
#else
void PinLoadedLibraries() {}
#endif

void* CreateContext(void* dc) {
  void* context = SDL_GL_CreateContext(static_cast<SDL_Window*>(dc));
  if (context) PinLoadedLibraries();
  return context;
}
int MakeCurrent(void* dc, void* context) {
  return SDL_GL_MakeCurrent(static_cast<SDL_Window*>(dc), context) == 0 ? 1 : 0;
}
int DeleteContext(void* context) {
  if (!context) return 0;
  SDL_GL_DeleteContext(context);
  return 1;
}
void* GetCurrentContext() { return SDL_GL_GetCurrentContext(); }
void* GetCurrentDC() { return SDL_GL_GetCurrentWindow(); }
int SwapIntervalEXT(int interval) { return SDL_GL_SetSwapInterval(interval) == 0 ? 1 : 0; }
int GetSwapIntervalEXT() { return SDL_GL_GetSwapInterval(); }

struct StandIn {
  const char* name;
  void* address;
};

const StandIn standIns[] = {
    {"wglGetProcAddress", reinterpret_cast<void*>(&wglProcAddress)},
    {"wglCreateContext", reinterpret_cast<void*>(&CreateContext)},
    {"wglDeleteContext", reinterpret_cast<void*>(&DeleteContext)},
    {"wglMakeCurrent", reinterpret_cast<void*>(&MakeCurrent)},
    {"wglGetCurrentContext", reinterpret_cast<void*>(&GetCurrentContext)},
    {"wglGetCurrentDC", reinterpret_cast<void*>(&GetCurrentDC)},
    {"wglSwapIntervalEXT", reinterpret_cast<void*>(&SwapIntervalEXT)},
    {"wglGetSwapIntervalEXT", reinterpret_cast<void*>(&GetSwapIntervalEXT)},
};

template <typename Function>
Function Resolve(void* library, const char* name) {
  return reinterpret_cast<Function>(SYS_DlGetProc(library, name));
}

// Red, green and blue channel sizes for a pixel format's colour bits.
void ChannelSizes(int32_t colorBits, int* red, int* green, int* blue) {
  if (colorBits >= 24) {
    *red = *green = *blue = 8;
  } else if (colorBits == 16) {
    *red = 5, *green = 6, *blue = 5;
  } else if (colorBits == 15) {
    *red = *green = *blue = 5;
  } else {
    *red = 3, *green = 3, *blue = 2;
  }
}

// Hands the pixel format to SDL; false when SDL refuses an attribute.
bool ChoosePixelFormat(const wm_pixelformat_t& format) {
  int red, green, blue;
  ChannelSizes(format.colorBits, &red, &green, &blue);
  const struct {
    SDL_GLattr attribute;
    int value;
  } attributes[] = {
      {SDL_GL_RED_SIZE, red},
      {SDL_GL_GREEN_SIZE, green},
      {SDL_GL_BLUE_SIZE, blue},
      {SDL_GL_ALPHA_SIZE, format.alphaBits},
      {SDL_GL_DEPTH_SIZE, format.depthBits},
      {SDL_GL_STENCIL_SIZE, format.stencilBits},
      {SDL_GL_DOUBLEBUFFER, (format.flags & 0x01u) ? 1 : 0},
      {SDL_GL_ACCUM_RED_SIZE, 0},
      {SDL_GL_ACCUM_GREEN_SIZE, 0},
      {SDL_GL_ACCUM_BLUE_SIZE, 0},
      {SDL_GL_ACCUM_ALPHA_SIZE, 0},
  };
  for (const auto& entry : attributes) {
    if (SDL_GL_SetAttribute(entry.attribute, entry.value) != 0) return false;
  }
  return true;
}

}  // namespace

void* wglStandIn(const char* name) {
  if (!name) return nullptr;
  for (const StandIn& entry : standIns) {
    if (std::strcmp(entry.name, name) == 0) return entry.address;
  }
  return nullptr;
}

void* wglProcAddress(const char* name) {
  if (void* standIn = wglStandIn(name)) return standIn;
  if (!name) return nullptr;
  return SDL_GL_GetProcAddress(name);
}

int32_t wglInit() {
  SYS_LOG(2, "[wm][gl]", "loading %s ...\n", gl_libName);
  void* library = SYS_DlOpen(gl_libName);
  if (!library) {
    SYS_LOG(2, "[wm][gl]", "... failed.\n");
    return 1;
  }
  SYS_LOG(2, "[wm][gl]", "... loaded.\n");
  wgl.library = library;
  wgl.createContext = &CreateContext;
  wgl.makeCurrent = &MakeCurrent;
  wgl.deleteContext = &DeleteContext;
  wgl.getProcAddress = &wglProcAddress;
  wgl.viewport = Resolve<decltype(wgl.viewport)>(library, "glViewport");
  wgl.getString = Resolve<decltype(wgl.getString)>(library, "glGetString");
  wgl.getIntegerv = Resolve<decltype(wgl.getIntegerv)>(library, "glGetIntegerv");
  return 0;
}

int32_t wglDone() {
  if (wgl.library) SYS_DlClose(wgl.library);
  wgl = {};
  return 0;
}

// Every window gets a stencil buffer: the scene engine's shadows count in it.
constexpr int32_t kStencilBits = 8;

void wglFillPixelFormat(wm_pixelformat_t* format, int32_t desktopBits) {
  *format = {};
  format->size = 40;
  format->version = 1;
  format->flags = WM_PFD_FLAGS;
  format->pixelType = 0;
  format->colorBits = desktopBits > 16 ? 24 : desktopBits;
  format->alphaBits = desktopBits >= 17 ? 8 : 0;
  format->depthBits = 24;
  format->stencilBits = kStencilBits;
}

int32_t wglSetPixelFormat(wm_window_t* window, int32_t desktopBits) {
  wglFillPixelFormat(&window->pixelFormat, desktopBits);
  window->pixelFormatIndex = ChoosePixelFormat(window->pixelFormat) ? 1 : 0;
  if (!window->pixelFormatIndex) {
    SYS_LOG(2, "[wm][gl]", "error in choose pixel format.\n");
    return 1;
  }
  return 0;
}

int32_t wglContextCreate(wm_window_t* window) {
  window->dc = window->handle;
  window->pixelFormatSet =
      (window->dc && (SDL_GetWindowFlags(window->dc) & SDL_WINDOW_OPENGL)) ? 1 : 0;
  if (!window->pixelFormatSet) {
    SYS_LOG(2, "[wm][gl]", "error in pixel format setting.\n");
    return 1;
  }
  window->glContext = CreateContext(window->dc);
  if (!window->glContext) {
    SYS_LOG(2, "[wm][gl]", "error in GL context creating.\n");
    return 1;
  }
  if (!MakeCurrent(window->dc, window->glContext)) {
    SYS_LOG(2, "[wm][gl]", "error in context switching.\n");
    return 1;
  }
  return 0;
}

int32_t wglContextDestroy(wm_window_t* window) {
  if (!window->dc) return 0;
  if (window->glContext) {
    // Only this window's context is released; another window's current context stays.
    if (SDL_GL_GetCurrentContext() == window->glContext) MakeCurrent(nullptr, nullptr);
    DeleteContext(window->glContext);
    window->glContext = nullptr;
  }
  window->dc = nullptr;
  return 0;
}
