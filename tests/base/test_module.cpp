// A framework module for the loader tests: its dllInit resolves a base function
// by name and leaves a trace through it.
#include <cstdint>

typedef void* (*Lookup_t)(const char* name);

extern "C" int32_t dllInit(Lookup_t lookup) {
  auto setError = reinterpret_cast<void (*)(int32_t)>(lookup("errSetLastError"));
  if (setError) setError(4242);
  return 0;
}
