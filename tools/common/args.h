// The command line of the project's tools: one parser for every tool and command. A switch
// is written with one or two dashes ("-json" and "--json" are the same, matched without
// regard to case), switches may come before or after the positional arguments, and an
// argument that begins with "/" is always a path. The framework's own diagnostic switches
// ("-v", "-c", "-mf FILE", "-debug-...", "-disable-...") are passed on to the base library.
#pragma once
#include <map>
#include <span>
#include <string>
#include <vector>

struct ToolSwitch {
  const char* name;  // without dashes, lower case
  bool takesValue;   // the next argument is its value
};

struct ToolArgs {
  std::vector<std::string> positional;
  std::map<std::string, std::string> switches;  // given switch -> value ("" for a plain switch)
  std::vector<std::string> frameworkArgs;       // the program name, then the framework's switches
  std::string error;                            // the first misuse, empty when there is none

  bool has(const char* name) const { return switches.count(name) != 0; }
  std::string value(const char* name) const { return has(name) ? switches.at(name) : std::string(); }
  // argc/argv for SYS_BaseInit; valid while this record lives.
  std::vector<char*> frameworkArgv();
};

ToolArgs ToolParseArgs(int argc, char** argv, std::span<const ToolSwitch> known);
