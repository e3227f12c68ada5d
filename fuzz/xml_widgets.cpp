// Fuzzes the XML scanner and the widget engine's loading from memory: the input is
// scanned with callbacks that read every attribute, then loaded as a widget set whose
// widgets are looked up, changed and released. Windows are created but never shown, so
// no display is needed. Font files named by the input are read from the working
// directory (put DejaVuSans.ttf there to reach the text widgets).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/base/main.h"
#include "framework/base/mem.h"
#include "framework/base/xml.h"
#include "framework/font/FR.h"
#include "framework/image/TL.h"
#include "framework/widgets/widget.h"

namespace {

size_t touched = 0;

void OnStart(SYS_XML_t*, const char* name, int32_t count, char** names, char** values) {
  touched += strlen(name);
  for (int32_t i = 0; i < count; ++i) touched += strlen(names[i]) + strlen(values[i]);
}

void OnText(SYS_XML_t*, const char*, int32_t, char**, char**, const char* text) { touched += strlen(text); }

void OnEnd(SYS_XML_t*, const char* name) { touched += strlen(name); }

void Scan(const char* text) {
  SYS_XML_t* xml = SYS_XMLOpen(0, text);
  if (!xml) return;
  SYS_XMLSetCB(xml, OnStart, OnText, OnEnd, nullptr);
  SYS_XMLParse(xml);
  SYS_XMLClose(xml);
}

void Exercise(wdg_set_t* set) {
  for (int32_t id : {0, 1, 2, 23, 100, 101, 115, 120, 1000}) {
    wdg_widget_t* widget = wdgGetById(set, id);
    if (!widget) continue;
    wdgSetTitle(widget, "changed title");
    wdgSetColourRGBA(widget, WDG_COLOUR_TEXT, 1, 2, 3, 4);
    wdgDisable(widget);
    wdgEnable(widget);
    wdgSetValueFloat(widget, 0.5f);
    wdgGetValue(widget);
  }
  wdgHide(set);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool initialised = [] {
    static char program[] = "fuzz_xml_widgets";
    static char* argv[] = {program, nullptr};
    SYS_BaseInit(nullptr, 1, argv, nullptr);
    ftInit();
    txInit(nullptr);
    wdgInit();
    return true;
  }();
  (void)initialised;
  if (size > (1u << 16)) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  uint32_t bytesBefore = 0, bytesAfter = 0;
  const int32_t blocksBefore = SYS_MemCount(&bytesBefore);
  Scan(text.c_str());
  wdg_set_t* set = wdgLoad(WDG_SOURCE_MEMORY, text.c_str());
  if (set) {
    Exercise(set);
    wdgUnload(&set);
  }
  // Font faces stay loaded for later sets; start every run without them.
  ftDone();
  ftInit();
  // Tracked blocks stay listed, so only their count shows one that a run forgot.
  if (SYS_MemCount(&bytesAfter) != blocksBefore || bytesAfter != bytesBefore) {
    fprintf(stderr, "a run left %d tracked blocks behind\n", SYS_MemCount(nullptr) - blocksBefore);
    SYS_MemInfo("/dev/stderr");
    abort();
  }
  return 0;
}
