// velmora-player's -debug overlay.
#include "tools/player/overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/effects/operators.h"
#include "runtime/draw.h"
#include "runtime/gl.h"

namespace {

constexpr double kRateWindowSeconds = 1.0;
constexpr int32_t kMinCharacterPixels = 8;
// The overlay font's grid: a character cell is 1/200 of the width and 1/100 of the height.
constexpr int32_t kCellsAcross = 200, kCellsDown = 100;
constexpr float kBoxAlpha = 0.8f;

// One operator's line: index, its own name when it has one, its type name (or number), value, cost.
std::string operatorLine(const VQX_Project& project, const PlayerOperatorTime& t) {
  const VQX_Operator& op = project.operators[t.index];
  const VqxOperatorInfo* info = VqxFindOperator(op.type);
  const std::string name(op.name.view());
  const std::string type = info ? info->name : "TYPE " + std::to_string(op.type);
  char numbers[96];
  snprintf(numbers, sizeof numbers, " V %.1f  %.2f MS", t.value, t.ms);
  return std::to_string(t.index) + (name.empty() ? "" : " \"" + name + "\"") + " " + type + numbers;
}

// Scales the overlay about the top left corner of the screen.
void scaleFromTopLeft(int32_t scale) {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(-1, 1, 0);
  glScalef(static_cast<float>(scale), static_cast<float>(scale), 1);
  glTranslatef(1, -1, 0);
}

// A dark, mostly opaque box behind the character cells of the lines (a margin of half a
// cell), so that the text reads over any picture and never adds onto an old frame.
void drawBox(const std::vector<std::string>& lines) {
  size_t columns = 0;
  for (const std::string& line : lines) columns = std::max(columns, line.size());
  const float left = -1.0f + 0.005f, top = 1.0f - 0.01f;
  const float right = -1.0f + 0.01f * (static_cast<float>(columns) + 1.5f);
  const float bottom = 1.0f - 0.02f * (static_cast<float>(lines.size()) + 1.5f);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(0, 0, 0, kBoxAlpha);
  glBegin(GL_QUADS);
  glVertex2f(left, top);
  glVertex2f(right, top);
  glVertex2f(right, bottom);
  glVertex2f(left, bottom);
  glEnd();
}

}  // namespace

void FrameRate::Frame(double seconds) {
  frames_.push_back(seconds);
  while (frames_.size() > 2 && seconds - frames_.front() > kRateWindowSeconds) frames_.pop_front();
}

void FrameRate::Reset() { frames_.clear(); }

double FrameRate::Value() const {
  if (frames_.size() < 2) return 0;
  const double span = frames_.back() - frames_.front();
  return span > 0 ? static_cast<double>(frames_.size() - 1) / span : 0;
}

std::vector<std::string> OverlayLines(const OverlayInput& input) {
  double total = 0;
  if (input.times)
    for (const PlayerOperatorTime& t : *input.times) total += t.ms;
  char head[128];
  snprintf(head, sizeof head, "%d MS  FPS %.1f  OPERATORS %.2f MS", input.ms, input.fps, total);
  std::vector<std::string> lines = {head};
  if (input.times && input.project)
    for (const PlayerOperatorTime& t : *input.times) lines.push_back(operatorLine(*input.project, t));
  if (input.shaderErrors)
    for (const std::string& error : *input.shaderErrors) lines.push_back("SHADER " + error);
  return lines;
}

int32_t OverlayScale(int32_t width) {
  const double cellPixels = static_cast<double>(width) / kCellsAcross;
  return cellPixels > 0 ? std::max(1, static_cast<int32_t>(std::ceil(kMinCharacterPixels / cellPixels))) : 1;
}

std::vector<std::string> FitOverlayLines(std::vector<std::string> lines, int32_t scale) {
  const size_t rows = static_cast<size_t>(std::max(2, kCellsDown / std::max(1, scale) - 2));
  if (lines.size() <= rows) return lines;
  const size_t left = lines.size() - (rows - 1);
  lines.resize(rows - 1);
  lines.push_back("... " + std::to_string(left) + " MORE");
  return lines;
}

void DrawOverlayLines(const std::vector<std::string>& lines, int32_t width, int32_t height, uint32_t fontTexture) {
  glViewport(0, 0, width, height);
  for (GLenum mode : {GL_PROJECTION, GL_MODELVIEW, GL_TEXTURE}) {
    glMatrixMode(mode);
    glLoadIdentity();
  }
  glUseProgramObjectARB(0);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_ALPHA_TEST);
  scaleFromTopLeft(OverlayScale(width));
  drawBox(lines);
  glColor3f(1, 1, 1);
  glBindTexture(GL_TEXTURE_2D, fontTexture);
  glEnable(GL_TEXTURE_2D);
  glBlendFunc(GL_ONE, GL_ONE);
  for (size_t row = 0; row < lines.size(); ++row) DrawText(lines[row], 0, 1, static_cast<float>(row + 1));
}
