// Post effect 1 splits the colours away from the centre over scan lines and a vignette;
// post effect 2 blurs towards the centre of the screen (a zoom blur of four taps).
#include "tools/showcase/shaders.h"

namespace showcase {

namespace {

// The full-screen quad comes with identity matrices; its texture coordinates pass on.
const char* const kPassThrough = R"(#version 110
varying vec2 uv;
void main() {
  uv = gl_MultiTexCoord0.xy;
  gl_Position = ftransform();
}
)";

const char* const kScanLines = R"(#version 110
uniform sampler2D texture;
uniform float SIZE;
varying vec2 uv;
void main() {
  vec2 away = uv - vec2(0.5);
  float shift = 0.012 * SIZE;
  vec3 colour = vec3(texture2D(texture, uv + away * shift).r, texture2D(texture, uv).g,
                     texture2D(texture, uv - away * shift).b);
  float scan = 0.82 + 0.18 * sin(uv.y * 1800.0);
  float vignette = 1.0 - 0.6 * dot(away, away);
  gl_FragColor = vec4(colour * scan * vignette * (1.0 + 0.15 * SIZE), 1.0);
}
)";

const char* const kZoomBlur = R"(#version 110
uniform sampler2D texture;
uniform float SIZE;
varying vec2 uv;
void main() {
  vec3 sum = vec3(0.0);
  for (int i = 0; i < 4; i++) {
    float scale = 1.0 - 0.035 * SIZE * float(i) / 3.0;
    sum += texture2D(texture, vec2(0.5) + (uv - vec2(0.5)) * scale).rgb;
  }
  gl_FragColor = vec4(sum * (1.1 / 4.0), 1.0);
}
)";

}  // namespace

std::vector<ShaderFile> PostEffectShaders() {
  return {{"post1.vert", kPassThrough}, {"post1.frag", kScanLines}, {"post2.vert", kPassThrough},
          {"post2.frag", kZoomBlur}};
}

}  // namespace showcase
