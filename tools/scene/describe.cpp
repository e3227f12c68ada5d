// velmora-scene's reports: records as JSON, tracks at a time, mesh checks, plain text.
#include "tools/scene/describe.h"

#include <cmath>
#include <cstring>
#include <map>
#include <tuple>
#include <unordered_map>

#include "engine/scene/tracks.h"

using Json = nlohmann::ordered_json;

namespace {

Json vec(float x, float y, float z) { return Json::array({x, y, z}); }
Json vec(const _3DK_VECTOR& v) { return vec(v.x, v.y, v.z); }
Json vec(const _3DK_RGB& c) { return vec(c.r, c.g, c.b); }
Json text(const _3DK_STRING& s) { return std::string(s.view()); }

Json material(const _3DK_MATERIAL& m) {
  return Json{{"name", text(m.name)},
              {"texturename", text(m.texturename)},
              {"transparency", m.transparency},
              {"utile", m.utile},
              {"vtile", m.vtile},
              {"texturebits", m.texturebits},
              {"textured", m.textured},
              {"ambient", vec(m.ambient)},
              {"diffuse", vec(m.diffuse)},
              {"specular", vec(m.specular)},
              {"shine", m.shine},
              {"envmaptexture", text(m.envmaptexture)},
              {"envmap", m.envmap},
              {"magtype", m.magtype},
              {"receivelight", m.receivelight},
              {"alphatest", m.alphatest},
              {"depthtest", m.depthtest},
              {"blend", m.blend},
              {"texturewrap", m.texturewrap},
              {"constantalpha", m.constantalpha},
              {"flaresize", m.flaresize},
              {"depthfunc", m.depthfunc},
              {"envcolor", vec(m.envcolor)},
              {"envalpha", m.envalpha},
              {"envalphablend", m.envalphablend}};
}

Json particles(const _3DK_PARTICLEDATA& p) {
  return Json{{"particleenabled", p.particleenabled},
              {"deltavector", vec(p.deltavector)},
              {"deltavectorspread", vec(p.deltavectorspread)},
              {"color", vec(p.color)},
              {"colorspread", vec(p.colorspread)},
              {"colorattrib", p.colorattrib},
              {"power", p.power},
              {"deltapower", p.deltapower},
              {"newparticle", p.newparticle},
              {"particletexture", text(p.particletexture)},
              {"size", p.size}};
}

Json object(const _3DK_OBJECT& o) {
  Json matrix = Json::array();
  for (const auto& row : o.matrix.m) matrix.push_back(Json::array({row[0], row[1], row[2], row[3]}));
  return Json{{"rendermode", o.rendermode},
              {"hasnormals", o.hasnormals},
              {"hasuv", o.hasuv},
              {"hascolors", o.hascolors},
              {"visible", o.visible},
              {"name", text(o.name)},
              {"vertexcount", o.vertexcount},
              {"facecount", o.facecount},
              {"material", o.material},
              {"poskeycount", o.poskeycount},
              {"rotkeycount", o.rotkeycount},
              {"scalekeycount", o.scalekeycount},
              {"stripcount", o.stripcount},
              {"backfacecull", o.backfacecull},
              {"passno", o.passno},
              {"distancecull", o.distancecull},
              {"matrix", matrix},
              {"pivot", vec(o.pivot)},
              {"particles", particles(o.particles)},
              {"texscroll", vec(o.texscroll)},
              {"castshadow", o.castshadow},
              {"scenelight", o.scenelight},
              {"fog", o.fog},
              {"fogmode", o.fogmode},
              {"fogparam", vec(o.fogparam.density, o.fogparam.start, o.fogparam.end)},
              {"fogcolor", Json::array({o.fogcolor.r, o.fogcolor.g, o.fogcolor.b, o.fogcolor.a})}};
}

Json light(const _3DK_LIGHT& l) {
  return Json{{"name", text(l.name)},      {"pos", vec(l.pos)},         {"keycount", l.keycount},
              {"ambient", vec(l.ambient)}, {"diffuse", vec(l.diffuse)}, {"specular", vec(l.specular)},
              {"enabled", l.enabled}};
}

std::string label(const _3DK_OBJECT& o, int32_t index) {
  return "object " + std::to_string(index) + " (" + std::string(o.name.view()) + ")";
}

uint64_t edgeKey(int32_t a, int32_t b) {
  const auto x = static_cast<uint32_t>(a), y = static_cast<uint32_t>(b);
  return x < y ? uint64_t(x) << 32 | y : uint64_t(y) << 32 | x;
}

struct EdgeCounts {
  int64_t open = 0, crowded = 0;
};

// Edges of the welded faces used by one face only, and by more than two.
EdgeCounts countEdges(const _3DK_OBJECT& o) {
  std::unordered_map<uint64_t, int32_t> uses;
  const _3DK_FACE* faces = o.origfaces ? o.origfaces : o.faces;
  for (int32_t f = 0; faces && f < o.facecount; ++f)
    for (int k = 0; k < 3; ++k) ++uses[edgeKey(faces[f].at(k), faces[f].at((k + 1) % 3))];
  EdgeCounts counts;
  for (const auto& [edge, count] : uses) {
    counts.open += count == 1;
    counts.crowded += count > 2;
  }
  return counts;
}

uint32_t bits(float value) {
  uint32_t word;
  memcpy(&word, &value, sizeof word);
  return word;
}

// Vertices the welded faces use that sit exactly where another used vertex sits.
int64_t unweldedDuplicates(const _3DK_OBJECT& o) {
  const _3DK_FACE* faces = o.origfaces ? o.origfaces : o.faces;
  if (!faces || !o.vertices) return 0;
  std::vector<bool> used(size_t(o.vertexcount), false);
  for (int32_t f = 0; f < o.facecount; ++f)
    for (int k = 0; k < 3; ++k) used[size_t(faces[f].at(k))] = true;
  std::map<std::tuple<uint32_t, uint32_t, uint32_t>, int32_t> first;
  int64_t duplicates = 0;
  for (int32_t v = 0; v < o.vertexcount; ++v) {
    if (!used[size_t(v)]) continue;
    const auto& p = o.vertices[v];
    duplicates += !first.emplace(std::make_tuple(bits(p.x), bits(p.y), bits(p.z)), v).second;
  }
  return duplicates;
}

int64_t degenerateFaces(const _3DK_OBJECT& o) {
  int64_t count = 0;
  for (int32_t f = 0; o.faces && o.vertices && f < o.facecount; ++f) {
    const _3DK_FACE& face = o.faces[f];
    const _3DK_VECTOR &a = o.vertices[face.a], &b = o.vertices[face.b], &c = o.vertices[face.c];
    const float ux = a.x - b.x, uy = a.y - b.y, uz = a.z - b.z, vx = c.x - b.x, vy = c.y - b.y, vz = c.z - b.z;
    const float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    count += face.a == face.b || face.b == face.c || face.a == face.c || (nx == 0 && ny == 0 && nz == 0);
  }
  return count;
}

// Findings about a track's key order.
void checkKeys(const std::string& owner, const _3DK_KEYVECTOR* keys, int32_t count, std::vector<std::string>* out) {
  int32_t unsorted = 0, equal = 0;
  for (int32_t i = 1; keys && i < count; ++i) {
    unsorted += keys[i].frame < keys[i - 1].frame;
    equal += keys[i].frame == keys[i - 1].frame;
  }
  if (unsorted) out->push_back(owner + ": " + std::to_string(unsorted) + " keys earlier than the key before them");
  if (equal) out->push_back(owner + ": " + std::to_string(equal) + " keys with the time of the key before them");
}

void checkObject(const _3DK_OBJECT& o, int32_t index, SceneCheck* check) {
  const std::string name = label(o, index);
  const EdgeCounts edges = countEdges(o);
  auto& out = check->findings;
  if (edges.open) {
    out.push_back(name + ": " + std::to_string(edges.open) + " open edges" +
                  (o.castshadow ? " (a shadow caster must be closed)" : ""));
    check->openShadowCaster |= o.castshadow != 0;
  }
  if (edges.crowded)
    out.push_back(name + ": " + std::to_string(edges.crowded) + " edges shared by more than two faces");
  if (const int64_t duplicates = unweldedDuplicates(o))
    out.push_back(name + ": " + std::to_string(duplicates) +
                  " duplicated vertices that the original faces do not weld");
  if (const int64_t degenerate = degenerateFaces(o))
    out.push_back(name + ": " + std::to_string(degenerate) + " degenerate faces");
  checkKeys(name + " position track", o.poskeys, o.poskeycount, &out);
}

void flatten(const Json& value, const std::string& path, std::string* out) {
  if (value.is_object()) {
    for (const auto& [key, item] : value.items()) flatten(item, path.empty() ? key : path + "." + key, out);
  } else if (value.is_array() && !value.empty() && (value[0].is_object() || value[0].is_array())) {
    for (size_t i = 0; i < value.size(); ++i) flatten(value[i], path + "[" + std::to_string(i) + "]", out);
  } else {
    *out += path + ": " + (value.is_string() ? value.get<std::string>() : value.dump()) + "\n";
  }
}

}  // namespace

