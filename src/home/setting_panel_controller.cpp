/*
 * Opens and closes the settings panel by scaling it and its close button, and shows or hides the
 * modal layer at the same clicks. Opening and closing change only the scale; whether the close
 * button is active is decided apart from them, every frame, from the covering panels.
 */
#include "home/setting_panel_controller.h"

#include "platform/engine/node.h"
#include "platform/engine/reference_check.h"
#include "platform/tween/node_tweens.h"

namespace sw::home {

void SettingPanelController::onStart() {
  checkReferences(*this).require("open", open).require("close", close);
  node().setLocalScale({0, 0, 0});
  if (close) close->node().setLocalScale({0, 0, 0});
  if (open) open->onClickCallBack(whileAlive(&SettingPanelController::onOpen));
  if (close) close->onClickCallBack(whileAlive(&SettingPanelController::onClose));
}

void SettingPanelController::onFrame(float) {
  if (!close) return;
  bool covered = false;
  for (auto& n : coveredBy)
    if (n && n->activeInHierarchy()) covered = true;
  // Acts only when the button's state is the wrong one, so setActive is not called again on every
  // frame.
  if (close->node().activeSelf() == covered) close->node().setActive(!covered);
}

void SettingPanelController::onOpen() {
  if (modal) modal->show();
  anim::scaleTo(&node(), {1, 1, 1}, 0.5f).setEase(Ease::OutBack);
  if (close) anim::scaleTo(&close->node(), {1, 1, 1}, 0.5f, 0.3f).setEase(Ease::OutBack);
}

void SettingPanelController::onClose() {
  if (modal) modal->hide();
  anim::scaleTo(&node(), {0, 0, 0}, 0.5f);
  if (close) anim::scaleTo(&close->node(), {0, 0, 0}, 0.5f);
}

void SettingPanelController::visitFields(FieldVisitor& v) {
  v.field("open", open);
  v.field("close", close);
  v.field("modal", modal);
  v.field("coveredBy", coveredBy);
}

}  // namespace sw::home
