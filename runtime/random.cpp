// The seeded random generator shared by the show and the engine.
#include "runtime/random.h"

namespace {

// A small permuted congruential generator with a fixed seed: the run's random tables
// are the same in every run and on every machine.
struct Pcg32 {
  uint64_t state = 0, increment = 0;
  void Seed(uint64_t seed) {
    state = 0;
    increment = (seed << 1u) | 1u;
    Next();
    state += seed;
    Next();
  }
  uint32_t Next() {
    uint64_t old = state;
    state = old * 6364136223846793005ULL + increment;
    auto shifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    auto rotation = static_cast<uint32_t>(old >> 59u);
    return (shifted >> rotation) | (shifted << ((32 - rotation) & 31));
  }
};

Pcg32 generator;
bool generatorSeeded = false;

}  // namespace

void DemoRandomSeed(uint64_t seed) {
  generator.Seed(seed);
  generatorSeeded = true;
}

int32_t DemoRandom(int32_t n) {
  if (!generatorSeeded) DemoRandomSeed(kDemoRandomSeed);
  if (n <= 0) return 0;
  return static_cast<int32_t>((static_cast<uint64_t>(generator.Next()) * static_cast<uint32_t>(n)) >> 32);
}

