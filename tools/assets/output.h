// Writing generated files: the bytes built in memory go to one file, and a failure comes
// back as a message; and the command line that the generators filling one folder share.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gen {

// Creates (or truncates) `path` and writes `bytes` to it; false with "cannot create PATH"
// or "cannot write PATH" in *error.
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);
// Makes the folder when it is missing; false with "PATH is not a folder" when there is none.
bool MakeFolder(const std::string& path, std::string* error);

// Fills the folder named on the command line: "--help" prints the usage; anything but one
// folder name (a name starting with "-" is a switch, not a folder) prints it as an error.
// The folder is made, the base library started (the writers go through the framework's
// files), `fill` run and the base library stopped. The exit status: 0 done, 1 when the
// folder or `fill` fails (its message after "NAME: "), 2 for a usage error.
using FolderFiller = std::function<bool(const std::string& directory, std::string* error)>;
int RunFolderGenerator(int argc, char** argv, const char* name, const char* usage, const FolderFiller& fill);

}  // namespace gen
