// velmora-scene's reports: records as JSON, tracks at a time, mesh checks, plain text.
#include "tools/scene/describe.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "engine/scene/fields.h"
#include "engine/scene/placement.h"
#include "engine/scene/tracks.h"

using Json = nlohmann::ordered_json;

namespace {

// Turns a loaded scene into reports without changing it: its records as JSON through the field
// table, its moving parts at a given time, and a list of findings about faults. CheckScene gathers
// the findings from small helpers that append sentences to one shared list, going from the tracks
// over each object's mesh to non-finite numbers and finally the picture as a whole. PlainText
// flattens any of the JSON reports into lines of path and value.
Json vec(float x, float y, float z) { return Json::array({x, y, z}); }
Json vec(const _3DK_VECTOR& v) { return vec(v.x, v.y, v.z); }
Json text(const _3DK_STRING& s) { return std::string(s.view()); }

// A field's value as reported: numbers as stored, texts, vectors and colours as arrays, the
// matrix as an array of its rows.
Json value(const SceneChunk& row, const void* record) {
  // The table row gives the field's place in the record and its type, so the pointer is cast
  // according to the type and nothing else.
  const void* at = SceneChunkField(row, record);
  const auto* floats = static_cast<const float*>(at);
  switch (row.type) {
    case _3DK_TYPE_UINT8:
    // Both types go out as numbers, so a flag appears as 0 or 1, not as false or true.
    case _3DK_TYPE_BOOL8: return *static_cast<const uint8_t*>(at);
    case _3DK_TYPE_INT32: return *static_cast<const int32_t*>(at);
    case _3DK_TYPE_FLOAT32: return *floats;
    case _3DK_TYPE_STRING: return text(*static_cast<const _3DK_STRING*>(at));
    case _3DK_TYPE_VECTOR: return vec(floats[0], floats[1], floats[2]);
    case _3DK_TYPE_RGBA: return Json::array({floats[0], floats[1], floats[2], floats[3]});
    case _3DK_TYPE_MATRIX: {
      Json matrix = Json::array();
      for (int r = 0; r < 4; ++r)
        matrix.push_back(Json::array({floats[4 * r], floats[4 * r + 1], floats[4 * r + 2], floats[4 * r + 3]}));
      return matrix;
    }
  }
  // A field whose type has no case above appears as JSON null.
  return nullptr;
}

// The reported fields of a record, keyed by member; a nested member (particles.power) is a
// key of an object named after its record member.
Json record(SceneOwner owner, const void* record) {
  Json out = Json::object();
  // The JSON type keeps insertion order, so the fields appear in the order in which the table
  // lists them for reports.
  for (const SceneChunk* row : SceneChunksInOrder(owner, &SceneChunk::report)) {
    const std::string_view member = row->member;
    // The part before the dot names the nested object, which is created at its first field; the
    // key inside it comes from the table row, not from the text after the dot.
    const size_t dot = member.find('.');
    if (dot == std::string_view::npos)
      out[row->key] = value(*row, record);
    else
      out[std::string(member.substr(0, dot))][row->key] = value(*row, record);
  }
  return out;
}

std::string label(const _3DK_OBJECT& o, int32_t index) {
  return "object " + std::to_string(index) + " (" + std::string(o.name.view()) + ")";
}

// Puts the smaller index in the upper 32 bits, so the edge from 7 to 3 and the edge from 3 to 7
// share one key. Neighbouring faces usually run along their common edge in opposite directions.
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
  // Prefers the original faces where the object keeps them, as the drawn ones may use separate
  // vertices along a seam, and that would look like open edges.
  const _3DK_FACE* faces = o.origfaces ? o.origfaces : o.faces;
  for (int32_t f = 0; faces && f < o.facecount; ++f)
    for (int k = 0; k < 3; ++k) ++uses[edgeKey(faces[f].at(k), faces[f].at((k + 1) % 3))];
  EdgeCounts counts;
  for (const auto& [edge, count] : uses) {
    // A comparison adds 0 or 1. Two triangles sharing one side give 4 open edges, a closed
    // tetrahedron gives none, and an edge used exactly twice counts as neither.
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
  // Vertices that no face refers to are left out, since they cannot open a seam.
  std::vector<bool> used(size_t(o.vertexcount), false);
  for (int32_t f = 0; f < o.facecount; ++f)
    for (int k = 0; k < 3; ++k) used[size_t(faces[f].at(k))] = true;
  std::map<std::tuple<uint32_t, uint32_t, uint32_t>, int32_t> first;
  int64_t duplicates = 0;
  for (int32_t v = 0; v < o.vertexcount; ++v) {
    if (!used[size_t(v)]) continue;
    const auto& p = o.vertices[v];
    // emplace fails when the position is already taken, so three vertices at one point count as
    // two duplicates.
    duplicates += !first.emplace(std::make_tuple(bits(p.x), bits(p.y), bits(p.z)), v).second;
  }
  return duplicates;
}

// Vertices the faces draw with that lie within a hair (a ten-thousandth of the object's
// size) of another drawn vertex without sitting exactly on it: where two such vertices
// close a seam, the surface shows a crack between them.
int64_t nearMisses(const _3DK_OBJECT& o) {
  if (!o.faces || !o.vertices || o.vertexcount <= 0) return 0;
  // Lists each drawn vertex once, however many faces share it, so that none is counted twice
  // below.
  std::vector<int32_t> used;
  std::vector<bool> seen(size_t(o.vertexcount), false);
  for (int32_t f = 0; f < o.facecount; ++f)
    for (int k = 0; k < 3; ++k)
      if (!seen[size_t(o.faces[f].at(k))]) {
        seen[size_t(o.faces[f].at(k))] = true;
        used.push_back(o.faces[f].at(k));
      }
  _3DK_VECTOR low = o.vertices[used.front()], high = low;
  for (int32_t v : used) {
    const _3DK_VECTOR& p = o.vertices[v];
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
  }
  const _3DK_VECTOR size = high - low;
  const float extent = std::max({size.x, size.y, size.z});
  // An object 200 units across gets a hair of 0.02. The lower limit keeps the hair above zero when
  // all the points coincide, as cellOf divides by it.
  const float hair = std::max(extent * 1e-4f, 1e-6f);
  // Vertices by the cell of a grid as fine as the hair; a near miss lies in a neighbouring cell.
  auto cellOf = [hair](float value) { return static_cast<int64_t>(std::floor(value / hair)); };
  std::map<std::tuple<int64_t, int64_t, int64_t>, std::vector<int32_t>> cells;
  for (int32_t v : used) {
    const _3DK_VECTOR& p = o.vertices[v];
    cells[{cellOf(p.x), cellOf(p.y), cellOf(p.z)}].push_back(v);
  }
  int64_t misses = 0;
  for (int32_t v : used) {
    const _3DK_VECTOR& p = o.vertices[v];
    bool missed = false;
    // Points closer than a hair on each axis are at most one cell apart on it, so these 27 cells
    // hold all candidates and not every pair has to be compared.
    for (int64_t dx = -1; dx <= 1 && !missed; ++dx)
      for (int64_t dy = -1; dy <= 1 && !missed; ++dy)
        for (int64_t dz = -1; dz <= 1 && !missed; ++dz) {
          const auto cell = cells.find({cellOf(p.x) + dx, cellOf(p.y) + dy, cellOf(p.z) + dz});
          if (cell == cells.end()) continue;
          for (int32_t w : cell->second) {
            const _3DK_VECTOR& q = o.vertices[w];
            // Excludes the vertex itself, which is in its own cell, as well as vertices at exactly
            // the same position; those are the concern of unweldedDuplicates.
            const bool same = bits(p.x) == bits(q.x) && bits(p.y) == bits(q.y) && bits(p.z) == bits(q.z);
            const _3DK_VECTOR d = p - q;
            if (!same && std::fabs(d.x) < hair && std::fabs(d.y) < hair && std::fabs(d.z) < hair) missed = true;
          }
        }
    // Counts vertices, not pairs: two vertices that narrowly miss each other add 2.
    misses += missed;
  }
  return misses;
}

int64_t degenerateFaces(const _3DK_OBJECT& o) {
  int64_t count = 0;
  for (int32_t f = 0; o.faces && o.vertices && f < o.facecount; ++f) {
    const _3DK_FACE& face = o.faces[f];
    const _3DK_VECTOR &a = o.vertices[face.a], &b = o.vertices[face.b], &c = o.vertices[face.c];
    // Two sides of the triangle, both taken from corner b; their cross product is zero when the
    // corners lie on one line.
    const float ux = a.x - b.x, uy = a.y - b.y, uz = a.z - b.z, vx = c.x - b.x, vy = c.y - b.y, vz = c.z - b.z;
    const float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    // The test has no tolerance, so thin slivers pass. Corners at x = 0, 1 and 2 on one axis give
    // sides of -1 and 1, a zero product and thus a degenerate face.
    count += face.a == face.b || face.b == face.c || face.a == face.c || (nx == 0 && ny == 0 && nz == 0);
  }
  return count;
}

// Findings about a track's key order.
template <typename Key>
void checkKeys(const std::string& owner, const Key* keys, int32_t count, std::vector<std::string>* out) {
  // Each key is compared with the one just before it: times 0, 10, 10, 5 give one equal and one
  // unsorted key.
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
    // Once set, the flag stays set, so a single open shadow caster marks the whole scene.
    check->openShadowCaster |= o.castshadow != 0;
  }
  if (edges.crowded)
    out.push_back(name + ": " + std::to_string(edges.crowded) + " edges shared by more than two faces");
  if (const int64_t duplicates = unweldedDuplicates(o))
    out.push_back(name + ": " + std::to_string(duplicates) +
                  " duplicated vertices that the original faces do not weld");
  if (const int64_t misses = nearMisses(o))
    out.push_back(name + ": " + std::to_string(misses) +
                  " vertices lie within a hair of another without meeting it (a crack in the surface)");
  if (const int64_t degenerate = degenerateFaces(o))
    out.push_back(name + ": " + std::to_string(degenerate) + " degenerate faces");
  checkKeys(name + " position track", o.poskeys, o.poskeycount, &out);
  checkKeys(name + " rotation track", o.rotkeys, o.rotkeycount, &out);
  checkKeys(name + " scale track", o.scalekeys, o.scalekeycount, &out);
}

