// Sync tracks on the main thread: one frame's evaluation of 100 linked value tracks of 1,000
// keys each (the bound driver as the player asks it, at a row that moves on every frame),
// and a burst of 10,000 SET_KEY commands from an editor on the loopback interface applied
// through the link (counter: the longest single update, which a frame would wait for).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "engine/effects/operators.h"
#include "engine/effects/track_binding.h"
#include "framework/base/netzwerk.h"
#include "runtime/synclink.h"

namespace {

constexpr int32_t kTracks = 100, kKeys = 1000, kBurst = 10000;

// 100 clear operators whose value tracks hold 1,000 keys each, every interpolation in turn.
struct Linked {
  VQX_Project project;
  SyncDriver driver;
  Linked() {
    VqxAllocate(&project, 0, 0, kTracks);
    for (int32_t i = 0; i < kTracks; ++i) project.operators[i].type = VQX_OP_CLEAR;
    SyncTrackFile file;
    const std::vector<std::string> none[kSyncPostPrograms] = {};
    const std::vector<SyncBinding> bindings = SyncBindings(project, none);
    for (const SyncBinding& b : bindings) {
      if (b.drive != SYNC_DRIVE_VALUE) continue;
      file.tracks.emplace_back(b.name);
      for (uint32_t k = 0; k < kKeys; ++k)
        file.tracks.back().SetKey({k * 4, static_cast<float>(k % 17), static_cast<uint8_t>(k % 4)});
    }
    driver.Bind(project, bindings, file);
  }
  ~Linked() { VqxFree(&project); }
};

void BM_EvaluateHundredTracks(benchmark::State& state) {
  Linked linked;
  double row = 0;
  float sum = 0;
  for (auto _ : state) {
    linked.driver.BeginFrame();
    for (int32_t op = 0; op < kTracks; ++op) {
      float v = 0;
      linked.driver.Value(op, row, &v);
      sum += v;
    }
    row += 2.37;
    if (row > kKeys * 4) row = 0;
  }
  benchmark::DoNotOptimize(sum);
  state.counters["tracks"] = kTracks;
}
BENCHMARK(BM_EvaluateHundredTracks)->Unit(benchmark::kMicrosecond);

struct Applier : SyncLinkHandler {
  SyncDriver* driver;
  int32_t keys = 0;
  void SetKey(uint32_t track, uint32_t row, float value, uint8_t interpolation) override {
    driver->Tracks()[track].SetKey({row, value, interpolation});
    ++keys;
  }
  void DeleteKey(uint32_t, uint32_t) override {}
  void SetRow(uint32_t) override {}
  void Pause(bool) override {}
  void SaveTracks() override {}
};

std::string u32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

void BM_SetKeyBurst(benchmark::State& state) {
  SYS_SocketInit();
  Linked linked;
  const int server = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(server, 1);
  socklen_t length = sizeof address;
  getsockname(server, reinterpret_cast<sockaddr*>(&address), &length);
  std::vector<std::string> names;
  for (const SyncBinding& b : linked.driver.Bindings()) names.push_back(b.name);
  SyncLink link("127.0.0.1", ntohs(address.sin_port), nullptr);
  link.SetTracks(names);
  Applier applier;
  applier.driver = &linked.driver;
  int64_t now = 0;
  link.Update(now, applier);
  const int client = accept(server, nullptr, nullptr);
  char greeting[19];
  recv(client, greeting, sizeof greeting, MSG_WAITALL);
  send(client, "hello, demo!", 12, 0);
  while (!link.Connected()) link.Update(++now, applier);
  std::string burst;
  for (uint32_t i = 0; i < kBurst; ++i) {
    uint32_t bits;
    const float value = static_cast<float>(i);
    std::memcpy(&bits, &value, 4);
    const uint32_t track = (i % kTracks) * 4;  // the value tracks: each clear has three colour tracks after it
    burst += std::string(1, '\0') + u32(track) + u32(i * 7 % 5000) + u32(bits) + std::string(1, char(i % 4));
  }
  double worst = 0;
  for (auto _ : state) {
    applier.keys = 0;
    send(client, burst.data(), burst.size(), 0);
    while (applier.keys < kBurst) {
      const auto begin = std::chrono::steady_clock::now();
      link.Update(++now, applier);
      worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
    }
  }
  state.counters["worst_update_ms"] = worst;
  close(client);
  close(server);
}
BENCHMARK(BM_SetKeyBurst)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
