// The effect player: key evaluation over the operators of a project, one function per
// operator type, and the textures, tables and programs they share.
#include "engine/effects/player.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <string>

#include "engine/effects/loader.h"
#include "engine/effects/operators.h"
#include "engine/effects/track_binding.h"
#include "engine/scene/frame.h"
#include "engine/host.h"
#include "engine/scene/framebuffer.h"
#include "engine/scene/render.h"
#include "engine/scene/tracks.h"
#include "framework/base/file.h"
#include "framework/base/log.h"
#include "runtime/gl.h"
#include "runtime/ife/ife.h"
#include "runtime/shader/shader.h"

namespace {

// Plays an effect project: RunProject walks the operators in stored order and, for each key active
// at the given time, works out a value and passes it to the function for that operator's type. The
// functions draw, or change the scenes, through the fixed OpenGL pipeline and hand results on
// through GL state, the window's pixels and the textures in the one shared player state, so
// operator order matters. StartPlayer must run first, with a GL context current, and StopPlayer
// deletes what it made. checkProject marks operators with bad indices as skipped, which is why the
// functions index scenes, objects and layers without checks of their own.
constexpr float kReferenceWidth = 1024, kReferenceHeight = 768;
constexpr int32_t kNoiseChoices = 31;  // the last noise texture is never chosen
// Star coordinates are random(5000) - 3000, so they run from -3000 to 1999 on each axis.
constexpr int32_t kStarRange = 5000, kStarOffset = 3000, kStarGreyRange = 1000;
// Each spark is on with a chance of 1 in 40; any hit value from 0 to 39 would give the same odds.
constexpr int32_t kSparkChance = 40, kSparkHit = 20;
enum { kPostShaders = 2 };

// The defaults are also the stopped state: StopPlayer assigns a fresh PlayerState, so a new field
// needs a default that means nothing is held.
struct PlayerState {
  float scaleX = 1, scaleY = 1;
  int32_t width = 0, height = 0;
  uint32_t noise[kPlayerNoiseTextures] = {};
  uint32_t screen[kVqxScreenTextures] = {};
  uint32_t small[kPlayerSmallTextures] = {};
  std::vector<float> starX, starY, starZ, starW;
  uint32_t layerFrameBuffer0 = 0, layerGlow = 0;  // what layer animations draw for "RT" and "GLOW"
  // These own their programs; a slot goes through DeleteShader before it is overwritten.
  ShaderBuild post[kPostShaders];
  std::vector<std::string> shaderErrors;  // of the last build of the post-effect programs
  // The operators the range checks passed, for the project last run.
  const VQX_Operator* checkedOperators = nullptr;
  // -1 matches no real operator count, so the first run performs the check even for an empty
  // project.
  int32_t checkedCount = -1;
  std::vector<uint8_t> skip;
  bool timing = false;
  std::vector<PlayerOperatorTime> times;
  // Borrowed from the caller and never deleted here; it must stay alive while set. Null means that
  // all values come from the keys.
  SyncDriver* tracks = nullptr;
  double row = 0;  // the row of the project time being drawn
};
PlayerState player;

// What an operator function works with.
struct OperatorCall {
  VQX_Project* project;
  // Refers to the element in the project's own array, not a copy; picture finds its texture from
  // this address.
  const VQX_Operator& op;
  int32_t index;
  float v;
  uint16_t w(int32_t offset) const { return VqxWord(op.params, offset); }
  uint8_t p(int32_t offset) const { return op.params[offset]; }
  // Not checked here: checkProject has already compared the target with the scene count for types
  // whose target is a scene.
  _3DK_SCENE* scene() const { return &project->scenes[op.target]; }
  _3DK_SCENE* firstScene() const { return &project->scenes[0]; }
  // Most values count in thousandths, so V = 500 means half brightness, size or opacity.
  float fraction() const { return v / 1000; }
};

int32_t nearest(double x) { return static_cast<int32_t>(std::lround(x)); }

// Leaves the new texture bound. The format serves both as the stored format and as the layout of
// the pixels.
uint32_t makeTexture(int32_t width, int32_t height, GLenum format, const uint8_t* pixels, bool clamp) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // The default minifying filter expects mipmaps, and none are made, so without this line the
  // texture would be incomplete and not be applied.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  if (clamp) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  // Rows are tightly packed. An RGB row 1366 pixels wide has 4098 bytes, and the default alignment
  // of 4 would read each row from a shifted place.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
  return texture;
}