bool finite(const _3DK_VECTOR& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

template <typename T, typename Test>
int64_t countFailing(const T* values, int32_t count, Test passes) {
  // A null array counts as having no failures, so callers can pass tracks that are absent.
  int64_t failing = 0;
  for (int32_t i = 0; values && i < count; ++i) failing += !passes(values[i]);
  return failing;
}

bool finiteKey(const _3DK_KEYVECTOR& k) { return finite({k.x, k.y, k.z}); }
// The quaternion has four components; the first three go through the vector test and the fourth is
// tested separately.
bool finiteTurn(const _3DK_KEYQUAT& k) { return finite({k.q[0], k.q[1], k.q[2]}) && std::isfinite(k.q[3]); }

// Findings about numbers that are infinite or NaN.
void checkFinite(const _3DK_SCENE& scene, std::vector<std::string>* out) {
  if (!std::isfinite(scene.camerafov) || !std::isfinite(scene.cameranear) || !std::isfinite(scene.camerafar))
    out->push_back("camera: angle, near or far plane not finite");
  if (countFailing(scene.campos, scene.camposcount, finiteKey) + countFailing(scene.camtarget, scene.camtargetcount, finiteKey))
    out->push_back("camera: track keys not finite");
  for (int32_t i = 0; i < scene.objectcount; ++i) {
    const _3DK_OBJECT& o = scene.objects[i];
    // Normals are looked at only when the object has them, by passing a count of 0 otherwise. The
    // pivot adds at most 1.
    const int64_t bad = countFailing(o.vertices, o.vertexcount, finite) +
                        countFailing(o.normals, o.hasnormals ? o.vertexcount : 0, finite) +
                        countFailing(o.poskeys, o.poskeycount, finiteKey) +
                        countFailing(o.rotkeys, o.rotkeycount, finiteTurn) +
                        countFailing(o.scalekeys, o.scalekeycount, finiteKey) + !finite(o.pivot);
    // The matrix counts as one value however many of its elements are bad: two bad vertices and a
    // bad matrix report 3.
    bool matrix = true;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) matrix = matrix && std::isfinite(o.matrix.m[r][c]);
    if (bad || !matrix) out->push_back(label(o, i) + ": " + std::to_string(bad + !matrix) + " values not finite");
  }
  for (int32_t l = 0; l < _3DK_LIGHTS; ++l) {
    const _3DK_LIGHT& light = scene.lights[l];
    if (!finite(light.pos) || countFailing(light.keys, light.keycount, finiteKey))
      out->push_back("light " + std::to_string(l) + ": position or track keys not finite");
  }
}

