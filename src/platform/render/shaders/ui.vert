#version 300 es
// Every 2D element and mesh: position in the camera pass, texture coordinate, colour, fill data.
uniform mat4 uViewProjection;
// The resting lens drawn into the geometry instead of a post pass (see bakedLens in renderer.cpp): the
// bulge's strength (0: none) and the screen's width over height.
uniform float uLensStrength;
uniform float uLensAspect;
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
// x, y: position across the quad (0..1); z: fill amount; w: shading mode.
layout(location = 3) in vec4 aFill;
out vec2 vUv;
out vec4 vColor;
out vec4 vFill;

// Moves a point to where the lens pass would show it: the screen point p = s t whose lens source is s,
// t (1 - k (1 - t^2 R)) = 1 solved by Newton's method (the formula of fisheye.frag, inverted).
vec4 bulge(vec4 clip) {
  if (uLensStrength <= 0.0 || clip.w <= 0.0) return clip;
  vec2 s = clip.xy / clip.w;
  vec2 q = vec2(s.x * uLensAspect, s.y);
  float r2 = dot(q, q) / (uLensAspect * uLensAspect + 1.0);
  float k = uLensStrength;
  float t = 1.0 / (1.0 - k * (1.0 - r2));
  for (int i = 0; i < 3; ++i) {
    float f = t * (1.0 - k) + k * r2 * t * t * t - 1.0;
    t -= f / ((1.0 - k) + 3.0 * k * r2 * t * t);
  }
  return vec4(clip.xy * t, clip.zw);
}

void main() {
  vUv = aUv;
  vColor = aColor;
  vFill = aFill;
  gl_Position = bulge(uViewProjection * vec4(aPosition, 1.0));
}