void makeNoiseTextures() {
  // One buffer serves all the textures, because glTexImage2D has copied the bytes by the time it
  // returns.
  std::vector<uint8_t> bytes(kPlayerNoiseSize * kPlayerNoiseSize);
  for (uint32_t& texture : player.noise) {
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(EngineGetHost().random(256));
    texture = makeTexture(kPlayerNoiseSize, kPlayerNoiseSize, GL_LUMINANCE, bytes.data(), false);
  }
}

void makeRgbTextures(uint32_t* textures, int32_t count, int32_t width, int32_t height) {
  // Zeros make the textures black until an operator copies a frame into them.
  std::vector<uint8_t> zeros(static_cast<size_t>(width) * height * 3);
  for (int32_t i = 0; i < count; ++i) textures[i] = makeTexture(width, height, GL_RGB, zeros.data(), true);
}

void fillStars() {
  for (auto* table : {&player.starX, &player.starY, &player.starZ, &player.starW}) table->resize(kPlayerStars);
  for (int32_t i = 0; i < kPlayerStars; ++i) {
    player.starX[i] = static_cast<float>(EngineGetHost().random(kStarRange) - kStarOffset);
    player.starY[i] = static_cast<float>(EngineGetHost().random(kStarRange) - kStarOffset);
    player.starZ[i] = static_cast<float>(EngineGetHost().random(kStarRange) - kStarOffset);
    // Gives a grey from 0.5 to just under 1, so no star is darker than half brightness.
    player.starW[i] = static_cast<float>(EngineGetHost().random(kStarGreyRange)) / 2000 + 0.5f;
  }
}

// The names of the engine's frame-buffer slot 0 and glow texture for the layer animations;
// their images come with the first engine copy (zeroed, then copied into), so until then
// an "RT" or "GLOW" layer draws as with no texture, in its plain colour.
void takeEngineTextures() {
  player.layerFrameBuffer0 = FrameBufferTexture(0);
  player.layerGlow = GlowTexture();
}

void deletePostPrograms() {
  for (ShaderBuild& p : player.post) DeleteShader(&p);
  player.shaderErrors.clear();
}

// Builds the post-effect programs whose files exist; a slot whose files are gone has no
// program, and a build with errors keeps the slot's last good program.
void loadPostPrograms() {
  // Cleared first, so the list describes the latest build alone.
  player.shaderErrors.clear();
  for (int32_t i = 0; i < kPostShaders; ++i) {
    const std::string stem = "shaders/post" + std::to_string(i + 1);
    const std::string vertex = stem + ".vert", pixel = stem + ".frag";
    if (SYS_FileExist(vertex.c_str()) != 0 || SYS_FileExist(pixel.c_str()) != 0) {
      DeleteShader(&player.post[i]);
      continue;
    }
    // The new program is built beside the old one, which is deleted only once the new one is
    // usable. The slot then takes over the build's handles, so build itself is not deleted on that
    // path.
    ShaderBuild build = BuildShader(ShortString(vertex), ShortString(pixel));
    if (build.Usable()) {
      DeleteShader(&player.post[i]);
      player.post[i] = build;
      continue;
    }
    // The messages are copied out before DeleteShader gets the failed build.
    player.shaderErrors.insert(player.shaderErrors.end(), build.errors.begin(), build.errors.end());
    DeleteShader(&build);
  }
}

// Always ends with the modelview matrix selected, so callers that go on to change another matrix
// must select it themselves.
void resetMatrices(std::initializer_list<GLenum> modes = {GL_PROJECTION, GL_MODELVIEW, GL_TEXTURE}) {
  for (GLenum mode : modes) {
    glMatrixMode(mode);
    glLoadIdentity();
  }
  glMatrixMode(GL_MODELVIEW);
}

// The full-screen quad: identity modelview and projection (the texture matrix stays),
// lighting off, the colour as the caller set it.
void fullScreenQuad() {
  // The texture matrix is left out, so a caller that needs it plain resets it beforehand. Texture
  // corner (0, 0) goes to the bottom left, matching how glCopyTexImage2D stores the window, so a
  // copied frame appears upright.
  resetMatrices({GL_PROJECTION, GL_MODELVIEW});
  glDisable(GL_LIGHTING);
  glBegin(GL_QUADS);
  glTexCoord2f(1, 1), glVertex2f(1, 1);
  glTexCoord2f(0, 1), glVertex2f(-1, 1);
  glTexCoord2f(0, 0), glVertex2f(-1, -1);
  glTexCoord2f(1, 0), glVertex2f(1, -1);
  glEnd();
}

// The texture stays bound afterwards; copyFrame and twoPassPostEffect rely on that to copy the
// window into it.
void bindScreenTexture(int32_t index) {
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, player.screen[index]);
}

