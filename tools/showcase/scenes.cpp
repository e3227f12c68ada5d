// The five showcase scenes. Sizes: the core machine stands on a floor 520 units across
// inside the lightning's cylinder of radius 140; the colonnade runs 1100 units along x;
// the other scenes fit in a circle of about 300. Camera keys are project milliseconds,
// since the project draws every scene at its own project time. z is up.
#include "tools/showcase/scenes.h"

#include <cmath>

#include "tools/showcase/timeline.h"

namespace showcase {

namespace {

constexpr double kTau = 6.28318530717958647692;

// The palette of the group's productions, and light versions of it.
constexpr _3DK_RGB kLime{0.843f, 0.875f, 0.129f};
constexpr _3DK_RGB kSilver{0.655f, 0.663f, 0.675f};
constexpr _3DK_RGB kCyan{0.31f, 0.788f, 0.937f};
constexpr _3DK_RGB kWhite{1, 1, 1};
constexpr _3DK_RGBA kInkFog{0.086f, 0.098f, 0.122f, 1};

_3DK_RGB scaled(_3DK_RGB c, float s) { return {c.r * s, c.g * s, c.b * s}; }
_3DK_KEYVECTOR key(int32_t ms, float x, float y, float z) { return {ms, x, y, z}; }

// A material lit in one palette colour, optionally textured.
MaterialSpec paint(const std::string& name, _3DK_RGB colour, const std::string& texture = "") {
  MaterialSpec m;
  m.name = name;
  m.texture = texture;
  m.ambient = scaled(colour, 0.25f);
  m.diffuse = colour;
  m.specular = {0.9f, 0.9f, 0.9f};
  return m;
}

// A floor: tiles repeated `tiles` times.
MaterialSpec floorPaint(_3DK_RGB colour, const std::string& texture, float tiles) {
  MaterialSpec m = paint("floor", colour, texture);
  m.tiles = tiles;
  return m;
}

// An unlit material that shows its colour (and texture) as it is.
MaterialSpec glowing(const std::string& name, _3DK_RGB colour, const std::string& texture = "") {
  MaterialSpec m = paint(name, colour, texture);
  m.lit = false;
  m.ambient = colour;
  return m;
}

// A chrome material: a dark base with the environment map over it.
MaterialSpec chrome(const std::string& name, _3DK_RGB tint, float reflect) {
  MaterialSpec m = paint(name, scaled(tint, 0.8f), "metal.png");
  m.ambient = scaled(tint, 0.35f);
  m.envmap = "chrome_env.png";
  m.envcolor = tint;
  m.envalpha = reflect;
  m.shine = 90;
  return m;
}

// An object whose shape is already in place, turning about `pivot`.
// Glass: lit, a third opaque, blended over what is behind it, not hiding it in depth.
MaterialSpec glass(const std::string& name, _3DK_RGB colour) {
  MaterialSpec m = paint(name, colour);
  m.alpha = 0.3f;
  m.blend = kBlendAlpha;
  m.depthtest = kDepthRead;
  m.shine = 120;
  return m;
}

ObjectSpec inPlace(const std::string& name, Shape shape, int32_t material, _3DK_VECTOR pivot) {
  ObjectSpec o;
  o.name = name;
  o.shape = std::move(shape);
  o.material = material;
  o.pivot = pivot;
  return o;
}

// An object whose shape is made about the origin, moved to its pivot.
ObjectSpec object(const std::string& name, Shape shape, int32_t material, _3DK_VECTOR pivot) {
  shape.Move(pivot);
  return inPlace(name, std::move(shape), material, pivot);
}

// Offsets that carry an object round a circle of `radius` (starting at angle `phase`)
// over the time range, `steps` linear segments a turn.
std::vector<_3DK_KEYVECTOR> orbit(float radius, float phase, float height, int32_t fromMs, int32_t toMs, float turns,
                                  int32_t steps) {
  std::vector<_3DK_KEYVECTOR> keys;
  const int32_t count = int32_t(std::lround(turns * float(steps)));
  for (int32_t i = 0; i <= count; ++i) {
    const double a = phase + kTau * turns * i / count;
    const int32_t ms = fromMs + int32_t(std::lround(double(toMs - fromMs) * i / count));
    keys.push_back(key(ms, float(radius * std::cos(a)), float(radius * std::sin(a)), height));
  }
  return keys;
}

LightSpec light(const std::string& name, _3DK_VECTOR pos, _3DK_RGB diffuse) {
  LightSpec l;
  l.name = name;
  l.pos = pos;
  l.diffuse = diffuse;
  l.ambient = scaled(diffuse, 0.12f);
  l.specular = kWhite;
  return l;
}

// Fountains of the core scene, one per colorattrib effect: fade out, shrink, fade in, grow.
ObjectSpec fountain(int32_t index, uint8_t colorattrib, _3DK_RGB colour, int32_t material) {
  const double a = kTau * (index + 0.5) / 4;
  const _3DK_VECTOR at{float(62 * std::cos(a)), float(62 * std::sin(a)), 4};
  ObjectSpec o = object("fountain" + std::to_string(index + 1), Torus(9, 2.5f, 16, 6), material, at);
  ParticleSpec& p = o.particles;
  p.enabled = true;
  p.velocity = {float(0.35 * std::cos(a)), float(0.35 * std::sin(a)), 1.6f};
  p.spread = {0.6f, 0.6f, 0.5f};
  p.colour = colour;
  p.colorattrib = colorattrib;
  p.fade = 0.018f;
  p.size = 9;
  p.perFrame = 3;
  p.texture = "spark.png";
  return o;
}

// A stud of the inner ring; three of them throw sparks when the random sparks pick them.
ObjectSpec stud(int32_t index, int32_t material) {
  const double a = kTau * index / 15;
  const _3DK_VECTOR at{float(120 * std::cos(a)), float(120 * std::sin(a)), 0};
  ObjectSpec o = object("stud" + std::to_string(index), Cylinder(4, 10, 8), material, at);
  o.pivot.z = 10;
  ParticleSpec& p = o.particles;
  p.velocity = {float(-0.8 * std::cos(a)), float(-0.8 * std::sin(a)), 1.2f};
  p.spread = {2.4f, 2.4f, 1.6f};
  p.colour = kLime;
  p.colorattrib = 3;
  p.fade = 0.06f;
  p.size = 5;
  p.perFrame = 24;
  p.texture = "spark.png";
  return o;
}

}  // namespace

SceneSpec CoreScene() {
  SceneSpec s;
  s.name = "core";
  s.fovDegrees = 55;
  s.farPlane = 6000;
  enum { kChrome, kElectrode, kFountain, kCrystal, kOrb, kFloor, kGlass };
  s.materials = {chrome("core chrome", kSilver, 0.55f), paint("electrode", kLime, "metal.png"),
                 glowing("fountain ring", kCyan), paint("crystal", kSilver, "metal.png"),
                 glowing("orb", kCyan), floorPaint(kWhite, "floor.png", 4), glass("dome glass", kCyan)};
  s.materials[kCrystal].ambient = scaled(kSilver, 0.4f);

  s.objects.push_back(object("core", Sphere(38, 24, 32), kChrome, {0, 0, 50}));
  for (int32_t i = 0; i < 4; ++i) {
    const double a = kTau * (i + 0.5) / 4 + kTau / 8;
    ObjectSpec e = object("electrode" + std::to_string(i + 1), Cylinder(5, 72, 12), kElectrode,
                          {float(100 * std::cos(a)), float(100 * std::sin(a)), 0});
    e.pivot.z = 72;  // the bolts start at the tip
    s.objects.push_back(e);
  }
  const _3DK_RGB fountainColours[4] = {kLime, kCyan, kWhite, kLime};
  const uint8_t effects[4] = {1, 2, 4, 8};
  for (int32_t i = 0; i < 4; ++i) s.objects.push_back(fountain(i, effects[i], fountainColours[i], kFountain));
  // The crystals of the outer ring are one object (fewer draws); the indices up to 98
  // are kept by hidden spare objects, since the orb and the sparks have fixed indices.
  Shape crystals;
  for (int32_t i = 0; i < 90; ++i) {
    const double a = kTau * i / 90;
    const float height = float(6 + 5 * std::sin(a * 7));
    Shape crystal = Box({2.5f, 2.5f, height});
    crystal.Move({float(190 * std::cos(a)), float(190 * std::sin(a)), height});
    crystals.Append(crystal);
  }
  s.objects.push_back(object("crystals", crystals, kCrystal, {0, 0, 0}));
  while (int32_t(s.objects.size()) < kCoreOrb) {
    ObjectSpec spare = object("spare" + std::to_string(s.objects.size()), Box({1, 1, 1}), kCrystal, {0, 0, -50});
    spare.visible = false;
    s.objects.push_back(spare);
  }
  ObjectSpec orb = object("orb", Sphere(9, 10, 16), kOrb, {0, 0, 118});
  orb.particles = {true, {0, 0, 0.4f}, {3.2f, 3.2f, 3.2f}, kCyan, 2, 1, 0.035f, 8, 16, "spark.png"};
  orb.particles.enabled = false;
  s.objects.push_back(orb);
  for (int32_t i = 0; i < 15; ++i) s.objects.push_back(stud(i, kElectrode));
  s.objects.push_back(object("floor", Floor(260, 8, 1), kFloor, {0, 0, 0}));
  // The glass dome round the core: transparent, drawn in a later pass than the rest.
  ObjectSpec dome = object("dome", Sphere(52, 16, 24), kGlass, {0, 0, 50});
  dome.pass = 1;
  s.objects.push_back(dome);

  s.lights = {light("key", {180, 120, 260}, {1, 0.97f, 0.92f}), light("rim", {-220, -160, 90}, kCyan)};
  // Intro: in from far away along y; particles and lightning: a slow swing on the x side;
  // the end: far back and high.
  s.campos = {key(0, 40, 950, 300),         key(8000, 0, 430, 120),         key(16000, 300, 190, 150),
              key(24000, 250, -160, 110),   key(28000, 230, -60, 170),       key(32000, 320, 80, 230),
              key(64000, 380, -40, 260),    key(72000, 620, 240, 420)};
  s.camtarget = {key(0, 0, 0, 60), key(16000, 0, 0, 50), key(32000, 0, 0, 60), key(72000, 0, 0, 40)};
  return s;
}

SceneSpec HallScene() {
  SceneSpec s;
  s.name = "hall";
  s.fovDegrees = 50;
  s.viewdistance = 520;
  s.lightfactor = 0.3f;
  enum { kFloor, kPillar, kKnot, kBlock };
  s.materials = {floorPaint(kWhite, "stone.png", 16), paint("pillar", kSilver, "metal.png"),
                 chrome("knot", kLime, 0.45f), paint("block", kCyan, "metal.png")};
  s.materials[kKnot].diffuse = kLime;
  ObjectSpec floor = object("floor", Floor(700, 12, 1), kFloor, {500, 0, 0});
  floor.fog = true;
  floor.fogparam = {0.004f, 120, 520};
  floor.fogcolor = kInkFog;
  s.objects.push_back(floor);
  ObjectSpec knot = object("knot", Knot(46, 9, 2, 3, 96, 8), kKnot, {0, 0, 62});
  knot.castshadow = true;
  s.objects.push_back(knot);
  // Pillars in pairs across the avenue, one object a pair, culled beyond the view distance.
  for (int32_t i = 0; i < 14; ++i) {
    const float x = float(-80 + 80 * i);
    Shape pair = Cylinder(8, 110, 12), right = Cylinder(8, 110, 12);
    pair.Move({0, -70, 0});
    right.Move({0, 70, 0});
    pair.Append(right);
    ObjectSpec p = object("pillars" + std::to_string(i), pair, kPillar, {x, 0, 0});
    p.distancecull = kCullBeyondViewDistance;
    p.fog = true;
    p.fogparam = floor.fogparam;
    p.fogcolor = kInkFog;
    s.objects.push_back(p);
  }
  for (int32_t i = 0; i < 4; ++i) {
    ObjectSpec b = object("block" + std::to_string(i), Box({7, 7, 7}), kBlock, {0, 0, 20});
    b.track = orbit(90, float(kTau * i / 4), 0, SectionStart(kShadows), SectionEnd(kShadows), 1, 16);
    b.castshadow = true;
    s.objects.push_back(b);
  }
  // The sun stands high and far: shadow volumes widen with their distance from the light,
  // and narrow volumes cost little to fill.
  LightSpec sun = light("sun", {0, 0, 700}, {1, 0.96f, 0.9f});
  sun.keys = {key(SectionStart(kShadows), -600, -250, 650), key(SectionStart(kShadows) + 4000, 150, 550, 600),
              key(SectionEnd(kShadows), 600, -150, 650), key(SectionStart(kPost), 200, 0, 800)};
  s.lights = {sun, light("fill", {400, 0, 150}, scaled(kCyan, 0.5f))};
  s.campos = {key(SectionStart(kShadows), -210, 170, 120), key(SectionEnd(kShadows), 190, 200, 140),
              key(SectionStart(kPost), -140, 0, 46), key(SectionEnd(kPost), 820, 0, 40)};
  s.camtarget = {key(SectionStart(kShadows), 0, 0, 40), key(SectionEnd(kShadows), 0, 0, 45),
                 key(SectionStart(kPost), 200, 0, 50), key(SectionEnd(kPost), 1200, 0, 40)};
  return s;
}

SceneSpec NightScene() {
  SceneSpec s;
  s.name = "night";
  s.fovDegrees = 55;
  enum { kFloor, kStone, kRim, kFlareLime, kFlareCyan, kFlareWhite };
  s.materials = {floorPaint(scaled(kWhite, 0.5f), "floor.png", 6), paint("stone", scaled(kSilver, 0.7f), "metal.png"),
                 glowing("rim", kCyan), glowing("flare lime", kLime, "flare.png"),
                 glowing("flare cyan", kCyan, "flare.png"), glowing("flare white", kWhite, "flare.png")};
  for (int32_t m : {kFlareLime, kFlareCyan, kFlareWhite}) s.materials[size_t(m)].flaresize = 26;
  s.objects.push_back(object("floor", Floor(320, 8, 1), kFloor, {0, 0, 0}));
  s.objects.push_back(object("monolith", Box({14, 5, 60}), kStone, {0, 0, 60}));
  s.objects.push_back(object("rim", Box({15, 5.5f, 1.2f}), kRim, {0, 0, 121}));
  Shape stones;
  for (int32_t i = 0; i < 6; ++i) {
    const double a = kTau * i / 6;
    Shape stone = Cylinder(6, 52, 12);
    stone.Move({float(75 * std::cos(a)), float(75 * std::sin(a)), 0});
    stones.Append(stone);
  }
  s.objects.push_back(object("stones", stones, kStone, {0, 0, 0}));
  const int32_t flareMaterials[4] = {kFlareLime, kFlareCyan, kFlareWhite, kFlareCyan};
  for (int32_t i = 0; i < 4; ++i) {
    ObjectSpec f = object("flare" + std::to_string(i), Sphere(1.5f, 4, 6), flareMaterials[i], {0, 0, 0});
    f.track = orbit(105 + 12.f * float(i), float(kTau * i / 4), 24 + 14.f * float(i), SectionStart(kFlares),
                    SectionEnd(kFlares), i % 2 ? -1.f : 1.f, 24);
    s.objects.push_back(f);
  }
  s.lights = {light("moon", {120, 200, 260}, scaled(kSilver, 0.8f)), light("glow", {0, 0, 130}, kCyan)};
  s.campos = {key(SectionStart(kFlares), 280, 110, 70), key(SectionEnd(kFlares), 250, -120, 95)};
  s.camtarget = {key(SectionStart(kFlares), 0, 0, 45), key(SectionEnd(kFlares), 0, 0, 50)};
  return s;
}

int32_t MirrorFloorIndex() { return 0; }

SceneSpec MirrorScene() {
  SceneSpec s;
  s.name = "mirror";
  s.fovDegrees = 55;
  enum { kMirror, kChrome, kLimeChrome, kBand };
  // The mirror is added over the reflection (see-through): a dim sheen of tiles.
  MaterialSpec mirror = floorPaint(scaled(kSilver, 0.35f), "floor.png", 5);
  mirror.name = "mirror";
  mirror.ambient = scaled(kCyan, 0.12f);
  mirror.blend = kBlendAdd;
  MaterialSpec band = glowing("band", kWhite, "stripes.png");
  s.materials = {mirror, chrome("chrome", kSilver, 0.85f), chrome("lime chrome", kLime, 0.7f), band};
  s.objects.push_back(object("mirror", Floor(300, 10, 1), kMirror, {0, 0, 0}));
  s.objects.push_back(object("ring", Torus(34, 9, 40, 16), kChrome, {0, 0, 48}));
  s.objects.push_back(object("heart", Sphere(16, 14, 20), kLimeChrome, {0, 0, 48}));
  ObjectSpec bandObject = object("band", Cylinder(58, 10, 48, false), kBand, {0, 0, 20});
  bandObject.cull = false;
  bandObject.texscroll = {0, 0.00025f, 0};
  s.objects.push_back(bandObject);
  for (int32_t i = 0; i < 5; ++i) {
    ObjectSpec cube = object("cube" + std::to_string(i), Box({6, 6, 6}), i % 2 ? kLimeChrome : kChrome, {0, 0, 14});
    cube.track = orbit(95, float(kTau * i / 5), 8 * float(i % 2), SectionStart(kMirror), SectionEnd(kMirror), 0.5f, 20);
    s.objects.push_back(cube);
  }
  s.lights = {light("key", {150, 100, 200}, kWhite), light("cyan", {-160, -40, 60}, kCyan),
              light("lime", {40, -180, 40}, scaled(kLime, 0.7f))};
  s.campos = {key(SectionStart(kMirror), 230, 120, 70), key(SectionStart(kMirror) + 4000, 60, 240, 60),
              key(SectionEnd(kMirror), -170, 190, 95)};
  s.camtarget = {key(SectionStart(kMirror), 0, 0, 30), key(SectionEnd(kMirror), 0, 0, 36)};
  return s;
}

SceneSpec ScreensScene() {
  SceneSpec s;
  s.name = "screens";
  s.fovDegrees = 60;
  enum { kScreen, kFrame, kKnot, kFloor };
  MaterialSpec screen = glowing("screen", kWhite, "$framebuffer$.jpg");
  s.materials = {screen, paint("frame", scaled(kSilver, 0.6f), "metal.png"), chrome("knot", kCyan, 0.6f),
                 floorPaint(scaled(kWhite, 0.6f), "floor.png", 6)};
  // Fifteen screens on an arc, turned to face the middle, each in a frame just behind it:
  // all screens one object, all frames another.
  Shape screens, frames;
  for (int32_t row = 0; row < 3; ++row)
    for (int32_t column = 0; column < 5; ++column) {
      const double a = kTau * (column - 2) / 14;
      const _3DK_VECTOR at{float(-150 * std::cos(a)), float(150 * std::sin(a)), 22 + 44.f * float(row)};
      Shape panel = Box({1, 28, 19}), frame = Box({2, 30, 21});
      panel.TurnAboutZ(-a);
      frame.TurnAboutZ(-a);
      panel.Move(at);
      frame.Move({at.x - 2 * float(std::cos(a)), at.y + 2 * float(std::sin(a)), at.z});
      screens.Append(panel);
      frames.Append(frame);
    }
  s.objects.push_back(inPlace("screens", screens, kScreen, {-150, 0, 66}));
  s.objects.push_back(inPlace("frames", frames, kFrame, {-150, 0, 66}));
  ObjectSpec knot = object("knot", Knot(26, 6, 3, 2, 120, 8), kKnot, {0, 0, 66});
  knot.track = {key(SectionStart(kFeedback), 0, 0, -8), key(SectionStart(kFeedback) + 4000, 0, 0, 8),
                key(SectionEnd(kFeedback), 0, 0, -8)};
  s.objects.push_back(knot);
  s.objects.push_back(object("floor", Floor(260, 6, 1), kFloor, {0, 0, 0}));
  s.lights = {light("key", {80, 120, 200}, kWhite), light("cyan", {-60, -120, 40}, kCyan)};
  s.campos = {key(SectionStart(kFeedback), 150, 40, 70), key(SectionEnd(kFeedback), 40, -60, 80)};
  s.camtarget = {key(SectionStart(kFeedback), -150, 0, 66), key(SectionEnd(kFeedback), -150, 20, 60)};
  return s;
}

}  // namespace showcase
