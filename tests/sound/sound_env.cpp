/*
 * Gives the sound tests one process-wide environment: a scratch folder, an OpenAL Soft
 * configuration that sends the output to a WAV file there, and the base library logging to a file
 * beside it. The accessors at the end go through the shared scratch pointer, so they work only
 * between SetUp and TearDown. Registration happens during static initialisation, before the tests
 * run.
 */
#include "tests/sound/sound_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "framework/base/main.h"

namespace soundtest {

namespace {

TempDir* scratch = nullptr;

class SoundEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    scratch = new TempDir;
    // OpenAL Soft reads its configuration once, at the first call into the library.
    const std::string config = scratch->File("alsoft.conf");
    std::ofstream(config) << "[general]\ndrivers=wave\nchannels=stereo\nsample-type=int16\n"
                          << "[wave]\nfile=" << WavPath() << "\n";
    setenv("ALSOFT_CONF", config.c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);
    args_ = {"velmora-sound-tests", "-v", "-debug-log", scratch->File("test.log")};
    // These pointers refer to the strings in args_, so args_ must not change once argv_ is filled.
    for (auto& arg : args_) argv_.push_back(arg.data());
    SYS_BaseInit(nullptr, static_cast<int32_t>(argv_.size()), argv_.data(), nullptr);
  }
  void TearDown() override {
    SYS_BaseDone();
    delete scratch;
    scratch = nullptr;
  }

 private:
  std::vector<std::string> args_;
  std::vector<char*> argv_;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new SoundEnvironment);

}  // namespace

const TempDir& Scratch() { return *scratch; }

std::string WavPath() { return scratch->File("out.wav"); }

std::string LogText() {
  std::ifstream in(scratch->File("test.log"), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace soundtest
