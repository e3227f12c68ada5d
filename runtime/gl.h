// The runtime's GL unit: its own table of GL entry points and the GL capabilities it checks.
//
// Part one of the table (the GL 1.0 to 1.4 core and the WGL functions) is filled when the
// unit starts, by export name; part two (the extension functions and the WGL extensions,
// wglSwapIntervalEXT among them) by glInitExt through wglGetProcAddress once the demo
// window's context is current. The pointers live in namespace demogl and every GL name is
// a macro for its pointer (see framework/window/gl_table.h); the runtime's units include this
// header, not the framework's gl_stub.h.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/gl_table.h"  // generated: namespace demogl, macros

// Capabilities, valid after glInitExt.
extern bool glExtCompiledVertexArray;
extern bool glExtCubeMap;
extern bool glExtMultitexture;
extern bool glExtEnvCombine;
extern bool glExtEnvDot3;
extern bool glExtCompression;  // S3TC compression
extern bool glExtAnisotropic;
extern bool glExtMultisample;
extern bool glExtShaders;  // fragment shaders
extern bool glExtVertexShader;
extern int32_t glMaxTextureSize;
extern bool glHasDXT1, glHasDXT3, glHasDXT5;

// The GL library the unit loads ("libGL.so.1").
extern const char* glUnitLibName;

// The unit's start section: registers slot kSlotGL ("GL unit ...", "Uninit GL unit ...").
void RegisterGLUnit();
// The slot's start call: loads the library and fills part one; a missing library is fatal
// ("OpenGL lib not found.").
void InitGLUnit();
// As InitGLUnit, but a missing library answers -1 with the text in error.
int32_t InitGLUnitChecked(std::string* error);
// The slot's stop call: releases the library.
void DoneGLUnit();
// Logs and records the extensions and limits and fills part two; needs a current context.
void glInitExt();
