// Scene configuration files and the mesh-text export.
//
// A configuration file is text, one setting per line (lines longer than 1023 characters
// are cut; texts are cut to 255). A line whose first character is "#" is a comment. Other lines are
//   key=value                    camerafov, cameranear, camerafar (reals)
//   section(name).key=value      section material, object or light
// The head is the text before the earliest of "=", "(" and "."; the element name the text
// between the first "(" and the first ")" after it; the key the text between the next "."
// and the next "="; the value the rest of the line. The element is the last one of the
// section whose name equals the given name exactly, else element 0; a line for a section
// the scene has no element of is ignored, as are unknown heads and keys.
// Values: a real is a decimal number ("." as separator, sign and exponent allowed), read
// leniently (the valid prefix, 0 when there is none); an integer likewise, except the
// object integers (material, rendermode, passno, colorattrib, newparticle), which must be
// whole decimal numbers (and material a material index) or the read fails; a flag is true
// exactly when the value is "1"; a triple is three reals separated by ",".
// The writer puts reals in fixed notation with 4 decimals and flags as 0 or 1.
//
// The mesh text: path + "v" holds, per object, its name, a line of one space and one line
// "index x y z" per vertex; path + "f" the name, the space line and "index a b c" per face.
#include "engine/scene/config.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "framework/base/error.h"
#include "framework/base/file.h"
#include "framework/base/log.h"

namespace {

// Lines the writer makes are at most two short strings and a key long; longer ones are cut.
constexpr int32_t kLineBuffer = 1024;
constexpr uint8_t kOpaqueBits = 24;
constexpr uint8_t kAlphaBits = 32;

std::string configWhy;

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The valid prefix of a decimal number, 0 when there is none.
template <typename T>
T lenient(std::string_view text) {
  text = trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  T value{};
  if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc()) return T{};
  return value;
}

float real(std::string_view text) { return static_cast<float>(lenient<double>(text)); }
int32_t integer(std::string_view text) { return static_cast<int32_t>(lenient<int64_t>(text)); }
bool flag(std::string_view text) { return text == "1"; }

