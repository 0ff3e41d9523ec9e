/*
 * Compares the panel's visibility with the tracker's camera state every frame, and turns a tap on
 * a head into a virtual camera move towards the target with the same index.
 */
#include "scanning/practice_wall.h"

#include "platform/engine/log.h"
#include "platform/engine/node.h"

namespace sw::scanning {

void PracticeWall::onStart() {
  if (panel) panel->setActive(false);
  for (size_t i = 0; i < heads.size(); ++i)
    if (heads[i]) heads[i]->onClickCallBack(whileAlive([i](PracticeWall* self) { self->holdUp(int(i)); }));
}

bool PracticeWall::offered() const { return tracker && tracker->cameraFellBack(); }

void PracticeWall::onFrame(float) {
  const bool show = offered();
  // Acts on a change only, so the log has one line per showing.
  if (!panel || panel->activeSelf() == show) return;
  panel->setActive(show);
  if (show) log::info("practice wall: shown (the virtual camera stands in for the camera)");
}

bool PracticeWall::holdUp(int target) {
  ar::VirtualCamera* camera = tracker && offered() ? tracker->virtualCameraIfOpen() : nullptr;
  // A failed move leaves heldUp at the last character really held up.
  if (!camera || !camera->lookAtTarget(target, holdDistance)) return false;
  log::info("practice wall: character ", target, " held up");
  heldUp = target;
  return true;
}

void PracticeWall::visitFields(FieldVisitor& v) {
  v.field("panel", panel);
  v.field("heads", heads);
  v.field("holdDistance", holdDistance);
  v.field("heldUp", heldUp);
}

}  // namespace sw::scanning
