// Scene configuration files and the mesh-text export.
//
// A configuration file is text, one setting per line (lines longer than 1023 characters
// are cut; texts are cut to 255). A line whose first character is "#" is a comment. Other lines are
//   key=value                    camerafov, cameranear, camerafar (reals)
//   section(name).key=value      section material, object or light
// The head is the text before the earliest of "=", "(" and "."; the element name the text
// between the first "(" and the first ")" after it; the key the text between the next "."
// and the next "="; the value the rest of the line. The element is the last one of the
// section whose name equals the given name exactly, else element 0 (with a warning that
// names the line); a line for a section the scene has no element of is ignored, as are
// unknown heads and keys.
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

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/scene/fields.h"
#include "engine/scene/file.h"
#include "framework/base/error.h"
#include "framework/base/file.h"
#include "framework/base/log.h"

namespace {

// Lines the writer makes are at most two short strings and a key long; longer ones are cut.
constexpr int32_t kLineBuffer = 1024;
constexpr uint8_t kOpaqueBits = 24;
constexpr uint8_t kAlphaBits = 32;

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

// Index of the last element named `name`, else 0 (and `named` false); -1 when there are none.
template <typename Record>
int32_t findElement(const Record* records, int32_t count, std::string_view name, bool* named) {
  if (!records || count <= 0) return -1;
  int32_t found = -1;
  for (int32_t i = 0; i < count; ++i)
    if (records[i].name.view() == name) found = i;
  *named = found >= 0;
  return std::max(found, 0);
}

// Sets a configuration field of the record from the value text; false when an object
// integer is malformed or the object's material names no material.
bool applyField(const _3DK_SCENE& scene, const SceneChunk& row, void* record, std::string_view value) {
  void* at = SceneChunkField(row, record);
  const bool strict = row.owner == SceneOwner::kObject && (row.type == _3DK_TYPE_INT32 || row.type == _3DK_TYPE_UINT8);
  int32_t number = 0;
  if (strict && !strictInteger(value, &number)) return false;
  if (!strict) number = integer(value);
  if (row.id == _3DK_CHUNK_OBJECT_MATERIAL && (number < 0 || number >= scene.materialcount)) return false;
  switch (row.type) {
    case _3DK_TYPE_STRING: _3DK_SetString(static_cast<_3DK_STRING*>(at), value); break;
    case _3DK_TYPE_FLOAT32: *static_cast<float*>(at) = real(value); break;
    case _3DK_TYPE_INT32: *static_cast<int32_t*>(at) = number; break;
    case _3DK_TYPE_UINT8: *static_cast<uint8_t*>(at) = static_cast<uint8_t>(number); break;
    case _3DK_TYPE_BOOL8: *static_cast<uint8_t*>(at) = flag(value); break;
    case _3DK_TYPE_VECTOR: {
      auto* x = static_cast<float*>(at);
      triple(value, x, x + 1, x + 2);
      break;
    }
  }
  return true;
}

// The configuration row of the owner with the key; null for keys files do not set.
const SceneChunk* configRow(SceneOwner owner, std::string_view key) {
  const SceneChunk* row = FindSceneChunkByKey(owner, key);
  return row && row->config > 0 ? row : nullptr;
}

// The element a "section(name)" line sets: its owner and index (`named` false when element
// 0 stands in for a name the section lacks), false for unknown sections and sections the
// scene has no element of.
bool findSection(const _3DK_SCENE& scene, std::string_view head, std::string_view name, SceneOwner* owner,
                 int32_t* index, bool* named) {
  if (head == "material") {
    *owner = SceneOwner::kMaterial;
    *index = findElement(scene.materials, scene.materialcount, name, named);
  } else if (head == "object") {
    *owner = SceneOwner::kObject;
    *index = findElement(scene.objects, scene.objectcount, name, named);
  } else if (head == "light") {
    *owner = SceneOwner::kLight;
    *index = findElement(scene.lights, _3DK_LIGHTS, name, named);
  } else {
    return false;
  }
  return *index >= 0;
}

// Whether the text is a whole decimal number (sign and exponent allowed for reals).
bool isNumber(std::string_view text, bool real) {
  text = trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const char* end = text.data() + text.size();
  if (real) {
    double value = 0;
    const auto result = std::from_chars(text.data(), end, value);
    return !text.empty() && result.ec == std::errc() && result.ptr == end;
  }
  int64_t value = 0;
  const auto result = std::from_chars(text.data(), end, value);
  return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

// Why a value does not read as its field's type ("" when it does): the lenient readings
// take the number's valid prefix (or 0), a flag is on only for "1".
std::string valueProblem(const SceneChunk& row, std::string_view value) {
  switch (row.type) {
    case _3DK_TYPE_FLOAT32: return isNumber(value, true) ? "" : "\"" + std::string(value) + "\" is not a number";
    case _3DK_TYPE_INT32:
    case _3DK_TYPE_UINT8: return isNumber(value, false) ? "" : "\"" + std::string(value) + "\" is not a whole number";
    case _3DK_TYPE_BOOL8:
      return value == "0" || value == "1" ? "" : "\"" + std::string(value) + "\" is not 0 or 1; it reads as 0 (off)";
    case _3DK_TYPE_VECTOR: {
      std::string_view rest = value;
      for (int part = 0; part < 3; ++part) {
        const size_t comma = rest.find(',');
        if (!isNumber(rest.substr(0, comma), true) || (part < 2) == (comma == std::string_view::npos))
          return "\"" + std::string(value) + "\" is not three numbers separated by commas";
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      }
      return "";
    }
    default: return "";
  }
}

const char* sectionOf(SceneOwner owner) {
  switch (owner) {
    case SceneOwner::kMaterial: return "material";
    case SceneOwner::kObject: return "object";
    case SceneOwner::kLight: return "light";
    case SceneOwner::kScene: break;
  }
  return "";
}

// Applies one line; false for a malformed object integer. A line that sets nothing, names
// no element or holds no valid value leaves a warning (the setting still applies as the
// format says: an unknown name sets element 0, a bad number reads leniently).
bool applyLine(_3DK_SCENE* scene, std::string_view line, std::string* warning) {
  const ConfigLine parts = split(line);
  if (const SceneChunk* row = configRow(SceneOwner::kScene, parts.head)) {
    *warning = valueProblem(*row, parts.value);
    return applyField(*scene, *row, scene, parts.value);
  }
  SceneOwner owner;
  int32_t index = 0;
  bool named = true;
  if (!findSection(*scene, parts.head, parts.name, &owner, &index, &named)) {
    const bool section = parts.head == "material" || parts.head == "object" || parts.head == "light";
    *warning = section ? "the scene has no " + std::string(parts.head) + "; the line sets nothing"
                       : "\"" + std::string(line) +
                             "\" is not a setting (camerafov=, cameranear=, camerafar=, material(NAME).KEY=, "
                             "object(NAME).KEY=, light(NAME).KEY=)";
    return true;
  }
  const SceneChunk* row = configRow(owner, parts.key);
  if (!row) {
    *warning = "\"" + std::string(parts.key) + "\" is not " + (owner == SceneOwner::kObject ? "an " : "a ") +
               sectionOf(owner) + " key; the line sets nothing";
    return true;
  }
  if (!named)
    *warning = std::string("no ") + sectionOf(owner) + " is named \"" + std::string(parts.name) +
               "\"; the setting goes to " + sectionOf(owner) + " 0";
  if (const std::string problem = valueProblem(*row, parts.value); !problem.empty())
    *warning += (warning->empty() ? "" : "; ") + problem;
  return applyField(*scene, *row, SceneChunkRecord(scene, owner, index), parts.value);
}

// True when a read filled the whole buffer without reaching the line feed, so the line
// goes on. A pack entry's line keeps its line feed, which may be the buffer's last byte.
bool lineGoesOn(const char* buffer) {
  const size_t length = strlen(buffer);
  return length == kLineBuffer - 1 && buffer[length - 1] != '\n';
}

// The next line without its line end (carriage returns included; a pack entry's lines
// keep their line feed, a plain file's do not); the rest of a line longer than the buffer
// is dropped. False at the end of the file.
bool nextLine(SYS_File_t* file, std::string* line) {
  char buffer[kLineBuffer];
  if (!SYS_FileGetStr(file, buffer, sizeof buffer)) return false;
  line->assign(buffer, strlen(buffer));
  while (!line->empty() && (line->back() == '\r' || line->back() == '\n')) line->pop_back();
  while (lineGoesOn(buffer) && SYS_FileGetStr(file, buffer, sizeof buffer)) {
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

std::string text(const _3DK_STRING& value) { return std::string(value.view()); }
std::string flagText(uint8_t value) { return value ? "1" : "0"; }

// The stored value of a field as a configuration file writes it.
std::string valueText(const SceneChunk& row, const void* record) {
  const void* at = SceneChunkField(row, record);
  switch (row.type) {
    case _3DK_TYPE_STRING: return text(*static_cast<const _3DK_STRING*>(at));
    case _3DK_TYPE_FLOAT32: return number(*static_cast<const float*>(at));
    case _3DK_TYPE_INT32: return std::to_string(*static_cast<const int32_t*>(at));
    case _3DK_TYPE_UINT8: return std::to_string(*static_cast<const uint8_t*>(at));
    case _3DK_TYPE_BOOL8: return flagText(*static_cast<const uint8_t*>(at));
    case _3DK_TYPE_VECTOR: {
      const auto* x = static_cast<const float*>(at);
      return numbers({x[0], x[1], x[2]});
    }
  }
  return {};
}

// "key=value" of a scene field, "section(name).key=value" of an element's.
std::string lineOf(const SceneChunk& row, const void* record, const std::string& value) {
  if (row.owner == SceneOwner::kScene) return std::string(row.key) + "=" + value + "\n";
  const auto& name = *static_cast<const _3DK_STRING*>(SceneChunkField(*FindSceneChunkByKey(row.owner, "name"), record));
  return std::string(sectionOf(row.owner)) + "(" + text(name) + ")." + row.key + "=" + value + "\n";
}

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

// The lines of one element (or of the scene's own fields), in the configuration order.
// A material's blend and an object's pass are written as its texture suggests (an object's
// with a comment naming the texture), and left out when the texture kind is unknown.
std::string elementLines(const _3DK_SCENE& scene, SceneOwner owner, int32_t index) {
  static const char* const kPassComments[] = {
      "#standard texture :", "#transparent material :", "#alpha channel texture :"};
  const void* record = SceneChunkRecord(&scene, owner, index);
  std::string out;
  for (const SceneChunk* row : SceneChunksInOrder(owner, &SceneChunk::config)) {
    if (row->id == _3DK_CHUNK_MATERIAL_BLEND) {
      if (const int32_t kind = textureKind(scene.materials[index]); kind >= 0)
        out += lineOf(*row, record, std::to_string(kind));
    } else if (row->id == _3DK_CHUNK_OBJECT_PASSNO) {
      const int32_t material = scene.objects[index].material;
      if (material < 0 || material >= scene.materialcount) continue;
      const _3DK_MATERIAL& m = scene.materials[material];
      if (const int32_t kind = textureKind(m); kind >= 0)
        out += lineOf(*row, record, std::to_string(kind)) + kPassComments[kind] + text(m.texturename) + "\n";
    } else {
      out += lineOf(*row, record, valueText(*row, record));
    }
  }
  return out;
}

int32_t writeText(const std::string& path, const std::string& content, EngineError* error) {
  SYS_File_t* file = SYS_FileOpen(path.c_str(), SYS_FILE_WRITE);
  const bool written = file && SYS_FileWrite(file, content.data(), static_cast<int32_t>(content.size())) >= 0;
  if (file) SYS_FileClose(file);
  if (written) return 0;
  const std::string why = (file ? "cannot write " : "cannot create ") + path;
  SetEngineError(error, path, why);
  return errFailEx(SYS_ERR_CREATE, why.c_str());
}

// Whether a read or write can start: -1 with the framework's error set and the reason in
// error when the scene or the path is missing.
int32_t checkArguments(const void* scene, const char* path, EngineError* error) {
  if (scene && path) return 0;
  SetEngineError(error, path ? path : "", errText(SYS_ERR_INVALID));
  return errFail(SYS_ERR_INVALID);
}

}  // namespace

int32_t ReadSceneConfig(_3DK_SCENE* scene, const char* path, EngineError* error) {
  return ReadSceneConfigWarning(scene, path, error, nullptr);
}

int32_t ReadSceneConfigWarning(_3DK_SCENE* scene, const char* path, EngineError* error,
                               std::vector<std::string>* warnings) {
  errClear();
  if (checkArguments(scene, path, error) != 0) return -1;
  SYS_File_t* file = SYS_FileOpen(path, SYS_FILE_TEXT);
  if (!file) {
    const std::string why = "Config file (" + std::string(path) + ") not found.";
    SYS_DbgLog((why + "\n").c_str());
    SetEngineError(error, path, why);
    return errFailEx(SYS_ERR_NOT_FOUND, why.c_str());
  }
  std::string line;
  int32_t lineNumber = 0;
  bool good = true;
  while (good && nextLine(file, &line)) {
    ++lineNumber;
    if (trim(line).empty() || line[0] == '#') continue;
    std::string warning;
    good = applyLine(scene, line, &warning);
    if (!good || warning.empty()) continue;
    const std::string where = std::string(path) + ", line " + std::to_string(lineNumber) + ": " + warning;
    SceneWarning("Config file " + where);
    if (warnings) warnings->push_back(where);
  }
  SYS_FileClose(file);
  scene->maxpass = 0;
  for (int32_t i = 0; i < scene->objectcount; ++i) scene->maxpass = std::max(scene->maxpass, scene->objects[i].passno);
  if (good) return 0;
  const std::string why = "Config file " + std::string(path) + ", line " + std::to_string(lineNumber) +
                          ": object value \"" + std::string(split(line).value) + "\" is not a whole number" +
                          (split(line).key == "material" ? " naming a material" : "");
  SetEngineError(error, path, why);
  return errFailEx(SYS_ERR_INVALID, why.c_str());
}

int32_t WriteSceneConfig(const _3DK_SCENE* scene, const char* path, EngineError* error) {
  errClear();
  if (checkArguments(scene, path, error) != 0) return -1;
  std::string out = "# 3DKelvo config file\n#\n" + elementLines(*scene, SceneOwner::kScene, 0) + "#\n";
  for (const char* header : kMaterialHeader) out += std::string(header) + "\n";
  for (int32_t m = 0; m < scene->materialcount; ++m) out += elementLines(*scene, SceneOwner::kMaterial, m) + "#\n";
  out += "# Object Info\n";
  for (int32_t i = 0; i < scene->objectcount; ++i) out += elementLines(*scene, SceneOwner::kObject, i) + "#\n";
  out += "# Light Info\n";
  for (int32_t l = 0; l < _3DK_LIGHTS; ++l) out += elementLines(*scene, SceneOwner::kLight, l) + "#\n";
  return writeText(path, out, error);
}

int32_t ExportMeshText(const _3DK_SCENE* scene, const char* path, EngineError* error) {
  errClear();
  if (checkArguments(scene, path, error) != 0) return -1;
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
  if (writeText(std::string(path) + "v", vertices, error) != 0) return -1;
  return writeText(std::string(path) + "f", faces, error);
}

std::string SceneConfigLine(const _3DK_SCENE* scene, uint8_t chunk, int32_t index) {
  const SceneChunk* row = FindSceneChunk(chunk);
  if (!scene || !row || row->config == 0) return {};
  const void* record = SceneChunkRecord(scene, row->owner, index);
  return lineOf(*row, record, valueText(*row, record));
}
