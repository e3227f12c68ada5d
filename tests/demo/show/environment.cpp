// One run of the base library and the demo's window, GL and GLU units for the whole test
// program, headless: the demo starts them once per process, and so do the tests.
#include <gtest/gtest.h>

#include <memory>

#include "framework/image/TL.h"
#include "framework/window/WM.h"
#include "runtime/binding.h"
#include "runtime/capture.h"
#include "runtime/gl.h"
#include "runtime/glu.h"
#include "runtime/window.h"
#include "tests/support/base_run.h"

namespace {

class ShowEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    UseOffscreenVideoWithoutDisplay();
    dir_ = std::make_unique<TempDir>();
    run_ = std::make_unique<BaseRun>(std::vector<std::string>{"-v"});
    RegisterWindowUnit();
    RegisterGLUnit();
    RegisterGLUUnit();
    RunInitChain();
    txInit(nullptr);
  }
  void TearDown() override {
    DoneGLUUnit();
    wmDone();
    run_.reset();
    dir_.reset();
  }

 private:
  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<BaseRun> run_;
};

const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new ShowEnvironment);

}  // namespace
