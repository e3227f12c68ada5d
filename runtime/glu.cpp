// The runtime's GLU unit.
#include "runtime/glu.h"

#include <iterator>

#include "framework/base/dl.h"
#include "runtime/binding.h"
#include "runtime/library.h"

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
  return OpenLibraryTable(&gluLibrary, gluUnitLibName, demogl::glu_entries, LookupExport,
                          "Sorry, OpenGL Utils lib not loaded. Please check your configuraion.", error);
}

void DoneGLUUnit() { CloseLibraryTable(&gluLibrary); }

void RegisterGLUUnit() {
  RegisterInitCall("GLU unit ...", kSlotGLU, InitGLUUnit);
  RegisterExitCall("Uninit GLU unit ...", kSlotGLU, DoneGLUUnit);
}

// The table's pointer definitions; they forget the GLU name macros, so they come last.
#include "runtime/glu_table.inc"
