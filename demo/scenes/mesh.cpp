// What the scenes share: mesh drawing (immediate mode or a display list compiled once),
// the instance spin, the palette, environment mapping and the projections.
#include "demo/gl.h"
#include "demo/glu.h"
#include "demo/scenes/scenes.h"

const Vec3 kPalette[3] = {
    {0.843137f, 0.874510f, 0.129412f},
    {0.654902f, 0.662745f, 0.674510f},
    {0.309804f, 0.788235f, 0.937255f},
};

bool sceneUseDisplayLists = true;

Vec3 PaletteColour(int32_t i) { return kPalette[((i % 3) + 3) % 3]; }

namespace {

void EmitMesh(const DemoMesh& mesh, const float* vertices) {
  glBegin(GL_TRIANGLES);
  for (int32_t f = 0; f < mesh.faceCount; ++f) {
    for (int k = 0; k < 3; ++k) {
      int32_t index = mesh.faces[3 * f + k];
      glNormal3fv(mesh.normals + 3 * index);
      glVertex3fv(vertices + 3 * index);
    }
  }
  glEnd();
}

void CompileMesh(DemoMesh* mesh) {
  if (mesh->displayList || mesh->faceCount <= 0) return;
  GLuint list = glGenLists(1);
  if (!list) return;
  glNewList(list, GL_COMPILE);
  EmitMesh(*mesh, mesh->vertices);
  glEndList();
  mesh->displayList = list;
}

}  // namespace

void PrepareSceneGeometry() {
  if (!sceneUseDisplayLists || !glGenLists || !glNewList) return;
  for (DemoMesh* mesh : {&demoAssets.body, &demoAssets.loft, &demoAssets.trumpet, &demoAssets.toe,
                         &demoAssets.hyper})
    CompileMesh(mesh);
}

void DrawMesh(const DemoMesh& mesh) {
  if (mesh.faceCount <= 0) return;
  if (sceneUseDisplayLists && mesh.displayList)
    glCallList(mesh.displayList);
  else
    EmitMesh(mesh, mesh.vertices);
}

void DrawMeshVertices(const DemoMesh& mesh, const float* vertices) {
  if (mesh.faceCount <= 0 || !vertices) return;
  EmitMesh(mesh, vertices);
}

void SpinInstance(int32_t i, float T) {
  float s = R1[i] * T / 10.0f;
  glRotatef(s + 360.0f * R1[i], 0, 0, 1);
  glRotatef(s + 360.0f * R2[i], 0, 1, 0);
  glRotatef(s + 360.0f * R3[i], 1, 0, 0);
}

void SetPerspective(float fov, float aspect, const Vec3& eye, const Vec3& centre) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(fov, aspect, 0.01, 10000.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluLookAt(eye.x, eye.y, eye.z, centre.x, centre.y, centre.z, 0, 0, 1);
}

void SetOrtho2D(float left, float right, float bottom, float top) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluOrtho2D(left, right, bottom, top);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void EnvironmentMapOn(uint32_t texture) {
  glEnable(GL_TEXTURE_2D);
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  glEnable(GL_TEXTURE_GEN_S);
  glEnable(GL_TEXTURE_GEN_T);
  glBindTexture(GL_TEXTURE_2D, texture);
}

void EnvironmentMapOff() {
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
}
