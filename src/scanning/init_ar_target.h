// The tracking coordinator of the scan scene: creates the ten image targets and turns their found and lost
// notifications, with the distance of the main camera to the found target, into the shared state's
// tracking found and lost callbacks.
#pragma once
#include <string>

#include "platform/ar/image_tracker_system.h"
#include "platform/engine/component.h"
#include "platform/engine/routine.h"
#include "scanning/image_target_controller.h"

namespace sw::scanning {

class InitARTarget : public Behaviour<InitARTarget> {
 public:
  SW_COMPONENT(InitARTarget)

  Watch<Node> ImageTargetPrefab;
  Watch<Node> TargetsContainer;
  ar::ImageTrackerSystem* ImageTrackerBehaviourGO = nullptr;
  bool tracked = false;
  bool founded = false;
  static constexpr int targetNbr = 10;
  static constexpr float minDistanceoffset = 20.1f;
  static constexpr float maxDistanceDetection = 20.35f;
  static constexpr float distanceCancel = 20.7f;
  Watch<ImageTargetController> mTrackableBehaviour;
  // The scene's main camera, whose distance to the found target is measured.
  Watch<Node> mainCamera;

  void onFound(ImageTargetController* sender, const MyEventArgs& e);
  void onLost(ImageTargetController* sender, const MyEventArgs& e);
  void OnTrackingLost();
  // The controllers created so far, in target order.
  const std::vector<Watch<ImageTargetController>>& targets() const { return targets_; }
  // Where target i's picture is read from: the copy in the persistent data folder (type 0, a file path), or
  // the content pack's own picture when the copy is missing or unreadable (type 1, a streaming-asset path).
  struct TargetPicture {
    std::string path;
    int type = 0;
  };
  static TargetPicture targetPicture(int i);
  // The last measured distance (0 before any).
  float distance() const { return distance_; }

  void visitFields(FieldVisitor& v) override;
  void describe(FieldSink& out) const override;

 protected:
  void onStart() override;
  void onFrame(float dt) override;

 private:
  Routine createTargets();

  std::vector<Watch<ImageTargetController>> targets_;
  float distance_ = 0;
};

}  // namespace sw::scanning
