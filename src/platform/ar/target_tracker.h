// The image-target tracker: finds prepared targets in camera frames, follows them frame to frame and reports
// found / tracking / lost with each target's four corners and its pose. Not thread-safe: one thread calls it.
//
// Pose convention: right-handed camera space, x right, y up, the camera looking along -z (a target in front
// of the camera has a negative z). The target's own frame has its origin at the picture's centre, x towards
// the picture's right edge, y towards its top edge, z out of the picture towards the viewer. Units: a target
// of scale s is s units wide (and s * height / width units high). The pose maps target coordinates into
// camera space, so a target facing the camera squarely has the identity rotation. Intrinsics come from a
// horizontal field of view (default 60 degrees) or a calibration file (CameraIntrinsics).
#pragma once
#include <array>
#include <memory>
#include <vector>

#include "platform/ar/camera_intrinsics.h"
#include "platform/ar/image.h"
#include "platform/ar/image_target.h"
#include "platform/engine/math.h"

namespace sw::ar {

// Threads the image-processing library may use inside one call (1 measures one core); process-wide.
void setComputeThreads(int threads);

struct TrackerSettings {
  CameraIntrinsics camera;
  // Features kept per searched frame.
  int frameFeatures = 800;
  // Nearest over second-nearest descriptor distance a match must beat to count as a vote.
  float ratio = 0.82f;
  // Matches up to this ratio add to the homography of a target that has enough votes (small and steep
  // pictures give few clear matches), without making a target a candidate.
  float looseRatio = 0.9f;
  // Matches that must vote for a target before a homography is tried.
  int minVotes = 7;
  // Inliers of the homography for a detection; at strongInliers the target counts as found at once.
  int minInliers = 7;
  int strongInliers = 22;
  // Normalised correlation between the reference and the frame warped onto it that a target must reach.
  double minCorrelation = 0.4;
  // Failed frames in a row after which a tracked target is reported lost.
  int lostAfterMisses = 3;
  // While tracking, search the other targets every this many frames.
  int searchEvery = 8;
  int maxTracked = 2;
  // Jitter filter on the corners.
  bool filter = true;
};

// Corners in image pixels, in the order of the picture's top-left, top-right, bottom-right, bottom-left.
using Corners = std::array<Vec2, 4>;

struct TargetObservation {
  ImageTargetPtr target;
  // Became tracked in this frame (found), or stopped being tracked in this frame (lost; corners and pose are
  // then the last known ones).
  bool found = false;
  bool lost = false;
  Corners corners{};
  Mat4 pose;
  int support = 0;
  double correlation = 0;
};

struct TrackerFrame {
  // Every tracked target, then those lost in this frame.
  std::vector<TargetObservation> targets;
  // Whether the frame was searched for targets (the expensive path).
  bool searched = false;
};

// A single frame's detection, without tracking or hysteresis.
struct Detection {
  ImageTargetPtr target;
  Corners corners{};
  int inliers = 0;
  double correlation = 0;
};

class TargetTracker {
 public:
  explicit TargetTracker(TrackerSettings settings = {});
  ~TargetTracker();
  TargetTracker(const TargetTracker&) = delete;
  TargetTracker& operator=(const TargetTracker&) = delete;

  const TrackerSettings& settings() const { return settings_; }
  // Intrinsics for the frame size in use; frames of another size rescale them.
  void setCamera(const CameraIntrinsics& camera);

  // Prepares the target on the calling thread when needed; false when it cannot be prepared or is already
  // held.
  bool addTarget(const ImageTargetPtr& target);
  // Forgets the target (no lost report); false when it was not held.
  bool removeTarget(int runtimeId);
  bool hasTarget(int runtimeId) const;
  size_t targetCount() const;

  // One camera frame (gray, RGB or RGBA).
  TrackerFrame process(const Image& frame);
  // Forgets every track and the previous frame, without reports.
  void reset();
  // Searches one frame for every target, with no state kept.
  std::vector<Detection> detect(const Image& frame);

  // The pose of a target from its corners, with these intrinsics (see the convention above).
  static Mat4 poseFromCorners(const Corners& corners, float scale, float aspect,
                              const CameraIntrinsics& camera);

 private:
  struct Impl;
  TrackerSettings settings_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sw::ar
