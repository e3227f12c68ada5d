// The command line of velmora-player: the project, the playing, capture, benchmark and
// live-editing switches, checked before anything starts.
#pragma once
#include <cstdint>
#include <string>

struct PlayerOptions {
  std::string project;      // as given: a .vqx, a .json, or a pack holding the project
  std::string projectName;  // -project: the project's entry in a pack
  std::string music;        // -music
  int32_t length = -1;      // -length; -1: the latest key end
  int32_t start = 0;        // -start
  int32_t width = 1024, height = 768;
  bool fullScreen = false;
  bool debug = false;
  bool loop = false;
  int32_t loopFrom = 0, loopTo = 0;
  bool bench = false;
  int32_t benchFrames = 20;
  std::string csv;
  bool watch = false;
  bool sync = false;        // -sync: follow a sync-tracker editor
  std::string syncAddress;  // its HOST:PORT as given after -sync, or "" for the default
  bool studio = false;      // -studio: serve the studio to a browser
  int32_t studioPort = 8338;             // the PORT after -studio; 0: any free port
  std::string studioHost = "127.0.0.1";  // -studio-host
  std::string studioSave;                // -studio-save: where a pack's or .vqx project's edits go
};

extern const char kPlayerUsage[];

// Reads the switches (argv[0] is the program). False with the reason for an unknown
// switch, a missing or malformed value, or a missing PROJECT.
bool ParsePlayerOptions(int argc, char** argv, PlayerOptions* options, std::string* error);
