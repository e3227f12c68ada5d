// Runs the base library around one test, with the log switched on into a file of a
// fresh temporary working directory, so that tests can read the lines written.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/base/main.h"

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// The base library up for the lifetime of the object, started with `-v` and the given
// options inside a temporary directory that is removed afterwards.
class LoggedBase {
 public:
  explicit LoggedBase(std::vector<std::string> options = {}, SYS_CPU_t** cpuOut = nullptr) {
    char pattern[] = "/tmp/velmora-utils-XXXXXX";
    dir_ = mkdtemp(pattern);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    args_ = {"velmora", "-v"};
    args_.insert(args_.end(), options.begin(), options.end());
    for (auto& arg : args_) argv_.push_back(arg.data());
    SYS_BaseInit(nullptr, int32_t(argv_.size()), argv_.data(), cpuOut);
  }
  ~LoggedBase() {
    SYS_BaseDone();
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  LoggedBase(const LoggedBase&) = delete;
  LoggedBase& operator=(const LoggedBase&) = delete;

  std::string Log() const { return ReadFile(dir_ / "debug.log"); }

 private:
  std::filesystem::path dir_, previous_;
  std::vector<std::string> args_;
  std::vector<char*> argv_;
};
