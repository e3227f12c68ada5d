// The importer's materials: colours, shininess and opacity of each model material, and its
// colour texture, checked with the framework's image loader and copied (or converted to
// TWX) into the texture folder.
//
// Opacity below 1 makes a see-through material: transparency 1 - opacity, constantalpha
// opacity, blend 2 (source alpha), its objects in pass 1. A colour texture with an alpha
// channel also blends, and its objects go to pass 2. Emissive textures: a material whose
// only texture is an emissive one (glTF's emissiveTexture over a plain base colour) glows
// by itself: it is drawn unlit with that texture times the emissive colour. The engine
// draws one texture per material, so beside a colour texture an emissive texture is
// dropped with a warning. Emissive colours: a material whose emissive colour reaches 0.5
// in some channel and that has a colour texture becomes a flare (its objects are drawn as
// that texture, a sprite at the object's centre, sized by the object's bounds); any other
// emissive colour is added to the ambient colour, which is what the engine draws unlit
// and in shadow.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "framework/image/TL.h"
#include "framework/image/dxt.h"
#include "tools/scene/import-internal.h"
#include "tools/scene/texture_folder.h"

namespace fs = std::filesystem;

namespace {

constexpr float kFlareEmission = 0.5f;
constexpr int32_t kMipmapLinear = 3;
constexpr uint8_t kBlendAlpha = 2;
constexpr int32_t kDefaultShine = 20;
constexpr int32_t kMaxShine = 128;

_3DK_RGB colour(const aiMaterial& material, const char* key, unsigned type, unsigned index, _3DK_RGB fallback) {
  aiColor3D value;
  if (material.Get(key, type, index, value) != AI_SUCCESS) return fallback;
  return {value.r, value.g, value.b};
}

float brightest(const _3DK_RGB& c) { return std::max({c.r, c.g, c.b}); }

// A file name that is safe inside the texture folder: the base name only.
std::string safeName(std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  name = fs::path(name).filename().string();
  return name.empty() || name == "." || name == ".." ? "texture" : name;
}

fs::path textureFolder(const ImportOptions& options) {
  if (!options.textures.empty()) return options.textures;
  return TexturesBeside(options.out);
}

// Writes the bitmap as TWX (DXT5 with alpha, DXT1 without, with mipmaps).
bool writeTwx(pxBitmap bitmap, const fs::path& out) {
  if (bitmap->subtype == TX_SUB_GREY8 && tx8to24(bitmap) != 0) return false;
  if (bitmap->subtype != TX_SUB_RGB24 && bitmap->subtype != TX_SUB_RGBA32) return false;
  pxBitmap blocks = dxtCompressBitmap(bitmap, bitmap->bits == 32 ? TX_FOURCC_DXT5 : TX_FOURCC_DXT1, 1);
  if (!blocks) return false;
  const bool written = txSave(TX_FILTER_TWX, out.string().c_str(), blocks) == 0;
  txFree(&blocks);
  return written;
}

// The texture's source file: a file named by the model and found in its folder tree, or
// an embedded picture written to a temporary file.
struct TextureSource {
  fs::path path;
  bool temporary = false;
  ~TextureSource() {
    std::error_code ignored;
    if (temporary) fs::remove(path, ignored);
  }
};

// A reference as the model wrote it, with "/" between folders and no drive letter.
fs::path portablePath(std::string reference) {
  std::replace(reference.begin(), reference.end(), '\\', '/');
  if (reference.size() >= 2 && reference[1] == ':' && std::isalpha((unsigned char)reference[0]))
    reference.erase(0, 2);
  return fs::path(reference).lexically_normal();
}

bool sameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

// The file at `relative` below `folder` whose folder and file names match ignoring case,
// or an empty path.
fs::path findIgnoringCase(const fs::path& folder, const fs::path& relative) {
  fs::path at = folder;
  std::error_code error;
  for (const fs::path& part : relative) {
    const std::string wanted = part.string();
    if (wanted.empty() || wanted == ".") continue;
    if (wanted == "..") return {};
    fs::path match;
    for (fs::directory_iterator it(at, error), end; !error && it != end; it.increment(error))
      if (sameIgnoringCase(it->path().filename().string(), wanted)) {
        match = it->path();
        if (it->path().filename() == part) break;  // an exact match wins
      }
    if (match.empty()) return {};
    at = match;
  }
  return fs::is_regular_file(at, error) ? at : fs::path();
}

// True when the file lies inside the folder's tree (after resolving links and "..").
bool insideTree(const fs::path& folder, const fs::path& file) {
  std::error_code error;
  const fs::path root = fs::weakly_canonical(folder, error);
  const fs::path resolved = fs::weakly_canonical(file, error);
  if (error) return false;
  const auto [rootEnd, fileAt] = std::mismatch(root.begin(), root.end(), resolved.begin(), resolved.end());
  return rootEnd == root.end();
}

// The file a texture reference names: the path as written, relative to the model's folder,
// the file name alone there, and each of them matched ignoring case; only files inside the
// model's folder tree count. Empty when none is found.
fs::path findTexture(const fs::path& modelFolder, const fs::path& written) {
  std::vector<fs::path> relatives;
  if (written.is_absolute() || !written.empty()) {
    const fs::path asWritten = fs::absolute(written).lexically_normal();
    if (insideTree(modelFolder, asWritten)) relatives.push_back(asWritten.lexically_relative(modelFolder));
  }
  relatives.push_back(written.relative_path());
  relatives.push_back(written.filename());
  for (const fs::path& relative : relatives) {
    if (relative.empty()) continue;
    const fs::path exact = (modelFolder / relative).lexically_normal();
    if (fs::is_regular_file(exact) && insideTree(modelFolder, exact)) return exact;
  }
  for (const fs::path& relative : relatives) {
    if (relative.empty()) continue;
    const fs::path found = findIgnoringCase(modelFolder, relative.lexically_normal());
    if (!found.empty() && insideTree(modelFolder, found)) return found;
  }
  return {};
}

fs::path modelFolder(const ImportOptions& options) {
  return fs::absolute(fs::path(options.model)).parent_path().lexically_normal();
}

// Sets the source of the texture; false with the reason in why.
bool locateTexture(const ImportState& state, const std::string& reference, TextureSource* source, std::string* why) {
  if (const aiTexture* embedded = state.model.GetEmbeddedTexture(reference.c_str())) {
    if (embedded->mHeight != 0) {
      *why = "embedded texture " + reference + " is not in a file format";
      return false;
    }
    const std::string hint = embedded->achFormatHint[0] ? embedded->achFormatHint : "png";
    source->path = fs::temp_directory_path() / ("velmora-import-" + std::to_string(getpid()) + "." + hint);
    source->temporary = true;
    FILE* file = fopen(source->path.string().c_str(), "wb");
    const bool written = file && fwrite(embedded->pcData, 1, embedded->mWidth, file) == embedded->mWidth;
    if (file) fclose(file);
    if (!written) *why = "cannot write the embedded texture " + reference + ": " + std::strerror(errno);
    return written;
  }
  const fs::path folder = modelFolder(state.options);
  source->path = findTexture(folder, portablePath(reference));
  if (source->path.empty()) *why = "texture " + reference + " not found in " + folder.string() + " or below";
  return !source->path.empty();
}

bool sameContents(const fs::path& a, const fs::path& b) {
  std::error_code error;
  if (fs::file_size(a, error) != fs::file_size(b, error) || error) return false;
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  return std::equal(std::istreambuf_iterator<char>(x), std::istreambuf_iterator<char>(),
                    std::istreambuf_iterator<char>(y));
}

// "name.png", then "name-2.png", "name-3.png", ...
std::string numberedName(const std::string& name, int n) {
  if (n == 1) return name;
  const fs::path path(name);
  return path.stem().string() + "-" + std::to_string(n) + path.extension().string();
}

// Moves the staged file to the first free name of the folder, or drops it when a file of
// that name already holds the same bytes (then the two share it). Never overwrites: the
// link fails when the name is taken. The name chosen, or empty with the reason in why.
std::string placeStaged(ImportState& state, const fs::path& staged, const fs::path& folder, const std::string& name,
                        std::string* why) {
  std::error_code error;
  for (int n = 1; n < 10000; ++n) {
    const std::string candidate = numberedName(name, n);
    const fs::path target = folder / candidate;
    if (fs::exists(target, error)) {
      if (!sameContents(staged, target)) continue;
      fs::remove(staged, error);
      return candidate;
    }
    if (link(staged.c_str(), target.c_str()) == 0) {
      NoteCreated(state, target);
      fs::remove(staged, error);
      return candidate;
    }
    if (errno != EEXIST) break;
  }
  *why = "cannot write the texture " + (folder / name).string() + ": " + std::strerror(errno);
  fs::remove(staged, error);
  return "";
}

// Writes the texture (copied, or converted to TWX) under a temporary name in the folder.
bool stageTexture(const ImportState& state, const TextureSource& source, pxBitmap bitmap, const fs::path& staged,
                  std::string* why) {
  if (state.options.twx) {
    if (!writeTwx(bitmap, staged)) *why = "cannot convert the texture " + source.path.string() + " to TWX";
    return why->empty();
  }
  std::error_code error;
  if (!fs::copy_file(source.path, staged, fs::copy_options::overwrite_existing, error))
    *why = "cannot write the texture " + staged.string() + ": " + error.message();
  return why->empty();
}

// Reads the texture through the image loader, its layout brought to one every writer and
// the engine take. Null with the reason in why.
pxBitmap readTexture(const fs::path& path, std::string* why) {
  txOptions(TX_OPT_COLOUR_ORDER, TX_TYPE_RGB);
  pxBitmap bitmap = txLoad(fs::absolute(path).string().c_str());
  if (bitmap && bitmap->type != TX_TYPE_COMPRESSED && txNormalise(bitmap, TX_TYPE_RGB) != 0) txFree(&bitmap);
  if (!bitmap) *why = "cannot read the texture " + path.string();
  return bitmap;
}

// Copies or converts the texture into the texture folder and sets the material's texture
// name and its bits (32 with an alpha channel). False with the reason in why.
bool storeTexture(ImportState& state, const TextureSource& source, const std::string& name, _3DK_MATERIAL* m,
                  std::string* why) {
  pxBitmap bitmap = readTexture(source.path, why);
  if (!bitmap) return false;
  const fs::path folder = textureFolder(state.options);
  bool stored = CreateFolders(state, folder, why);
  const fs::path staged = folder / (".velmora-import-" + std::to_string(getpid()) + ".part");
  if (stored) NoteCreated(state, staged);
  stored = stored && stageTexture(state, source, bitmap, staged, why);
  m->texturebits = uint8_t(bitmap->bits == 32 ? 32 : 24);
  txFree(&bitmap);
  const std::string placed = stored ? placeStaged(state, staged, folder, name, why) : "";
  if (placed.empty()) {
    std::error_code ignored;
    fs::remove(staged, ignored);
    return false;
  }
  _3DK_SetString(&m->texturename, placed);
  m->textured = 1;
  return true;
}

// A texture that cannot be found or read leaves the material with its colour and a warning,
// unless --strict makes it an error. False when the import must end.
bool importTexture(ImportState& state, const std::string& reference, const std::string& materialName,
                   _3DK_MATERIAL* m) {
  TextureSource source;
  std::string why;
  if (locateTexture(state, reference, &source, &why)) {
    std::string name = safeName(source.temporary ? materialName + source.path.extension().string() : reference);
    if (state.options.twx) name = fs::path(name).replace_extension(".twx").string();
    if (storeTexture(state, source, name, m, &why)) return true;
  }
  if (state.options.strict) {
    state.error = "material " + materialName + ": " + why;
    return false;
  }
  state.warnings.push_back("material " + materialName + ": " + why + "; the material keeps its colour");
  return true;
}

// The first texture of the first of the types that has one, or "".
std::string textureOf(const aiMaterial& material, std::initializer_list<aiTextureType> types) {
  aiString path;
  for (aiTextureType type : types)
    if (material.GetTextureCount(type) > 0 && material.GetTexture(type, 0, &path) == AI_SUCCESS) return path.C_Str();
  return "";
}

_3DK_RGB clamped(const _3DK_RGB& c) { return {std::min(1.0f, c.r), std::min(1.0f, c.g), std::min(1.0f, c.b)}; }

// Imports the colour texture, or the emissive texture of a material that has no colour
// texture (*glows then set: the material is drawn unlit in its emissive colour). False
// when the import must end (state.error set).
bool importTextures(ImportState& state, const aiMaterial& material, const std::string& materialName,
                    const _3DK_RGB& emissive, _3DK_MATERIAL* m, bool* glows) {
  *glows = false;
  const std::string texture = textureOf(material, {aiTextureType_DIFFUSE, aiTextureType_BASE_COLOR});
  const std::string glow = textureOf(material, {aiTextureType_EMISSIVE});
  if (!texture.empty()) {
    if (!glow.empty())
      Warn(state,
           {"material", "materials",
            ": its emissive texture is not shown (one texture per material: the colour texture)",
            ": their emissive textures are not shown (one texture per material: the colour texture)"},
           materialName);
    return importTexture(state, texture, materialName, m);
  }
  if (glow.empty()) return true;
  if (!(brightest(emissive) > 0)) {
    Warn(state,
         {"material", "materials", ": its emissive texture is not shown, its emissive colour is 0",
          ": their emissive textures are not shown, their emissive colours are 0"},
         materialName);
    return true;
  }
  if (!importTexture(state, glow, materialName, m)) return false;
  if (!m->textured) return true;  // not found (warned): the material keeps its colour
  *glows = true;
  m->receivelight = 0;
  m->ambient = m->diffuse = clamped(emissive);
  m->specular = {0, 0, 0};
  return true;
}

// The library's opacity, or the one read from the file itself (fileOpacity, negative
// without one).
void setOpacity(const aiMaterial& material, float fileOpacity, _3DK_MATERIAL* m) {
  float opacity = 1;
  material.Get(AI_MATKEY_OPACITY, opacity);
  if (fileOpacity >= 0) opacity = fileOpacity;
  opacity = std::clamp(opacity, 0.0f, 1.0f);
  m->constantalpha = opacity;
  m->transparency = 1 - opacity;
  if (opacity < 1 || m->texturebits == 32) m->blend = kBlendAlpha;
}

bool importMaterial(ImportState& state, const aiMaterial& material, size_t index,
                    const std::map<std::string, float>& fileOpacities) {
  _3DK_MATERIAL m{};
  aiString name;
  const std::string materialName = material.Get(AI_MATKEY_NAME, name) == AI_SUCCESS && name.length
                                       ? std::string(name.C_Str())
                                       : "material" + std::to_string(index);
  _3DK_SetString(&m.name, materialName);
  m.diffuse = colour(material, AI_MATKEY_COLOR_DIFFUSE, {0.8f, 0.8f, 0.8f});
  m.ambient = colour(material, AI_MATKEY_COLOR_AMBIENT, {0.2f, 0.2f, 0.2f});
  m.specular = colour(material, AI_MATKEY_COLOR_SPECULAR, {0, 0, 0});
  float shininess = kDefaultShine;
  material.Get(AI_MATKEY_SHININESS, shininess);
  m.shine = int32_t(std::clamp(shininess, 0.0f, float(kMaxShine)));
  // A shine of 0 would spread the highlight over the whole surface: such files mean none.
  if (m.shine == 0) m.specular = {0, 0, 0};
  m.utile = m.vtile = 1;
  m.texturebits = 24;
  m.magtype = kMipmapLinear;
  m.receivelight = 1;
  m.depthfunc = 1;
  m.envalpha = 1;
  const _3DK_RGB emissive = colour(material, AI_MATKEY_COLOR_EMISSIVE, {0, 0, 0});
  bool glows = false;
  if (!importTextures(state, material, materialName, emissive, &m, &glows)) return false;
  const auto fileOpacity = fileOpacities.find(materialName);
  setOpacity(material, fileOpacity == fileOpacities.end() ? -1 : fileOpacity->second, &m);
  if (m.constantalpha <= 0)
    Warn(state,
         {"material", "materials", " is fully transparent (opacity 0); its objects are invisible",
          " are fully transparent (opacity 0); their objects are invisible"},
         materialName);
  if (glows) {
    // Drawn unlit in its emissive colour already.
  } else if (brightest(emissive) >= kFlareEmission && m.textured) {
    m.flaresize = -1;  // a flare: sized by its objects' bounds once they are known
  } else {
    m.ambient = clamped({m.ambient.r + emissive.r, m.ambient.g + emissive.g, m.ambient.b + emissive.b});
  }
  state.materials.push_back(m);
  return true;
}

}  // namespace

bool ImportMaterials(ImportState& state) {
  if (state.model.mNumMaterials > _3DK_MAX_MATERIALS) {
    state.error = "the model has " + std::to_string(state.model.mNumMaterials) + " materials, more than the " +
                  std::to_string(_3DK_MAX_MATERIALS) + " a scene holds";
    return false;
  }
  const std::map<std::string, float> fileOpacities = ColladaOpacities(state);
  for (unsigned i = 0; i < state.model.mNumMaterials; ++i)
    if (!importMaterial(state, *state.model.mMaterials[i], i, fileOpacities)) return false;
  if (state.materials.empty()) {
    _3DK_MATERIAL plain{};
    _3DK_SetString(&plain.name, "default");
    plain.diffuse = {0.8f, 0.8f, 0.8f};
    plain.ambient = {0.2f, 0.2f, 0.2f};
    plain.utile = plain.vtile = plain.constantalpha = plain.envalpha = 1;
    plain.texturebits = 24;
    plain.receivelight = 1;
    plain.depthfunc = 1;
    state.materials.push_back(plain);
  }
  return true;
}
