#version 300 es
precision highp float;
// Premultiplied RGBA (see the upload in renderer.cpp).
uniform sampler2D uTexture;
in vec2 vUv;
in vec4 vColor;
in vec4 vFill;
out vec4 fragColor;

const float kPi = 3.14159265358979;
const float kTau = 6.28318530717959;

void main() {
  vec4 texel = texture(uTexture, vUv);
  int mode = int(vFill.w + 0.5);
  if (mode == 16) {
    // Signed-distance glyph: 0.5 - dilation is the outline; the ramp is one screen pixel wide at any scale,
    // widened outwards by the softness (vFill.x) for a soft halo.
    float d = texel.a;
    float edge = 0.5 - vFill.z;
    float w = max(fwidth(d) * 0.7, 1e-4);
    float a = vColor.a * smoothstep(edge - w - vFill.x, edge + w, d);
    fragColor = vec4(vColor.rgb * a, a);
    return;
  }
  if (mode >= 1 && mode <= 8) {
    // Radial fill: keep the part swept from the origin direction over the fill amount of a full turn.
    int origin = (mode - 1) % 4;
    bool counterClockwise = mode > 4;
    float start = origin == 0 ? -0.5 * kPi : origin == 1 ? 0.0 : origin == 2 ? 0.5 * kPi : kPi;
    vec2 p = vFill.xy - 0.5;
    float angle = atan(p.y, p.x);
    float swept = mod(counterClockwise ? angle - start : start - angle, kTau) / kTau;
    if (vFill.z <= 0.0 || swept > vFill.z) discard;
  }
  // The texture is premultiplied; the vertex colour is not.
  fragColor = texel * vec4(vColor.rgb * vColor.a, vColor.a);
  if (mode == 32) {
    // Gradients: half a level of noise breaks the 8-bit bands of wide, slow colour ramps.
    float noise = fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715)))) - 0.5;
    fragColor.rgb += noise / 255.0 * fragColor.a;
  }
}
