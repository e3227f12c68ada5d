// Run-time GL entry-point tables.
//
// GL is never linked at build time: every GL and GLU function the program calls is a
// global function pointer named after the function, filled at run time by name. The
// tables are generated from name lists (gen_gl_table.cmake). Each generated header puts
// its pointers in a namespace (velgl for the framework, demogl for the demo's units) and
// then defines every GL name as a macro for its pointer, so code reads `glClear(...)`
// and `if (glActiveTextureARB)` as usual.
//
// The system headers below are included first and only give types and constants; their
// prototypes are never called, and since nothing links libGL, a call that bypassed the
// tables would fail to link rather than silently bind at build time. Rules for users:
// - include a table header (framework/window/gl_stub.h, runtime/gl.h) rather than <GL/gl.h>
//   alone when calling GL, and never <SDL_opengl.h>;
// - framework public headers include only <GL/gl.h> for types, never a table header, so
//   that the demo's units keep their own table (the table header included last wins).
#pragma once
#include <cstddef>
#include <cstdint>

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

// One row of a resolution table: the function's name and the address of its pointer.
struct gl_entry_t {
  const char* name;
  void* slot;
};

// Spells a pointer type given in a name list ("int (*)(int)") as one declarator type.
template <typename T>
using gl_type_t = T;

typedef void* (*gl_lookup_t)(const char* name, void* context);

// Looks every name of the table up, in table order, and stores the result (null when the
// lookup finds nothing). Answers the number of names found.
int32_t glFillTable(const gl_entry_t* table, int32_t count, gl_lookup_t lookup, void* context);
// Sets every pointer of the table to null.
void glClearTable(const gl_entry_t* table, int32_t count);
// Number of non-null pointers in the table.
int32_t glCountResolved(const gl_entry_t* table, int32_t count);

template <size_t N>
int32_t glFillTable(const gl_entry_t (&table)[N], gl_lookup_t lookup, void* context) {
  return glFillTable(table, static_cast<int32_t>(N), lookup, context);
}
template <size_t N>
void glClearTable(const gl_entry_t (&table)[N]) {
  glClearTable(table, static_cast<int32_t>(N));
}
template <size_t N>
int32_t glCountResolved(const gl_entry_t (&table)[N]) {
  return glCountResolved(table, static_cast<int32_t>(N));
}