// Copies a window area into the bound texture as RGB; an empty or negative area copies nothing.
void copyWindowArea(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  // This redefines the whole image, so the texture takes on the size of the copied area, and
  // drawing it later stretches just that area.
  glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, x, y, width, height, 0);
}

// Turns off culling and the depth test. Blending stays as the caller set it, which noise,
// texturedOverlay and picture depend on.
void noBlendNoCull() {
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
}

// The operator functions, one per type.

void viewport(const OperatorCall& c) {
  // Only the size is scaled, by V and by the window's ratio to 1024 x 768; the position is in
  // window pixels. With V = 1000 in a window 1280 wide, a width of 1024 becomes 1280.
  glViewport(c.w(0), c.w(2), nearest(c.fraction() * c.w(4) * player.scaleX),
             nearest(c.fraction() * c.w(6) * player.scaleY));
}

void objectRotation(const OperatorCall& c) {
  _3DK_SCENE* scene = c.scene();
  const bool all = c.p(3) == 1;
  // One loop serves both cases: without the flag it runs once, for the object in w(0). The angle
  // is written into the scene, so it stays for later operators and frames until something sets it
  // again.
  for (int32_t i = all ? 0 : c.w(0); i < (all ? scene->objectcount : c.w(0) + 1); ++i) {
    _3DK_VECTOR& r = scene->objects[i].rotation;
    (c.p(2) == 0 ? r.x : c.p(2) == 1 ? r.y : r.z) = c.v;
  }
}

// The scene keeps its field of view in radians: V = 60 is stored as about 1.047.
void cameraLens(const OperatorCall& c) { c.scene()->camerafov = c.v * std::numbers::pi_v<float> / 180; }

void clear(const OperatorCall& c) {
  const float f = c.fraction();
  float rgb[3] = {static_cast<float>(c.p(0)), static_cast<float>(c.p(1)), static_cast<float>(c.p(2))};
  // The tracks see the colour in the 0 to 255 scale, before it is divided and multiplied by V /
  // 1000.
  if (player.tracks) player.tracks->ClearColour(c.index, player.row, rgb);
  glClearColor(rgb[0] / 255 * f, rgb[1] / 255 * f, rgb[2] / 255 * f, f);
  GLbitfield mask = 0;
  if (c.p(3) == 1) mask |= GL_COLOR_BUFFER_BIT;
  if (c.p(4) == 1) mask |= GL_DEPTH_BUFFER_BIT;
  if (c.p(5) == 1) mask |= GL_ACCUM_BUFFER_BIT;
  if (c.p(6) == 1) mask |= GL_STENCIL_BUFFER_BIT;
  // With no flag set the clear colour still changes, and later clears such as the one in
  // postEffect use it.
  if (mask) glClear(mask);
}

// While camera tracks drive some components, the scene's camera is swapped for a fixed one
// at the driven eye and target for the draw, and put back afterwards.
class TrackedCamera {
 public:
  // Needs player.tracks to be set. It starts from the scene's own eye and target at this time, so
  // components without a track keep their normal motion.
  TrackedCamera(_3DK_SCENE* scene, int32_t op, float time) : scene_(scene) {
    _3DK_VECTOR eye, target;
    CameraAt(scene, time, &eye, &target);
    float e[3] = {eye.x, eye.y, eye.z}, t[3] = {target.x, target.y, target.z};
    const size_t usedBefore = player.tracks->Used().size();
    player.tracks->Camera(op, player.row, e, t);
    // A grown list of used tracks is the sign that some camera track applied. Otherwise the scene
    // is left alone and the destructor has nothing to restore.
    if (player.tracks->Used().size() == usedBefore) return;
    saved_ = {scene->campos, scene->camtarget, scene->camposease, scene->camtargetease, scene->camposcount,
              scene->camtargetcount};
    eye_ = {0, e[0], e[1], e[2]};
    target_ = {0, t[0], t[1], t[2]};
    // The scene now points into this object, so the object must stay in place and outlive the
    // draw.
    scene->campos = &eye_;
    scene->camtarget = &target_;
    scene->camposease = &still_;
    scene->camtargetease = &still_;
    // With a single key there is no motion between keys, and the camera stays at the driven
    // position whatever the scene time.
    scene->camposcount = scene->camtargetcount = 1;
    swapped_ = true;
  }
  // Without this the scene would keep pointers into an object that no longer exists.
  ~TrackedCamera() {
    if (!swapped_) return;
    scene_->campos = saved_.campos;
    scene_->camtarget = saved_.camtarget;
    scene_->camposease = saved_.camposease;
    scene_->camtargetease = saved_.camtargetease;
    scene_->camposcount = saved_.camposcount;
    scene_->camtargetcount = saved_.camtargetcount;
  }
  // A copy would hold its own keys while the scene points at the first object's, and both would
  // restore the scene.
  TrackedCamera(const TrackedCamera&) = delete;
  TrackedCamera& operator=(const TrackedCamera&) = delete;

