// Runs the real velmora executable headless from a temporary directory that holds a
// copy of it and of its pack, so that a test can damage the pack, take files away or
// change the environment without touching the build tree.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "tests/support/file_text.h"

namespace show_run {

namespace fs = std::filesystem;

struct Outcome {
  int exitCode = -1;  // -1 when the process did not exit by itself
  std::string output;  // standard output and standard error together
};

class ShowCopy {
 public:
  ShowCopy() {
    char pattern[] = "/tmp/velmora-show-XXXXXX";
    dir_ = mkdtemp(pattern);
    const fs::path bin = fs::path(VELMORA_EXE).parent_path();
    fs::copy_file(VELMORA_EXE, dir_ / "velmora");
    fs::copy_file(bin / "velmora.dat", dir_ / "velmora.dat");
  }
  ~ShowCopy() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  ShowCopy(const ShowCopy&) = delete;
  ShowCopy& operator=(const ShowCopy&) = delete;

  const fs::path& dir() const { return dir_; }
  fs::path Pack() const { return dir_ / "velmora.dat"; }

  // Unpacks the pack with the project's pack tool, lets `change` edit the files, and
  // packs them again in place of the original.
  bool Repack(const std::function<void(const fs::path& files)>& change) {
    const fs::path files = dir_ / "unpacked";
    if (Tool("extract '" + Pack().string() + "' '" + files.string() + "'") != 0) return false;
    change(files);
    fs::remove(Pack());
    const bool packed = Tool("create '" + Pack().string() + "' '" + files.string() + "'") == 0;
    fs::remove_all(files);
    return packed;
  }

  // Runs the copy headless with the arguments; `environment` holds extra NAME=VALUE words.
  // A run that outlives `seconds` is killed and reported as not having exited.
  Outcome Run(const std::string& args, const std::string& environment = "", int seconds = 300) const {
    const fs::path out = dir_ / "run.out";
    const std::string command = "cd '" + dir_.string() +
                                "' && env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=offscreen "
                                "EGL_PLATFORM=surfaceless LIBGL_ALWAYS_SOFTWARE=1 ALSOFT_DRIVERS=null " +
                                environment + " timeout -k 10 " + std::to_string(seconds) + " ./velmora " + args +
                                " > '" + out.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    Outcome outcome;
    outcome.output = ReadText(out);
    if (WIFEXITED(status) && WEXITSTATUS(status) != 124 && WEXITSTATUS(status) != 137)
      outcome.exitCode = WEXITSTATUS(status);
    return outcome;
  }

 private:
  static int Tool(const std::string& args) {
    return std::system((std::string("'") + VELMORA_PACK_TOOL + "' " + args + " > /dev/null").c_str());
  }

  fs::path dir_;
};

}  // namespace show_run
