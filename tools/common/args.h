// Command lines of the project's tools: one parser for every command. A switch may be
// written with one or two dashes ("-json" and "--json" are the same), switches may follow
// the positional arguments, a negative number is an argument, a switch that takes values takes the next arguments
// (the first may be written after "="), and "--" ends the switches. The framework's own switches (-v, -c,
// -debug-..., -disable-..., -mf FILE) are collected apart, to be handed to the base library's start-up; they may also
// be written after "/" (/v). Any other argument that begins with "/", and any that names an existing file or folder,
// is a path. A tool may choose the show's rules as well: names in any case, and the tool's own switches after "/".
#pragma once
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

struct ToolSwitch {
  const char* name;  // without dashes
  int32_t values;    // how many values follow the switch: 0, 1 or 2 (true reads as one)
};

// The rules a tool may add to the common ones.
struct ToolArgsRules {
  bool anyCase = false;        // switch names match in any case, as the show's switches do
  bool slashSwitches = false;  // "/NAME" is a switch when NAME is one of the tool's switches
};

enum class ToolArgsFailure { kNone, kUnknownSwitch, kMissingValue };

class ToolArgs {
 public:
  explicit ToolArgs(ToolArgsRules rules = {}) : rules_(rules) {}

  // argv[0] is the program. False, with the reason in *error, for an unknown switch or a
  // switch without its values.
  bool Parse(int argc, char** argv, std::initializer_list<ToolSwitch> switches, std::string* error);
  // After a failed Parse: what failed, the argument as written and how many values it needs,
  // for a tool that words the message its own way.
  ToolArgsFailure Failure() const { return failure_; }
  const std::string& FailedArgument() const { return failedArgument_; }
  int32_t FailedValues() const { return failedValues_; }

  bool Has(std::string_view name) const { return values_.count(std::string(name)) != 0; }
  // The switch's (first) value, or the fallback when the switch was not given.
  std::string Value(std::string_view name, const std::string& fallback = "") const;
  // Every value of the switch, in order; empty when the switch was not given.
  std::vector<std::string> Values(std::string_view name) const;
  const std::vector<std::string>& Positional() const { return positional_; }
  // The program name and the framework switches, as an argument vector for SYS_BaseInit.
  int FrameworkArgc() const { return static_cast<int>(frameworkArgv_.size()); }
  char** FrameworkArgv() { return frameworkArgv_.data(); }

 private:
  const ToolSwitch* findSwitch(std::string_view name, std::initializer_list<ToolSwitch> switches) const;
  bool isSwitch(std::string_view arg, std::initializer_list<ToolSwitch> switches) const;
  bool fail(ToolArgsFailure failure, std::string_view arg, int32_t values, std::string* error);

  ToolArgsRules rules_;
  std::map<std::string, std::vector<std::string>> values_;
  std::vector<std::string> positional_;
  std::vector<char*> frameworkArgv_;
  ToolArgsFailure failure_ = ToolArgsFailure::kNone;
  std::string failedArgument_;
  int32_t failedValues_ = 0;
};

}  // namespace velmora
