// velmora-music [--piece show|showcase] OUT.ogg: synthesises the show's soundtrack (the
// default) or the engine showcase's piece and writes it as Ogg Vorbis.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/music/ogg_writer.h"
#include "tools/music/score.h"
#include "tools/music/synth.h"

namespace {

constexpr const char* kUsage =
    "usage: velmora-music [--piece show|showcase] OUT.ogg\n"
    "Synthesises the show's soundtrack (default) or the showcase's piece into OUT.ogg.\n"
    "  --help, -h  this text (nothing is written)\n";

bool isHelp(const char* arg) {
  return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-help") == 0 || std::strcmp(arg, "-h") == 0 ||
         std::strcmp(arg, "-?") == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Help is looked for in every position before anything else is checked, so it wins even over an
  // otherwise wrong command line and nothing is rendered.
  for (int i = 1; i < argc; ++i) {
    if (!isHelp(argv[i])) continue;
    std::fputs(kUsage, stdout);
    return 0;
  }
  // The switch is recognised only as the first argument, with the piece's name and the output file
  // after it: four arguments with the program name. The one other accepted form has two arguments
  // and plays "show".
  const bool piece = argc == 4 && std::strcmp(argv[1], "--piece") == 0;
  const std::string name = piece ? argv[2] : "show";
  if ((argc != 2 && !piece) || (name != "show" && name != "showcase")) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const char* out = argv[argc - 1];
  // Catches a mistyped switch in the file's place before the long rendering starts. A file whose
  // name begins with a dash can be given as "./-x.ogg".
  if (out[0] == '-') {
    std::fprintf(stderr, "velmora-music: %s is a switch, not the file to write\n%s", out, kUsage);
    return 2;
  }
  const std::vector<float> pcm = name == "show" ? music::RenderSoundtrack() : music::RenderShowcase();
  // The samples are interleaved stereo, so two floats make one frame.
  const int64_t frames = static_cast<int64_t>(pcm.size() / 2);
  const std::string error = music::WriteOggVorbis(out, pcm.data(), frames, 2, music::kRate, 0.4f);
  if (!error.empty()) {
    std::fprintf(stderr, "velmora-music: %s\n", error.c_str());
    return 1;
  }
  std::printf("velmora-music: %s, %.1f s\n", out, static_cast<double>(frames) / music::kRate);
  return 0;
}
