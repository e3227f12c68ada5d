// Fills the engine's scene records from a scene description, with arrays from the
// engine's allocator, and saves them with SaveScene.
#include "tools/showcase/scenebuild.h"

#include <cstdio>

#include "engine/scene/builder.h"
#include "engine/scene/file.h"
#include "engine/scene/prepare.h"
#include "framework/base/error.h"

namespace showcase {

namespace {

constexpr float kRadiansPerDegree = 3.14159265f / 180;

void fillMaterial(_3DK_MATERIAL* m, const MaterialSpec& spec) {
  _3DK_SetString(&m->name, spec.name);
  _3DK_SetString(&m->texturename, spec.texture);
  m->textured = !spec.texture.empty();
  m->texturebits = 24;
  m->utile = m->vtile = spec.tiles;
  m->ambient = spec.ambient;
  m->diffuse = spec.diffuse;
  m->specular = spec.specular;
  m->shine = spec.shine;
  m->magtype = spec.magtype;
  m->receivelight = spec.lit;
  m->depthtest = spec.depthtest;
  m->blend = spec.blend;
  m->transparency = spec.alpha < 1 ? 1 - spec.alpha : 0;
  m->constantalpha = spec.alpha;
  m->flaresize = spec.flaresize;
  m->depthfunc = 1;  // less or equal: later passes may draw over equal depths
  m->envmap = !spec.envmap.empty();
  _3DK_SetString(&m->envmaptexture, spec.envmap);
  m->envcolor = spec.envcolor;
  m->envalpha = spec.envalpha;
  m->envalphablend = 1;
}

void fillParticles(_3DK_PARTICLEDATA* p, const ParticleSpec& spec) {
  p->particleenabled = spec.enabled;
  p->deltavector = spec.velocity;
  p->deltavectorspread = spec.spread;
  p->color = spec.colour;
  p->colorattrib = spec.colorattrib;
  p->power = spec.power;
  p->deltapower = spec.fade;
  p->newparticle = spec.perFrame;
  p->size = spec.size;
  _3DK_SetString(&p->particletexture, spec.texture);
}

bool fillObject(const _3DK_SCENE& scene, _3DK_OBJECT* o, ObjectSpec spec) {
  const std::vector<_3DK_FACE> welded = spec.shape.Weld();
  const Shape& s = spec.shape;
  _3DK_SetString(&o->name, spec.name);
  o->material = spec.material;
  o->visible = spec.visible;
  o->backfacecull = spec.cull;
  o->passno = spec.pass;
  o->distancecull = spec.distancecull;
  o->castshadow = spec.castshadow;
  o->fog = spec.fog;
  o->fogparam = spec.fogparam;
  o->fogcolor = spec.fogcolor;
  o->texscroll = spec.texscroll;
  o->pivot = spec.pivot;
  for (int r = 0; r < 4; ++r) o->matrix.m[r][r] = 1;
  fillParticles(&o->particles, spec.particles);
  const SceneMesh mesh{
      .vertices = s.positions, .normals = s.normals, .uvs = s.uvs, .faces = s.faces, .origfaces = welded};
  return SetObjectMesh(scene, o, mesh) && SetObjectTrack(scene, o, spec.track) && AddObjectNeighbours(scene, o);
}

bool fillScene(_3DK_SCENE* scene, const SceneSpec& spec) {
  if (!BeginScene(scene, spec.name, int32_t(spec.materials.size()), int32_t(spec.objects.size()))) return false;
  scene->major = _3DK_MAJOR_VERSION;
  scene->minor = _3DK_MINOR_VERSION;
  scene->camerafov = spec.fovDegrees * kRadiansPerDegree;
  scene->cameranear = spec.nearPlane;
  scene->camerafar = spec.farPlane;
  scene->viewdistance = spec.viewdistance;
  scene->lightfactor = spec.lightfactor;
  for (size_t i = 0; i < spec.materials.size(); ++i) fillMaterial(&scene->materials[i], spec.materials[i]);
  for (size_t i = 0; i < spec.objects.size(); ++i)
    if (!fillObject(*scene, &scene->objects[i], spec.objects[i])) return false;
  return SetSceneLights(scene, spec.lights) && SetCameraTracks(scene, spec.campos, spec.camtarget);
}

std::string real(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", double(value));
  return text;
}

std::string triple(float x, float y, float z) { return real(x) + "," + real(y) + "," + real(z); }

// Lines "section(name).key=value" of one element.
class Lines {
 public:
  Lines(std::string* out, const char* section, const std::string& name)
      : out_(out), prefix_(std::string(section) + "(" + name + ").") {}
  void operator()(const char* key, const std::string& value) { *out_ += prefix_ + key + "=" + value + "\n"; }

 private:
  std::string* out_;
  std::string prefix_;
};

void configMaterial(std::string* out, const MaterialSpec& m) {
  Lines line(out, "material", m.name);
  line("blend", std::to_string(m.blend));
  line("depthtest", std::to_string(m.depthtest));
  line("constantalpha", real(m.alpha));
  if (m.flaresize > 0) line("flaresize", real(m.flaresize));
}

void configObject(std::string* out, const ObjectSpec& o) {
  if (o.pass == 0 && o.particles.texture.empty()) return;
  Lines line(out, "object", o.name);
  line("passno", std::to_string(o.pass));
  if (o.particles.texture.empty()) return;
  const ParticleSpec& p = o.particles;
  line("particleenabled", p.enabled ? "1" : "0");
  line("particletexture", p.texture);
  line("colorattrib", std::to_string(p.colorattrib));
  line("newparticle", std::to_string(p.perFrame));
  line("power", real(p.power));
  line("deltapower", real(p.fade));
  line("size", real(p.size));
  line("deltavector", triple(p.velocity.x, p.velocity.y, p.velocity.z));
  line("deltavectorspread", triple(p.spread.x, p.spread.y, p.spread.z));
  line("color", triple(p.colour.r, p.colour.g, p.colour.b));
}

}  // namespace

std::string SceneConfigText(const SceneSpec& spec) {
  std::string out = "# " + spec.name + ": lens (radians), material blending and flares, passes and particles\n";
  out += "camerafov=" + real(spec.fovDegrees * kRadiansPerDegree) + "\n";
  out += "cameranear=" + real(spec.nearPlane) + "\ncamerafar=" + real(spec.farPlane) + "\n";
  for (const MaterialSpec& m : spec.materials) configMaterial(&out, m);
  for (const ObjectSpec& o : spec.objects) configObject(&out, o);
  return out;
}

bool WriteSceneFile(const SceneSpec& spec, const std::string& path, std::string* error) {
  _3DK_SCENE scene{};
  const bool filled = fillScene(&scene, spec);
  const bool saved = filled && SaveScene(&scene, path.c_str()) == 0;
  ReleaseScene(&scene);
  if (!filled) *error = "no memory for the scene " + spec.name;
  else if (!saved) *error = "cannot write " + path;
  return saved;
}

}  // namespace showcase
