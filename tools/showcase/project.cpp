// The showcase project. Operators run in file order every frame, so their order is the
// drawing order; each section's keys span its pattern, and scenes are drawn at the
// project time, which their camera and object tracks are keyed in.
#include "tools/showcase/project.h"

#include <nlohmann/json.hpp>

#include "tools/showcase/layers.h"
#include "tools/showcase/scenes.h"
#include "tools/showcase/timeline.h"

namespace showcase {

const char* const kSceneFiles[5] = {"core.3dk", "hall.3dk", "night.3dk", "mirror.3dk", "screens.3dk"};

namespace {

using Json = nlohmann::ordered_json;

// Scene and layer indices of the project.
enum : int32_t { kCore, kHall, kNight, kMirrorScene, kScreens, kHallAgain };
// Screen textures of the player.
enum : int32_t { kPostTexture = 0, kFlareTexture = 1 };
enum : int32_t { kGlowSlot = 255, kFrameSlot = 0 };
enum : int32_t { kEaseLinear = 0, kEaseLingerAtMiddle = 1, kEaseLingerAtEnds = 2 };
enum : int32_t { kAxisX = 0, kAxisZ = 2 };
constexpr int32_t kFull = 1000;  // V of "as it is" for sizes and brightness
// A lightning value that puts its grid far off screen and lets every face be drawn.
constexpr int32_t kLightningOff = 200000;
// The player's rectangles are given for a 1024 x 768 window and scaled to the real one.
constexpr int32_t kWindowW = 1024, kWindowH = 768;
// The engine's glow texture is 8 x 8 pixels.
constexpr int32_t kGlowSize = 8;

Json key(int32_t start, int32_t end, int32_t from, int32_t to, int32_t ease = kEaseLinear) {
  return {{"start", start}, {"end", end}, {"ease", ease}, {"from", from}, {"mid", (from + to) / 2}, {"to", to}};
}
Json keyVia(int32_t start, int32_t end, int32_t from, int32_t mid, int32_t to, int32_t ease) {
  return {{"start", start}, {"end", end}, {"ease", ease}, {"from", from}, {"mid", mid}, {"to", to}};
}
Json steady(int32_t start, int32_t end, int32_t value) { return key(start, end, value, value); }
// V is the project time: scenes and layers play at their own keyed times.
Json clock(int32_t section) {
  return key(SectionStart(section), SectionEnd(section), SectionStart(section), SectionEnd(section));
}
Json during(int32_t section, int32_t value) { return steady(SectionStart(section), SectionEnd(section), value); }

Json op(int32_t type, const std::string& name, Json keys, Json params = Json::object(), int32_t target = 0) {
  Json o = {{"type", type}, {"target", target}, {"name", name}};
  if (!params.empty()) o["params"] = params;
  o["keys"] = keys;
  return o;
}

Json rect(int32_t width, int32_t height) { return {{"x", 0}, {"y", 0}, {"width", width}, {"height", height}}; }
Json buffers(bool stencil) {
  return {{"colour", 1}, {"depth", 1}, {"accum", 0}, {"stencil", stencil ? 1 : 0}};
}
Json drawFlags(bool particles, bool shadows) { return {{"particles", particles ? 1 : 0}, {"shadows", shadows ? 1 : 0}}; }

// Keys that hold V outside the given sections at `value` (a state the sections change).
Json outside(std::initializer_list<int32_t> sections, int32_t value) {
  Json keys = Json::array();
  int32_t from = 0;
  for (int32_t section : sections) {
    if (SectionStart(section) > from) keys.push_back(steady(from, SectionStart(section) - 1, value));
    from = SectionEnd(section) + 1;
  }
  keys.push_back(steady(from, kShowMs, value));
  return keys;
}

// State set up, clearing, and the rotations and lenses, before anything is drawn.
void frameStart(Json* ops) {
  // The lightning leaves its face fraction behind: outside its section a value past every
  // face restores whole objects (its grid lands far away and the clear wipes it).
  ops->push_back(op(4004, "whole faces again", outside({kLightning}, kLightningOff)));
  ops->push_back(op(1, "whole window", {steady(0, kShowMs, kFull)}, {{"rect", rect(kWindowW, kWindowH)}}));
  ops->push_back(op(1000, "clear to ink", {steady(0, kShowMs, kFull)},
                    {{"colour", {22, 25, 31}}, {"buffers", buffers(true)}}));
  Json burst = outside({kParticles, kLightning}, 0);
  burst.push_back(steady(SectionStart(kParticles), SectionStart(kParticles) + 4 * kBarMs / 2 - 1, 0));
  burst.push_back(steady(SectionStart(kParticles) + 4 * kBarMs / 2, SectionEnd(kParticles), 1));
  burst.push_back(steady(SectionStart(kLightning), SectionStart(kLightning) + 2 * kBarMs - 1, 0));
  burst.push_back(steady(SectionStart(kLightning) + 2 * kBarMs, SectionEnd(kLightning), 1));
  ops->push_back(op(4006, "orb bursts", burst));
  Json sparks = outside({kParticles, kLightning}, 0);
  sparks.push_back(during(kParticles, 1));
  sparks.push_back(during(kLightning, 1));
  ops->push_back(op(4001, "sparks from the studs", sparks));
  ops->push_back(op(6, "knot turns",
                    {key(SectionStart(kShadows), SectionEnd(kShadows), 0, 240),
                     key(SectionStart(kPost), SectionEnd(kPost), 0, 180)},
                    {{"object", 1}, {"axis", kAxisZ}, {"all", 0}}, kHall));
  ops->push_back(op(6, "ring rolls", {key(SectionStart(kMirror), SectionEnd(kMirror), 0, 360)},
                    {{"object", 1}, {"axis", kAxisX}, {"all", 0}}, kMirrorScene));
  ops->push_back(op(7, "hall lens", {key(SectionStart(kShadows), SectionEnd(kShadows), 60, 42, kEaseLingerAtEnds)},
                    Json::object(), kHall));
  ops->push_back(op(7, "avenue lens", {key(SectionStart(kPost), SectionEnd(kPost), 78, 58)}, Json::object(),
                    kHallAgain));
}

// The intro and the end: the machine far off; in the intro among the stars, before a wall of lines.
void introAndEnd(Json* ops) {
  ops->push_back(op(1001, "core from afar", {clock(kIntro), clock(kEnd)}, drawFlags(false, false), kCore));
  ops->push_back(op(4005, "stars", {during(kIntro, 0)}));
  ops->push_back(op(4003, "wall of lines",
                    {keyVia(SectionStart(kIntro), SectionEnd(kIntro), 0, 700, 260, kEaseLingerAtMiddle)}));
}

void shadowsAndParticles(Json* ops) {
  ops->push_back(op(1001, "hall with shadows", {clock(kShadows)}, drawFlags(false, true), kHall));
  ops->push_back(op(1001, "core with particles", {clock(kParticles), clock(kLightning)}, drawFlags(true, false), kCore));
  ops->push_back(op(4002, "ring round the core",
                    {key(SectionStart(kParticles), SectionEnd(kLightning), 0, 4000)}));
  Json builds = Json::array();
  for (int32_t half = 0; half < 2; ++half) {
    const int32_t from = SectionStart(kLightning) + half * kPatternMs / 2;
    builds.push_back(key(from, from + kPatternMs / 2 - 1, 0, kFull));
  }
  ops->push_back(op(4004, "lightning builds the core", builds));
}

// Flares and glow: the scene drawn into 8 x 8 pixels for the glow texture; the flares
// tested and drawn over black, kept in a screen texture; the scene drawn; the flares and
// the glow added over it.
void flaresAndGlow(Json* ops) {
  // The glow corner is 8 pixels of a window scaled from 768 rows.
  ops->push_back(op(1, "glow corner", {during(kFlares, kFull)},
                    {{"rect", rect(kGlowSize, kGlowSize * kWindowH / kWindowW + 5)}}));
  ops->push_back(op(1001, "night for the glow", {clock(kFlares)}, drawFlags(false, false), kNight));
  ops->push_back(op(5002, "glow texture", {during(kFlares, kFull)}, {{"slot", kGlowSlot}}));
  ops->push_back(op(1, "whole window for the night", {during(kFlares, kFull)}, {{"rect", rect(kWindowW, kWindowH)}}));
  ops->push_back(op(1000, "black under the flares", {during(kFlares, kFull)},
                    {{"colour", {0, 0, 0}}, {"buffers", buffers(false)}}));
  ops->push_back(op(5001, "flares", {clock(kFlares)}, Json::object(), kNight));
  ops->push_back(op(3000, "keep the flares", {during(kFlares, kFull)},
                    {{"rect", rect(kWindowW, kWindowH)}, {"texture", kFlareTexture}}));
  ops->push_back(op(1000, "clear for the night", {during(kFlares, kFull)},
                    {{"colour", {10, 12, 18}}, {"buffers", buffers(false)}}));
  ops->push_back(op(1001, "night", {clock(kFlares)}, drawFlags(false, false), kNight));
  ops->push_back(op(1005, "flares over the night", {during(kFlares, kFull)},
                    {{"colour", {255, 255, 255}}, {"texture", kFlareTexture}, {"blend", 1}}));
  ops->push_back(op(1002, "glow", {clock(kFlares)}, Json::object(), kGlowLayer));
}

void mirrorAndFeedback(Json* ops) {
  ops->push_back(op(1000, "clear for the mirror", {during(kMirror, kFull)},
                    {{"colour", {22, 25, 31}}, {"buffers", buffers(false)}}));
  ops->push_back(op(5003, "mirror floor", {clock(kMirror)}, {{"mirror", MirrorFloorIndex()}}, kMirrorScene));
  ops->push_back(op(1001, "screens", {clock(kFeedback)}, drawFlags(false, false), kScreens));
  ops->push_back(op(5002, "frame for the screens", {during(kFeedback, kFull)}, {{"slot", kFrameSlot}}));
  ops->push_back(op(1002, "picture in picture", {clock(kFeedback)}, Json::object(), kPictureLayer));
}

// The avenue through the post effects: chromatic scan lines, a zoom blur, then both.
void postEffects(Json* ops) {
  const int32_t from = SectionStart(kPost);
  ops->push_back(op(1001, "avenue", {clock(kPost)}, drawFlags(false, false), kHallAgain));
  ops->push_back(op(3000, "frame for the post effects", {during(kPost, kFull)},
                    {{"rect", rect(kWindowW, kWindowH)}, {"texture", kPostTexture}}));
  ops->push_back(op(2001, "scan lines", {key(from, from + 3 * kBarMs / 2 - 1, 1400, 300, kEaseLingerAtEnds)},
                    {{"texture", kPostTexture}}));
  ops->push_back(op(2002, "zoom blur",
                    {keyVia(from + 3 * kBarMs / 2, from + 3 * kBarMs - 1, 0, kFull, 200, kEaseLingerAtMiddle)},
                    {{"texture", kPostTexture}}));
  ops->push_back(op(2003, "both at once", {key(from + 3 * kBarMs, SectionEnd(kPost), 900, 0)},
                    {{"texture", kPostTexture}}));
}

void layersOnTop(Json* ops) {
  ops->push_back(op(1002, "title", {clock(kIntro)}, Json::object(), kTitleLayer));
  for (int32_t section = kShadows; section < kEnd; ++section)
    ops->push_back(op(1002, "caption " + std::to_string(section - kShadows), {clock(section)}, Json::object(),
                      kFirstCaptionLayer + section - kShadows));
  Json flashes = Json::array();
  for (int32_t section = kShadows; section < kSectionCount; ++section)
    flashes.push_back(key(SectionStart(section) - 1, SectionStart(section) + kFlashMs, SectionStart(section) - 1,
                          SectionStart(section) + kFlashMs));
  ops->push_back(op(1002, "downbeat flashes", flashes, Json::object(), kFlashLayer));
  ops->push_back(op(1002, "end card", {clock(kEnd)}, Json::object(), kEndLayer));
  ops->push_back(op(1004, "grain",
                    {key(SectionStart(kIntro), SectionEnd(kIntro), 90, 30),
                     key(SectionStart(kEnd), SectionEnd(kEnd), 50, 0)}));
}

}  // namespace

std::string ProjectJson() {
  Json project;
  project["name"] = "velmora engine showcase";
  project["preserved"] = {0, 0, 0, 0};
  Json scenes = Json::array();
  for (const char* file : kSceneFiles) scenes.push_back(std::string("C:\\velmora\\showcase\\") + file);
  // The colonnade once more under another path: the scene cache serves it.
  scenes.push_back(std::string("D:\\party\\") + kSceneFiles[kHall]);
  project["scenes"] = scenes;
  Json layers = Json::array();
  for (const LayerFile& file : ShowcaseLayers()) layers.push_back(file.name);
  project["layers"] = layers;
  Json ops = Json::array();
  frameStart(&ops);
  introAndEnd(&ops);
  shadowsAndParticles(&ops);
  flaresAndGlow(&ops);
  mirrorAndFeedback(&ops);
  postEffects(&ops);
  layersOnTop(&ops);
  project["operators"] = ops;
  return project.dump(2) + "\n";
}

}  // namespace showcase
