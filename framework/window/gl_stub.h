// The framework's GL entry points: one global pointer per GL function of the GL 1.0 to 2.0
// core and of the ARB, EXT and vendor extensions (gl_core.names, gl_core20.names,
// gl_ext.names), resolved by export name from the GL library. The framework's own units
// call GL only through this table; see gl_table.h for how the names map to the pointers.
// A function the library does not export stays null: test the pointer before calling it.
#pragma once
#include <cstdint>

#include "framework/window/gl_stub_table.h"  // generated: namespace velgl, macros
#include "framework/window/wgl.h"

// Loads the GL library (gl_libName) and fills the table; 0, or -1 with the module
// loader's error code when the library cannot be loaded.
int32_t gl_stub();
