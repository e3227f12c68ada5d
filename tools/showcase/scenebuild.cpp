// Fills the engine's scene records from a scene description, with arrays from the
// engine's allocator, and saves them with SaveScene.
#include "tools/showcase/scenebuild.h"

#include "engine/scene/builder.h"
#include "engine/scene/config.h"
#include "engine/scene/file.h"
#include "engine/scene/prepare.h"
#include "framework/base/error.h"

namespace showcase {

namespace {

constexpr float kRadiansPerDegree = 3.14159265f / 180;

// Both WriteSceneFile and SceneConfigText fill their materials here, so a value set in one place
// reaches the scene file and the configuration text alike.
void fillMaterial(_3DK_MATERIAL* m, const MaterialSpec& spec) {
  _3DK_SetString(&m->name, spec.name);
  _3DK_SetString(&m->texturename, spec.texture);
  // The flag follows from the name: an empty texture name makes the material untextured, and line
  // by line the same holds for envmap below.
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
  // The complement of alpha, held at 0 for an alpha of 1 or more so that it never goes negative:
  // the dome glass with alpha 0.3 gets 0.7.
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

// The object's values, without its arrays.
void fillObjectFields(_3DK_OBJECT* o, const ObjectSpec& spec) {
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
  // Writes the diagonal only. The matrix is the identity only if the record's other elements were
  // zero before, so pass a zeroed record.
  for (int r = 0; r < 4; ++r) o->matrix.m[r][r] = 1;
  fillParticles(&o->particles, spec.particles);
}

// Takes the spec by value, so that whatever Weld does to the shape stays in this copy and the
// caller's SceneSpec can be used again.
bool fillObject(const _3DK_SCENE& scene, _3DK_OBJECT* o, ObjectSpec spec) {
  // Weld comes first: the mesh below is put together from the shape as it stands after this call,
  // with the returned faces as origfaces.
  const std::vector<_3DK_FACE> welded = spec.shape.Weld();
  const Shape& s = spec.shape;
  fillObjectFields(o, spec);
  const SceneMesh mesh{
      .vertices = s.positions, .normals = s.normals, .uvs = s.uvs, .faces = s.faces, .origfaces = welded};
  // The order matters and the first failure ends the chain: the neighbours come last, when the
  // object already has its mesh.
  return SetObjectMesh(scene, o, mesh) && SetObjectTrack(scene, o, spec.track) && AddObjectNeighbours(scene, o);
}

// The scene's own values, without its elements.
void fillSceneFields(_3DK_SCENE* scene, const SceneSpec& spec) {
  scene->major = _3DK_MAJOR_VERSION;
  scene->minor = _3DK_MINOR_VERSION;
  // The spec gives degrees, the record holds radians: the core scene's 55 becomes about 0.96.
  scene->camerafov = spec.fovDegrees * kRadiansPerDegree;
  scene->cameranear = spec.nearPlane;
  scene->camerafar = spec.farPlane;
  scene->viewdistance = spec.viewdistance;
  scene->lightfactor = spec.lightfactor;
}

// BeginScene gets the counts first, because the loops below write straight into the scene's
// material and object arrays. On false the scene may be half filled, and the caller still has to
// release it.
bool fillScene(_3DK_SCENE* scene, const SceneSpec& spec) {
  if (!BeginScene(scene, spec.name, int32_t(spec.materials.size()), int32_t(spec.objects.size()))) return false;
  fillSceneFields(scene, spec);
  for (size_t i = 0; i < spec.materials.size(); ++i) fillMaterial(&scene->materials[i], spec.materials[i]);
  for (size_t i = 0; i < spec.objects.size(); ++i)
    if (!fillObject(*scene, &scene->objects[i], spec.objects[i])) return false;
  return SetSceneLights(scene, spec.lights) && SetCameraTracks(scene, spec.campos, spec.camtarget);
}

// The configuration lines of the fields the showcase tunes, for materials and the objects
// that have a pass or particles.
std::string configLines(const _3DK_SCENE& scene, const SceneSpec& spec) {
  std::string out;
  for (uint8_t chunk : {_3DK_CHUNK_CAMERAFOV, _3DK_CHUNK_CAMERANEAR, _3DK_CHUNK_CAMERAFAR})
    out += SceneConfigLine(&scene, chunk, 0);
  for (int32_t m = 0; m < scene.materialcount; ++m) {
    for (uint8_t chunk : {_3DK_CHUNK_MATERIAL_BLEND, _3DK_CHUNK_MATERIAL_DEPTHTEST, _3DK_CHUNK_MATERIAL_CONSTANTALPHA})
      out += SceneConfigLine(&scene, chunk, m);
    // Materials without a flare get no line; in the night scene only the three flare materials,
    // with size 26, do.
    if (scene.materials[m].flaresize > 0) out += SceneConfigLine(&scene, _3DK_CHUNK_MATERIAL_FLARESIZE, m);
  }
  static constexpr uint8_t kParticleChunks[] = {
      _3DK_CHUNK_PARTICLE_ENABLED,     _3DK_CHUNK_PARTICLE_TEXTURE,     _3DK_CHUNK_PARTICLE_COLORATTRIB,
      _3DK_CHUNK_PARTICLE_NEWPARTICLE, _3DK_CHUNK_PARTICLE_POWER,       _3DK_CHUNK_PARTICLE_DELTAPOWER,
      _3DK_CHUNK_PARTICLE_SIZE,        _3DK_CHUNK_PARTICLE_DELTAVECTOR, _3DK_CHUNK_PARTICLE_DELTAVECTORSPREAD,
      _3DK_CHUNK_PARTICLE_COLOR};
  for (int32_t i = 0; i < scene.objectcount; ++i) {
    // Judged by the texture name, not by the enabled flag, so emitters that start switched off,
    // such as the core scene's studs, still get their particle lines.
    const bool particles = !spec.objects[size_t(i)].particles.texture.empty();
    // Plain objects are left out. The dome, in pass 1 without particles, gets its pass line alone,
    // while a fountain in pass 0 gets the pass line and all particle lines.
    if (scene.objects[i].passno == 0 && !particles) continue;
    out += SceneConfigLine(&scene, _3DK_CHUNK_OBJECT_PASSNO, i);
    if (!particles) continue;
    for (uint8_t chunk : kParticleChunks) out += SceneConfigLine(&scene, chunk, i);
  }
  return out;
}

}  // namespace

// Builds a temporary scene with the same field functions as the scene file, but without meshes,
// tracks or lights, since the lines need none of them.
std::string SceneConfigText(const SceneSpec& spec) {
  std::vector<_3DK_MATERIAL> materials(spec.materials.size());
  std::vector<_3DK_OBJECT> objects(spec.objects.size());
  for (size_t i = 0; i < materials.size(); ++i) fillMaterial(&materials[i], spec.materials[i]);
  for (size_t i = 0; i < objects.size(); ++i) fillObjectFields(&objects[i], spec.objects[i]);
  _3DK_SCENE scene{};
  fillSceneFields(&scene, spec);
  // The scene only borrows the vectors' storage. They must outlive the configLines call, and this
  // scene must not go to ReleaseScene.
  scene.materials = materials.data();
  scene.materialcount = int32_t(materials.size());
  scene.objects = objects.data();
  scene.objectcount = int32_t(objects.size());
  return "# " + spec.name + ": lens (radians), material blending and flares, passes and particles\n" +
         configLines(scene, spec);
}

// Sets *error only on failure and leaves it untouched on success. Nothing is saved unless the
// whole scene was filled.
bool WriteSceneFile(const SceneSpec& spec, const std::string& path, std::string* error) {
  _3DK_SCENE scene{};
  const bool filled = fillScene(&scene, spec);
  const bool saved = filled && SaveScene(&scene, path.c_str()) == 0;
  // Runs on every path, after a failed fill or save too, which is why the scene starts out zeroed
  // and the results are kept in flags instead of returning early.
  ReleaseScene(&scene);
  if (!filled) *error = "no memory for the scene " + spec.name;
  else if (!saved) *error = "cannot write " + path;
  return saved;
}

}  // namespace showcase