 private:
  _3DK_SCENE* scene_;
  struct Saved {
    _3DK_KEYVECTOR *campos, *camtarget;
    _3DK_VECTOR *camposease, *camtargetease;
    int32_t camposcount, camtargetcount;
  } saved_{};
  _3DK_KEYVECTOR eye_{}, target_{};
  _3DK_VECTOR still_{};
  bool swapped_ = false;
};

// Draws into the frame the operators before it made: no fresh modelview, no clear.
void drawScene(const OperatorCall& c) {
  SceneFrameOptions options;
  options.startsFrame = false;
  options.shadows = c.p(2) == 1;
  options.particles = c.p(1) == 1;
  if (!player.tracks) return DrawSceneFrame(c.scene(), c.v, options);
  // A named variable, so the swapped camera lasts through the draw below and is put back at the
  // closing brace.
  TrackedCamera camera(c.scene(), c.index, c.v);
  DrawSceneFrame(c.scene(), c.v, options);
}

void drawLayer(const OperatorCall& c) { IfeDraw(&c.project->layers[c.op.target], c.v); }

void noise(const OperatorCall& c) {
  // A new texture is picked at each call, which makes the noise flicker from frame to frame.
  glBindTexture(GL_TEXTURE_2D, player.noise[EngineGetHost().random(kNoiseChoices)]);
  glEnable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  resetMatrices();
  glEnable(GL_BLEND);
  // The noise is added to the frame: V = 250 brightens a pixel by at most a quarter, and V = 0
  // changes nothing.
  glBlendFunc(GL_ONE, GL_ONE);
  glColor3f(c.fraction(), c.fraction(), c.fraction());
  noBlendNoCull();
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0), glVertex2f(-1, 1);
  glTexCoord2f(1, 0), glVertex2f(1, 1);
  glTexCoord2f(1, 1), glVertex2f(1, -1);
  glTexCoord2f(0, 1), glVertex2f(-1, -1);
  glEnd();
}

void texturedOverlay(const OperatorCall& c) {
  glEnable(GL_TEXTURE_2D);
  glColor3f(c.p(0) / 255.0f * c.fraction(), c.p(1) / 255.0f * c.fraction(), c.p(2) / 255.0f * c.fraction());
  if (c.p(4) == 0) glDisable(GL_BLEND);
  if (c.p(4) == 1 || c.p(4) == 2) {
    glEnable(GL_BLEND);
    c.p(4) == 1 ? glBlendFunc(GL_ONE, GL_ONE) : glBlendFunc(GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR);
  }
  bindScreenTexture(c.p(3));
  noBlendNoCull();
  // Resets the texture matrix too, which fullScreenQuad would leave as an earlier operator set it.
  resetMatrices();
  fullScreenQuad();
}

// One pass of a post-effect program over a screen texture: the program, its "SIZE" when
// given one (else it keeps the value it last had), texture unit 0 alone, the screen
// texture bound (texturing stays as it was).
void postPass(int32_t which, const float* size, int32_t screenTexture) {
  const uint32_t program = player.post[which].program;
  // Uniforms are set on the program in use, so this comes before them. Program 0 selects the fixed
  // pipeline, and the quad is then drawn without an effect.
  glUseProgramObjectARB(program);
  if (program && size) glUniform1fARB(glGetUniformLocationARB(program, "SIZE"), *size);
  // Set after "SIZE", so a track for a uniform of that name overrides the operator's value.
  if (program && player.tracks)
    for (const auto& [name, value] : player.tracks->Uniforms(which, player.row))
      glUniform1fARB(glGetUniformLocationARB(program, name.c_str()), value);
  for (GLenum unit : {GL_TEXTURE1_ARB, GL_TEXTURE2_ARB, GL_TEXTURE3_ARB}) {
    glActiveTextureARB(unit);
    glDisable(GL_TEXTURE_2D);
  }
  // Must follow the loop, which leaves unit 3 active; the bind below and later texture calls act
  // on the active unit.
  glActiveTextureARB(GL_TEXTURE0_ARB);
  if (program) glUniform1iARB(glGetUniformLocationARB(program, "texture"), 0);
  glBindTexture(GL_TEXTURE_2D, player.screen[screenTexture]);
}

void postEffect(const OperatorCall& c, int32_t which) {
  const float size = c.fraction();
  postPass(which, &size, c.p(0));
  // The window's earlier picture is lost here, so whatever the effect should show must already
  // have been copied into the screen texture.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glColor3f(1, 1, 1);
  fullScreenQuad();
  // Returns to the fixed pipeline; otherwise the operators that follow would draw through this
  // program.
  glUseProgramObjectARB(0);
}

