#version 300 es
precision highp float;
// A layer drawn apart (premultiplied, over transparent) laid over the frame: the soft layers drawn at half
// the frame's resolution, read with linear filtering.
uniform sampler2D uLayer;
in vec2 vUv;
out vec4 fragColor;

void main() {
  vec4 c = texture(uLayer, vUv);
  // Half a level of noise at the frame's own pixels, as the gradients have it when drawn there.
  float noise = fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715)))) - 0.5;
  fragColor = vec4(c.rgb + noise / 255.0 * c.a, c.a);
}
