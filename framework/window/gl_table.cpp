// Filling the run-time GL entry-point tables.
#include "framework/window/gl_table.h"

#include <cstring>

int32_t glFillTable(const gl_entry_t* table, int32_t count, gl_lookup_t lookup, void* context) {
  int32_t found = 0;
  for (int32_t i = 0; i < count; ++i) {
    void* address = lookup(table[i].name, context);
    // The slot is a function pointer; copying the bytes avoids writing it through a void*.
    std::memcpy(table[i].slot, &address, sizeof address);
    if (address) ++found;
  }
  return found;
}

void glClearTable(const gl_entry_t* table, int32_t count) {
  void* none = nullptr;
  for (int32_t i = 0; i < count; ++i) std::memcpy(table[i].slot, &none, sizeof none);
}

int32_t glCountResolved(const gl_entry_t* table, int32_t count) {
  int32_t found = 0;
  for (int32_t i = 0; i < count; ++i) {
    void* address;
    std::memcpy(&address, table[i].slot, sizeof address);
    if (address) ++found;
  }
  return found;
}
