// Model files for the importer's tests, written by the tests themselves: an OBJ box with
// two materials and a texture, an OBJ cube whose faces each carry their own texture
// coordinates (split at every edge, closed once welded), a glTF quad with an animated node
// and an animated camera, a TGA texture; and a run of velmora-scene.
#pragma once
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/file_text.h"
#include "tests/support/png_fixture.h"

namespace import_fixture {

struct ToolRun {
  int status;
  std::string err;
};

// Runs velmora-scene with the arguments in the current folder.
inline ToolRun Tool(const std::string& arguments) {
  const std::string command = std::string(VELMORA_SCENE_TOOL) + " " + arguments + " >tool.out 2>tool.err";
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadText("tool.err")};
}

// An uncompressed 24-bit TGA of one colour (r, g, b), size x size.
inline void WriteTga(const std::string& path, int size, uint8_t r, uint8_t g, uint8_t b) {
  std::string bytes(18, '\0');
  bytes[2] = 2;  // true colour
  bytes[12] = char(size), bytes[14] = char(size);
  bytes[16] = 24;
  for (int i = 0; i < size * size; ++i) bytes += {char(b), char(g), char(r)};
  WriteText(path, bytes);
}

// A box of width 2 (x), height 2 (y, the OBJ's up), depth 2 (z) standing on y = 0: the
// bottom, top and front in material "red" (textured with checker.tga), the other three
// sides in the half-transparent "glass".
inline void WriteTwoMaterialObj(const std::string& name) {
  WriteText(name + ".mtl",
           "newmtl red\nKa 0.2 0 0\nKd 1 0 0\nKs 0.5 0.5 0.5\nNs 40\nmap_Kd checker.tga\n"
           "newmtl glass\nKd 0 0 1\nd 0.5\n");
  WriteText(name + ".obj", "mtllib " + name +
                              ".mtl\n"
                              "v -1 0 -1\nv 1 0 -1\nv 1 2 -1\nv -1 2 -1\nv -1 0 1\nv 1 0 1\nv 1 2 1\nv -1 2 1\n"
                              "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                              "usemtl red\nf 1/1 2/2 6/3 5/4\nf 4/1 8/2 7/3 3/4\nf 5/1 6/2 7/3 8/4\n"
                              "usemtl glass\nf 2/1 3/2 7/3 6/4\nf 1/1 5/2 8/3 4/4\nf 1/1 4/2 3/3 2/4\n");
}

// A cube of side 2 around the origin whose six faces each have their own four texture
// coordinates: 24 vertices once the seams are kept apart, 8 positions once welded.
inline void WriteSeamCube(const std::string& path) {
  std::string obj = "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n";
  const char* sides[] = {"1 4 3 2", "5 6 7 8", "1 2 6 5", "2 3 7 6", "3 4 8 7", "4 1 5 8"};
  for (int side = 0; side < 6; ++side)
    for (const char* corner : {"0 0", "1 0", "1 1", "0 1"})
      obj += "vt " + std::to_string(side) + "." + std::string(corner).substr(0, 1) + " " + (corner + 2) + "\n";
  for (int side = 0; side < 6; ++side) {
    std::istringstream corners(sides[side]);
    obj += "f";
    for (int k = 0, v; k < 4 && corners >> v; ++k)
      obj += " " + std::to_string(v) + "/" + std::to_string(4 * side + k + 1);
    obj += "\n";
  }
  WriteText(path, obj);
}

inline std::string Base64(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t word = uint32_t(uint8_t(bytes[i])) << 16;
    if (i + 1 < bytes.size()) word |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) word |= uint8_t(bytes[i + 2]);
    for (size_t k = 0; k < 4; ++k) out += i + k <= bytes.size() ? kDigits[(word >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

template <typename T>
void Append(std::string* bytes, std::initializer_list<T> values) {
  for (T value : values) bytes->append(reinterpret_cast<const char*>(&value), sizeof value);
}

// glTF 2.0 (y up): a red quad of side 2 in the plane z = 0 facing +z, in node "mover",
// whose translation goes from (0, 0, 0) at 0 s to (2, 1, 0) at 1 s and which also turns
// a quarter about z (so the square covers the same place around its centre); node "cam"
// holds a perspective camera (yfov 0.8, aspect 4:3) at
// (0, 0, 10) looking down -z, moving to (1, 0, 10) at 1 s.
inline void WriteAnimatedGltf(const std::string& path) {
  std::string buffer;
  Append<float>(&buffer, {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0});  // 0: positions, 48 bytes
  Append<uint16_t>(&buffer, {0, 1, 2, 0, 2, 3});                     // 48: indices, 12 bytes
  Append<float>(&buffer, {0, 1});                                    // 60: key times
  Append<float>(&buffer, {0, 0, 0, 2, 1, 0});                        // 68: mover translations
  Append<float>(&buffer, {0, 0, 10, 1, 0, 10});                      // 92: camera translations
  Append<float>(&buffer, {0, 0, 0, 1, 0, 0, 0.7071f, 0.7071f});      // 116: mover rotations
  std::ostringstream json;
  json << R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0,1]}],
