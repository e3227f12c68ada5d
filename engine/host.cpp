// The engine's host table and its binding to the runtime.
#include "engine/host.h"

#include "runtime/random.h"

namespace {

constexpr EngineHost kRuntimeHost{DemoRandom,   TexCacheTryLoad, TexCacheRelease,
                                  TexCacheBits, TexCacheEvict,   TexCacheEvictAll};

EngineHost installed = kRuntimeHost;

}  // namespace

const EngineHost& EngineRuntimeHost() { return kRuntimeHost; }

void EngineSetHost(const EngineHost& host) { installed = host; }

const EngineHost& EngineGetHost() { return installed; }
