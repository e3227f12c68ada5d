// velmora-player started as a process for the tools' tests: its standard output and error
// in out.txt and err.txt of the current folder; waited for, or ended by its id. The test
// target defines VELMORA_PLAYER_TOOL, the path of the built player.
#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// The player started with its output in files; waited for, or ended by its id.
class PlayerProcess {
 public:
  explicit PlayerProcess(const std::vector<std::string>& args) {
    pid_ = fork();
    if (pid_ != 0) return;
    freopen("out.txt", "w", stdout);
    freopen("err.txt", "w", stderr);
    std::vector<std::string> all = {VELMORA_PLAYER_TOOL};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  ~PlayerProcess() {
    if (pid_ > 0 && !done_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // The exit status, or -1 after the timeout.
  int Wait(int seconds = 120) {
    for (int tenth = 0; tenth < seconds * 10; ++tenth) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        done_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  bool done_ = false;
};

// Waits until the condition holds, at most the seconds given.
inline bool eventually(const std::function<bool()>& condition, int seconds = 60) {
  for (int tenth = 0; tenth < seconds * 10; ++tenth) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}
