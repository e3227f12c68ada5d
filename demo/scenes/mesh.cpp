// What the scenes share: mesh drawing (immediate mode or a display list compiled once),
// the instance spin, the palette, environment mapping and the projections.
#include <algorithm>
#include <vector>

#include "demo/scenes/scenes.h"
#include "runtime/gl.h"
#include "runtime/glu.h"

// Sends meshes to GL by three routes: corner by corner, through a display list, or as client
// arrays for rewritten positions. PrepareSceneGeometry fills in the lists; until it has run, or
// where a list could not be made, DrawMesh falls back to the corner route. The camera helpers
// replace both matrices and leave the modelview current, so a scene calls them before its own
// rotations and copies.
const Vec3 kPalette[3] = {
    {0.843137f, 0.874510f, 0.129412f},
    {0.654902f, 0.662745f, 0.674510f},
    {0.309804f, 0.788235f, 0.937255f},
};

bool sceneFastPath = true;

// The remainder takes the sign of i in C++, so 3 is added and the remainder taken again: -1 gives
// -1, then 2, a valid index.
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

// Six times the signed volume of the mesh: positive when its faces wind counter-clockwise
// seen from outside.
double SignedVolumeTimesSix(const DemoMesh& mesh) {
  double volume = 0;
  for (int32_t f = 0; f < mesh.faceCount; ++f) {
    const float* a = mesh.vertices + 3 * mesh.faces[3 * f];
    const float* b = mesh.vertices + 3 * mesh.faces[3 * f + 1];
    const float* c = mesh.vertices + 3 * mesh.faces[3 * f + 2];
    // Each face adds a . (b x c), six times the signed volume of the tetrahedron it forms with the
    // origin. On a closed surface the parts outside cancel, wherever the origin lies.
    volume += a[0] * (static_cast<double>(b[1]) * c[2] - static_cast<double>(b[2]) * c[1]) -
              a[1] * (static_cast<double>(b[0]) * c[2] - static_cast<double>(b[2]) * c[0]) +
              a[2] * (static_cast<double>(b[0]) * c[1] - static_cast<double>(b[1]) * c[0]);
  }
  return volume;
}

}  // namespace

bool IsClosedOutwardSurface(const DemoMesh& mesh) {
  if (mesh.faceCount <= 0) return false;
  std::vector<uint64_t> edges, reversed;
  edges.reserve(3 * static_cast<size_t>(mesh.faceCount));
  reversed.reserve(edges.capacity());
  for (int32_t k = 0; k < 3 * mesh.faceCount; ++k) {
    const uint64_t from = static_cast<uint32_t>(mesh.faces[k]);
    // The third corner's edge returns to the first corner of its face: k = 5 leads to 3.
    const uint64_t to = static_cast<uint32_t>(mesh.faces[k % 3 == 2 ? k - 2 : k + 1]);
    edges.push_back(from << 32 | to);
    reversed.push_back(to << 32 | from);
  }
  std::sort(edges.begin(), edges.end());
  std::sort(reversed.begin(), reversed.end());
  // Equality alone would accept a surface laid twice over itself, since both sorted lists would
  // hold the same duplicates.
  if (std::adjacent_find(edges.begin(), edges.end()) != edges.end()) return false;
  // Matching lists show that each edge is run once in each direction. They match just as well with
  // all faces reversed, so the volume's sign decides which way the surface faces.
  return edges == reversed && SignedVolumeTimesSix(mesh) > 0;
}

namespace {

void CompileMesh(DemoMesh* mesh) {
  if (mesh->displayList || mesh->faceCount <= 0) return;
  GLuint list = glGenLists(1);
  if (!list) return;
  glNewList(list, GL_COMPILE);
  // The list stores the vertex values as they are now; later changes to the mesh's arrays do not
  // reach it.
  EmitMesh(*mesh, mesh->vertices);
  glEndList();
  mesh->displayList = list;
}

// Arrays of the rewritten vertices with the mesh's normals and faces, in one draw.
void DrawMeshArrays(const DemoMesh& mesh, const float* vertices) {
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, vertices);
  glNormalPointer(GL_FLOAT, 0, mesh.normals);
  glDrawElements(GL_TRIANGLES, 3 * mesh.faceCount, GL_UNSIGNED_INT, mesh.faces);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
}

}  // namespace

void PrepareSceneGeometry() {
  if (!sceneFastPath || !glGenLists || !glNewList) return;
  for (DemoMesh* mesh : {&demoAssets.body, &demoAssets.loft, &demoAssets.trumpet, &demoAssets.toe,
                         &demoAssets.hyper})
    CompileMesh(mesh);
}

void DrawMesh(const DemoMesh& mesh, bool fastPath) {
  if (mesh.faceCount <= 0) return;
  if (fastPath && mesh.displayList)
    glCallList(mesh.displayList);
  else
    EmitMesh(mesh, mesh.vertices);
}

// Rewritten vertices may fold the surface through itself, so every face is drawn.
void DrawMeshVertices(const DemoMesh& mesh, const float* vertices, bool fastPath) {
  if (mesh.faceCount <= 0 || !vertices) return;
  if (fastPath)
    DrawMeshArrays(mesh, vertices);
  else
    EmitMesh(mesh, vertices);
}

void SpinInstance(int32_t i, float T) {
  // All three axes share the speed, set by R1, and differ in their starting angle. With R1[i] =
  // 0.5 and T = 1000, s is 50 and the z angle 230.
  float s = R1[i] * T / 10.0f;
  glRotatef(s + 360.0f * R1[i], 0, 0, 1);
  glRotatef(s + 360.0f * R2[i], 0, 1, 0);
  glRotatef(s + 360.0f * R3[i], 1, 0, 0);
}

void DrawSpunCopies(const Frame& frame, const DemoMesh& mesh, const CopyLayout& layout) {
  const float s = layout.scale;
  for (int32_t i = 0; i < layout.count; ++i) {
    const CopyPlace copy = layout.place(frame, i);
    glPushMatrix();
    glColor3f(copy.colour.x, copy.colour.y, copy.colour.z);
    // With a scale of 0.01, scaling first brings a position of -3500 to -35; scaling after the
    // translation leaves the position in scene units.
    if (layout.scaleFirst) glScalef(s, s, s);
    glTranslatef(copy.position.x, copy.position.y, copy.position.z);
    if (!layout.scaleFirst) glScalef(s, s, s);
    SpinInstance(i, static_cast<float>(frame.time));
    DrawMesh(mesh, frame.fastPath);
    glPopMatrix();
  }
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

void SetSceneCamera(float fov, const Vec3& eye, const Vec3& centre) {
  // Scaled copies would otherwise carry normals of the wrong length into the sphere mapping.
  glEnable(GL_NORMALIZE);
  SetPerspective(fov, 16.0f / 9.0f, eye, centre);
}

void BeginMappedScene(float fov, const Vec3& eye, const Vec3& centre, uint32_t envmap) {
  SetSceneCamera(fov, eye, centre);
  glDisable(GL_LIGHTING);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  EnvironmentMapOn(envmap);
}
