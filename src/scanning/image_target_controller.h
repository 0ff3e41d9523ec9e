// One image target of the scan scene: turns a picture file into a target of the image tracker, follows its
// pose while tracked and tells its listeners when it is found and lost.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ar/image_target.h"
#include "platform/ar/image_tracker_system.h"
#include "platform/ar/tracked_target.h"
#include "platform/engine/component.h"
#include "platform/engine/routine.h"
#include "scanning/my_event_args.h"

namespace sw::scanning {

enum class TargetType { LocalImage = 0, LocalTargetData = 1, Cloud = 2 };

class ImageTargetController;

// An event with a list of handlers (sender, argument), raised in subscription order.
class TargetEvent {
 public:
  using Handler = std::function<void(ImageTargetController* sender, const MyEventArgs& e)>;
  void subscribe(Handler h) { handlers_.push_back(std::move(h)); }
  bool hasHandlers() const { return !handlers_.empty(); }
  void raise(ImageTargetController* sender, const MyEventArgs& e) const {
    // A copy: a handler may subscribe another while it runs.
    auto handlers = handlers_;
    for (auto& h : handlers) h(sender, e);
  }

 private:
  std::vector<Handler> handlers_;
};

class ImageTargetController : public Behaviour<ImageTargetController>, public ar::TrackedTargetObserver {
 public:
  SW_COMPONENT(ImageTargetController)

  TargetEvent OnFoundEvent;
  TargetEvent OnLostEvent;
  // Tracked comes from TrackedTargetObserver: kept by the tracker, true between found and lost.
  std::string TargetName;
  std::string TargetPath;
  float TargetSize = 1;
  // 0: TargetPath is absolute; 1: relative to the streaming-asset folder.
  int Type = 1;
  ar::ImageTrackerSystem* ImageTracker = nullptr;
  ar::ImageTargetPtr target;
  TargetType targetType = TargetType::LocalImage;
  bool xFlip = false;
  std::optional<ar::TargetImageInfo> targetImage;

  float TargetWidth() const;
  float TargetHeight() const;
  const ar::ImageTargetPtr& Target() const { return target; }
  // The target is in the tracker (its load completed successfully).
  bool loaded() const { return loaded_; }

  void SetXFlip() { xFlip = !xFlip; }
  void SetTargetFromCloud(ar::ImageTargetPtr cloudTarget);

  void OnFound() override;
  void OnTracking(const Mat4& pose) override;
  void OnLost() override;

  void visitFields(FieldVisitor& v) override;
  void describe(FieldSink& out) const override;

 protected:
  void onStart() override;
  void onDestroy() override;
  void OnFoundEventCall(ImageTargetController* sender, const MyEventArgs& e);
  void OnLostEventCall(ImageTargetController* sender, const MyEventArgs& e);

 private:
  Routine LoadImageTarget();
  MyEventArgs args() const;

  bool loaded_ = false;
  static uint64_t lastDecodeFrame_;
};

}  // namespace sw::scanning