"nodes":[{"name":"mover","mesh":0,"translation":[0,0,0]},{"name":"cam","camera":0,"translation":[0,0,10]}],
"cameras":[{"type":"perspective","perspective":{"yfov":0.8,"aspectRatio":1.3333333,"znear":0.1,"zfar":100}}],
"meshes":[{"name":"quad","primitives":[{"attributes":{"POSITION":0},"indices":1,"material":0}]}],
"materials":[{"name":"paint","pbrMetallicRoughness":{"baseColorFactor":[1,0,0,1],"metallicFactor":0}}],
"animations":[{"channels":[{"sampler":0,"target":{"node":0,"path":"translation"}},
{"sampler":1,"target":{"node":1,"path":"translation"}},{"sampler":2,"target":{"node":0,"path":"rotation"}}],
"samplers":[{"input":2,"output":3},{"input":2,"output":4},{"input":2,"output":5}]}],
"buffers":[{"byteLength":)"
       << buffer.size() << R"(,"uri":"data:application/octet-stream;base64,)" << Base64(buffer) << R"("}],
"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":48},{"buffer":0,"byteOffset":48,"byteLength":12},
{"buffer":0,"byteOffset":60,"byteLength":8},{"buffer":0,"byteOffset":68,"byteLength":24},
{"buffer":0,"byteOffset":92,"byteLength":24},{"buffer":0,"byteOffset":116,"byteLength":32}],
"accessors":[{"bufferView":0,"componentType":5126,"count":4,"type":"VEC3","min":[-1,-1,0],"max":[1,1,0]},
{"bufferView":1,"componentType":5123,"count":6,"type":"SCALAR"},
{"bufferView":2,"componentType":5126,"count":2,"type":"SCALAR","min":[0],"max":[1]},
{"bufferView":3,"componentType":5126,"count":2,"type":"VEC3"},
{"bufferView":4,"componentType":5126,"count":2,"type":"VEC3"},
{"bufferView":5,"componentType":5126,"count":2,"type":"VEC4"}]})";
  WriteText(path, json.str());
}

// glTF 2.0 (y up): a red bar 4 long (x) and 0.5 high (y) in the plane z = 0 facing +z,
// in node "bar", which turns a quarter about z and grows to 1.5 times its size from 0 s
// to 1 s; node "cam" holds a still perspective camera (yfov 0.8, aspect 4:3) at
// (0, 0, 10) looking down -z.
inline void WriteTurningBarGltf(const std::string& path) {
  std::string buffer;
  Append<float>(&buffer, {-2, -0.25f, 0, 2, -0.25f, 0, 2, 0.25f, 0, -2, 0.25f, 0});  // 0: positions, 48 bytes
  Append<uint16_t>(&buffer, {0, 1, 2, 0, 2, 3});                                     // 48: indices, 12 bytes
  Append<float>(&buffer, {0, 1});                                                    // 60: key times
  Append<float>(&buffer, {0, 0, 0, 1, 0, 0, 0.7071068f, 0.7071068f});               // 68: rotations (x, y, z, w)
  Append<float>(&buffer, {1, 1, 1, 1.5f, 1.5f, 1.5f});                               // 100: scales
  std::ostringstream json;
  json << R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0,1]}],
