/*
 * Makes an image target from a local picture or target data file, or takes one handed over from
 * the cloud, and turns the found, lost and pose calls into events and a node transform. onStart
 * hides the children and starts LoadImageTarget for the local kinds: a worker reads the file, then
 * the routine creates the target and registers it with the tracker. The controllers share
 * lastDecodeFrame_, through which they take turns. onDestroy withdraws the target from the
 * tracker.
 */
#include "scanning/image_target_controller.h"

#include <future>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/scene.h"
#include "platform/engine/worker_pool.h"
#include "platform/storage/storage.h"

namespace sw::scanning {

// Starts at the largest value, so that no real frame, not even frame 0, looks taken already.
uint64_t ImageTargetController::lastDecodeFrame_ = ~uint64_t(0);

// The sign of the scale is kept, so a target mirrored by xFlip can report a negative width.
float ImageTargetController::TargetWidth() const { return node().localScale().x; }
float ImageTargetController::TargetHeight() const { return node().localScale().y; }

// Called before onStart, this keeps a file from being loaded, even when cloudTarget is null;
// TargetSize then stays as it was.
void ImageTargetController::SetTargetFromCloud(ar::ImageTargetPtr cloudTarget) {
  target = std::move(cloudTarget);
  targetType = TargetType::Cloud;
  if (target) TargetSize = target->scale();
}

void ImageTargetController::onStart() {
  for (size_t i = 0; i < node().childCount(); ++i) node().child(i)->setActive(false);
  if (targetType == TargetType::LocalImage || targetType == TargetType::LocalTargetData) {
    scene().startRoutine(LoadImageTarget(), &node());
  } else if (target) {
    TargetName = target->name();
  }
}

Routine ImageTargetController::LoadImageTarget() {
  std::string address =
      Type == 0 ? "file://" + TargetPath : storage::streamingAssetsPath() + "/" + TargetPath;
  log::info("image target: loading ", address);
  // Read and decoded on the worker pool from now on; taken one picture per frame, at the frames they always
  // were (waited for if need be), so that the ten targets of a scene's start neither stall the main thread
  // nor change the frame they are ready in.
  struct Read {
    std::optional<std::string> bytes;
    std::optional<ar::Image> image;
  };
  std::string file = Type == 0 ? TargetPath : address;
  const bool picture = targetType == TargetType::LocalImage;
  std::future<Read> reading = WorkerPool::shared().run([file, picture] {
    Read r;
    r.bytes = storage::readFile(file);
    if (picture && r.bytes) {
      // In gray at once, as the target keeps it: ten waiting pictures hold 6 MB, not 19.
      if (auto decoded = ar::decodeImage(*r.bytes)) r.image = ar::toGray(*decoded);
      // Emptied rather than reset: missing bytes mean an unreadable file below, while a picture
      // that didn't decode has to reach its own error.
      r.bytes = std::string();  // only the picture is needed now
    }
    return r;
  });
  // Ten controllers starting in frame N take their pictures in frames N+1 to N+10: whoever finds
  // the current frame unclaimed claims it, and the others wait another frame.
  co_await nextFrame();
  while (lastDecodeFrame_ == engine().frameCount()) co_await nextFrame();
  lastDecodeFrame_ = engine().frameCount();
  // Blocks the main thread if the worker hasn't finished yet.
  Read read = reading.get();
  if (!read.bytes) {
    log::error("image target ", TargetName, ": cannot read ", address);
    co_return;
  }
  ar::ImageTargetPtr created;
  if (!picture) {
    created = ar::ImageTarget::fromTargetData(*read.bytes);
    if (!created) throw std::runtime_error("create image target failed from image target target data");
  } else {
    std::optional<ar::Image>& image = read.image;
    if (!image) throw std::runtime_error("decode image file data failed");
    created = ar::ImageTarget::create({std::move(*image), TargetName, TargetSize, "", ""});
    if (!created) throw std::runtime_error("create image target failed from image target parameters");
  }
  // Set before the tracker is asked, so args and onDestroy can use the target's own name and id
  // while the answer is pending, or when there is no tracker.
  target = created;
  if (!ImageTracker) co_return;
  ImageTracker->loadTarget(*this, target,
                           whileAlive([](ImageTargetController* self, const ar::ImageTargetPtr& t, bool ok) {
                             // An answer without a controller or target is dropped. Otherwise
                             // targetImage is taken whatever ok says; only loaded_ tells whether
                             // the tracker accepted the target.
                             if (!self || !t) return;
                             self->loaded_ = ok;
                             if (!t->images().empty()) self->targetImage = t->images().front();
                             log::info("image target ", t->name(), " (runtime id ", t->runtimeId(),
                                       ") loaded: ", ok ? "yes" : "no");
                             if (self->targetImage)
                               log::debug("image target ", t->name(), ": ", self->targetImage->width, " x ",
                                          self->targetImage->height);
                           }));
}

// Until a target exists, handlers get the configured TargetName.
MyEventArgs ImageTargetController::args() const {
  MyEventArgs e;
  e.Info = target ? target->name() : TargetName;
  return e;
}

void ImageTargetController::OnFound() { OnFoundEventCall(this, args()); }

void ImageTargetController::OnLost() { OnLostEventCall(this, args()); }

void ImageTargetController::OnFoundEventCall(ImageTargetController* sender, const MyEventArgs& e) {
  if (OnFoundEvent.hasHandlers()) OnFoundEvent.raise(sender, e);
}

void ImageTargetController::OnLostEventCall(ImageTargetController* sender, const MyEventArgs& e) {
  if (OnLostEvent.hasHandlers()) OnLostEvent.raise(sender, e);
}

// The order matters, because the flip and the size are applied to the scale that applyPose leaves:
// (1, 1, 1) with xFlip and a TargetSize of 2 becomes (-2, 2, 2).
void ImageTargetController::OnTracking(const Mat4& pose) {
  ar::applyPose(node(), pose);
  Vec3 s = node().localScale();
  if (xFlip) s.x = -s.x;
  node().setLocalScale(s * TargetSize);
}

void ImageTargetController::onDestroy() {
  if (!ImageTracker) return;
  // Name and id are copied into the callback, so that it can still log them once the controller is
  // gone; id 0 stands for no target.
  std::string name = target ? target->name() : TargetName;
  int id = target ? target->runtimeId() : 0;
  ImageTracker->unloadTarget(*this, [name, id](const ar::ImageTargetPtr&, bool ok) {
    log::debug("image target ", name, " (runtime id ", id, ") unloaded: ", ok ? "yes" : "no");
  });
}

void ImageTargetController::visitFields(FieldVisitor& v) {
  v.field("Tracked", Tracked);
  v.field("TargetName", TargetName);
  v.field("TargetPath", TargetPath);
  v.field("TargetSize", TargetSize);
  v.field("Type", Type);
  v.field("targetType", targetType);
  v.field("xFlip", xFlip);
}

void ImageTargetController::describe(FieldSink& out) const { out.field("loaded", loaded_); }

}  // namespace sw::scanning
