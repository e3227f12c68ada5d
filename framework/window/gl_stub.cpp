// The framework's GL and GLU entry-point tables, filled by export name.
#include "framework/window/gl_stub.h"

#include <iterator>

#include "framework/base/dl.h"
#include "framework/base/log.h"
#include "framework/base/main.h"
#include "framework/window/glu_stub.h"

// Both loaders take one path: open the library, let glFillTable resolve a table through
// LookupExport, and return 0, or -1 if the library did not open.
const char* glu_libName = "libGLU.so.1";

namespace {

// Swaps the arguments: the fill callback gets the name first, SYS_DlGetProc wants the library
// first.
void* LookupExport(const char* name, void* library) { return SYS_DlGetProc(library, name); }

int32_t FillFromLibrary(const char* logText, const char* libraryName, const gl_entry_t* table,
                        int32_t count) {
  errClear();
  SYS_DbgLog(logText);
  void* library = SYS_DlOpen(libraryName);
  if (!library) return -1;  // the module loader's error code stays the last error
  glFillTable(table, count, LookupExport, library);
  // Drops errors left by single lookups, so a missing export still returns 0.
  errClear();
  return 0;
}

}  // namespace

// std::size keeps the count in step with the table.
int32_t gl_stub() {
  return FillFromLibrary("[gl_stub]  ! load GL module.\n", gl_libName, velgl::gl_entries,
                         static_cast<int32_t>(std::size(velgl::gl_entries)));
}

int32_t glu_stub() {
  return FillFromLibrary("[glu_stub]  ! load GLU module.\n", glu_libName, velgl::glu_entries,
                         static_cast<int32_t>(std::size(velgl::glu_entries)));
}