// Axis-aligned bounds of points.
struct Box {
  // Starts inside out, so the first point added sets both corners, and a box that got no point is
  // recognised by lo lying above hi.
  _3DK_VECTOR lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
  void Add(const _3DK_VECTOR& p) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  bool Empty() const { return lo.x > hi.x; }
  // Bits 0, 1 and 2 of k choose the high side in x, y and z: corner 5 is hi.x, lo.y, hi.z.
  _3DK_VECTOR Corner(int k) const { return {k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z}; }
};

_3DK_VECTOR minus(const _3DK_VECTOR& a, const _3DK_VECTOR& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(const _3DK_VECTOR& a, const _3DK_VECTOR& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float length(const _3DK_VECTOR& v) { return std::sqrt(dot(v, v)); }

// The object's bounds where its first position key (if any) puts it.
Box objectBox(const _3DK_OBJECT& o) {
  Box box;
  // Uses the position track alone; rotation and scale keys do not enter, so the bounds of a turned
  // or scaled object are approximate.
  const _3DK_VECTOR shift = o.poskeycount > 0 ? _3DK_VECTOR{o.poskeys[0].x, o.poskeys[0].y, o.poskeys[0].z}
                                              : _3DK_VECTOR{0, 0, 0};
  for (int32_t v = 0; o.vertices && v < o.vertexcount; ++v)
    box.Add({o.vertices[v].x + shift.x, o.vertices[v].y + shift.y, o.vertices[v].z + shift.z});
  return box;
}

// The plane of a flat object (its normal and a point on it), or false when it is not flat.
bool flatPlane(const _3DK_OBJECT& o, const Box& box, _3DK_VECTOR* normal) {
  const _3DK_VECTOR size = minus(box.hi, box.lo);
  const float largest = std::max({size.x, size.y, size.z});
  const float flat = largest * 1e-4f;
  // Rejects a single point, and also an empty box, whose size is negative. Written as a negation
  // so that a NaN is rejected too.
  if (!(largest > 0)) return false;
  // Flatness is measured along the axes, so a tilted sheet does not count as flat. A box of 100 by
  // 100 by 0.005 has a limit of 0.01 and gets the z axis as its normal.
  if (size.x <= flat) *normal = {1, 0, 0};
  else if (size.y <= flat) *normal = {0, 1, 0};
  else if (size.z <= flat) *normal = {0, 0, 1};
  else return false;
  return o.vertexcount > 0;
}

// True when the sphere around the box reaches into the view cone of a 4:3 picture whose
// vertical angle is fov, from eye along view.
bool inView(const Box& box, const _3DK_VECTOR& eye, const _3DK_VECTOR& view, float fov) {
  const _3DK_VECTOR centre{(box.lo.x + box.hi.x) / 2, (box.lo.y + box.hi.y) / 2, (box.lo.z + box.hi.z) / 2};
  const float radius = length(minus(box.hi, box.lo)) / 2;
  const _3DK_VECTOR to = minus(centre, eye);
  const float distance = length(to);
  // An eye inside the sphere sees the object. Returning here also keeps the division and asin
  // below within range, as the distance is then greater than the radius.
  if (distance <= radius) return true;
  // The angle is in radians. At 90 degrees the tangent of the half angle is 1, and the cone's half
  // angle is atan(5/3), about 59 degrees.
  const float halfDiagonal = std::atan(std::tan(fov / 2) * 5.0f / 3.0f);  // 3-4-5: the picture's diagonal
  // Rounding can push the cosine slightly past 1, where acos would give NaN.
  const float angle = std::acos(std::clamp(dot(to, view) / (distance * length(view)), -1.0f, 1.0f));
  // Widens the cone by the angle that the sphere covers: radius 5 at distance 10 adds 30 degrees.
  // Cone and sphere both enclose the real shapes, so an object just outside the picture may count
  // as seen.
  return angle - std::asin(radius / distance) < halfDiagonal;
}

// Findings about what makes a black or empty picture although the scene holds objects.
void checkPicture(const _3DK_SCENE& scene, std::vector<std::string>* out) {
  for (int32_t m = 0; m < scene.materialcount; ++m) {
    const _3DK_MATERIAL& material = scene.materials[m];
    if (material.blend == 2 && material.constantalpha <= 0)
      out->push_back("material " + std::string(material.name.view()) + ": opacity 0, its objects are invisible");
  }
  Box all;
  std::vector<Box> boxes;
  for (int32_t i = 0; i < scene.objectcount; ++i) {
    const _3DK_OBJECT& o = scene.objects[i];
    // Pushed for each object, empty ones included; the last entry is the current object's box
    // throughout this loop.
    boxes.push_back(objectBox(o));
    if (!boxes.back().Empty()) all.Add(boxes.back().lo), all.Add(boxes.back().hi);
    // The negated comparison lets NaN normals pass here; checkFinite is the one that reports them.
    const int64_t zero = countFailing(o.normals, o.hasnormals ? o.vertexcount : 0,
                                      [](const _3DK_VECTOR& n) { return !(length(n) < 1e-6f); });
    if (zero) out->push_back(label(o, i) + ": " + std::to_string(zero) + " normals of zero length (drawn black)");
    _3DK_VECTOR normal{};
    bool inEveryPlane = flatPlane(o, boxes.back(), &normal);
    int lights = 0;
    for (const _3DK_LIGHT& light : scene.lights) {
      if (!light.enabled) continue;
      ++lights;
      const float size = length(minus(boxes.back().hi, boxes.back().lo));
      // The box's low corner serves as the point on the plane. For an object with a diagonal of
      // 100, a light within 0.1 of the plane counts as lying in it.
      inEveryPlane = inEveryPlane && std::abs(dot(minus(light.pos, boxes.back().lo), normal)) <= size * 1e-3f;
    }
    // The light count matters because inEveryPlane stays true for a flat object when no light is
    // enabled.
    if (inEveryPlane && lights > 0 && o.scenelight)
      out->push_back(label(o, i) + ": flat, and every light lies in its plane (drawn unlit)");
  }
  // The camera checks read the first key of both tracks, so they need one in each; CheckScene
  // reports missing tracks itself.
  if (all.Empty() || scene.camposcount <= 0 || scene.camtargetcount <= 0) return;
  const _3DK_VECTOR eye{scene.campos[0].x, scene.campos[0].y, scene.campos[0].z};
  const _3DK_VECTOR target{scene.camtarget[0].x, scene.camtarget[0].y, scene.camtarget[0].z};
  const _3DK_VECTOR view = minus(target, eye);
  float farthest = 0;
  // No point of a box is farther from the eye than its farthest corner, so eight distances are
  // enough.
  for (int k = 0; k < 8; ++k) farthest = std::max(farthest, length(minus(all.Corner(k), eye)));
  if (scene.cameranear > farthest)
    out->push_back("camera: near plane " + std::to_string(scene.cameranear) + " lies beyond every object (the farthest is " +
                   std::to_string(farthest) + " away at the start)");
  bool seen = false;
  for (const Box& box : boxes) seen = seen || (!box.Empty() && inView(box, eye, view, scene.camerafov));
  // When eye and target coincide there is no viewing direction and the angle test means nothing,
  // so no finding is made.
  if (length(view) > 0 && !seen) out->push_back("camera: no object lies in its view at the start");
}

void flatten(const Json& value, const std::string& path, std::string* out) {
  if (value.is_object()) {
    // Nested keys join with dots and array elements add an index, giving lines such as
    // objects[0].position: [1.0,2.0,3.0]. An empty object yields no line.
    for (const auto& [key, item] : value.items()) flatten(item, path.empty() ? key : path + "." + key, out);
  } else if (value.is_array() && !value.empty() && (value[0].is_object() || value[0].is_array())) {
    // Reached for arrays whose first element is itself an object or array; arrays of plain values,
    // and empty ones, stay on one line.
    for (size_t i = 0; i < value.size(); ++i) flatten(value[i], path + "[" + std::to_string(i) + "]", out);
  } else {
    *out += path + ": " + (value.is_string() ? value.get<std::string>() : value.dump()) + "\n";
  }
}

}  // namespace

Json DescribeScene(const _3DK_SCENE& scene, const std::vector<std::string>& warnings) {
  Json materials = Json::array(), objects = Json::array(), lights = Json::array();
  for (int32_t m = 0; m < scene.materialcount; ++m)
    materials.push_back(record(SceneOwner::kMaterial, &scene.materials[m]));
  for (int32_t i = 0; i < scene.objectcount; ++i) objects.push_back(record(SceneOwner::kObject, &scene.objects[i]));
  // Takes every light slot, enabled or not, so a light's place in the array is its index in the
  // scene.
  for (const _3DK_LIGHT& l : scene.lights) lights.push_back(record(SceneOwner::kLight, &l));
  // The scene's own fields come first and the lists follow, as the JSON keeps the order of
  // insertion.
  Json out = record(SceneOwner::kScene, &scene);
  out["maxpass"] = scene.maxpass;
  out["maxfaces"] = scene.maxfaces;
  out["materials"] = materials;
  out["objects"] = objects;
  out["lights"] = lights;
  out["warnings"] = warnings;
  return out;
}

Json EvaluateScene(const _3DK_SCENE& scene, float time) {
  _3DK_VECTOR eye, target;
  CameraAt(&scene, time, &eye, &target);
  Json objects = Json::array(), lights = Json::array();
  // Objects without position keys are left out, so the place in this list is not the object's
  // index; that is why the index is written out.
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

// Offers this part of CheckScene alone, for a caller that needs the numbers checked but not the
// meshes.
std::vector<std::string> NonFiniteFindings(const _3DK_SCENE& scene) {
  std::vector<std::string> findings;
  checkFinite(scene, &findings);
  return findings;
}

SceneCheck CheckScene(const _3DK_SCENE& scene) {
  SceneCheck check;
  if (scene.camposcount <= 0 || scene.camtargetcount <= 0)
    check.findings.push_back("scene: no camera position or target track, the scene cannot be drawn");
  checkKeys("camera position track", scene.campos, scene.camposcount, &check.findings);
  checkKeys("camera target track", scene.camtarget, scene.camtargetcount, &check.findings);
  // Key order is checked in all light slots; a slot without keys adds no finding.
  for (int32_t l = 0; l < _3DK_LIGHTS; ++l)
    checkKeys("light " + std::to_string(l) + " track", scene.lights[l].keys, scene.lights[l].keycount, &check.findings);
  for (int32_t i = 0; i < scene.objectcount; ++i) checkObject(scene.objects[i], i, &check);
  for (std::string& finding : NonFiniteFindings(scene)) check.findings.push_back(std::move(finding));
  checkPicture(scene, &check.findings);
  return check;
}

// The path starts empty, so top-level keys stand without a leading dot.
std::string PlainText(const Json& report) {
  std::string out;
  flatten(report, "", &out);
  return out;
}
