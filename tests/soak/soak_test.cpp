// Plays the show from start to end several times in one run, the debug seek keys
// pressed at random by the preloaded key shim, and checks that the program neither
// fails nor keeps more tracked memory blocks after a pass than right after loading.
//
// By default the passes are short (keys every 200 ms, most of them forward); the
// VELMORA_SOAK_* variables of the shim, set in this test's environment, override that,
// e.g. VELMORA_SOAK_EVERY_MS=2000 VELMORA_SOAK_FORWARD=50 plays each pass at about the
// show's own pace.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/show_run.h"

namespace {

struct Blocks {
  long count;
  long bytes;
};

struct SoakReport {
  bool loaded = false;
  Blocks afterLoading{};
  std::vector<Blocks> passes;
  long keys = -1;
};

SoakReport ReadReport(const std::string& output) {
  SoakReport report;
  std::smatch match;
  static const std::regex loaded(R"(soak: loaded, live blocks (\d+) \((\d+) bytes\))");
  static const std::regex pass(
      R"(soak: pass \d+ ended at \d+ ms after [0-9.]+ s, \d+ keys, live blocks (\d+) \((\d+) bytes\))");
  static const std::regex done(R"(soak: done, \d+ passes, (\d+) keys)");
  if (std::regex_search(output, match, loaded)) {
    report.loaded = true;
    report.afterLoading = {std::stol(match[1]), std::stol(match[2])};
  }
  for (auto it = std::sregex_iterator(output.begin(), output.end(), pass); it != std::sregex_iterator(); ++it) {
    report.passes.push_back({std::stol((*it)[1]), std::stol((*it)[2])});
  }
  if (std::regex_search(output, match, done)) report.keys = std::stol(match[1]);
  return report;
}

long PassesWanted() {
  const char* text = getenv("VELMORA_SOAK_PASSES");
  return text && *text ? std::atol(text) : 3;
}

// The environment words that preload the key shim with the given settings.
std::string ShimSettings(long passes, const std::string& everyMs, const std::string& forwardPercent) {
  return "VELMORA_SOAK_PASSES=" + std::to_string(passes) + " VELMORA_SOAK_EVERY_MS=" + everyMs +
         " VELMORA_SOAK_FORWARD=" + forwardPercent + " LD_PRELOAD=" VELMORA_KEY_SHIM +
         " ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\"";
}

bool HasSanitizerReport(const std::string& output) {
  return output.find("Sanitizer") != std::string::npos || output.find("runtime error:") != std::string::npos;
}

// The last half minute of the show with a seek every 100 ms while the music plays: the
// player thread keeps decoding while the main thread moves its position.
TEST(SeekWithMusic, ManySeeksWhileThePlayerStreams) {
  show_run::ShowCopy show;
  const show_run::Outcome run = show.Run("-default -debug -start 120000", ShimSettings(1, "100", "65"), 900);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_FALSE(HasSanitizerReport(run.output)) << run.output;
  const SoakReport report = ReadReport(run.output);
  ASSERT_EQ(report.passes.size(), 1u) << run.output;
  EXPECT_GE(report.keys, 10) << run.output;
}

TEST(Soak, ShowPlaysThroughRepeatedlyWithoutGrowingItsMemory) {
  show_run::ShowCopy show;
  const std::string settings =
      ShimSettings(PassesWanted(), "${VELMORA_SOAK_EVERY_MS:-200}", "${VELMORA_SOAK_FORWARD:-85}");
  const show_run::Outcome run = show.Run("-default -debug", settings, 3600);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_FALSE(HasSanitizerReport(run.output)) << run.output;
  const SoakReport report = ReadReport(run.output);
  ASSERT_TRUE(report.loaded) << run.output;
  ASSERT_EQ(static_cast<long>(report.passes.size()), PassesWanted()) << run.output;
  EXPECT_GT(report.keys, 0) << run.output;
  for (size_t i = 0; i < report.passes.size(); ++i) {
    EXPECT_EQ(report.passes[i].count, report.afterLoading.count) << "pass " << i + 1 << "\n" << run.output;
    EXPECT_EQ(report.passes[i].bytes, report.afterLoading.bytes) << "pass " << i + 1;
  }
  // The figures, for whoever runs the long soak by hand.
  std::string lines;
  for (size_t at = run.output.find("soak: "); at != std::string::npos; at = run.output.find("soak: ", at + 1))
    lines += run.output.substr(at, run.output.find('\n', at) - at + 1);
  std::printf("%s", lines.c_str());
}

}  // namespace
