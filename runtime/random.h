// The run's one random generator: a fixed-seed generator, so that two runs draw the same
// frames at the same times. The show fills its random tables from it; the engine's
// particles and effects draw from it while they play.
#pragma once
#include <cstdint>

// The seed every run starts from ("VELMORA").
constexpr uint64_t kDemoRandomSeed = 0x56454c4d4f5241ULL;

// An integer in 0..n-1 (0 when n <= 0); seeds itself with kDemoRandomSeed on first use.
int32_t DemoRandom(int32_t n);
void DemoRandomSeed(uint64_t seed);
