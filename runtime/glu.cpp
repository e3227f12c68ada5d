// The runtime's GLU unit.
#include "runtime/glu.h"

#include <iterator>

#include "framework/base/dl.h"
#include "runtime/binding.h"

const char* gluUnitLibName = "libGLU.so.1";

namespace {

void* gluLibrary = nullptr;

void* LookupExport(const char* name, void* library) { return SYS_DlGetProc(library, name); }

}  // namespace

void InitGLUUnit() {
  std::string error;
  if (InitGLUUnitChecked(&error) != 0) FatalError(error.c_str());
}

int32_t InitGLUUnitChecked(std::string* error) {
  gluLibrary = SYS_DlOpen(gluUnitLibName);
  if (!gluLibrary) {
    *error = "Sorry, OpenGL Utils lib not loaded. Please check your configuraion.";
    return -1;
  }
  glFillTable(demogl::glu_entries, LookupExport, gluLibrary);
  return 0;
}

void DoneGLUUnit() {
  if (gluLibrary) SYS_DlClose(gluLibrary);
  gluLibrary = nullptr;
}

void RegisterGLUUnit() {
  RegisterInitCall("GLU unit ...", kSlotGLU, InitGLUUnit);
  RegisterExitCall("Uninit GLU unit ...", kSlotGLU, DoneGLUUnit);
}

// The table's pointer definitions; they forget the GLU name macros, so they come last.
#include "runtime/glu_table.inc"
