/*
 * Passes a component's requests to its node's scene, naming the component as owner of its routines
 * and delayed calls.
 */
#include "platform/engine/component.h"

#include "platform/engine/node.h"
#include "platform/engine/scene.h"

namespace sw {

Scene& Component::scene() const { return node_->scene(); }
Engine& Component::engine() const { return node_->scene().engine(); }
RoutineHandle Component::startRoutine(Routine routine) {
  return scene().startRoutine(std::move(routine), this);
}
RoutineHandle Component::callLater(double seconds, std::function<void()> callback) {
  return scene().delay(seconds, std::move(callback), this);
}
bool Component::isActiveAndEnabled() const {
  // node_ is tested before it is followed, so an unattached component answers false.
  return enabled_ && !destroyed_ && node_ && !node_->destroyed() && node_->activeInHierarchy();
}

}  // namespace sw
