// Starts the base library once for every fuzz case test, quietly, with OpenAL's
// device-less output so that the music player opens without a sound card.
#include <gtest/gtest.h>

#include <cstdlib>

#include "framework/base/log.h"
#include "framework/base/main.h"

namespace {

class BaseEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("ALSOFT_DRIVERS", "null", 1);
    SYS_BaseInit(nullptr, 1, argv_, nullptr);
    SYS_DbgSetFlag(0);
  }
  void TearDown() override { SYS_BaseDone(); }

 private:
  char program_[32] = "fuzzcases_tests";
  char* argv_[2] = {program_, nullptr};
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new BaseEnvironment);

}  // namespace
