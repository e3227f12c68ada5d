// The showcase's two post-effect programs (GLSL 1.10), read by the player from
// shaders/post1.vert, post1.frag, post2.vert and post2.frag. Both take the uniforms
// "texture" (the screen texture) and "SIZE" (the operator's V / 1000).
#pragma once
#include <string>
#include <vector>

namespace showcase {

struct ShaderFile {
  std::string name;
  std::string text;
};
std::vector<ShaderFile> PostEffectShaders();

}  // namespace showcase