"nodes":[{"name":"bar","mesh":0},{"name":"cam","camera":0,"translation":[0,0,10]}],
"cameras":[{"type":"perspective","perspective":{"yfov":0.8,"aspectRatio":1.3333333,"znear":0.1,"zfar":100}}],
"meshes":[{"name":"bar","primitives":[{"attributes":{"POSITION":0},"indices":1,"material":0}]}],
"materials":[{"name":"paint","pbrMetallicRoughness":{"baseColorFactor":[1,0,0,1],"metallicFactor":0}}],
"animations":[{"channels":[{"sampler":0,"target":{"node":0,"path":"rotation"}},
{"sampler":1,"target":{"node":0,"path":"scale"}}],
"samplers":[{"input":2,"output":3},{"input":2,"output":4}]}],
"buffers":[{"byteLength":)"
       << buffer.size() << R"(,"uri":"data:application/octet-stream;base64,)" << Base64(buffer) << R"("}],
"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":48},{"buffer":0,"byteOffset":48,"byteLength":12},
{"buffer":0,"byteOffset":60,"byteLength":8},{"buffer":0,"byteOffset":68,"byteLength":32},
{"buffer":0,"byteOffset":100,"byteLength":24}],
"accessors":[{"bufferView":0,"componentType":5126,"count":4,"type":"VEC3","min":[-2,-0.25,0],"max":[2,0.25,0]},
{"bufferView":1,"componentType":5123,"count":6,"type":"SCALAR"},
{"bufferView":2,"componentType":5126,"count":2,"type":"SCALAR","min":[0],"max":[1]},
{"bufferView":3,"componentType":5126,"count":2,"type":"VEC4"},
{"bufferView":4,"componentType":5126,"count":2,"type":"VEC3"}]})";
  WriteText(path, json.str());
}

// One material of WriteColladaQuads: its diffuse colour and its transparency as the file
// writes them (mode "A_ONE" or "RGB_ZERO", the <transparent> colour and <transparency>
// as text, so that a decimal comma can be written).
struct ColladaLook {
  std::string name, mode, diffuse, transparent, transparency;
};

// Collada 1.4 (y up, metres): one quad of side 2 facing +z per material, the n-th centred
// at x = 3n.
inline void WriteColladaQuads(const std::string& path, const std::vector<ColladaLook>& looks) {
  std::ostringstream effects, materials, geometry, nodes;
  for (size_t n = 0; n < looks.size(); ++n) {
    const ColladaLook& l = looks[n];
    const std::string i = std::to_string(n);
    effects << "<effect id=\"e" << i << "\"><profile_COMMON><technique sid=\"t\"><phong><diffuse><color>" << l.diffuse
            << "</color></diffuse><transparent opaque=\"" << l.mode << "\"><color>" << l.transparent
            << "</color></transparent><transparency><float>" << l.transparency
            << "</float></transparency></phong></technique></profile_COMMON></effect>\n";
    materials << "<material id=\"m" << i << "\" name=\"" << l.name << "\"><instance_effect url=\"#e" << i
              << "\"/></material>\n";
    const float x = 3.0f * float(n);
    geometry << "<geometry id=\"g" << i << "\"><mesh><source id=\"p" << i << "\"><float_array id=\"a" << i
             << "\" count=\"12\">" << x - 1 << " -1 0 " << x + 1 << " -1 0 " << x + 1 << " 1 0 " << x - 1
             << " 1 0</float_array><technique_common><accessor source=\"#a" << i
             << "\" count=\"4\" stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/>"
             << "<param name=\"Z\" type=\"float\"/></accessor></technique_common></source><vertices id=\"v" << i
             << "\"><input semantic=\"POSITION\" source=\"#p" << i << "\"/></vertices><triangles material=\"s\" count=\"2\">"
             << "<input semantic=\"VERTEX\" source=\"#v" << i << "\" offset=\"0\"/><p>0 1 2 0 2 3</p></triangles>"
             << "</mesh></geometry>\n";
    nodes << "<node id=\"n" << i << "\" name=\"n" << i << "\"><instance_geometry url=\"#g" << i
          << "\"><bind_material><technique_common><instance_material symbol=\"s\" target=\"#m" << i
          << "\"/></technique_common></bind_material></instance_geometry></node>\n";
  }
  WriteText(path, "<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" "
                  "version=\"1.4.1\">\n<asset><unit meter=\"1\"/><up_axis>Y_UP</up_axis></asset>\n<library_effects>\n" +
                      effects.str() + "</library_effects>\n<library_materials>\n" + materials.str() +
                      "</library_materials>\n<library_geometries>\n" + geometry.str() +
                      "</library_geometries>\n<library_visual_scenes><visual_scene id=\"vs\">\n" + nodes.str() +
                      "</visual_scene></library_visual_scenes>\n<scene><instance_visual_scene url=\"#vs\"/></scene>\n"
                      "</COLLADA>\n");
}

