// Runs the base library around one test, with the log switched on into a file of a
// fresh temporary working directory, so that tests can read the lines written.
#pragma once
#include <string>
#include <vector>

#include "framework/base/main.h"
#include "tests/support/base_run.h"

// The base library up for the lifetime of the object, started with `-v` and the given
// options inside a temporary directory that is removed afterwards.
class LoggedBase {
 public:
  explicit LoggedBase(std::vector<std::string> options = {}, SYS_CPU_t** cpuOut = nullptr) {
    args_ = {"velmora", "-v"};
    args_.insert(args_.end(), options.begin(), options.end());
    for (auto& arg : args_) argv_.push_back(arg.data());
    SYS_BaseInit(nullptr, int32_t(argv_.size()), argv_.data(), cpuOut);
  }
  ~LoggedBase() { SYS_BaseDone(); }
  LoggedBase(const LoggedBase&) = delete;
  LoggedBase& operator=(const LoggedBase&) = delete;

  std::string Log() const { return ReadText(dir_.path() / "debug.log"); }

 private:
  TempDir dir_;
  std::vector<std::string> args_;
  std::vector<char*> argv_;
};
