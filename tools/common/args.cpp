// The tools' command-line parser (rules in args.h).
#include "tools/common/args.h"

#include <algorithm>
#include <cctype>

namespace {

// Framework switches that take the next argument as their value.
constexpr const char* kFrameworkValueSwitches[] = {"debug-log", "mf"};

std::string lowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

bool isFrameworkSwitch(const std::string& name) {
  return name == "v" || name == "c" || name == "mf" || name.starts_with("debug-") || name.starts_with("disable-");
}

bool frameworkTakesValue(const std::string& name) {
  return std::any_of(std::begin(kFrameworkValueSwitches), std::end(kFrameworkValueSwitches),
                     [&](const char* s) { return name == s; });
}

}  // namespace

std::vector<char*> ToolArgs::frameworkArgv() {
  std::vector<char*> argv;
  for (std::string& arg : frameworkArgs) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return argv;
}

ToolArgs ToolParseArgs(int argc, char** argv, std::span<const ToolSwitch> known) {
  ToolArgs args;
  args.frameworkArgs.push_back(argc > 0 ? argv[0] : "");
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.size() < 2 || arg[0] != '-') {
      args.positional.push_back(arg);
      continue;
    }
    const std::string name = lowerCase(arg.substr(arg[1] == '-' ? 2 : 1));
    auto match = std::find_if(known.begin(), known.end(), [&](const ToolSwitch& s) { return name == s.name; });
    const bool framework = match == known.end() && isFrameworkSwitch(name);
    const bool takesValue = framework ? frameworkTakesValue(name) : match != known.end() && match->takesValue;
    if (match == known.end() && !framework) {
      if (args.error.empty()) args.error = "unknown switch " + arg;
      continue;
    }
    if (takesValue && i + 1 >= argc) {
      if (args.error.empty()) args.error = "the switch " + arg + " needs a value";
      continue;
    }
    std::string value = takesValue ? argv[++i] : "";
    if (framework) {
      args.frameworkArgs.push_back("-" + name);
      if (takesValue) args.frameworkArgs.push_back(value);
    } else {
      args.switches[name] = value;
    }
  }
  return args;
}
