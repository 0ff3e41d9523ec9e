/*
 * Turns a tween's linear progress into an eased value and gives each curve a printable name. The
 * ends are settled before a formula runs, so the curves only have to hold strictly between 0 and
 * 1, and some of them leave that range on the way.
 */
#include "platform/tween/ease.h"

#include <cmath>

namespace sw::tween {
namespace {
constexpr float kBackOvershoot = 1.70158f;
constexpr float kElasticPeriod = 0.3f;
constexpr float kTwoPi = 6.28318530718f;

// Four parabolas that touch 1 where they join. For t = 0.5 the second applies: t becomes about
// -0.045 and the result is about 0.766.
float outBounce(float t) {
  if (t < 1 / 2.75f) return 7.5625f * t * t;
  if (t < 2 / 2.75f) {
    t -= 1.5f / 2.75f;
    return 7.5625f * t * t + 0.75f;
  }
  if (t < 2.5f / 2.75f) {
    t -= 2.25f / 2.75f;
    return 7.5625f * t * t + 0.9375f;
  }
  t -= 2.625f / 2.75f;
  return 7.5625f * t * t + 0.984375f;
}
}  // namespace

float evaluateEase(Ease ease, float t) {
  // Makes the ends exact: without it OutExpo would give about 0.999 at t = 1.
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  switch (ease) {
    case Ease::Linear:
      return t;
    case Ease::InCubic:
      return t * t * t;
    case Ease::OutCubic: {
      float u = t - 1;
      return u * u * u + 1;
    }
    case Ease::OutBack: {
      float u = t - 1;
      // Passes 1 before settling: t = 0.5 gives about 1.088.
      return u * u * ((kBackOvershoot + 1) * u + kBackOvershoot) + 1;
    }
    case Ease::OutBounce:
      return outBounce(t);
    case Ease::OutElastic: {
      // A quarter period of shift starts the sine at -1, so the curve leaves from 0.
      float s = kElasticPeriod / 4;
      return std::pow(2.0f, -10 * t) * std::sin((t - s) * kTwoPi / kElasticPeriod) + 1;
    }
    case Ease::OutExpo:
      return 1 - std::pow(2.0f, -10 * t);
    case Ease::InOutExpo:
      if (t < 0.5f) return 0.5f * std::pow(2.0f, 10 * (2 * t - 1));
      return 0.5f * (2 - std::pow(2.0f, -10 * (2 * t - 1)));
    case Ease::OutQuad:
      return -t * (t - 2);
  }
  return t;
}

const char* easeName(Ease ease) {
  switch (ease) {
    case Ease::Linear:
      return "linear";
    case Ease::InCubic:
      return "in-cubic";
    case Ease::OutCubic:
      return "out-cubic";
    case Ease::OutBack:
      return "out-back";
    case Ease::OutBounce:
      return "out-bounce";
    case Ease::OutElastic:
      return "out-elastic";
    case Ease::OutExpo:
      return "out-expo";
    case Ease::InOutExpo:
      return "in-out-expo";
    case Ease::OutQuad:
      return "out-quad";
  }
  return "?";
}

}  // namespace sw::tween
