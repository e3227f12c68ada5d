// Command lines of the project's tools: one parser for every command. A switch may be
// written with one or two dashes ("-json" and "--json" are the same), switches may follow
// the positional arguments, a negative number is an argument, a switch that takes a value takes the next argument (or
// the text after "="), and "--" ends the switches. The framework's own switches (-v, -c, -debug-..., -disable-...,
// -mf FILE) are collected apart, to be handed to the base library's start-up; they may also be written after "/"
// (/v). Any other argument that begins with "/", and any that names an existing file or folder, is a path.
#pragma once
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

struct ToolSwitch {
  const char* name;  // without dashes
  bool takesValue;
};

class ToolArgs {
 public:
  // argv[0] is the program. False, with the reason in *error, for an unknown switch or a
  // switch without its value.
  bool Parse(int argc, char** argv, std::initializer_list<ToolSwitch> switches, std::string* error);

  bool Has(std::string_view name) const { return values_.count(std::string(name)) != 0; }
  // The switch's value, or the fallback when the switch was not given.
  std::string Value(std::string_view name, const std::string& fallback = "") const;
  const std::vector<std::string>& Positional() const { return positional_; }
  // The program name and the framework switches, as an argument vector for SYS_BaseInit.
  int FrameworkArgc() const { return static_cast<int>(frameworkArgv_.size()); }
  char** FrameworkArgv() { return frameworkArgv_.data(); }

 private:
  std::map<std::string, std::string> values_;
  std::vector<std::string> positional_;
  std::vector<char*> frameworkArgv_;
};

}  // namespace velmora
