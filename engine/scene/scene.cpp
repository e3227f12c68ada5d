// The engine's start section (element-size table, engine settings) and the short-string helper.
#include "engine/scene/scene.h"

#include <algorithm>
#include <cstring>

// Holds the process-wide settings and element sizes, all zero until SceneEngineStart fills them,
// and writes zero-padded short strings.
_3DK_SETTINGS sceneSettings;
int32_t sceneElementSize[_3DK_TYPE_COUNT];

void SceneEngineStart() {
  // Indexed by type code: entry 9, a face, is three int32 indices, 12 bytes.
  static constexpr int32_t kSizes[_3DK_TYPE_COUNT] = {1, 1, 2, 4, 4, 8, 12, 16, 256, 12, 16, 20, 64, 1};
  std::copy(std::begin(kSizes), std::end(kSizes), sceneElementSize);
  sceneSettings = _3DK_SETTINGS{};
  sceneSettings.worldscale = {1, 1, 1};
  sceneSettings.projscale = 1;
  sceneSettings.anisotropic = 1;
  sceneSettings.facefraction = -1;
  sceneSettings.flarepointsize = 5;
}

void _3DK_SetString(_3DK_STRING* dest, std::string_view value) {
  const size_t length = std::min<size_t>(value.size(), sizeof dest->text);
  // Clears before copying, so value must not view dest's own text.
  memset(dest->text, 0, sizeof dest->text);
  memcpy(dest->text, value.data(), length);
  dest->length = static_cast<uint8_t>(length);
}
