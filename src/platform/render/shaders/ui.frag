#version 300 es
precision highp float;
// Every 2D element, in one of four variants compiled from this source (the renderer puts one of these
// lines after the version line): SHADING_TEXT (signed-distance glyphs), SHADING_RADIAL (radial fills),
// SHADING_GRADIENT (corner colours, dithered); none of them: a plain textured, coloured triangle. A batch
// draws with one variant, so no pixel pays for the others' branches.
// Premultiplied RGBA (see the upload in renderer.cpp).
uniform sampler2D uTexture;
in vec2 vUv;
in vec4 vColor;
in vec4 vFill;
out vec4 fragColor;

#if defined(SHADING_RADIAL)
const float kPi = 3.14159265358979;
const float kTau = 6.28318530717959;
#endif

void main() {
  vec4 texel = texture(uTexture, vUv);
#if defined(SHADING_TEXT)
  // Signed-distance glyph: 0.5 - dilation is the outline; the ramp is one screen pixel wide at any scale,
  // widened outwards by the softness (vFill.x) for a soft halo.
  float d = texel.a;
  float edge = 0.5 - vFill.z;
  float w = max(fwidth(d) * 0.7, 1e-4);
  float a = vColor.a * smoothstep(edge - w - vFill.x, edge + w, d);
  fragColor = vec4(vColor.rgb * a, a);
#else
#if defined(SHADING_RADIAL)
  // Radial fill: keep the part swept from the origin direction over the fill amount of a full turn
  // (vFill.w: 1 + origin, + 4 if counter-clockwise).
  int mode = int(vFill.w + 0.5);
  int origin = (mode - 1) % 4;
  bool counterClockwise = mode > 4;
  float start = origin == 0 ? -0.5 * kPi : origin == 1 ? 0.0 : origin == 2 ? 0.5 * kPi : kPi;
  vec2 p = vFill.xy - 0.5;
  float angle = atan(p.y, p.x);
  float swept = mod(counterClockwise ? angle - start : start - angle, kTau) / kTau;
  if (vFill.z <= 0.0 || swept > vFill.z) discard;
#endif
  // The texture is premultiplied; the vertex colour is not.
  fragColor = texel * vec4(vColor.rgb * vColor.a, vColor.a);
#if defined(SHADING_GRADIENT)
  // Gradients: half a level of noise breaks the 8-bit bands of wide, slow colour ramps.
  float noise = fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715)))) - 0.5;
  fragColor.rgb += noise / 255.0 * fragColor.a;
#endif
#endif
}
