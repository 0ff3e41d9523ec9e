// Eases against reference values of the standard formulas.
#include "platform/tween/ease.h"

#include <gtest/gtest.h>

namespace sw {
namespace {

// One sample of a curve: the eased value expected at the time fraction t.
struct EaseCase {
  Ease ease;
  float t;
  float expected;
};

TEST(EaseTest, MatchesReferenceValues) {
  // OutQuad at 0.5 is 1 - 0.5 * 0.5 = 0.75. The three OutBounce samples lie on different arcs of
  // the curve, the first at 0.2 giving 7.5625 * 0.04 = 0.3025. OutBack and OutElastic pass 1 on
  // their way.
  const EaseCase cases[] = {
      {Ease::Linear, 0.3f, 0.3f},          {Ease::OutQuad, 0.5f, 0.75f},
      {Ease::InCubic, 0.5f, 0.125f},       {Ease::OutCubic, 0.5f, 0.875f},
      {Ease::OutBack, 0.5f, 1.0876975f},   {Ease::OutBounce, 0.5f, 0.765625f},
      {Ease::OutBounce, 0.2f, 0.3025f},    {Ease::OutBounce, 0.9f, 0.988125f},
      {Ease::OutExpo, 0.5f, 0.96875f},     {Ease::InOutExpo, 0.25f, 0.015625f},
      {Ease::InOutExpo, 0.75f, 0.984375f}, {Ease::OutElastic, 0.5f, 1.015625f},
      {Ease::OutElastic, 0.1f, 1.25f},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(evaluateEase(c.ease, c.t), c.expected, 1e-5) << easeName(c.ease) << " at " << c.t;
}

// The plain OutExpo formula gives 1 - 1/1024 at the end, which this comparison rejects, so the end
// points have to be exact.
TEST(EaseTest, EveryEaseStartsAtZeroAndEndsAtOne) {
  for (Ease e : {Ease::Linear, Ease::InCubic, Ease::OutCubic, Ease::OutBack, Ease::OutBounce,
                 Ease::OutElastic, Ease::OutExpo, Ease::InOutExpo, Ease::OutQuad}) {
    EXPECT_FLOAT_EQ(evaluateEase(e, 0), 0) << easeName(e);
    EXPECT_FLOAT_EQ(evaluateEase(e, 1), 1) << easeName(e);
  }
  EXPECT_EQ(kDefaultEase, Ease::OutQuad);
}

}  // namespace
}  // namespace sw