void postEffect1(const OperatorCall& c) { postEffect(c, 0); }
void postEffect2(const OperatorCall& c) { postEffect(c, 1); }

// Program 1 keeps its last "SIZE"; program 2 gets V / 1000.
void twoPassPostEffect(const OperatorCall& c) {
  glEnable(GL_TEXTURE_2D);
  postPass(0, nullptr, c.p(0));
  glDisable(GL_BLEND);
  fullScreenQuad();
  bindScreenTexture(0);
  // The first pass's result replaces screen texture 0, even when the operator reads another one.
  // Reference size times scale gives the window size, so the whole window is copied.
  copyWindowArea(0, 0, nearest(player.scaleX * kReferenceWidth), nearest(player.scaleY * kReferenceHeight));
  const float size = c.fraction();
  postPass(1, &size, 0);
  fullScreenQuad();
  glUseProgramObjectARB(0);
}

void copyFrame(const OperatorCall& c) {
  // The copy goes into whichever texture is bound, so the target must be bound first.
  bindScreenTexture(c.p(8));
  copyWindowArea(c.w(0), c.w(2), nearest(c.fraction() * c.w(4) * player.scaleX),
                 nearest(c.fraction() * c.w(6) * player.scaleY));
}

void randomSparks(const OperatorCall& c) {
  // Each object draws its own random number, so they spark independently. At V = 0 all go off and
  // no random number is used. The table lookup cannot be null, as an operator is performed only if
  // its type has a row.
  for (uint16_t object : VqxFindOperator(c.op.type)->fixedObjects)
    c.firstScene()->objects[object].particles.particleenabled = c.v != 0 && EngineGetHost().random(kSparkChance) == kSparkHit;
}

void texturedRing(const OperatorCall& c) {
  glColor3f(0, 0, 0);
  glEnable(GL_TEXTURE_2D);
  // The fixed layer in the table row is this same 1, and checkFixed makes sure that the animation
  // exists and has a first layer.
  glBindTexture(GL_TEXTURE_2D, c.project->layers[1].layers[0].texture);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  // The s coordinate runs past 1 and grows with V, so the texture has to repeat.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // At V = 0 the first edge has s = 1.15; at V = 1000 it is 2.15, the same place in a repeating
  // texture. So 1000 units of V turn the texture by one full width.
  const double degree = std::numbers::pi / 180, offset = -0.15 - c.fraction(), step = 0.002;
  glBegin(GL_QUADS);
  for (int32_t i = 0; i <= 180; ++i) {
    // The grey follows half a sine wave around the ring: black at the top, where i is 0 or 180,
    // and full at the bottom, where i is 90.
    const float grey = static_cast<float>(std::sin(i * degree));
    const double s0 = 1 - (i * step + offset), s1 = 1 - ((i + 1) * step + offset);
    const double a0 = 2 * i * degree, a1 = 2 * (i + 1) * degree;
    glColor3f(grey, grey, grey);
    glTexCoord2d(s0, 1), glVertex3d(std::sin(a0) * 90, std::cos(a0) * 90, -10);
    glTexCoord2d(s1, 1), glVertex3d(std::sin(a1) * 90, std::cos(a1) * 90, -10);
    glTexCoord2d(s1, 0), glVertex3d(std::sin(a1) * 60, std::cos(a1) * 60, -10);
    glTexCoord2d(s0, 0), glVertex3d(std::sin(a0) * 60, std::cos(a0) * 60, -10);
  }
  glEnd();
}

void floorGrid(const OperatorCall& c) {
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  const float grey = c.fraction(), y = -170, reach = 4000;
  glBegin(GL_LINES);
  for (int32_t i = 0; i <= 100; ++i) {
    // Gives 101 lines each way, 80 apart, from -4000 to 4000.
    const float offset = (i - 50) * 80.0f;
    for (int32_t direction = 0; direction < 2; ++direction) {
      auto vertex = [&](float along, float level) {
        glColor3f(level, level, level);
        direction == 0 ? glVertex3f(along, y, offset) : glVertex3f(offset, y, along);
      };
      // Each line is drawn as two halves that meet in the middle at full grey and fade to black at
      // the ends; with additive blending, black adds nothing, so the grid has no hard edge.
      vertex(-reach, 0), vertex(0, grey);
      vertex(0, grey), vertex(reach, 0);
    }
  }
  glEnd();
}

