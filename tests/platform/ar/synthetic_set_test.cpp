#include "platform/ar/synthetic/synthetic_set.h"

#include <gtest/gtest.h>

#include "ar_fixtures.h"

namespace sw::ar {
namespace {

// A small version of the synthetic set, held to thresholds a little below the tracker's goals.
TEST(SyntheticSet, SmallSetMeetsTheGoals) {
  SyntheticSettings s;
  s.perCell = 4;
  s.targetFree = 24;
  s.paths = 2;
  s.baseline = false;
  s.timing = false;
  auto r = runSyntheticBench(s, testing::pictures());
  const auto& t = r.tracker;
  SCOPED_TRACE(formatBenchReport(r));
  EXPECT_GE(t.recallGoal95, 0.90);
  EXPECT_GE(t.recallGoal80, 0.70);
  EXPECT_GE(t.recallRegion80, 0.75);
  EXPECT_LE(t.wrongIdentityRate, 0.005);
  EXPECT_EQ(t.falseFounds, 0);
  EXPECT_EQ(t.falseDetections, 0);
  EXPECT_LE(t.cornerErrorMedian, 2.5);
  EXPECT_LE(t.jitterPx, 0.4);
  EXPECT_EQ(t.pathsFound, 2);
  EXPECT_EQ(t.pathsLost, 2);
  EXPECT_LE(t.framesUntilFoundMedian, 3);
  EXPECT_LE(t.framesUntilLostMedian, 5);
}

TEST(SyntheticSet, GroundTruthCornersFollowThePlacement) {
  const auto& pics = testing::pictures();
  // Frontal, unrotated, centred: the target spans widthPx, its top-left corner up and left of the centre.
  const TargetView view{.target = 3, .widthPx = 200, .u = 320, .v = 240};
  const FrameScenery plainRoom{.background = 1, .seed = 7, .disturb = false};
  auto f = renderSyntheticFrame(pics, view, plainRoom);
  EXPECT_EQ(f.target, 3);
  EXPECT_TRUE(f.inView);
  EXPECT_NEAR(f.corners[1].x - f.corners[0].x, 200, 0.5);
  EXPECT_NEAR(f.corners[3].y - f.corners[0].y, 250, 0.5);
  EXPECT_NEAR((f.corners[0].x + f.corners[2].x) / 2, 320, 0.5);
  // The same seed renders the same frame; target-free frames carry no target.
  auto again = renderSyntheticFrame(pics, view, plainRoom);
  EXPECT_EQ(f.frame.pixels, again.frame.pixels);
  EXPECT_EQ(renderSyntheticFrame(pics, {}, {.background = 0, .seed = 8}).target, -1);
}

// Pictures 90 to 155 px wide tilted by 46 to 60 degrees, with the set's disturbances: most are found, as the
// right target and where they are, and none is taken for another.
TEST(SyntheticSet, SmallSteepTargetsAreFound) {
  TargetTracker tracker;
  for (auto& t : testing::preparedTargets()) ASSERT_TRUE(tracker.addTarget(t));
  const int cases = 20;
  int found = 0;
  for (int i = 0; i < cases; ++i) {
    float w = float(90 + (i * 37) % 66), tilt = float(46 + (i * 7) % 15);
    TargetView view{.target = i % 10,
                    .widthPx = w,
                    .tiltDeg = tilt,
                    .tiltAxisDeg = float((i * 67) % 360),
                    .rollDeg = float((i * 101) % 360 - 180),
                    .u = float(260 + (i * 29) % 120),
                    .v = float(200 + (i * 17) % 80)};
    auto f =
        renderSyntheticFrame(testing::pictures(), view, {.background = i % 3, .seed = uint64_t(500 + i)});
    for (auto& d : tracker.detect(f.frame)) {
      SCOPED_TRACE(::testing::Message() << "case " << i << ": " << w << " px, " << tilt << " degrees");
      ASSERT_EQ(d.target->name(), std::to_string(i % 10));
      float err = 0;
      for (int k = 0; k < 4; ++k) err += (d.corners[size_t(k)] - f.corners[size_t(k)]).length() / 4;
      if (err < std::max(8.0f, 0.05f * w)) ++found;
    }
  }
  EXPECT_GE(found, 14) << "of " << cases;
}

}  // namespace
}  // namespace sw::ar
