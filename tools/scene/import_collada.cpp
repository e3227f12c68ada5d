// Collada opacity from the file itself. The model-loading library hands over only the
// opacity it worked out, and loses the mode and values it came from, so the importer reads
// each effect's <transparent> (its colour and its "opaque" mode) and <transparency> with
// the framework's XML scanner and applies the format's rule:
//   A_ONE (the default): opacity = transparent alpha x transparency
//   RGB_ZERO: opacity = 1 - transparency x luminance of the transparent colour
// Some writers (among them the FBX COLLADA exporter) store these values the other way
// round, so that a plain opaque material reads as fully transparent by the rule. A file
// in which the rule leaves some material with nothing to see is taken as written that way:
// every one of its materials then gets 1 minus the rule's opacity, and a warning says so.
// Numbers written with a decimal comma ("0,200000") are read as such.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "framework/base/xml.h"
#include "tools/scene/import-internal.h"

namespace {

struct ColladaEffect {
  std::string mode = "A_ONE";
  float colour[4] = {1, 1, 1, 1};
  float transparency = 1;
  bool seen = false;      // the effect has <transparent> or <transparency>
  bool textured = false;  // <transparent> is a texture: the library's opacity stays
};

struct ColladaMaterial {
  std::string name, id, effect;
};

struct ColladaReader {
  std::vector<std::string> open;  // the names of the elements around the scan
  std::map<std::string, ColladaEffect> effects;
  std::vector<ColladaMaterial> materials;
  bool inMaterial = false;
  std::string effect;  // id of the effect being read
};

const char* attribute(int32_t count, char** names, char** values, const char* wanted) {
  for (int32_t i = 0; i < count; ++i)
    if (std::string(names[i]) == wanted) return values[i];
  return nullptr;
}

// The numbers of the text, a decimal comma taken as a point (Collada separates its
// numbers with blanks only).
std::vector<float> numbers(std::string text) {
  std::replace(text.begin(), text.end(), ',', '.');
  std::istringstream in(text);
  std::vector<float> out;
  for (float value; in >> value;) out.push_back(value);
  return out;
}

bool inside(const ColladaReader& r, const char* name) {
  return r.open.size() >= 2 && r.open[r.open.size() - 2] == name;
}

void onStart(SYS_XML_t* xml, const char* name, int32_t count, char** names, char** values) {
  auto& r = *static_cast<ColladaReader*>(SYS_XMLGetUser(xml));
  r.open.push_back(name);
  const std::string element = name;
  if (element == "material") {
    const char* id = attribute(count, names, values, "id");
    const char* label = attribute(count, names, values, "name");
    r.materials.push_back({label ? label : "", id ? id : "", ""});
    r.inMaterial = true;
  } else if (element == "instance_effect" && r.inMaterial) {
    const char* url = attribute(count, names, values, "url");
    std::string target = url ? url : "";
    if (!target.empty() && target[0] == '#') target.erase(0, 1);
    r.materials.back().effect = target;
  } else if (element == "effect") {
    const char* id = attribute(count, names, values, "id");
    r.effect = id ? id : "";
  } else if (!r.effect.empty() && element == "transparent") {
    const char* mode = attribute(count, names, values, "opaque");
    r.effects[r.effect].mode = mode ? mode : "A_ONE";
    r.effects[r.effect].seen = true;
  } else if (!r.effect.empty() && element == "texture" && inside(r, "transparent")) {
    r.effects[r.effect].textured = true;
  }
}

void onText(SYS_XML_t* xml, const char* name, int32_t, char**, char**, const char* text) {
  auto& r = *static_cast<ColladaReader*>(SYS_XMLGetUser(xml));
  if (r.effect.empty()) return;
  const std::string element = name;
  const std::vector<float> values = numbers(text);
  ColladaEffect& e = r.effects[r.effect];
  if (element == "color" && inside(r, "transparent") && values.size() >= 3) {
    std::copy(values.begin(), values.begin() + std::min<size_t>(values.size(), 4), e.colour);
  } else if (element == "float" && inside(r, "transparency") && !values.empty()) {
    e.transparency = values[0];
    e.seen = true;
  }
}

void onEnd(SYS_XML_t* xml, const char* name) {
  auto& r = *static_cast<ColladaReader*>(SYS_XMLGetUser(xml));
  if (!r.open.empty()) r.open.pop_back();
  const std::string element = name;
  if (element == "material") r.inMaterial = false;
  if (element == "effect") r.effect.clear();
}

float ruleOpacity(const ColladaEffect& e) {
  float opacity = e.colour[3] * e.transparency;
  if (e.mode == "RGB_ZERO") {
    const float luminance = 0.212671f * e.colour[0] + 0.715160f * e.colour[1] + 0.072169f * e.colour[2];
    opacity = 1 - e.transparency * luminance;
  }
  return std::clamp(opacity, 0.0f, 1.0f);
}

bool colladaFile(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext == ".dae";
}

}  // namespace

std::map<std::string, float> ColladaOpacities(ImportState& state) {
  std::map<std::string, float> opacities;
  if (!colladaFile(state.options.model)) return opacities;
  SYS_XML_t* xml = SYS_XMLOpen(SYS_XML_FILE, std::filesystem::absolute(state.options.model).string().c_str());
  if (!xml) return opacities;
  ColladaReader reader;
  SYS_XMLSetCB(xml, onStart, onText, onEnd, &reader);
  SYS_XMLParse(xml);
  SYS_XMLClose(xml);
  bool someInvisible = false;
  for (const ColladaMaterial& material : reader.materials) {
    const auto found = reader.effects.find(material.effect);
    if (found == reader.effects.end() || !found->second.seen || found->second.textured) continue;
    const float opacity = ruleOpacity(found->second);
    // The library names a material by its name, or by its id when it has none.
    for (const std::string& key : {material.name, material.id})
      if (!key.empty()) opacities[key] = opacity;
    someInvisible = someInvisible || opacity <= 0;
  }
  if (someInvisible) {
    for (auto& [material, opacity] : opacities) opacity = 1 - opacity;
    state.warnings.push_back(
        "the file's transparency values make a material fully transparent by the Collada rule; the file is read as "
        "written the other way round (opacity = 1 - transparent alpha x transparency), as some exporters do");
  }
  return opacities;
}
