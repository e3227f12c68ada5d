// The entry-point units' shared library: opened by file name at start, its table of entry
// points filled through a lookup, closed again at stop.
#pragma once
#include <cstdint>
#include <string>

#include "framework/window/gl_table.h"

// Opens the library into *handle and fills the table; -1 with the missing text in error
// when the library cannot be opened, else 0.
int32_t OpenLibraryTable(void** handle, const char* file, const gl_entry_t* table, int32_t count, gl_lookup_t lookup,
                         const char* missing, std::string* error);
template <int32_t N>
int32_t OpenLibraryTable(void** handle, const char* file, const gl_entry_t (&table)[N], gl_lookup_t lookup,
                         const char* missing, std::string* error) {
  return OpenLibraryTable(handle, file, table, N, lookup, missing, error);
}
// Closes the library, if open, and forgets it.
void CloseLibraryTable(void** handle);
