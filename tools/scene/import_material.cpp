// The importer's materials: colours, shininess and opacity of each model material, and its
// colour texture, checked with the framework's image loader and copied (or converted to
// TWX) into the texture folder.
//
// Opacity below 1 makes a see-through material: transparency 1 - opacity, constantalpha
// opacity, blend 2 (source alpha), its objects in pass 1. A colour texture with an alpha
// channel also blends, and its objects go to pass 2. Emissive colours: a material whose
// emissive colour reaches 0.5 in some channel and that has a colour texture becomes a
// flare (its objects are drawn as that texture, a sprite at the object's centre, sized by
// the object's bounds); any other emissive colour is added to the ambient colour, which is
// what the engine draws unlit and in shadow.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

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

fs::path textureFolder(const ImportOptions& options) {
  if (!options.textures.empty()) return options.textures;
  return TexturesBeside(options.out);
}

// A file name that is safe inside the texture folder: the base name only.
std::string safeName(std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  name = fs::path(name).filename().string();
  return name.empty() || name == "." || name == ".." ? "texture" : name;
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

// The texture's source file: a file named by the model (relative to the model's folder,
// or only its base name there), or an embedded picture written to a temporary file.
struct TextureSource {
  fs::path path;
  bool temporary = false;
  ~TextureSource() {
    std::error_code ignored;
    if (temporary) fs::remove(path, ignored);
  }
};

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
    if (!written) *why = "cannot write the embedded texture " + reference;
    return written;
  }
  std::string relative = reference;
  std::replace(relative.begin(), relative.end(), '\\', '/');
  const fs::path folder = fs::path(state.options.model).parent_path();
  for (const fs::path& candidate : {folder / relative, folder / fs::path(relative).filename()})
    if (fs::is_regular_file(candidate)) {
      source->path = candidate;
      return true;
    }
  *why = "texture " + reference + " not found beside the model";
  return false;
}

// Checks that the texture reads, then copies or converts it into the texture folder.
// Sets the material's texture name and its bits (32 with an alpha channel).
bool importTexture(ImportState& state, const std::string& reference, const std::string& materialName,
                   _3DK_MATERIAL* m) {
  TextureSource source;
  std::string why;
  if (!locateTexture(state, reference, &source, &why)) {
    state.error = "material " + materialName + ": " + why;
    return false;
  }
  const fs::path folder = textureFolder(state.options);
  std::error_code error;
  fs::create_directories(folder, error);
  txOptions(TX_OPT_COLOUR_ORDER, TX_TYPE_RGB);
  pxBitmap bitmap = txLoad(fs::absolute(source.path).string().c_str());
  if (!bitmap) {
    state.error = "cannot read the texture " + source.path.string();
    return false;
  }
  std::string name = safeName(source.temporary ? materialName + source.path.extension().string() : reference);
  if (state.options.twx) name = fs::path(name).replace_extension(".twx").string();
  const fs::path target = folder / name;
  m->texturebits = uint8_t(bitmap->bits == 32 ? 32 : 24);
  bool stored = state.options.twx ? writeTwx(bitmap, target)
                                  : fs::copy_file(source.path, target, fs::copy_options::overwrite_existing, error);
  txFree(&bitmap);
  if (!stored) {
    state.error = "cannot write the texture " + target.string();
    return false;
  }
  _3DK_SetString(&m->texturename, name);
  m->textured = 1;
  return true;
}

std::string colourTexture(const aiMaterial& material) {
  aiString path;
  for (aiTextureType type : {aiTextureType_DIFFUSE, aiTextureType_BASE_COLOR})
    if (material.GetTextureCount(type) > 0 && material.GetTexture(type, 0, &path) == AI_SUCCESS) return path.C_Str();
  return "";
}

void setOpacity(const aiMaterial& material, _3DK_MATERIAL* m) {
  float opacity = 1;
  material.Get(AI_MATKEY_OPACITY, opacity);
  opacity = std::clamp(opacity, 0.0f, 1.0f);
  m->constantalpha = opacity;
  m->transparency = 1 - opacity;
  if (opacity < 1 || m->texturebits == 32) m->blend = kBlendAlpha;
}

bool importMaterial(ImportState& state, const aiMaterial& material, size_t index) {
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
  m.utile = m.vtile = 1;
  m.texturebits = 24;
  m.magtype = kMipmapLinear;
  m.receivelight = 1;
  m.depthfunc = 1;
  m.envalpha = 1;
  const std::string texture = colourTexture(material);
  if (!texture.empty() && !importTexture(state, texture, materialName, &m)) return false;
  setOpacity(material, &m);
  const _3DK_RGB emissive = colour(material, AI_MATKEY_COLOR_EMISSIVE, {0, 0, 0});
  if (brightest(emissive) >= kFlareEmission && m.textured) {
    m.flaresize = -1;  // a flare: sized by its objects' bounds once they are known
  } else {
    m.ambient = {std::min(1.0f, m.ambient.r + emissive.r), std::min(1.0f, m.ambient.g + emissive.g),
                 std::min(1.0f, m.ambient.b + emissive.b)};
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
  for (unsigned i = 0; i < state.model.mNumMaterials; ++i)
    if (!importMaterial(state, *state.model.mMaterials[i], i)) return false;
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
