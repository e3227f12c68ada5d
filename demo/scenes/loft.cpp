// Patterns 8-9: every triangle of the Loft filled with (N + 1)^2 small spinning copies of
// the Loft, N growing from 2 to 9 over the scene.
#include "demo/scenes/scenes.h"
#include "runtime/gl.h"

namespace {

Vec3 vertexOf(const DemoMesh& mesh, int32_t index) {
  const float* v = mesh.vertices + 3 * index;
  return {v[0], v[1], v[2]};
}

}  // namespace

int32_t LoftSubdivisions(int32_t partTime) {
  int32_t N = partTime / 1751 + 2;
  return N < 2 ? 2 : N;
}

void DrawSelfSimilarLoft(const Frame& frame) {
  const DemoMesh& loft = frame.assets.loft;
  int32_t N = LoftSubdivisions(frame.partTime);
  float t = static_cast<float>(frame.time);
  BeginMappedScene(45, {300, 0, 0}, {0, 0, 0}, frame.assets.envmap);
  glRotatef(90, 0, 0, 1);
  glRotatef(t / 18.0f, 1, 0, 0);
  glRotatef(90 - t / 19.0f, 0, 1, 0);
  const float scale = 1.0f / (1.5f * static_cast<float>(N));
  int32_t m = 0;
  for (int32_t f = 0; f < loft.faceCount; ++f) {
    Vec3 a = vertexOf(loft, loft.faces[3 * f]);
    Vec3 b = vertexOf(loft, loft.faces[3 * f + 1]);
    Vec3 c = vertexOf(loft, loft.faces[3 * f + 2]);
    Vec3 colour = PaletteColour(f);
    for (int32_t j = 0; j <= N; ++j) {
      float fj = static_cast<float>(j) / static_cast<float>(N);
      Vec3 P = Lerp3(a, b, fj);
      Vec3 Q = Lerp3(c, b, fj);
      for (int32_t k = 0; k <= N; ++k) {
        glColor3f(colour.x, colour.y, colour.z);
        Vec3 point = Lerp3(P, Q, static_cast<float>(k) / static_cast<float>(N));
        glPushMatrix();
        glTranslatef(point.x, point.y, point.z);
        glScalef(scale, scale, scale);
        // A Loft of many faces needs more instances than the tables hold: they repeat.
        int32_t n = m % kRandomFloats;
        float s = R3[n] * t / 10.0f;
        glRotatef(s + 180.0f * R1[n], 0, 0, 1);
        glRotatef(s + 180.0f * R2[n], 0, 1, 0);
        ++m;
        DrawMesh(loft, frame.fastPath);
        glPopMatrix();
      }
    }
  }
  EnvironmentMapOff();
}
