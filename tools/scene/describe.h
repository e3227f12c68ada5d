// What velmora-scene reports about a loaded scene: its records as JSON (keys are the
// record field names), the evaluated tracks at a time, the checks of what would spoil an
// object's picture or shadow, and a plain-text form of any JSON report.
#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/scene/scene.h"

nlohmann::ordered_json DescribeScene(const _3DK_SCENE& scene, const std::vector<std::string>& warnings);
nlohmann::ordered_json EvaluateScene(const _3DK_SCENE& scene, float time);

struct SceneCheck {
  std::vector<std::string> findings;  // one line each
  bool openShadowCaster = false;      // a shadow caster is not closed
};
SceneCheck CheckScene(const _3DK_SCENE& scene);
// One line for each part of the scene (camera, object, light) holding an infinite or NaN number.
std::vector<std::string> NonFiniteFindings(const _3DK_SCENE& scene);

// "key: value" lines, nested keys joined with "." and list items with [index].
std::string PlainText(const nlohmann::ordered_json& report);
