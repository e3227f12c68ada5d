// velmora-music OUT.ogg: synthesises the show's soundtrack and writes it as Ogg Vorbis.
#include <cstdio>
#include <string>

#include "tools/music/ogg_writer.h"
#include "tools/music/score.h"
#include "tools/music/synth.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: velmora-music OUT.ogg\n");
    return 2;
  }
  const std::vector<float> pcm = music::RenderSoundtrack();
  const int64_t frames = static_cast<int64_t>(pcm.size() / 2);
  const std::string error = music::WriteOggVorbis(argv[1], pcm.data(), frames, 2, music::kRate, 0.4f);
  if (!error.empty()) {
    std::fprintf(stderr, "velmora-music: %s\n", error.c_str());
    return 1;
  }
  std::printf("velmora-music: %s, %.1f s\n", argv[1], static_cast<double>(frames) / music::kRate);
  return 0;
}
