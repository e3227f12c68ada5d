// Patterns 8-9: every triangle of the Loft filled with (N + 1)^2 small spinning copies of
// the Loft, N growing from 2 to 9 over the scene.
#include "demo/gl.h"
#include "demo/scenes/batch.h"
#include "demo/scenes/scenes.h"

namespace {

constexpr int32_t kBase = 59574;
constexpr int32_t kEnd = 73586;  // the trumpet shower follows

MeshInstances loftCopies;

Vec3 VertexOf(const DemoMesh& mesh, int32_t index) {
  const float* v = mesh.vertices + 3 * index;
  return {v[0], v[1], v[2]};
}

// Visits every copy: its position on the Loft, its scale, its two spin angles and colour.
template <typename Visit>
void ForEachCopy(int32_t T, Visit visit) {
  const DemoMesh& loft = demoAssets.loft;
  int32_t N = LoftSubdivisions(T - kBase);
  float t = static_cast<float>(T);
  const float scale = 1.0f / (1.5f * static_cast<float>(N));
  int32_t m = 0;
  for (int32_t f = 0; f < loft.faceCount; ++f) {
    Vec3 a = VertexOf(loft, loft.faces[3 * f]);
    Vec3 b = VertexOf(loft, loft.faces[3 * f + 1]);
    Vec3 c = VertexOf(loft, loft.faces[3 * f + 2]);
    Vec3 colour = PaletteColour(f);
    for (int32_t j = 0; j <= N; ++j) {
      float fj = static_cast<float>(j) / static_cast<float>(N);
      Vec3 P = Lerp3(a, b, fj);
      Vec3 Q = Lerp3(c, b, fj);
      for (int32_t k = 0; k <= N; ++k) {
        Vec3 point = Lerp3(P, Q, static_cast<float>(k) / static_cast<float>(N));
        // A Loft of many faces needs more instances than the tables hold: they repeat.
        int32_t n = m % kRandomFloats;
        float s = R3[n] * t / 10.0f;
        ++m;
        visit(point, scale, s + 180.0f * R1[n], s + 180.0f * R2[n], colour);
      }
    }
  }
}

void DrawCopiesImmediate(int32_t T) {
  ForEachCopy(T, [](const Vec3& point, float scale, float spinZ, float spinY, const Vec3& colour) {
    glColor3f(colour.x, colour.y, colour.z);
    glPushMatrix();
    glTranslatef(point.x, point.y, point.z);
    glScalef(scale, scale, scale);
    glRotatef(spinZ, 0, 0, 1);
    glRotatef(spinY, 0, 1, 0);
    DrawMesh(demoAssets.loft);
    glPopMatrix();
  });
}

void DrawCopiesBatched(int32_t T) {
  const Mat4 base = CurrentModelview();
  ForEachCopy(T, [&](const Vec3& point, float scale, float spinZ, float spinY, const Vec3& colour) {
    Mat4 modelview = base;
    TranslateMatrix(&modelview, point.x, point.y, point.z);
    ScaleMatrix(&modelview, scale);
    RotateMatrix(&modelview, spinZ, 0, 0, 1);
    RotateMatrix(&modelview, spinY, 0, 1, 0);
    loftCopies.Add(modelview, colour);
  });
  loftCopies.Draw();
}

}  // namespace

int32_t LoftSubdivisions(int32_t partTime) {
  int32_t N = partTime / 1751 + 2;
  return N < 2 ? 2 : N;
}

void PrepareSelfSimilarLoft() {
  const int32_t N = LoftSubdivisions(kEnd - kBase);
  loftCopies.Prepare(&demoAssets.loft, demoAssets.loft.faceCount * (N + 1) * (N + 1));
}

void DrawSelfSimilarLoft(int32_t T) {
  float t = static_cast<float>(T);
  glEnable(GL_NORMALIZE);
  SetPerspective(45, 16.0f / 9.0f, {300, 0, 0}, {0, 0, 0});
  glRotatef(90, 0, 0, 1);
  glRotatef(t / 18.0f, 1, 0, 0);
  glRotatef(90 - t / 19.0f, 0, 1, 0);
  glDisable(GL_LIGHTING);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  EnvironmentMapOn(demoAssets.envmap);
  if (sceneFastPath && loftCopies.Ready())
    DrawCopiesBatched(T);
  else
    DrawCopiesImmediate(T);
  EnvironmentMapOff();
}
