#include "scanning/image_target_controller.h"

#include <stdexcept>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/scene.h"
#include "platform/storage/storage.h"

namespace sw::scanning {

uint64_t ImageTargetController::lastDecodeFrame_ = ~uint64_t(0);

float ImageTargetController::TargetWidth() const { return node().localScale().x; }
float ImageTargetController::TargetHeight() const { return node().localScale().y; }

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
  // The request completes on a later frame; one picture is decoded per frame, so that the ten targets of
  // a scene's start do not stall one frame.
  co_await nextFrame();
  while (lastDecodeFrame_ == engine().frameCount()) co_await nextFrame();
  lastDecodeFrame_ = engine().frameCount();
  std::string file = Type == 0 ? TargetPath : address;
  std::optional<std::string> bytes = storage::readFile(file);
  if (!bytes) {
    log::error("image target ", TargetName, ": cannot read ", address);
    co_return;
  }
  ar::ImageTargetPtr created;
  if (targetType != TargetType::LocalImage) {
    created = ar::ImageTarget::fromTargetData(*bytes);
    if (!created) throw std::runtime_error("create image target failed from image target target data");
  } else {
    std::optional<ar::Image> image = ar::decodeImage(*bytes);
    if (!image) throw std::runtime_error("decode image file data failed");
    created = ar::ImageTarget::create({std::move(*image), TargetName, TargetSize, "", ""});
    if (!created) throw std::runtime_error("create image target failed from image target parameters");
  }
  target = created;
  if (!ImageTracker) co_return;
  ImageTracker->loadTarget(*this, target,
                           whileAlive([](ImageTargetController* self, const ar::ImageTargetPtr& t, bool ok) {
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

void ImageTargetController::OnTracking(const Mat4& pose) {
  ar::applyPose(node(), pose);
  Vec3 s = node().localScale();
  if (xFlip) s.x = -s.x;
  node().setLocalScale(s * TargetSize);
}

void ImageTargetController::onDestroy() {
  if (!ImageTracker) return;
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
