// Preloaded into the velmora executable (LD_PRELOAD) to play a machine that lacks some
// shared libraries: dlopen refuses every name whose file part is listed, separated by
// colons, in VELMORA_HIDE_LIBS, as the loader would for a library that is not installed.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// The file part of a listed name, or an empty view.
std::string_view HiddenFile(const char* name) {
  const char* list = getenv("VELMORA_HIDE_LIBS");
  if (!name || !list) return {};
  const char* slash = strrchr(name, '/');
  const std::string_view file(slash ? slash + 1 : name);
  for (std::string_view rest(list); !rest.empty();) {
    const size_t colon = rest.find(':');
    if (rest.substr(0, colon) == file) return file;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return {};
}

}  // namespace

extern "C" void* dlopen(const char* name, int flags) {
  using Open = void* (*)(const char*, int);
  static const auto real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "dlopen"));
  const std::string_view hidden = HiddenFile(name);
  if (hidden.empty()) return real(name, flags);
  // Asking for a path that does not exist leaves the loader's own "not found" text for dlerror.
  return real(("/nonexistent/" + std::string(hidden)).c_str(), flags);
}
