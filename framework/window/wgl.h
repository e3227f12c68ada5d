// GL context set-up and the WGL loader of the window manager.
//
// wglInit loads the GL library ("libGL.so.1") and resolves by export name the three GL
// functions the window manager calls itself (glViewport, glGetString, glGetIntegerv). The
// WGL functions are served by SDL: contexts are SDL GL contexts, device contexts SDL
// windows, wglGetProcAddress is SDL's GL proc lookup and wglSwapIntervalEXT sets SDL's
// swap interval. wglStandIn gives their addresses by WGL name, for the GL tables.
#pragma once
#include <cstdint>

#include <GL/gl.h>

struct wm_window_t;
struct wm_pixelformat_t;

// The GL library loaded by wglInit, gl_stub and the demo's GL unit.
extern const char* gl_libName;

// The WGL loader's own seven entry points, valid after a successful wglInit: the WGL
// functions wglCreateContext, wglMakeCurrent, wglDeleteContext, wglGetProcAddress and the
// GL functions glViewport, glGetString, glGetIntegerv. (Members are not named after the
// functions, whose names the GL tables define as macros.)
struct wgl_loader_t {
  void* library;
  void* (*createContext)(void* dc);
  int (*makeCurrent)(void* dc, void* context);
  int (*deleteContext)(void* context);
  void* (*getProcAddress)(const char* name);
  void (*viewport)(GLint x, GLint y, GLsizei width, GLsizei height);
  const GLubyte* (*getString)(GLenum name);
  void (*getIntegerv)(GLenum name, GLint* value);
};
extern wgl_loader_t wgl;

// 0, or 1 when the GL library cannot be loaded.
int32_t wglInit();
// Releases the GL library handle taken by wglInit; 0.
int32_t wglDone();
// Fills the window's pixel format and hands it to SDL; must run before the SDL window is
// created. 0, or 1 on failure.
int32_t wglSetPixelFormat(wm_window_t* window, int32_t desktopBits);
// Creates the window's GL context and makes it current; 0, or 1 on failure.
int32_t wglContextCreate(wm_window_t* window);
// Releases the window's GL context: no context current, context deleted; 0.
int32_t wglContextDestroy(wm_window_t* window);

// The pixel format asked for a desktop of that many bits per pixel.
void wglFillPixelFormat(wm_pixelformat_t* format, int32_t desktopBits);
// SDL-served WGL function of that name (see wgl.names, wgl_ext.names), or null.
void* wglStandIn(const char* name);
// wglGetProcAddress: a WGL stand-in, else SDL's GL proc lookup (needs a current context).
void* wglProcAddress(const char* name);