// The quarter colours of the orientation pictures: top left, top right, bottom left,
// bottom right, as the picture is seen upright.
struct Quarters {
  uint8_t rgb[4][3];
};
constexpr Quarters kQuarters = {{{220, 20, 20}, {20, 200, 20}, {20, 20, 220}, {230, 230, 230}}};

// A PNG of width x height split into the four coloured quarters: 8-bit RGB, or 8-bit
// palette indices with palette.
inline void WriteQuartersPng(const std::string& path, int32_t width, int32_t height, bool palette) {
  std::vector<uint8_t> pixels;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const int quarter = (y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0);
      if (palette) pixels.push_back(uint8_t(quarter));
      else pixels.insert(pixels.end(), kQuarters.rgb[quarter], kQuarters.rgb[quarter] + 3);
    }
  std::vector<png_color> entries;
  for (const auto& c : kQuarters.rgb) entries.push_back({c[0], c[1], c[2]});
  const std::vector<uint8_t> file = palette ? EncodePng(width, height, 8, PNG_COLOR_TYPE_PALETTE, pixels, entries)
                                            : EncodePng(width, height, 8, PNG_COLOR_TYPE_RGB, pixels);
  WriteText(path, std::string(file.begin(), file.end()));
}

// OBJ (y up): a quad of side 2 in the plane z = 0 facing +z, the picture upright on it
// (OBJ's v = 1 is the picture's top), white material with the texture named as given.
inline void WriteTexturedQuadObj(const std::string& name, const std::string& texture) {
  WriteText(name + ".mtl", "newmtl picture\nKa 1 1 1\nKd 1 1 1\nmap_Kd " + texture + "\n");
  WriteText(name + ".obj", "mtllib " + name + ".mtl\nv -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\n"
                           "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\nusemtl picture\nf 1/1/1 2/2/1 3/3/1 4/4/1\n");
}

// glTF 2.0 (y up): the same quad with the picture upright (glTF's v = 0 is the picture's
// top), the texture named by its file name; as the base colour texture, or as an emissive
// texture (emissive factor 1) over a black base colour.
inline void WriteTexturedQuadGltf(const std::string& path, const std::string& texture, bool emissive = false) {
  const std::string material =
      emissive ? R"({"name":"picture","emissiveTexture":{"index":0},"emissiveFactor":[1,1,1],)"
                 R"("pbrMetallicRoughness":{"baseColorFactor":[0,0,0,1],"metallicFactor":0}})"
               : R"({"name":"picture","pbrMetallicRoughness":{"baseColorTexture":{"index":0},"metallicFactor":0}})";
  std::string buffer;
  Append<float>(&buffer, {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0});  // 0: positions, 48 bytes
  Append<float>(&buffer, {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1});      // 48: normals, 48 bytes
  Append<float>(&buffer, {0, 1, 1, 1, 1, 0, 0, 0});                  // 96: texture coordinates, 32 bytes
  Append<uint16_t>(&buffer, {0, 1, 2, 0, 2, 3});                     // 128: indices, 12 bytes
  std::ostringstream json;
  json << R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"name":"quad","mesh":0}],
"meshes":[{"name":"quad","primitives":[{"attributes":{"POSITION":0,"NORMAL":1,"TEXCOORD_0":2},"indices":3,"material":0}]}],
"materials":[)" << material << R"(],
"textures":[{"source":0}],"images":[{"uri":")" << texture << R"("}],
"buffers":[{"byteLength":)" << buffer.size() << R"(,"uri":"data:application/octet-stream;base64,)" << Base64(buffer)
       << R"("}],
"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":48},{"buffer":0,"byteOffset":48,"byteLength":48},
{"buffer":0,"byteOffset":96,"byteLength":32},{"buffer":0,"byteOffset":128,"byteLength":12}],
"accessors":[{"bufferView":0,"componentType":5126,"count":4,"type":"VEC3","min":[-1,-1,0],"max":[1,1,0]},
{"bufferView":1,"componentType":5126,"count":4,"type":"VEC3"},
{"bufferView":2,"componentType":5126,"count":4,"type":"VEC2"},
{"bufferView":3,"componentType":5123,"count":6,"type":"SCALAR"}]})";
  WriteText(path, json.str());
}

}  // namespace import_fixture
