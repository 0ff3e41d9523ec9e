// What the image tracker calls on the controller of each target it holds (on the main thread, once per camera
// frame), and the helper that places a node by a tracked pose.
#pragma once
#include <memory>

#include "platform/engine/math.h"
#include "platform/engine/node.h"

namespace sw::ar {

class TrackedTargetObserver {
 public:
  TrackedTargetObserver() = default;
  // A copy (a template's clone) is another observer with its own lifetime and no track.
  TrackedTargetObserver(const TrackedTargetObserver&) : Tracked(false) {}
  // Assignment keeps this observer's own track: nothing to copy, so a self-assignment is harmless too.
  // NOLINTNEXTLINE(bugprone-unhandled-self-assignment)
  TrackedTargetObserver& operator=(const TrackedTargetObserver&) { return *this; }
  virtual ~TrackedTargetObserver() = default;

  // The target has become tracked while Tracked was false; the tracker sets Tracked after the call.
  virtual void OnFound() = 0;
  // Each frame while tracked (also the frame of OnFound, after it), with the target's pose
  // (target_tracker.h).
  virtual void OnTracking(const Mat4& pose) = 0;
  // The target is no longer tracked while Tracked was true; the tracker clears Tracked after the call.
  virtual void OnLost() = 0;

  // Kept by the tracker: true between found and lost.
  bool Tracked = false;

  // Expires with the observer; the tracker never calls an observer that is gone.
  std::weak_ptr<void> observerLifetime() const { return life_; }

 private:
  std::shared_ptr<char> life_ = std::make_shared<char>(0);
};

// Sets the node's local position, rotation and scale from a pose matrix.
inline void applyPose(Node& node, const Mat4& pose) { node.setLocalMatrix(pose); }

}  // namespace sw::ar
