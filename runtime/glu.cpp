// The demo's GLU unit.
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
  gluLibrary = SYS_DlOpen(gluUnitLibName);
  if (!gluLibrary) FatalError("Sorry, OpenGL Utils lib not loaded. Please check your configuraion.");
  glFillTable(demogl::glu_entries, LookupExport, gluLibrary);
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
