/*
 * Creates the targets in a routine when the scene starts, then follows one of them at a time by
 * its distance to the main camera. A found event only records the target; onFrame accepts it once
 * the distance is inside the window, stores its id and raises the shared found callback. An
 * accepted target is given up by a lost event, by going beyond distanceCancel, or by onFrame
 * noticing that the tracker dropped it. OnTrackingLost is the common end of these paths and clears
 * both flags.
 */
#include "scanning/init_ar_target.h"

#include <string>

#include "core/shared_object.h"
#include "core/tools.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/scene.h"
#include "platform/storage/storage.h"
#include "scanning/data_set_copier.h"

namespace sw::scanning {

void InitARTarget::onStart() { scene().startRoutine(createTargets(), &node()); }

Routine InitARTarget::createTargets() {
  // The pictures are read from the copies: a copy still running finishes first.
  if (dataSetCopier::copying()) {
    log::info("InitARTarget: waiting for the target pictures to be copied");
    co_await waitUntil([] { return !dataSetCopier::copying(); });
  }
  if (!ImageTargetPrefab || !TargetsContainer) {
    log::error("InitARTarget: no target template or container; nothing will be tracked");
    co_return;
  }
  for (int i = 0; i < targetNbr; ++i) {
    Node* copy = scene().instantiate(*ImageTargetPrefab.get(), TargetsContainer.get());
    copy->setActive(true);
    copy->setName(std::to_string(i));
    auto* controller = copy->getComponent<ImageTargetController>();
    if (!controller) {
      log::error("InitARTarget: the target template has no ImageTargetController");
      // Ends the whole loop, since the other copies would come from the same template and lack the
      // controller too.
      co_return;
    }
    // The name is the plain index because onFrame and OnTrackingLost turn it back into the
    // character id; a name that is not a number is never accepted.
    controller->TargetName = std::to_string(i);
    TargetPicture picture = targetPicture(i);
    controller->TargetPath = picture.path;
    controller->TargetSize = 1;
    controller->Type = picture.type;
    controller->targetType = TargetType::LocalImage;
    controller->ImageTracker = ImageTrackerBehaviourGO;
    controller->OnFoundEvent.subscribe(whileAlive(&InitARTarget::onFound));
    controller->OnLostEvent.subscribe(whileAlive(&InitARTarget::onLost));
    targets_.push_back(controller);
  }
}

InitARTarget::TargetPicture InitARTarget::targetPicture(int i) {
  std::string name = std::to_string(i) + ".jpg";
  std::string copy = storage::persistentDataPath() + "/" + name;
  // For target 3 this gives the full path ending in "/3.jpg" with type 0, or else just "3.jpg"
  // with type 1.
  if (storage::canRead(copy)) return {copy, 0};
  // A data folder that was full or read-only when the pictures were copied: the pack's own picture serves.
  log::warn("InitARTarget: the copy ", copy, " is missing or unreadable; target ", i,
            " uses the picture of the content pack");
  return {name, 1};
}

void InitARTarget::onFound(ImageTargetController* sender, const MyEventArgs& e) {
  log::info("found:", e.Info);
  founded = true;
  mTrackableBehaviour = sender;
}

void InitARTarget::onLost(ImageTargetController* sender, const MyEventArgs&) {
  mTrackableBehaviour = sender;
  // With access off, founded and tracked keep their values; onFrame completes the loss of an
  // accepted target once access is on again.
  if (!core::SharedObject::trackingAccess()) return;
  log::info("lost:", sender ? sender->TargetName : std::string());
  OnTrackingLost();
}

void InitARTarget::OnTrackingLost() {
  ImageTargetController* current = mTrackableBehaviour.get();
  // A name that is not a number makes targetIdToInt throw; the catch lets the flags below be
  // cleared all the same. The page is told only if this target is the shared state's current one.
  try {
    if (current &&
        core::SharedObject::currentTargetId() == core::SharedObject::targetIdToInt(current->TargetName))
      core::SharedObject::onTrackingLostCB();
  } catch (const std::invalid_argument&) {
    log::warn("InitARTarget: target name \"", current->TargetName, "\" is not a number");
  }
  founded = false;
  tracked = false;
}

void InitARTarget::onFrame(float) {
  if (!founded) return;
  ImageTargetController* current = mTrackableBehaviour.get();
  if (!current || !mainCamera) return;
  // The tracker no longer sees the target: its lost came while tracking access was off and was dropped, or
  // the tracker was stopped. Its pose is a stale one, so it is not measured; a character already accepted is
  // lost now that access is on, so the page's loader never runs over a bare wall.
  if (!current->Tracked) {
    if (tracked && core::SharedObject::trackingAccess()) {
      log::info("lost:", current->TargetName, " (while tracking access was off)");
      OnTrackingLost();
    }
    return;
  }
  float d = (mainCamera->worldPosition() - current->node().worldPosition()).length();
  distance_ = d;
  log::debug("distance:", d);
  // The limits differ on purpose: a target is accepted below 20.35 but given up only above 20.7,
  // so at 20.5 an accepted one stays while a new one is refused. Coming closer than 20.1 does not
  // end it either.
  if (tracked) {
    if (d > distanceCancel) {
      ar::ImageTrackerSystem* tracker = ImageTrackerBehaviourGO;
      if (tracker) tracker->stop();
      // This clears founded, so nothing is measured again until the next found event.
      OnTrackingLost();
      auto restart = [tracker] {
        if (tracker) tracker->start();
        log::info(" **** tracker.StartTrack ***");
      };
      core::delayFor(*this, 1, restart);
    }
    return;
  }
  // Both limits are exclusive: 20.2 is accepted, 20.1 and 20.35 are not. ScanGuide gives its hints
  // from the same limits, inclusive.
  if (d > minDistanceoffset && d < maxDistanceDetection) {
    int id = 0;
    try {
      id = core::SharedObject::targetIdToInt(current->TargetName);
    } catch (const std::invalid_argument&) {
      log::warn("InitARTarget: target name \"", current->TargetName, "\" is not a number");
      return;
    }
    // The id is stored before the callback, so the found handlers already have this character in
    // the shared state.
    core::SharedObject::setCurrentCharacterId(id);
    core::SharedObject::onTrackingFoundCB();
    // From the next frame on the branch above is taken, so one acceptance raises the found
    // callback once.
    tracked = true;
    log::info(" **** SharedObject.Instance.currentCharacterId *** : ",
              core::SharedObject::currentCharacterId());
  }
}

void InitARTarget::visitFields(FieldVisitor& v) {
  v.field("ImageTargetPrefab", ImageTargetPrefab);
  v.field("TargetsContainer", TargetsContainer);
  v.field("tracked", tracked);
  v.field("founded", founded);
  v.field("mTrackableBehaviour", mTrackableBehaviour);
  v.field("mainCamera", mainCamera);
}

void InitARTarget::describe(FieldSink& out) const {
  out.field("targetNbr", targetNbr);
  out.field("minDistanceoffset", minDistanceoffset);
  out.field("maxDistanceDetection", maxDistanceDetection);
  out.field("distanceCancel", distanceCancel);
  out.field("distance", distance_);
}

}  // namespace sw::scanning
