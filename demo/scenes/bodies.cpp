// Patterns 2-5: three bodies as flat silhouettes, fading one after the other from white to
// their palette colour; from pattern 4 on only one shows at a time, changing every four rows.
#include <algorithm>

#include "demo/scenes/scenes.h"
#include "runtime/gl.h"

namespace {

struct Body {
  float offsetY;
  float period;  // T / period degrees
  float axisZ;
  float delay;   // ms of part time before the fade starts
  Vec3 fade;     // colour = 1 - fade * f
};

const Body kBodies[3] = {
    {-30, 10, 1, 0, {0.690196f, 0.211765f, 0.062745f}},
    {0, 12, -1, 4000, {0.345098f, 0.337255f, 0.325490f}},
    {30, 11, 1, 8000, {0.156863f, 0.125490f, 0.870588f}},
};

}  // namespace

void DrawBodies(const Frame& frame) {
  const float PT = static_cast<float>(frame.partTime);
  const MusicPosition& music = frame.position;
  SetSceneCamera(60, {50, 0, 31}, {0, 0, 31});
  for (int b = 0; b < 3; ++b) {
    const Body& body = kBodies[b];
    glPushMatrix();
    if (body.offsetY != 0) glTranslatef(0, body.offsetY, 0);
    glRotatef(static_cast<float>(frame.time) / body.period, 0, 0, body.axisZ);
    float f = std::clamp((PT - body.delay) / 4000.0f, 0.0f, 1.0f);
    glColor3f(1 - body.fade.x * f, 1 - body.fade.y * f, 1 - body.fade.z * f);
    if ((music.row / 4) % 3 == b || music.pattern < 4) DrawMesh(frame.assets.body, frame.fastPath);
    glPopMatrix();
  }
}
