// Where the studio saves a project and how: the JSON in the form `velmora-project dump`
// writes and the track file, each written to a temporary file and renamed over the old one.
// A JSON project is saved in place; a .vqx project as NAME.json beside it (or in the
// -studio-save folder); a pack as a folder, NAME-studio/ beside the pack (or the
// -studio-save folder), holding its entries, the JSON and the track file.
#pragma once
#include <filesystem>
#include <string>

struct StudioSavePlan {
  std::filesystem::path json;
  std::filesystem::path tracks;
  std::filesystem::path unpackTo;  // the folder a pack's entries go to first, or empty
};

// folder/entry for a project file, or pack/entry for a pack's project; saveFolder is
// -studio-save ("" when not given).
StudioSavePlan StudioPlanSave(const std::filesystem::path& folder, const std::filesystem::path& pack,
                              const std::string& entry, const std::string& saveFolder);

// Writes the text to a temporary file beside the path and renames it over the path, so a
// reader never sees half a file. False with the reason.
bool StudioWriteFile(const std::filesystem::path& path, const std::string& text, std::string* error);
