#version 110
// A warm grade with cinema bars: SIZE (V / 1000 of the post-effect operator) sets how warm.
uniform sampler2D texture;
uniform float SIZE;
varying vec2 uv;
void main() {
  if (uv.y < 0.1 || uv.y > 0.9) {
    gl_FragColor = vec4(0.0, 0.0, 0.2, 1.0);
    return;
  }
  vec3 colour = texture2D(texture, uv).rgb;
  gl_FragColor = vec4(colour * mix(vec3(1.0), vec3(1.2, 1.0, 0.8), SIZE), 1.0);
}