// A whole int32 in decimal, or false.
bool strictInteger(std::string_view text, int32_t* value) {
  text = trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

void triple(std::string_view text, float* x, float* y, float* z) {
  float* parts[] = {x, y, z};
  for (float* part : parts) {
    const size_t comma = text.find(',');
    *part = real(text.substr(0, comma));
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
}

// One configuration line taken apart.
struct ConfigLine {
  std::string_view head, name, key, value;
};

ConfigLine split(std::string_view line) {
  ConfigLine parts;
  parts.head = line.substr(0, line.find_first_of("=(."));
  const size_t open = line.find('(');
  const size_t nameStart = open == std::string_view::npos ? 0 : open + 1;
  const size_t close = line.find(')', nameStart);
  if (close != std::string_view::npos) parts.name = line.substr(nameStart, close - nameStart);
  const size_t keyFrom = close == std::string_view::npos ? 0 : close + 1;
  const size_t dot = line.find('.', keyFrom);
  const size_t equals = line.find('=', dot == std::string_view::npos ? keyFrom : dot + 1);
  if (dot != std::string_view::npos && equals != std::string_view::npos)
    parts.key = line.substr(dot + 1, equals - dot - 1);
  const size_t valueAt = parts.head.size() < line.size() && line[parts.head.size()] == '=' ? parts.head.size() : equals;
  if (valueAt != std::string_view::npos) parts.value = line.substr(valueAt + 1);
  return parts;
}

// Index of the last element named `name`, else 0; -1 when there are none.
template <typename Record>
int32_t findElement(const Record* records, int32_t count, std::string_view name) {
  if (!records || count <= 0) return -1;
  int32_t found = 0;
  for (int32_t i = 0; i < count; ++i)
    if (records[i].name.view() == name) found = i;
  return found;
}

void applyMaterial(_3DK_MATERIAL& m, std::string_view key, std::string_view value) {
  if (key == "texturename")
    _3DK_SetString(&m.texturename, value);
  else if (key == "envmaptexture")
    _3DK_SetString(&m.envmaptexture, value);
  else if (key == "envmap")
    m.envmap = flag(value);
  else if (key == "transparency")
    m.transparency = real(value);
  else if (key == "utile")
    m.utile = real(value);
  else if (key == "vtile")
    m.vtile = real(value);
  else if (key == "textured")
    m.textured = flag(value);
  else if (key == "receivelight")
    m.receivelight = flag(value);
  else if (key == "shine")
    m.shine = integer(value);
  else if (key == "alphatest")
    m.alphatest = real(value);
  else if (key == "flaresize")
    m.flaresize = real(value);
  else if (key == "magtype")
    m.magtype = integer(value);
  else if (key == "blend")
    m.blend = static_cast<uint8_t>(integer(value));
  else if (key == "texturewrap")
    m.texturewrap = static_cast<uint8_t>(integer(value));
  else if (key == "constantalpha")
    m.constantalpha = real(value);
  else if (key == "depthtest")
    m.depthtest = static_cast<uint8_t>(integer(value));
  else if (key == "ambient")
    triple(value, &m.ambient.r, &m.ambient.g, &m.ambient.b);
  else if (key == "diffuse")
    triple(value, &m.diffuse.r, &m.diffuse.g, &m.diffuse.b);
  else if (key == "specular")
    triple(value, &m.specular.r, &m.specular.g, &m.specular.b);
}

void applyVector(_3DK_VECTOR* v, std::string_view value) { triple(value, &v->x, &v->y, &v->z); }
void applyColour(_3DK_RGB* c, std::string_view value) { triple(value, &c->r, &c->g, &c->b); }

// False when an object integer is malformed (or names no material).
bool applyObject(const _3DK_SCENE& scene, _3DK_OBJECT& o, std::string_view key, std::string_view value) {
  _3DK_PARTICLEDATA& p = o.particles;
  const bool strict =
      key == "material" || key == "rendermode" || key == "passno" || key == "colorattrib" || key == "newparticle";
  int32_t number = 0;
  if (strict && !strictInteger(value, &number)) return false;
  if (key == "material") {
    if (number < 0 || number >= scene.materialcount) return false;
    o.material = number;
  } else if (key == "rendermode")
    o.rendermode = static_cast<uint8_t>(number);
  else if (key == "passno")
    o.passno = number;
  else if (key == "colorattrib")
    p.colorattrib = static_cast<uint8_t>(number);
  else if (key == "newparticle")
    p.newparticle = number;
  else if (key == "visible")
    o.visible = flag(value);
  else if (key == "backfacecull")
    o.backfacecull = flag(value);
  else if (key == "particleenabled")
    p.particleenabled = flag(value);
  else if (key == "particletexture")
    _3DK_SetString(&p.particletexture, value);
  else if (key == "power")
    p.power = real(value);
  else if (key == "size")
    p.size = real(value);
  else if (key == "deltapower")
    p.deltapower = real(value);
  else if (key == "deltavector")
    applyVector(&p.deltavector, value);
  else if (key == "deltavectorspread")
    applyVector(&p.deltavectorspread, value);
  else if (key == "color")
    applyColour(&p.color, value);
  else if (key == "colorspread")
    applyColour(&p.colorspread, value);
  return true;
}

void applyLight(_3DK_LIGHT& l, std::string_view key, std::string_view value) {
  if (key == "enabled")
    l.enabled = flag(value);
  else if (key == "pos")
    applyVector(&l.pos, value);
  else if (key == "ambient")
    applyColour(&l.ambient, value);
  else if (key == "diffuse")
    applyColour(&l.diffuse, value);
  else if (key == "specular")
    applyColour(&l.specular, value);
}

// Applies one line; false for a malformed object integer.
bool applyLine(_3DK_SCENE* scene, std::string_view line) {
  const ConfigLine parts = split(line);
  if (parts.head == "camerafov")
    scene->camerafov = real(parts.value);
  else if (parts.head == "cameranear")
    scene->cameranear = real(parts.value);
  else if (parts.head == "camerafar")
    scene->camerafar = real(parts.value);
  else if (parts.head == "material") {
    const int32_t m = findElement(scene->materials, scene->materialcount, parts.name);
    if (m >= 0) applyMaterial(scene->materials[m], parts.key, parts.value);
  } else if (parts.head == "object") {
    const int32_t o = findElement(scene->objects, scene->objectcount, parts.name);
    if (o >= 0) return applyObject(*scene, scene->objects[o], parts.key, parts.value);
  } else if (parts.head == "light") {
    applyLight(scene->lights[findElement(scene->lights, _3DK_LIGHTS, parts.name)], parts.key, parts.value);
  }
  return true;
}

// The next line without its line end (carriage returns included; a pack entry's lines
// keep their line feed, a plain file's do not); the rest of a line longer than the buffer
// is dropped. False at the end of the file.
bool nextLine(SYS_File_t* file, std::string* line) {
  char buffer[kLineBuffer];
  if (!SYS_FileGetStr(file, buffer, sizeof buffer)) return false;
  line->assign(buffer, strlen(buffer));
  while (!line->empty() && (line->back() == '\r' || line->back() == '\n')) line->pop_back();
  while (strlen(buffer) == sizeof buffer - 1 && SYS_FileGetStr(file, buffer, sizeof buffer)) {
  }
  return true;
}

// ---- Writing ----

std::string number(float value) {
  char text[64];
  snprintf(text, sizeof text, "%.4f", double(value));
  return text;
}

std::string numbers(std::initializer_list<float> values) {
  std::string text;
  for (float value : values) text += (text.empty() ? "" : ",") + number(value);
  return text;
}

std::string numbers(const _3DK_RGB& c) { return numbers({c.r, c.g, c.b}); }
std::string numbers(const _3DK_VECTOR& v) { return numbers({v.x, v.y, v.z}); }

// Lines "section(name).key=value".
class ElementLines {
 public:
  ElementLines(std::string* out, const char* section, const _3DK_STRING& name)
      : out_(out), prefix_(std::string(section) + "(" + std::string(name.view()) + ").") {}
  void operator()(const char* key, const std::string& value) { *out_ += prefix_ + key + "=" + value + "\n"; }
  void operator()(const char* key, int32_t value) { (*this)(key, std::to_string(value)); }

 private:
  std::string* out_;
  std::string prefix_;
};

std::string text(const _3DK_STRING& value) { return std::string(value.view()); }
std::string flagText(uint8_t value) { return value ? "1" : "0"; }

const char* const kMaterialHeader[] = {
    "# Material Info",
    "# ",
    "#                  Texture min/mag filters:",
    "# 0 - NEAREST, 1 - LINEAR, 2 - MIPMAP_NEAREST, 3 - MIPMAP_LINEAR (default)",
    "# ",
    "# Depthtest : 0 -R/W ; 1 -R ; 2 -W ; 3 -N/A",
    "# Alphatest : 0 -N/A ; 0..1 -alpha testing value",
    "# Blend     : 0 -NO  ; 1 -ONE/ONE ; 2 -ALPHA ; 3 -1-ALPHA",
    "# ",
};

// What a material's texture makes of it, which is both its blend mode and its objects'
// pass: 0 an opaque texture, 1 a transparent material, 2 a texture with alpha; -1 unknown.
int32_t textureKind(const _3DK_MATERIAL& m) {
  if (m.texturebits == kOpaqueBits && m.transparency == 0) return 0;
  if (m.texturebits == kOpaqueBits && m.transparency > 0) return 1;
  return m.texturebits == kAlphaBits ? 2 : -1;
}

void writeMaterial(std::string* out, const _3DK_MATERIAL& m) {
  ElementLines line(out, "material", m.name);
  line("texturename", text(m.texturename));
  line("transparency", number(m.transparency));
  line("utile", number(m.utile));
  line("vtile", number(m.vtile));
  line("textured", flagText(m.textured));
  line("ambient", numbers(m.ambient));
  line("diffuse", numbers(m.diffuse));
  line("specular", numbers(m.specular));
  line("shine", m.shine);
  line("envmap", flagText(m.envmap));
  line("envmaptexture", text(m.envmaptexture));
  line("magtype", m.magtype);
  line("receivelight", flagText(m.receivelight));
  line("depthtest", m.depthtest);
  line("alphatest", number(m.alphatest));
  line("texturewrap", m.texturewrap);
  line("constantalpha", number(m.constantalpha));
  line("flaresize", number(m.flaresize));
  if (const int32_t kind = textureKind(m); kind >= 0) line("blend", kind);
  *out += "#\n";
}

// The pass that the object's material suggests, with a comment naming the texture.
void writePass(std::string* out, ElementLines& line, const _3DK_MATERIAL& m) {
  static const char* const kComments[] = {"#standard texture :", "#transparent material :", "#alpha channel texture :"};
  const int32_t kind = textureKind(m);
  if (kind < 0) return;
  line("passno", kind);
  *out += kComments[kind] + text(m.texturename) + "\n";
}

void writeObject(std::string* out, const _3DK_SCENE& scene, const _3DK_OBJECT& o) {
  const _3DK_PARTICLEDATA& p = o.particles;
  ElementLines line(out, "object", o.name);
  line("material", o.material);
  line("rendermode", o.rendermode);
  line("visible", flagText(o.visible));
  line("particleenabled", flagText(p.particleenabled));
  line("deltavector", numbers(p.deltavector));
  line("deltavectorspread", numbers(p.deltavectorspread));
  line("color", numbers(p.color));
  line("colorspread", numbers(p.colorspread));
  line("colorattrib", p.colorattrib);
  line("power", number(p.power));
  line("deltapower", number(p.deltapower));
  line("newparticle", p.newparticle);
  line("particletexture", text(p.particletexture));
  line("size", number(p.size));
  if (o.material >= 0 && o.material < scene.materialcount) writePass(out, line, scene.materials[o.material]);
  line("backfacecull", flagText(o.backfacecull));
  *out += "#\n";
}

void writeLight(std::string* out, const _3DK_LIGHT& l) {
  ElementLines line(out, "light", l.name);
  line("enabled", flagText(l.enabled));
  line("pos", numbers(l.pos));
  line("ambient", numbers(l.ambient));
  line("diffuse", numbers(l.diffuse));
  line("specular", numbers(l.specular));
  *out += "#\n";
}

int32_t writeText(const std::string& path, const std::string& content) {
  SYS_File_t* file = SYS_FileOpen(path.c_str(), SYS_FILE_WRITE);
  if (!file) return errFailEx(SYS_ERR_CREATE, ("cannot create " + path).c_str());
  const bool written = SYS_FileWrite(file, content.data(), static_cast<int32_t>(content.size())) >= 0;
  SYS_FileClose(file);
  return written ? 0 : errFailEx(SYS_ERR_CREATE, ("cannot write " + path).c_str());
}

}  // namespace

int32_t ReadSceneConfig(_3DK_SCENE* scene, const char* path) {
  errClear();
  configWhy.clear();
  if (!scene || !path) return errFail(SYS_ERR_INVALID);
  SYS_File_t* file = SYS_FileOpen(path, SYS_FILE_TEXT);
  if (!file) {
    configWhy = "Config file (" + std::string(path) + ") not found.";
    SYS_DbgLog((configWhy + "\n").c_str());
    return errFailEx(SYS_ERR_NOT_FOUND, configWhy.c_str());
  }
  std::string line;
  int32_t lineNumber = 0;
  bool good = true;
  while (good && nextLine(file, &line)) {
    ++lineNumber;
    if (line.empty() || line[0] == '#') continue;
    good = applyLine(scene, line);
  }
  SYS_FileClose(file);
  scene->maxpass = 0;
  for (int32_t i = 0; i < scene->objectcount; ++i) scene->maxpass = std::max(scene->maxpass, scene->objects[i].passno);
  if (good) return 0;
  configWhy = "Config file " + std::string(path) + ", line " + std::to_string(lineNumber) + ": object value \"" +
              std::string(split(line).value) + "\" is not a whole number" +
              (split(line).key == "material" ? " naming a material" : "");
  return errFailEx(SYS_ERR_INVALID, configWhy.c_str());
}

int32_t WriteSceneConfig(const _3DK_SCENE* scene, const char* path) {
  errClear();
  if (!scene || !path) return errFail(SYS_ERR_INVALID);
  std::string out = "# 3DKelvo config file\n#\n";
  out += "camerafov=" + number(scene->camerafov) + "\n";
  out += "cameranear=" + number(scene->cameranear) + "\n";
  out += "camerafar=" + number(scene->camerafar) + "\n#\n";
  for (const char* header : kMaterialHeader) out += std::string(header) + "\n";
  for (int32_t m = 0; m < scene->materialcount; ++m) writeMaterial(&out, scene->materials[m]);
  out += "# Object Info\n";
  for (int32_t i = 0; i < scene->objectcount; ++i) writeObject(&out, *scene, scene->objects[i]);
  out += "# Light Info\n";
  for (const _3DK_LIGHT& light : scene->lights) writeLight(&out, light);
  return writeText(path, out);
}

int32_t ExportMeshText(const _3DK_SCENE* scene, const char* path) {
  errClear();
  if (!scene || !path) return errFail(SYS_ERR_INVALID);
  std::string vertices, faces;
  char line[256];
  for (int32_t i = 0; i < scene->objectcount; ++i) {
    const _3DK_OBJECT& o = scene->objects[i];
    const std::string head = text(o.name) + "\n \n";
    vertices += head;
    faces += head;
    for (int32_t v = 0; o.vertices && v < o.vertexcount; ++v) {
      snprintf(line, sizeof line, "%d %.4f %.4f %.4f\n", v, double(o.vertices[v].x), double(o.vertices[v].y),
               double(o.vertices[v].z));
      vertices += line;
    }
    for (int32_t f = 0; o.faces && f < o.facecount; ++f) {
      snprintf(line, sizeof line, "%d %d %d %d\n", f, o.faces[f].a, o.faces[f].b, o.faces[f].c);
      faces += line;
    }
  }
  if (writeText(std::string(path) + "v", vertices) != 0) return -1;
  return writeText(std::string(path) + "f", faces);
}

int32_t ReadSceneConfig(_3DK_SCENE* scene, const char* path, EngineError* error) {
  if (ReadSceneConfig(scene, path) == 0) return 0;
  *error = EngineError{path ? path : "", configWhy, ""};
  return -1;
}

const char* SceneConfigWhy() { return configWhy.c_str(); }
