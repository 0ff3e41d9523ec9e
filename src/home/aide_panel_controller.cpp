/*
 * Wires a panel's buttons at start, then shows and hides it from inside the callbacks of a camera
 * pulse. Opening blocks the page, places and colours the content, and only then pulses; closing
 * goes the other way and frees the page last. The download button merely shows the gate. The
 * gate's success callback leads, after a delay, to the web page, provided the panel is still
 * active.
 */
#include "home/aide_panel_controller.h"

#include "core/content_records.h"
#include "core/palette.h"
#include "core/shared_object.h"
#include "core/tools.h"
#include "navigation/scene_transitions.h"
#include "platform/browser/browser.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/reference_check.h"
#include "platform/ui/ui_tweens.h"

namespace sw::home {

void AIdePanelController::onStart() {
  checkReferences(*this)
      .require("parentContainer", parentContainer)
      .require("open", open)
      .require("close", close)
      .require("container", container)
      .require("loadBtn", loadBtn)
      .require("captchaScreen", captchaScreen)
      .require("parentalAccess", parentalAccess);
  // Laid out once while invisible, then hidden.
  if (parentContainer) {
    parentContainer->setLocalScale({0, 0, 0});
    Watch<Node> panel = parentContainer;
    // The delay holds a Watch on the node, so it does nothing if the node is gone by then.
    core::delayFor(*this, 0.01f, [panel] {
      if (!panel) return;
      // Deactivated before the scale returns to 1, so the full-size panel does not flash on
      // screen.
      panel->setActive(false);
      panel->setLocalScale({1, 1, 1});
    });
  }
  if (captchaScreen)
    captchaScreen->responseCallBackAide(whileAlive([](AIdePanelController* self) {
      // The gate starts its own closing pulse just before this callback, so the browser is asked
      // 0.8 s after that pulse begins.
      core::delayFor(*self, 0.8f, self->whileAlive(&AIdePanelController::openWebPage));
    }));
  if (container) initPosContent = container->worldPosition();
  initSound();
  effect = mainCamera;
  if (close) close->onClickCallBack(whileAlive(&AIdePanelController::onClose));
  if (open) open->onClickCallBack(whileAlive(&AIdePanelController::onOpen));
  if (loadBtn) {
    // Asked for once: each opening changes only the bubble's colour, and the bubble then checks
    // again whether this ink is readable on it.
    loadBtn->changeColor(core::SharedObject::hexToRgb(core::palette::kInk));
    loadBtn->changeBgColor(core::SharedObject::currentThemeColor());
    // A forced size is neither measured nor scaled with the font, so the two-line label cannot
    // change the button's shape.
    loadBtn->forceSize(600, 224);
    loadBtn->setLabel(kLabel);
    // A bubble that started before this panel shows its label from here.
    if (loadBtn->started() && loadBtn->text) loadBtn->text->setText(kLabel);
    loadBtn->onClickCallBack(whileAlive([](AIdePanelController* self) {
      if (self && self->parentalAccess) self->parentalAccess->setActive(true);
    }));
  }
}

void AIdePanelController::initSound() { audioSource = sound_.initSound(node()); }

void AIdePanelController::changeColor(Color color) {
  for (auto& img : elements) {
    if (!img) continue;
    img->renewMaterial();
    ui::materialColorTo(img.get(), color, 0);
  }
}

void AIdePanelController::onOpen() {
  // Nothing behind the panel takes a tap from the click on, through the opening pulse.
  if (modal) modal->show();
  if (core::Tools* tools = core::Tools::Instance()) tools->trackGAEvent("Bouton", "Aide");
  // Only y is replaced; x and z come from the position stored at start, so repeated openings land
  // in the same place.
  if (container) container->setWorldPosition({initPosContent.x, initPosContentVal, initPosContent.z});
  Color theme = core::SharedObject::currentThemeColor();
  changeColor(theme);
  if (title) {
    title->renewMaterial();
    ui::materialColorTo(title.get(), core::SharedObject::currentSecondThemeColor(), 0);
  }
  if (close) close->initColor(theme);
  if (loadBtn) loadBtn->changeBgColor(theme);
  // The panel becomes active inside the pulse's callback, when the position and colours set above
  // are already in place.
  navigation::transitions::panelBulge(effect.get(), whileAlive([](AIdePanelController* self) {
                                        self->playSound(core::paths::kBigButton, false);
                                        if (self->marieLouise) self->marieLouise->setActive(true);
                                        if (self->parentContainer) self->parentContainer->setActive(true);
                                      }));
}

void AIdePanelController::onClose() {
  playSound(core::paths::kReverseButton, false);
  // The wait and the pulse each get their own whileAlive guard, since the controller may go away
  // during either.
  core::delayFor(*this, 0.25f, whileAlive([](AIdePanelController* self) {
    navigation::transitions::panelBulge(self->effect.get(), self->whileAlive([](AIdePanelController* self) {
      if (self->marieLouise) self->marieLouise->setActive(false);
      if (self->parentContainer) self->parentContainer->setActive(false);
      // Released last, so the page behind takes no taps during the delay or before the panel is
      // hidden.
      if (self->modal) self->modal->hide();
    }));
  }));
}

// Runs after the 0.8 s wait, so the test sees the panel as it is then: one hidden in the meantime
// opens nothing.
void AIdePanelController::openWebPage() {
  // The gate calls every client on success: only an open help panel opens its document.
  if (!parentContainer || !parentContainer->activeInHierarchy()) return;
  log::info("openWebPage AIDE");
  // A refusal is only logged; the panel stays open and the button can be used again.
  if (!browser::openUrl(pdfUrl)) log::warn("help panel: the browser did not take ", pdfUrl);
}

void AIdePanelController::visitFields(FieldVisitor& v) {
  v.field("title", title);
  v.field("close", close);
  v.field("open", open);
  v.field("parentContainer", parentContainer);
  v.field("elements", elements);
  v.field("mainCamera", mainCamera);
  v.field("container", container);
  v.field("marieLouise", marieLouise);
  v.field("modal", modal);
  v.field("loadBtn", loadBtn);
  v.field("captchaScreen", captchaScreen);
  v.field("parentalAccess", parentalAccess);
  v.field("pdfUrl", pdfUrl);
  v.field("initPosContent", initPosContent);
  v.field("initPosContentVal", initPosContentVal);
  v.field("audioSource", audioSource);
  v.field("effect", effect);
}

}  // namespace sw::home
