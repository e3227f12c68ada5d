// The tools' command-line parser.
#include "tools/common/args.h"

#include <cctype>
#include <cstdint>

#include "framework/base/cfg.h"

namespace velmora {
namespace {

// The base library's switches, and which of them take a value.
bool isFrameworkSwitch(std::string_view name, bool* takesValue) {
  *takesValue = name == "mf" || name == "debug-log";
  return name == "v" || name == "c" || name == "mf" || name.rfind("debug", 0) == 0 || name.rfind("disable-", 0) == 0;
}

// An argument after "/" is a path unless it names one of the framework's switches.
bool isPath(std::string_view arg) {
  bool takesValue = false;
  return arg[0] == '/' && !isFrameworkSwitch(arg.substr(1), &takesValue);
}

std::string_view switchName(std::string_view arg) {
  arg.remove_prefix(arg.rfind("--", 0) == 0 ? 2 : 1);
  return arg.substr(0, arg.find('='));
}

}  // namespace

bool ToolArgs::Parse(int argc, char** argv, std::initializer_list<ToolSwitch> switches, std::string* error) {
  frameworkArgv_.assign(argv, argv + (argc > 0 ? 1 : 0));
  bool switchesEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool negativeNumber = arg.size() >= 2 && arg[0] == '-' && (isdigit(uint8_t(arg[1])) || arg[1] == '.');
    if (switchesEnded || !SYS_CfgIsSwitch(argv[i]) || negativeNumber || isPath(arg)) {
      positional_.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      switchesEnded = true;
      continue;
    }
    const std::string_view name = switchName(arg);
    const size_t equals = arg.find('=');
    const ToolSwitch* known = nullptr;
    for (const ToolSwitch& s : switches)
      if (name == s.name) known = &s;
    bool frameworkValue = false;
    if (!known && isFrameworkSwitch(name, &frameworkValue)) {
      frameworkArgv_.push_back(argv[i]);
      if (frameworkValue && equals == std::string_view::npos && i + 1 < argc) frameworkArgv_.push_back(argv[++i]);
      continue;
    }
    if (!known) {
      *error = "unknown switch " + std::string(arg);
      return false;
    }
    std::string value;
    if (known->takesValue && equals != std::string_view::npos) {
      value = arg.substr(equals + 1);
    } else if (known->takesValue) {
      if (i + 1 >= argc) {
        *error = "switch " + std::string(arg) + " needs a value";
        return false;
      }
      value = argv[++i];
    }
    values_[known->name] = value;
  }
  return true;
}

std::string ToolArgs::Value(std::string_view name, const std::string& fallback) const {
  const auto it = values_.find(std::string(name));
  return it == values_.end() ? fallback : it->second;
}

}  // namespace velmora
