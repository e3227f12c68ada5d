// The framework's GLU entry points (glu.names), resolved by export name from the GLU
// library. Same conventions as gl_stub.h.
#pragma once
#include <cstdint>

#include "framework/window/glu_stub_table.h"  // generated: namespace velgl, macros

// The GLU library loaded by glu_stub and the demo's GLU unit.
extern const char* glu_libName;

// Loads the GLU library and fills the table; 0, or -1 with the module loader's error code.
int32_t glu_stub();