// The average of the three corners, in the coordinates of the object's vertex array.
_3DK_VECTOR faceCentroid(const _3DK_OBJECT& object, int32_t face) {
  const _3DK_FACE& f = object.faces[face];
  const _3DK_VECTOR &a = object.vertices[f.a], &b = object.vertices[f.b], &v = object.vertices[f.c];
  return {(a.x + b.x + v.x) / 3, (a.y + b.y + v.y) / 3, (a.z + b.z + v.z) / 3};
}

void polyline(const std::vector<_3DK_VECTOR>& points, float width, float r, float g, float b) {
  glLineWidth(width);
  glColor3f(r, g, b);
  glBegin(GL_LINE_STRIP);
  for (const _3DK_VECTOR& p : points) glVertex3f(p.x, p.y, p.z);
  glEnd();
}

// One bolt from object n of scene 0 to a face of object 0 that moves on with V; a face
// index beyond object 0 draws no bolt.
void bolt(_3DK_SCENE* scene, int32_t n, float v) {
  const _3DK_OBJECT& target = scene->objects[0];
  // With 101 faces, V = 400 gives trunc(0.1 x 100) = 10, so bolts 1 to 4 go to faces 40 to 43. At
  // V = 1000 bolt 1 goes to face 100, and the others fall beyond the last face.
  const int64_t face =
      4 * static_cast<int64_t>(std::trunc(v / 4000.0 * (target.facecount - 1))) + n - 1;
  if (face < 0 || face >= target.facecount) return;
  const _3DK_OBJECT& source = scene->objects[n];
  _3DK_VECTOR from = source.pivot;
  // An object with position keys is placed at its pivot plus its track position at time V; one
  // without keys stays at its pivot.
  if (source.poskeycount) {
    const _3DK_VECTOR track = ObjectPositionAt(scene, n, v);
    from = {from.x + track.x, from.y + track.y, from.z + track.z};
  }
  const _3DK_VECTOR to = faceCentroid(target, static_cast<int32_t>(face));
  // Between 6 and 11 segments, chosen anew at each call.
  const int32_t segments = EngineGetHost().random(6) + 6;
  std::vector<_3DK_VECTOR> points;
  for (int32_t k = 0; k <= segments; ++k) {
    const float u = static_cast<float>(k) / segments;
    _3DK_VECTOR p = {from.x + (to.x - from.x) * u, from.y + (to.y - from.y) * u, from.z + (to.z - from.z) * u};
    // The two ends stay exact so that the bolt meets its object and its face; each point between
    // moves by 0 to 3.3 on each axis.
    if (k > 0 && k < segments) {
      p.x += EngineGetHost().random(100) / 30.0f;
      p.y += EngineGetHost().random(100) / 30.0f;
      p.z += EngineGetHost().random(100) / 30.0f;
    }
    points.push_back(p);
  }
  // The same points are drawn twice, a thin grey core and a wide dark blue line, which additive
  // blending merges into a glow.
  polyline(points, 1, 0.5f, 0.5f, 0.5f);
  polyline(points, 8, 0, 0, 0.3f);
}

void cylinderGrid(float v, float width, float grey) {
  glLineWidth(width);
  glColor3f(grey, grey, grey);
  const double degree = std::numbers::pi / 180;
  auto q = [](double angle, double h) { glVertex3d(std::sin(angle) * 140, std::cos(angle) * 140, h); };
  glBegin(GL_LINES);
  for (int32_t r = -10; r <= 10; ++r) {
    // 21 rings spaced 20 apart, moving along z with V: 1000 units of V shift the grid by exactly
    // one spacing.
    const double z = v / 50.0 + 20 * r;
    for (int32_t k = 0; k <= 35; ++k) {
      // Each step draws one 10-degree side of the ring and one line to the next ring; 36 steps
      // close the circle.
      q(10 * k * degree, z), q((10 * k + 10) * degree, z);
      q(10 * k * degree, z), q(10 * k * degree, z + 20);
    }
  }
  glEnd();
}

void lightning(const OperatorCall& c) {
  glColor3f(1, 1, 1);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  // This goes into the shared scene settings, not into one scene, so the value remains after the
  // operator is done.
  sceneSettings.facefraction = c.fraction();
  for (int32_t n = 1; n <= 4; ++n) bolt(c.firstScene(), n, c.v);
  // Drawn thin and then wide and fainter, which gives the grid the same kind of glow as the bolts.
  cylinderGrid(c.v, 1, 0.3f);
  cylinderGrid(c.v, 5, 0.1f);
}

void starField(const OperatorCall&) {
  glColor3f(1, 1, 1);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glBegin(GL_POINTS);
  for (int32_t i = 0; i < kPlayerStars; ++i) {
    // Each star keeps the grey and position it got in StartPlayer; V has no effect here.
    glColor3f(player.starW[i], player.starW[i], player.starW[i]);
    glVertex3f(player.starX[i], player.starY[i], player.starZ[i]);
  }
  glEnd();
}

