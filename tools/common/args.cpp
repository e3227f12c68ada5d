// The tools' command-line parser.
#include "tools/common/args.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "framework/base/cfg.h"

namespace velmora {
namespace {

// The base library's switches, and which of them take a value.
bool isFrameworkSwitch(std::string_view name, bool* takesValue) {
  *takesValue = name == "mf" || name == "debug-log";
  // The rfind calls with position 0 are prefix tests, so a name like "debug-tl" passes without
  // being listed. The comparison is case-sensitive; callers fold the name first when the tool's
  // rules ask for any case. takesValue is written even when the answer is false.
  return name == "v" || name == "c" || name == "mf" || name.rfind("debug", 0) == 0 || name.rfind("disable-", 0) == 0;
}

bool isFrameworkSwitch(std::string_view name) {
  bool takesValue = false;
  return isFrameworkSwitch(name, &takesValue);
}

// Tells "-5" and "-.5" from switches by the character after the dash, so "-3d" counts as a number
// too, while "-" alone and "-v" do not. The uint8_t cast keeps isdigit defined for bytes above
// 127.
bool isNegativeNumber(std::string_view arg) {
  return arg.size() >= 2 && arg[0] == '-' && (isdigit(uint8_t(arg[1])) || arg[1] == '.');
}

std::string lowered(std::string_view text, bool anyCase) {
  std::string result(text);
  if (anyCase) std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) { return tolower(c); });
  return result;
}

// Strips "--" or a single leading "-" or "/", then cuts at the first "=". With anyCase,
// "--MF=log.txt" gives "mf"; without an "=", find returns npos and substr keeps the whole rest.
std::string switchName(std::string_view arg, bool anyCase) {
  arg.remove_prefix(arg.rfind("--", 0) == 0 ? 2 : 1);
  return lowered(arg.substr(0, arg.find('=')), anyCase);
}

}  // namespace

// The result points into the caller's switch list, so it must not be kept beyond the Parse call
// that received the list.
const ToolSwitch* ToolArgs::findSwitch(std::string_view name, std::initializer_list<ToolSwitch> switches) const {
  for (const ToolSwitch& s : switches)
    if (name == s.name) return &s;
  return nullptr;
}

// A "/" argument is a switch only when it names one of the framework's switches (or, where
// the tool chooses so, one of its own); everything else after "/" is a path.
bool ToolArgs::isSwitch(std::string_view arg, std::initializer_list<ToolSwitch> switches) const {
  // The number test comes first so that a negative number stays a positional argument. A dash
  // argument with an unknown name still counts as a switch here, which lets Parse report it
  // instead of taking it for a file.
  if (isNegativeNumber(arg) || !SYS_CfgIsSwitch(std::string(arg).c_str())) return false;
  if (arg[0] != '/') return true;
  const std::string name = lowered(arg.substr(1), rules_.anyCase);
  return isFrameworkSwitch(name) || (rules_.slashSwitches && findSwitch(name, switches));
}

// Records the failure for the accessors, words the default message and returns false, so that
// Parse can leave with a single return statement.
bool ToolArgs::fail(ToolArgsFailure failure, std::string_view arg, int32_t values, std::string* error) {
  failure_ = failure;
  failedArgument_ = arg;
  failedValues_ = values;
  *error = failure == ToolArgsFailure::kUnknownSwitch ? "unknown switch " + failedArgument_
                                                      : "switch " + failedArgument_ + " needs a value";
  return false;
}

bool ToolArgs::Parse(int argc, char** argv, std::initializer_list<ToolSwitch> switches, std::string* error) {
  // Stores the pointers of argv, not copies, so argv must outlive every use of FrameworkArgv.
  frameworkArgv_.assign(argv, argv + (argc > 0 ? 1 : 0));
  bool switchesEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (switchesEnded || !isSwitch(arg, switches)) {
      positional_.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      switchesEnded = true;
      continue;
    }
    const std::string name = switchName(arg, rules_.anyCase);
    const size_t equals = arg.find('=');
    // The tool's own switches are looked up before the framework's, so a tool that declares a
    // switch with a framework name keeps it for itself.
    const ToolSwitch* known = findSwitch(name, switches);
    bool frameworkValue = false;
    if (!known && isFrameworkSwitch(name, &frameworkValue)) {
      frameworkArgv_.push_back(argv[i]);
      // "-mf FILE" moves two arguments over and "-mf=FILE" only one. At the end of the line the
      // switch is passed on alone, with no error from here.
      if (frameworkValue && equals == std::string_view::npos && i + 1 < argc) frameworkArgv_.push_back(argv[++i]);
      continue;
    }
    if (!known) return fail(ToolArgsFailure::kUnknownSwitch, arg, 0, error);
    std::vector<std::string> values;
    if (known->values > 0 && equals != std::string_view::npos) values.emplace_back(arg.substr(equals + 1));
    // A switch with two values written as "-size=4 5" has one value from the "=" and takes one
    // more argument. The bound is checked before any argument is consumed, and a consumed value
    // may itself begin with a dash.
    const int32_t following = known->values - static_cast<int32_t>(values.size());
    if (i + following >= argc) return fail(ToolArgsFailure::kMissingValue, arg, known->values, error);
    for (int32_t k = 0; k < following; ++k) values.emplace_back(argv[++i]);
    // A repeated switch replaces its earlier values, so the last one on the line wins.
    values_[known->name] = values;
  }
  return true;
}

std::string ToolArgs::Value(std::string_view name, const std::string& fallback) const {
  const auto it = values_.find(std::string(name));
  // The fallback stands only for a switch that was not given; a given switch that takes no values
  // yields an empty string.
  if (it == values_.end()) return fallback;
  return it->second.empty() ? std::string() : it->second[0];
}

std::vector<std::string> ToolArgs::Values(std::string_view name) const {
  const auto it = values_.find(std::string(name));
  return it == values_.end() ? std::vector<std::string>() : it->second;
}

}  // namespace velmora
