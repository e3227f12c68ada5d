// The scene blocks of the show and the order in which each draws its scene and its layer
// animations. Layer times are computed in floating point from the frame's whole
// milliseconds; the part time is the frame's one value for the whole block.
#include "demo/schedule.h"

#include <iterator>

#include "demo/scenes/scenes.h"
#include "runtime/ife/ife.h"

namespace {

float ms(int32_t value) { return static_cast<float>(value); }

// The part time as the layer animations take it.
float pt(const Frame& f) { return ms(f.partTime); }

void draw(const ife_interface& ife, float time) { IfeDraw(&ife, time); }

// The white flash at the flash time and the logo, which close most blocks.
void drawFlashAndLogo(const DemoAssets& a, float flashTime) {
  draw(a.whiteflash, flashTime);
  draw(a.brannoc, 1000);
}

// The block's own layer at its time, then the flash at the part time and the logo.
void drawLayerFlashAndLogo(const Frame& f, const ife_interface& layer, float layerTime) {
  draw(layer, layerTime);
  drawFlashAndLogo(f.assets, pt(f));
}

void drawIntroBlock(const Frame& f) {
  draw(f.assets.whitefadein, ms(f.time) / 8);
  if (f.time > 8800) draw(f.assets.intro, ms(f.time - 8800) / 8);
}

void drawBodiesBlock(const Frame& f) {
  const DemoAssets& a = f.assets;
  draw(a.whitefadein, 1000);
  DrawBodies(f);
  draw(a.whitefadein, (pt(f) - 14000) / 14);
  draw(a.brannoc, pt(f) / 14);
  draw(a.title, (pt(f) - 14000) / 14);
}

void drawMosaicBlock(const Frame& f) {
  DrawMosaic(f);
  drawLayerFlashAndLogo(f, f.assets.layer[0], pt(f) / 14);
}

void drawLoftBlock(const Frame& f) {
  draw(f.assets.bkg, 1000);
  DrawSelfSimilarLoft(f);
  drawFlashAndLogo(f.assets, pt(f));
  draw(f.assets.layer[1], pt(f) / 14);
}

void drawShowerBlock(const Frame& f) {
  draw(f.assets.bkg, 1000);
  DrawTrumpetShower(f);
  drawLayerFlashAndLogo(f, f.assets.layer[2], 1000 - pt(f) / 14);
}

void drawTwistBlock(const Frame& f) {
  draw(f.assets.bkg, 1000);
  DrawTwistingTrumpet(f);
  drawLayerFlashAndLogo(f, f.assets.layer[3], pt(f) / 14);
}

void drawBlurBlock(const Frame& f) {
  DrawBlurScene(f);
  drawLayerFlashAndLogo(f, f.assets.layer[4], pt(f) / 14);
}

void drawCubesBlock(const Frame& f) {
  draw(f.assets.whitefadein, 1000);
  DrawCubeWall(f);
  drawFlashAndLogo(f.assets, pt(f));
}

void drawGreetingsBlock(const Frame& f) {
  const DemoAssets& a = f.assets;
  draw(a.bkg, 1000);
  DrawGreetings(f);
  draw(a.csillag, ms(f.partTime % 1200) / 1.2f);
  draw(a.ostrel, ms(f.partTime % 9600) / 9.6f);
  drawFlashAndLogo(a, ms(f.partTime % 9600));
}

void drawEndBlock(const Frame& f) { draw(f.assets.endpart, pt(f) / 7.2f); }

const ScheduleRow kRows[] = {
    {Scene::Intro, "intro", 0, 0, drawIntroBlock},
    {Scene::Bodies, "bodies", 2, 17521, drawBodiesBlock},
    {Scene::Mosaic, "mosaic", 6, 45546, drawMosaicBlock},
    {Scene::Loft, "loft", 8, 59574, drawLoftBlock},
    {Scene::Shower, "shower", 10, 73586, drawShowerBlock},
    {Scene::Twist, "twist", 12, 87598, drawTwistBlock},
    {Scene::Blur, "blur", 14, 101610, drawBlurBlock},
    {Scene::Cubes, "cubes", 16, 115621, drawCubesBlock},
    {Scene::Greetings, "greets", 18, 127882, drawGreetingsBlock},
    {Scene::EndPart, "end", 22, 166280, drawEndBlock},
};

}  // namespace

std::span<const ScheduleRow> ScheduleRows() { return kRows; }

const ScheduleRow& ScheduleRowFor(int32_t pattern) {
  const ScheduleRow* found = std::begin(kRows);
  for (const ScheduleRow& row : kRows)
    if (pattern >= row.firstPattern) found = &row;
  return *found;
}

Scene SceneForPattern(int32_t pattern) { return ScheduleRowFor(pattern).scene; }

int32_t SceneBase(Scene scene) {
  for (const ScheduleRow& row : kRows)
    if (row.scene == scene) return row.start;
  return 0;
}
