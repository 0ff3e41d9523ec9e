#version 300 es
precision highp float;
// The lens bulge of the main camera over the finished picture (formula mirrored in fisheye.h).
uniform sampler2D uScene;
// How much the centre is magnified (0: not at all).
uniform float uStrength;
// Radial blur length at the corners, in texture units.
uniform float uSoftness;
// Width over height of the screen.
uniform float uAspect;
in vec2 vUv;
out vec4 fragColor;

void main() {
  vec2 p = vUv * 2.0 - 1.0;
  // Distance from the centre measured on screen, 1 at the corners, so the bulge is round on any shape.
  vec2 q = vec2(p.x * uAspect, p.y);
  float r2 = dot(q, q) / (uAspect * uAspect + 1.0);
  vec2 source = p * (1.0 - uStrength * (1.0 - r2));
  vec2 uv = source * 0.5 + 0.5;
  // Radial blur with tent weights over seven taps, so thin lines soften instead of doubling.
  vec2 blur = source * (uSoftness * r2) / 3.0;
  vec4 sum = texture(uScene, uv) * 4.0;
  for (int i = 1; i <= 3; ++i) {
    float w = float(4 - i);
    sum += (texture(uScene, uv + blur * float(i)) + texture(uScene, uv - blur * float(i))) * w;
  }
  fragColor = sum / 16.0;
}
