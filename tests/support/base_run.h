// Runs the base library for one test with a given command line, inside a fresh
// temporary working directory, and takes it down again.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/base/main.h"
#include "tests/support/file_text.h"

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/velmora-test-XXXXXX";
    // mkdtemp writes the chosen name into the array, so the pattern must be writable.
    path_ = mkdtemp(pattern);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~TempDir() {
    // Leave the folder before deleting it; the error code keeps remove_all from throwing inside a
    // destructor.
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy would delete the same folder a second time.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

class BaseRun {
 public:
  explicit BaseRun(std::vector<std::string> args) : args_(std::move(args)) {
    // The program path goes in first because inserting can move the strings, which would leave
    // pointers taken earlier dangling.
    args_.insert(args_.begin(), "/opt/velmora/velmora");
    for (auto& arg : args_) argv_.push_back(arg.data());
    SYS_BaseInit(nullptr, static_cast<int32_t>(argv_.size()), argv_.data(), nullptr);
  }
  ~BaseRun() { Done(); }
  // Can be called early to end the run; the flag then makes the destructor's call do nothing.
  void Done() {
    if (running_) SYS_BaseDone();
    running_ = false;
  }
  BaseRun(const BaseRun&) = delete;
  BaseRun& operator=(const BaseRun&) = delete;

 private:
  // Owns the characters argv_ points into, so it must stay unchanged after construction.
  std::vector<std::string> args_;
  std::vector<char*> argv_;
  bool running_ = true;
};