void particleSwitch(const OperatorCall& c) {
  _3DK_OBJECT& object = c.firstScene()->objects[VqxFindOperator(c.op.type)->fixedObjects[0]];
  // The object and its particles are never on together: V above 0 shows the particles, and 0 or
  // less shows the object.
  object.particles.particleenabled = c.v > 0;
  object.visible = !(c.v > 0);
}

void flares(const OperatorCall& c) {
  TestFlares(c.scene(), c.v);
  DrawFlares(c.scene(), c.v);
}

void engineCopy(const OperatorCall& c) {
  if (c.p(0) == kVqxGlowSlot)
    CopyFrameToGlow();
  else
    CopyFrameToSlot(c.p(0));
}

void reflection(const OperatorCall& c) { RenderSceneReflection(c.scene(), c.w(0), c.v); }

// The picture loaded for the operator stretched over its rectangle of the 1024 x 768
// virtual screen (from the bottom left, whatever the viewport), its alpha times V / 1000
// laid over the frame or added to it.
void picture(const OperatorCall& c) {
  // The pictures array runs parallel to the operators, so the operator's position in its array is
  // the index. Without a loaded picture nothing is drawn and no GL state changes.
  const uint32_t texture = c.project->pictures ? c.project->pictures[&c.op - c.project->operators] : 0;
  if (!texture) return;
  GLint viewport[4] = {};
  // The viewport set by an earlier operator is remembered and put back at the end, since later
  // operators still rely on it.
  glGetIntegerv(GL_VIEWPORT, viewport);
  glViewport(0, 0, player.width, player.height);
  resetMatrices();
  glMatrixMode(GL_PROJECTION);
  // glOrtho multiplies the current matrix, so the projection must be the identity first and be
  // selected again, because resetMatrices ends on the modelview.
  glOrtho(0, kReferenceWidth, 0, kReferenceHeight, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  noBlendNoCull();
  glDisable(GL_LIGHTING);
  // An alpha test left on could drop faint pixels while the picture fades.
  glDisable(GL_ALPHA_TEST);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, c.p(8) == 1 ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(1, 1, 1, std::clamp(c.fraction(), 0.0f, 1.0f));
  const float x0 = c.w(0), y0 = c.w(2), x1 = x0 + c.w(4), y1 = y0 + c.w(6);
  glBegin(GL_QUADS);
  // Texture row 1 goes to the lower edge, the reverse of fullScreenQuad, so the first row of the
  // picture's data is at the top.
  glTexCoord2f(0, 1), glVertex2f(x0, y0);
  glTexCoord2f(1, 1), glVertex2f(x1, y0);
  glTexCoord2f(1, 0), glVertex2f(x1, y1);
  glTexCoord2f(0, 0), glVertex2f(x0, y1);
  glEnd();
  glDisable(GL_BLEND);
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

typedef void (*OperatorFunction)(const OperatorCall& call);

// The function the operator table names for the type, or null for a type the table lacks.
// A row whose function is missing fails the build, and so does a type listed twice.
#define VQX_OPERATOR_CASE(type, number, perform, ...) \
  case type: return perform;
OperatorFunction performerOf(int32_t type) {
  switch (type) {
    VQX_OPERATOR_TABLE(VQX_OPERATOR_CASE)
    default: return nullptr;
  }
}
#undef VQX_OPERATOR_CASE

// Runs the index checks once per project: an operator with any index out of range, or of
// a type the player does not know, is skipped with one log line.
void checkProject(const VQX_Project& project) {
  // The operator array's address and its count stand for the project. StartPlayer resets both, so
  // the first run after it checks again.
  if (player.checkedOperators == project.operators && player.checkedCount == project.operatorcount) return;
  player.checkedOperators = project.operators;
  player.checkedCount = project.operatorcount;
  player.skip.assign(project.operatorcount, 0);
  std::vector<int32_t> objects(project.scenecount);
  // While the scenes are not loaded each count is 0, so an operator that uses a scene object is
  // reported and skipped.
  for (int32_t i = 0; i < project.scenecount; ++i) objects[i] = project.scenes ? project.scenes[i].objectcount : 0;
  for (int32_t i = 0; i < project.operatorcount; ++i) {
    std::vector<std::string> problems;
    VqxCheckOperator(project, i, VqxLoadedCounts{objects.data()}, &problems);
    // VqxCheckOperator finds no problem in a type it does not know, so that case needs its own
    // test.
    const bool known = performerOf(project.operators[i].type) != nullptr;
    if (problems.empty() && known) continue;
    player.skip[i] = 1;
    // Only the first problem goes into the line, however many indices are wrong.
    const std::string why = known ? problems.front() : "operator " + std::to_string(i) + " has the unknown type " +
                                                           std::to_string(project.operators[i].type);
    SYS_DbgLog(("[vqx] skipped: " + why + "\n").c_str());
    VqxWarn("skipped: " + why);
  }
}

// The function runs once for each active key, so two keys that overlap at t perform the operator
// twice in that frame, each with its own value unless a track supplies it.
void runOperator(VQX_Project* project, int32_t index, float t) {
  const VQX_Operator& op = project->operators[index];
  const OperatorFunction perform = performerOf(op.type);
  const auto start = std::chrono::steady_clock::now();
  float value = 0;
  bool active = false;
  for (int32_t k = 0; k < op.keycount; ++k) {
    if (!VqxKeyActive(op.keys[k], t)) continue;
    // The key still decides whether the operator runs; a track only replaces the value.
    // VqxKeyValue is called when there is no track value.
    if (!player.tracks || !player.tracks->Value(index, player.row, &value))
      value = VqxKeyValue(op.keys[k], t, EngineGetHost().random);
    active = true;
    perform(OperatorCall{project, op, index, value});
  }
  if (!player.timing || !active) return;
  // Waits until GL has carried out the drawing, so the time covers the work and not just the
  // issuing of commands. It stalls the pipeline, hence only while timing is on.
  glFinish();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // With several active keys this is one entry, holding the last key's value and the time of all
  // of them.
  player.times.push_back({index, value, ms});
}

}  // namespace

void StartPlayer(int32_t width, int32_t height) {
  VqxEmptySceneCache();
  player.width = width;
  player.height = height;
  // Stars and noise draw from the same random source, so swapping these steps would change both
  // for a given sequence.
  fillStars();
  // A window 1280 wide gives 1.25. The reference sizes are floats, so this is not an integer
  // division.
  player.scaleX = width / kReferenceWidth;
  player.scaleY = height / kReferenceHeight;
  makeNoiseTextures();
  makeRgbTextures(player.screen, kVqxScreenTextures, width, height);
  makeRgbTextures(player.small, kPlayerSmallTextures, kPlayerSmallSize, kPlayerSmallSize);
  takeEngineTextures();
  loadPostPrograms();
  player.checkedOperators = nullptr;
  player.checkedCount = -1;
}

// Needs the GL context still current. The textures and programs go before the state is reset,
// because the reset forgets their names; it also drops the tracks and the timing switch, which
// must be set again after a restart.
void StopPlayer() {
  glDeleteTextures(kPlayerNoiseTextures, player.noise);
  glDeleteTextures(kVqxScreenTextures, player.screen);
  glDeleteTextures(kPlayerSmallTextures, player.small);
  deletePostPrograms();
  ReleaseFrameBufferTextures();
  player = PlayerState{};
}

void RunProject(VQX_Project* project, float t) {
  // Must come first, as it gives the skip list one entry for each operator, which the loop below
  // reads.
  checkProject(*project);
  // The times describe the latest run alone.
  player.times.clear();
  if (player.tracks) {
    player.tracks->BeginFrame();
    // Worked out once, so all operators of the frame read the tracks at the same row.
    player.row = player.tracks->Timing().RowAt(t);
  }
  for (int32_t i = 0; i < project->operatorcount; ++i)
    if (!player.skip[i]) runOperator(project, i, t);
}

void PlayerLoadPostPrograms() { loadPostPrograms(); }

// Refers to the player's own list, which the next build of the programs or StopPlayer changes.
const std::vector<std::string>& PlayerShaderErrors() { return player.shaderErrors; }
void PlayerUseTracks(SyncDriver* tracks) { player.tracks = tracks; }

void PlayerTimeOperators(bool on) { player.timing = on; }
const std::vector<PlayerOperatorTime>& PlayerOperatorTimes() { return player.times; }

// The texture names are 0 until StartPlayer has run, so a caller that needs them asks for this
// after it.
IfeTextures PlayerLayerTextures() {
  const EngineHost& host = EngineGetHost();
  return IfeTextures{player.layerFrameBuffer0, player.layerGlow, host.loadTexture, host.releaseTexture};
}

uint32_t PlayerScreenTexture(int32_t index) {
  return index >= 0 && index < kVqxScreenTextures ? player.screen[index] : 0;
}

// Answers 0 for a slot outside the range and for one that has no program.
uint32_t PlayerPostProgram(int32_t which) { return which >= 0 && which < kPostShaders ? player.post[which].program : 0; }
