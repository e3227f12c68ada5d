// The one start sequence of the programs that draw through the runtime (the show, the
// effect player, the scene tool): the binding unit, the window, GL, GLU and texture loader
// units in their named slots, the error unit and the texture cache, in the show's order.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/binding.h"

// The parts of the sequence a program chooses.
struct RuntimeUnits {
  // The program started the base library and opened its window itself (the tools' own
  // window): the GL and GLU units start at once on the window's context, their extensions
  // checked, instead of waiting in the start chain; there is no window or texture loader unit.
  bool onOpenWindow = false;
  SubsystemCall_t dialogUnit = nullptr;     // the show's dialog unit, started right after the window unit
  bool errorUnit = false;                   // framework errors close the window, show the message and end
  MessageShower_t messageShower = nullptr;  // where messages go, when no dialog unit shows them
};

// Runs the sequence; in the start chain's case (argv is then the program's command line)
// RunInitChain starts the registered units afterwards. On an open window the GL and GLU
// units start at once and a missing library is reported, not fatal: -1 with the reason
// in why; else 0.
int32_t StartRuntimeUnits(int argc, char** argv, const RuntimeUnits& units, std::string* why = nullptr);
