// The fish-eye lens of the main camera: how its distortion amount (0.5 at rest, 0.96 bulged) becomes the
// post pass's bulge. The same formula runs in shaders/fisheye.frag; this copy is for layout code and tests.
#pragma once
#include "platform/engine/math.h"

namespace sw::render {

struct FisheyeParams {
  // The centre is magnified by 1 / (1 - strength); the corners stay where they are.
  float strength = 0;
  // Length of the radial blur at the corners, in texture units (the "softness" of the edges).
  float softness = 0;
};

// Cubic in the amount, so the resting 0.5 only nudges the picture (centre magnified about 7 %, corners
// softened by a pixel or two) while 0.96 is an obvious lens (centre magnified about 1.8 times).
inline FisheyeParams fisheyeParams(float amount) {
  float a = amount < 0 ? 0 : amount > 1 ? 1 : amount;
  return {0.5f * a * a * a, 0.006f * a * a};
}

// Where the pixel at screen point p (-1..1 on both axes, y up) takes its colour from, same units.
inline Vec2 fisheyeSource(Vec2 p, float aspect, float amount) {
  const FisheyeParams f = fisheyeParams(amount);
  const float qx = p.x * aspect;
  const float r2 = (qx * qx + p.y * p.y) / (aspect * aspect + 1);
  return p * (1 - f.strength * (1 - r2));
}

// Up to this amount (the resting 0.5) the lens only nudges the picture and its blur stays under a pixel or
// two: the renderer then bends the geometry itself (fisheyeScreenPoint) and draws straight into the window.
// Above it, in the transitions' bulge, the post pass draws the lens with its blur.
constexpr float kBakedLensLimit = 0.5001f;

// The inverse of fisheyeSource: the screen point whose lens source is `source`, for the lens of `strength`
// (fisheyeParams().strength). The point moves along its ray from the centre: p = source t with
// t (1 - strength (1 - t^2 r2)) = 1, solved by Newton's method as shaders/ui.vert does.
inline Vec2 fisheyeScreenPoint(Vec2 source, float aspect, float strength) {
  if (strength <= 0) return source;
  const float qx = source.x * aspect;
  const float r2 = (qx * qx + source.y * source.y) / (aspect * aspect + 1);
  const float k = strength;
  float t = 1 / (1 - k * (1 - r2));
  for (int i = 0; i < 3; ++i) {
    const float f = t * (1 - k) + k * r2 * t * t * t - 1;
    t -= f / ((1 - k) + 3 * k * r2 * t * t);
  }
  return source * t;
}

}  // namespace sw::render
