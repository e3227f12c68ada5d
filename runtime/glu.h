// The runtime's GLU unit: its own table of GLU entry points (namespace demogl, one macro per
// GLU name, as in runtime/gl.h), filled by export name when the unit starts.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/glu_table.h"  // generated: namespace demogl, macros

// The GLU library the unit loads ("libGLU.so.1").
extern const char* gluUnitLibName;

// The unit's start section: registers slot kSlotGLU ("GLU unit ...", "Uninit GLU unit ...").
void RegisterGLUUnit();
// The slot's start call: loads the library and fills the table; a missing library is fatal.
void InitGLUUnit();
// As InitGLUUnit, but a missing library answers -1 with the text in error.
int32_t InitGLUUnitChecked(std::string* error);
// The slot's stop call: releases the library.
void DoneGLUUnit();
