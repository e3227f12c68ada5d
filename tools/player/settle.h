// Changes that have settled: an editor's save often touches a file more than once (write,
// then rename or a second write), which two polls apart would reload the project twice.
// Changes are gathered while they keep coming and handed out once a poll finds no more.
#pragma once
#include <algorithm>
#include <string>
#include <vector>

class SettledChanges {
 public:
  // Takes the files changed since the last poll; answers every file gathered once a poll
  // brings nothing new after some changes, else nothing.
  std::vector<std::string> Poll(const std::vector<std::string>& changed) {
    for (const std::string& name : changed)
      if (std::find(gathered_.begin(), gathered_.end(), name) == gathered_.end()) gathered_.push_back(name);
    if (!changed.empty()) return {};
    std::vector<std::string> settled;
    settled.swap(gathered_);
    return settled;
  }

 private:
  std::vector<std::string> gathered_;
};