Json DescribeScene(const _3DK_SCENE& scene, const std::vector<std::string>& warnings) {
  Json materials = Json::array(), objects = Json::array(), lights = Json::array();
  for (int32_t m = 0; m < scene.materialcount; ++m) materials.push_back(material(scene.materials[m]));
  for (int32_t i = 0; i < scene.objectcount; ++i) objects.push_back(object(scene.objects[i]));
  for (const _3DK_LIGHT& l : scene.lights) lights.push_back(light(l));
  return Json{{"name", text(scene.name)},
              {"major", scene.major},
              {"minor", scene.minor},
              {"chunkcount", scene.chunkcount},
              {"userword", scene.userword},
              {"materialcount", scene.materialcount},
              {"objectcount", scene.objectcount},
              {"camerafov", scene.camerafov},
              {"cameranear", scene.cameranear},
              {"camerafar", scene.camerafar},
              {"camposcount", scene.camposcount},
              {"camtargetcount", scene.camtargetcount},
              {"viewdistance", scene.viewdistance},
              {"lightfactor", scene.lightfactor},
              {"maxpass", scene.maxpass},
              {"maxfaces", scene.maxfaces},
              {"materials", materials},
              {"objects", objects},
              {"lights", lights},
              {"warnings", warnings}};
}

Json EvaluateScene(const _3DK_SCENE& scene, float time) {
  _3DK_VECTOR eye, target;
  CameraAt(&scene, time, &eye, &target);
  Json objects = Json::array(), lights = Json::array();
  for (int32_t i = 0; i < scene.objectcount; ++i)
    if (scene.objects[i].poskeycount > 0)
      objects.push_back(Json{
          {"index", i}, {"name", text(scene.objects[i].name)}, {"position", vec(ObjectPositionAt(&scene, i, time))}});
  for (int32_t l = 0; l < _3DK_LIGHTS; ++l)
    if (scene.lights[l].keycount > 0)
      lights.push_back(Json{
          {"index", l}, {"name", text(scene.lights[l].name)}, {"position", vec(LightPositionAt(&scene, l, time))}});
  return Json{{"time", time}, {"eye", vec(eye)}, {"target", vec(target)}, {"objects", objects}, {"lights", lights}};
}

SceneCheck CheckScene(const _3DK_SCENE& scene) {
  SceneCheck check;
  if (scene.camposcount <= 0 || scene.camtargetcount <= 0)
    check.findings.push_back("scene: no camera position or target track, the scene cannot be drawn");
  checkKeys("camera position track", scene.campos, scene.camposcount, &check.findings);
  checkKeys("camera target track", scene.camtarget, scene.camtargetcount, &check.findings);
  for (int32_t l = 0; l < _3DK_LIGHTS; ++l)
    checkKeys("light " + std::to_string(l) + " track", scene.lights[l].keys, scene.lights[l].keycount, &check.findings);
  for (int32_t i = 0; i < scene.objectcount; ++i) checkObject(scene.objects[i], i, &check);
  return check;
}

std::string PlainText(const Json& report) {
  std::string out;
  flatten(report, "", &out);
  return out;
}
