/*
 * Feeds the target tracker with frames rendered by a virtual camera facing a wall of test
 * pictures, and compares its reports with the corners the camera projects for the same view. A
 * test on the wall aims the camera, calls step() to render and process one frame, then picks an
 * observation out of the result by name. Names are picture indices in decimal, so one number
 * serves the camera and the lookup. The tracker carries state from frame to frame, which the
 * found, lost and jitter tests rely on. The last tests use no camera: they check the pose
 * arithmetic and unusual input.
 */
#include "platform/ar/target_tracker.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ar_fixtures.h"
#include "platform/ar/virtual_camera.h"

namespace sw::ar {
namespace {

using testing::pictures;
using testing::preparedTargets;

// Corner i is compared with corner i, so the right outline with its corners in a rotated order
// still gives a large error. That makes the rolled views check orientation too.
float maxCornerError(const Corners& a, const Corners& b) {
  float e = 0;
  for (int i = 0; i < 4; ++i) e = std::max(e, (a[size_t(i)] - b[size_t(i)]).length());
  return e;
}

class TrackerOnWall : public ::testing::Test {
 protected:
  void SetUp() override {
    camera = std::make_unique<VirtualCamera>(pictures());
    for (auto& t : preparedTargets()) ASSERT_TRUE(tracker.addTarget(t));
  }
  // The check on grab() is an EXPECT because a gtest ASSERT returns without a value, which a
  // function returning a frame cannot do.
  TrackerFrame step() {
    Image frame;
    EXPECT_TRUE(camera->grab(frame));
    return tracker.process(frame);
  }
  // The result points into f.targets, so f must outlive it; passing step() directly is good only
  // for a comparison with nullptr. An observation marked lost counts as not observed.
  const TargetObservation* observed(const TrackerFrame& f, const std::string& name) {
    for (auto& o : f.targets)
      if (o.target->name() == name && !o.lost) return &o;
    return nullptr;
  }
  std::unique_ptr<VirtualCamera> camera;
  TargetTracker tracker;
};

struct ViewCase {
  int target;
  float distance, tilt, roll, turn;
};

// Each view is found as the right target, with its corners where the wall puts them and the distance of the
// view.
TEST_F(TrackerOnWall, FindsEachTargetAtItsCornersAndDistance) {
  const ViewCase cases[] = {
      {0, 3.0f, 0, 0, 0},   {3, 2.5f, 30, 0, 0}, {5, 4.0f, 0, 90, 0},  {7, 2.0f, 0, -35, 40},
      {9, 4.5f, 20, 10, 0}, {2, 1.6f, 45, 0, 0}, {4, 3.0f, 0, 180, 0}, {8, 3.5f, -40, 20, -20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "target " << c.target << " distance " << c.distance << " tilt " << c.tilt);
    // Without the reset, a target already seen as a neighbour in an earlier view could be followed
    // on, and o->found would not be true below.
    tracker.reset();
    camera->lookAtTarget(c.target, c.distance, c.tilt, c.roll, c.turn);
    auto f = step();
    auto truth = camera->projectTarget(c.target);
    ASSERT_TRUE(truth);
    const auto* o = observed(f, std::to_string(c.target));
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(o->found);
    EXPECT_LT(maxCornerError(o->corners, *truth), 2.0f);
    // The pose puts the target at the camera's distance in front of it (target widths, looking along -z).
    Vec3 t{o->pose.at(0, 3), o->pose.at(1, 3), o->pose.at(2, 3)};
    EXPECT_NEAR(t.length(), c.distance, 0.03f * c.distance);
    EXPECT_LT(t.z, 0);
    // Neighbours on the wall may be seen too, but each where it really is (judged on its corners inside the
    // frame).
    for (auto& other : f.targets) {
      auto at = camera->projectTarget(std::stoi(other.target->name()));
      ASSERT_TRUE(at);
      for (int i = 0; i < 4; ++i) {
        Vec2 p = (*at)[size_t(i)];
        if (p.x < 0 || p.y < 0 || p.x > 640 || p.y > 480) continue;
        EXPECT_LT((other.corners[size_t(i)] - p).length(), 3.0f) << "target " << other.target->name();
      }
    }
  }
}

TEST_F(TrackerOnWall, FrontalPoseIsIdentityRotation) {
  camera->lookAtTarget(1, 3.0f);
  auto f = step();
  const auto* o = observed(f, "1");
  ASSERT_NE(o, nullptr);
  // An entry off the diagonal may reach 0.01, which allows a rotation error of about 0.6 degrees.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(o->pose.at(r, c), r == c ? 1.0f : 0.0f, 0.01f) << r << "," << c;
  EXPECT_NEAR(o->pose.at(2, 3), -3.0f, 0.05f);
}

// A roll of the camera turns the target the other way in camera space, about the view axis.
TEST_F(TrackerOnWall, RollShowsInThePoseRotation) {
  camera->lookAtTarget(6, 3.0f, 0, 30);
  auto f = step();
  const auto* o = observed(f, "6");
  ASSERT_NE(o, nullptr);
  // The first column of the pose is the target's x axis in camera space, so its y and x parts give
  // the roll: about -0.5 and 0.87 make -30 degrees.
  float angle = std::atan2(o->pose.at(1, 0), o->pose.at(0, 0)) * kRadToDeg;
  EXPECT_NEAR(angle, -30.0f, 1.0f);
}

TEST_F(TrackerOnWall, FollowsAMovingCameraAndReportsFoundOnce) {
  camera->lookAtTarget(2, 3.0f);
  int founds = 0, frames = 0;
  for (int i = 0; i < 30; ++i) {
    auto f = step();
    if (const auto* o = observed(f, "2")) {
      founds += o->found ? 1 : 0;
      ++frames;
      auto truth = camera->projectTarget(2);
      ASSERT_TRUE(truth);
      EXPECT_LT(maxCornerError(o->corners, *truth), 3.0f) << "frame " << i;
    }
    // Panning comes after the comparison, so the projected truth belongs to the view that was just
    // rendered.
    camera->pan(0.01f, 0.005f);
  }
  EXPECT_EQ(founds, 1);
  EXPECT_EQ(frames, 30);
}

TEST_F(TrackerOnWall, LostWithinFiveFramesOfRemovalAndNotBefore) {
  camera->lookAtTarget(4, 3.0f);
  for (int i = 0; i < 5; ++i) ASSERT_NE(observed(step(), "4"), nullptr);
  camera->lookAway();
  int lostAt = -1;
  // Index 0 is the first frame without the target, so the accepted values 1 to 4 mean the second
  // to fifth such frame. Running up to 8 frames lets a late loss show its number instead of -1.
  for (int i = 0; i < 8 && lostAt < 0; ++i) {
    auto f = step();
    for (auto& o : f.targets)
      if (o.lost && o.target->name() == "4") lostAt = i;
  }
  ASSERT_GE(lostAt, 0);
  EXPECT_LT(lostAt, 5);
  // Hysteresis: one bad frame alone does not lose the target.
  EXPECT_GT(lostAt, 0);
}

TEST_F(TrackerOnWall, NoFoundOnTheBareWall) {
  camera->lookAway();
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(step().targets.empty());
}

TEST_F(TrackerOnWall, StillCameraJitterIsSmall) {
  camera->lookAtTarget(8, 3.0f, 15, 5);
  std::vector<Corners> seen;
  for (int i = 0; i < 25; ++i) {
    auto f = step();
    // Frames 0 to 4 are left out, which keeps settling after the first find out of the measure.
    // Frames 5 to 24 must all show the target to reach the 20 samples asserted below.
    if (const auto* o = observed(f, "8"); o && i >= 5) seen.push_back(o->corners);
  }
  ASSERT_EQ(seen.size(), 20u);
  double sum = 0;
  for (int c = 0; c < 4; ++c) {
    Vec2 mean{};
    // Each corner is measured against its own mean, so a constant offset from the true place does
    // not count as jitter. The result is the root mean square over 4 * 20 = 80 distances.
    for (auto& s : seen) mean = mean + s[size_t(c)] * (1.0f / float(seen.size()));
    for (auto& s : seen) sum += std::pow((s[size_t(c)] - mean).length(), 2);
  }
  EXPECT_LT(std::sqrt(sum / (4 * seen.size())), 0.3);
}

TEST_F(TrackerOnWall, RemovedTargetIsNoLongerReported) {
  camera->lookAtTarget(3, 3.0f);
  ASSERT_NE(observed(step(), "3"), nullptr);
  ASSERT_TRUE(tracker.removeTarget(preparedTargets()[3]->runtimeId()));
  EXPECT_FALSE(tracker.removeTarget(preparedTargets()[3]->runtimeId()));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(observed(step(), "3"), nullptr);
}

TEST(TargetTrackerPose, PoseFromCornersOfACentredSquareLooksStraightOn) {
  auto k = CameraIntrinsics::fromHorizontalFov(640, 480, 60);
  // A square target one unit wide at distance 2: it spans fx / 2 pixels.
  float half = float(k.fx) / 4;
  // Corners run clockwise from the top left, with y growing downwards. For 60 degrees across 640
  // pixels fx is about 554, so half is about 139 and the square spans about 277 pixels.
  Corners c = {Vec2{320 - half, 240 - half}, Vec2{320 + half, 240 - half}, Vec2{320 + half, 240 + half},
               Vec2{320 - half, 240 + half}};
  Mat4 pose = TargetTracker::poseFromCorners(c, 1.0f, 1.0f, k);
  EXPECT_NEAR(pose.at(0, 3), 0, 1e-3);
  EXPECT_NEAR(pose.at(1, 3), 0, 1e-3);
  EXPECT_NEAR(pose.at(2, 3), -2, 1e-3);
  EXPECT_NEAR(pose.at(0, 0), 1, 1e-4);
  EXPECT_NEAR(pose.at(1, 1), 1, 1e-4);
  EXPECT_NEAR(pose.at(2, 2), 1, 1e-4);
  // A target of scale 3 seen the same is three times as far.
  EXPECT_NEAR(TargetTracker::poseFromCorners(c, 3.0f, 1.0f, k).at(2, 3), -6, 1e-2);
}

TEST(TargetTrackerInput, EmptyFrameAndNoTargetsAreHarmless) {
  TargetTracker tracker;
  EXPECT_TRUE(tracker.process(Image{}).targets.empty());
  Image gray(640, 480, 1);
  EXPECT_TRUE(tracker.process(gray).targets.empty());
  EXPECT_FALSE(tracker.addTarget(nullptr));
  EXPECT_TRUE(tracker.addTarget(preparedTargets()[0]));
  EXPECT_FALSE(tracker.addTarget(preparedTargets()[0])) << "the same target twice";
  EXPECT_TRUE(tracker.process(gray).targets.empty());
}

}  // namespace
}  // namespace sw::ar
