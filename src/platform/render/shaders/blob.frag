#version 300 es
precision highp float;
// A blob layer's surface: the summed field of its soft shapes (premultiplied colour, alpha) thresholded
// into one liquid shape with an anti-aliased edge, an optional rim, clipped by the mask's alpha.
uniform sampler2D uMask;
uniform sampler2D uField;
uniform float uThreshold;
// Edge ramp and rim width, in pixels.
uniform float uSoftness;
uniform float uOutline;
uniform vec4 uOutlineColor;
// The frame's size in pixels: the field covers the same screen, coarser (half the resolution), and is read
// with linear filtering.
uniform vec2 uFrameSize;
in vec2 vUv;
in vec4 vColor;
in vec4 vFill;
out vec4 fragColor;

void main() {
  vec2 p = gl_FragCoord.xy / uFrameSize;
  vec4 field = texture(uField, p);
  // Only the field near the threshold shapes the surface: clamped above twice the threshold, the steps
  // where shapes overlap deep inside draw no rim.
  float top = 2.0 * uThreshold;
  float a = min(field.a, top);
  // Distance to the threshold's contour in pixels, from the field's slope: central differences over four
  // pixels, steadier than the derivatives of one pixel quad on the small steps of 8-bit shape pictures.
  vec2 dx = vec2(2.0 / uFrameSize.x, 0.0), dy = vec2(0.0, 2.0 / uFrameSize.y);
  float gx = min(texture(uField, p + dx).a, top) - min(texture(uField, p - dx).a, top);
  float gy = min(texture(uField, p + dy).a, top) - min(texture(uField, p - dy).a, top);
  float slope = max(length(vec2(gx, gy)) * 0.25, 1e-5);
  float d = (a - uThreshold) / slope;
  float w = max(uSoftness, 1.0);
  float cover = clamp(d / w + 0.5, 0.0, 1.0);
  // The shapes' colours, averaged by their weight where they meet.
  vec3 shapes = field.a > 1e-4 ? clamp(field.rgb / field.a, 0.0, 1.0) : vec3(1.0);
  vec4 fill = vec4(shapes * vColor.rgb, 1.0);
  if (uOutline > 0.0) {
    float inner = clamp((d - uOutline) / w + 0.5, 0.0, 1.0);
    fill = mix(uOutlineColor, fill, inner);
  }
  float mask = texture(uMask, vUv).a;
  float alpha = cover * mask * vColor.a * fill.a;
  fragColor = vec4(fill.rgb * alpha, alpha);
}
