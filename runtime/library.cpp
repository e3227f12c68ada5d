// The entry-point units' shared library.
#include "runtime/library.h"

#include "framework/base/dl.h"

// Opens a shared library, fills its entry-point table through the caller's lookup, and leaves the
// handle null after a failed open or a close.
int32_t OpenLibraryTable(void** handle, const char* file, const gl_entry_t* table, int32_t count, gl_lookup_t lookup,
                         const char* missing, std::string* error) {
  *handle = SYS_DlOpen(file);
  if (!*handle) {
    *error = missing;
    return -1;
  }
  glFillTable(table, count, lookup, *handle);
  return 0;
}

void CloseLibraryTable(void** handle) {
  if (*handle) SYS_DlClose(*handle);
  *handle = nullptr;
}
