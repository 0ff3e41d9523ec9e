/*
 * Decides at start whether the tutorial shows: if it was shown before, its container goes inactive
 * and the home intro starts at once; otherwise the slides are laid out in a strip. A swipe runs
 * through beginDrag, drag and endDrag, which share pointStart and initPos. A tapped link is kept
 * in link while the parental gate is up.
 */
#include "home/tuto_controller.h"

#include "core/persisted_records.h"
#include "core/tools.h"
#include "navigation/scene_transitions.h"
#include "platform/browser/browser.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/reference_check.h"
#include "platform/input/input_system.h"
#include "platform/tween/node_tweens.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui_tweens.h"

namespace sw::home {

void tutoController::onStart() {
  checkReferences(*this)
      .require("parentContainer", parentContainer)
      .require("home", home)
      .require("captchaScreen", captchaScreen)
      .require("parentalAccess", parentalAccess)
      .require("slides", slides);
  if (parentalAccess) parentalAccess->setActive(false);
  if (captchaScreen)
    captchaScreen->responseCallBack(whileAlive([](tutoController* self) {
      // The delayed call has its own whileAlive, because the tutorial can go away during the 0.8 s
      // after the answer.
      core::delayFor(*self, 0.8f, self->whileAlive(&tutoController::openWebPage));
    }));
  load();
}

void tutoController::load() {
  if (core::tutorialShownBefore()) {
    if (parentContainer) parentContainer->setActive(false);
    if (home) home->startAnimation();
    if (mainCamera) {
      // Set at once, so that the tween has a bulge to relax from.
      mainCamera->setDistortion(navigation::transitions::kBulged);
      ui::distortionTo(mainCamera.get(), navigation::transitions::kResting, 0.75f, 0.2f)
          .setEase(Ease::OutBounce);
    }
    return;
  }
  startAnimation();
}

void tutoController::startAnimation() {
  initSound();
  float y0 = !slides.empty() && slides[0] ? slides[0]->worldPosition().y : 0;
  slidesPos.assign(slides.size(), 0);
  for (size_t i = 0; i < slides.size(); ++i) {
    // Slides sit at 0, 1536, 3072 and so on, so a strip moved to -1536 * currentId shows that
    // slide where slide 0 was.
    slidesPos[i] = kSlideSpacing * float(i);
    if (slides[i]) slides[i]->setLocalPosition({slidesPos[i], y0, 0});
  }
  if (close) close->onClickCallBack(whileAlive(&tutoController::onClose));
}

void tutoController::initSound() {
  if (!audioSource) audioSource = sound_.initSound(node());
}

Vec2 tutoController::pointer() const { return input::InputSystem::of(engine()).pointerPosition(); }

void tutoController::beginDrag() {
  pointStart = pointer();
  Vec3 p = node().localPosition();
  initPos = {p.x, p.y};
}

void tutoController::drag() {
  mousePosition = pointer();
  // The finger moves in screen pixels; the strip in canvas units.
  ui::Canvas* canvas = ui::Canvas::rootOf(node());
  float perUnit = canvas ? canvas->scaleFactor() : 1;
  if (perUnit <= 0) perUnit = 1;
  // Measured from the start of the drag, not added up frame by frame. At a scale factor of 0.5, a
  // finger move of 100 pixels shifts the strip 200 units.
  node().setLocalPosition({initPos.x + (mousePosition.x - pointStart.x) / perUnit, initPos.y, 0});
}

// The half of the screen where the finger lifts picks the direction that counts. On a screen 1000
// pixels wide, a drag from 800 to 300 goes to the next slide, while one from 800 to 600 changes
// nothing and the strip springs back.
void tutoController::endDrag() {
  pointEnd = pointer();
  int h = input::InputSystem::of(engine()).screenWidth() / 2;
  float d = pointEnd.x - pointStart.x;
  if (pointEnd.x < float(h)) {
    // The size is made signed before the subtraction, so an empty list gives -1 and not a huge
    // number.
    if (d < 0 && currentId < int32_t(slides.size()) - 1) ++currentId;
  } else {
    if (d > 0 && currentId > 0) --currentId;
  }
  anim::moveLocal(&node(), {-kSlideSpacing * float(currentId), initPos.y, 0}, 0.5f).setEase(Ease::OutBack);
}

void tutoController::onClick() {
  linkIndex = textSlide0 ? textSlide0->linkAtScreen(pointer()) : -1;
  link = linkIndex == 0 ? siteUrl : pdfUrl;
  // A tap beside the links gives a negative index and never raises the gate.
  if (linkIndex < 0) return;
  playSound(kSound, false);
  if (parentalAccess) parentalAccess->setActive(true);
}

void tutoController::openWebPage() {
  // The node may have gone inactive during the delay; no page opens then.
  if (!node().activeInHierarchy()) return;
  log::info("openWebPage TUTO ", link);
  if (!browser::openUrl(link)) log::warn("tutorial: the browser did not take ", link);
}

void tutoController::onClose() {
  playSound(kSound, false);
  if (home) home->startAnimation();
  auto bulge = whileAlive([](tutoController* self) {
    // The container is copied as a Watch, so the inner callback can test it without needing the
    // tutorial.
    Watch<Node> container = self->parentContainer;
    navigation::transitions::panelBulge(self->mainCamera.get(), [container] {
      if (container) container->setActive(false);
    });
  });
  core::delayFor(*this, 0.25f, bulge);
}

void tutoController::visitFields(FieldVisitor& v) {
  v.field("slides", slides);
  v.field("close", close);
  v.field("parentContainer", parentContainer);
  v.field("mainCamera", mainCamera);
  v.field("home", home);
  v.field("textSlide0", textSlide0);
  v.field("captchaScreen", captchaScreen);
  v.field("parentalAccess", parentalAccess);
  v.field("pdfUrl", pdfUrl);
  v.field("siteUrl", siteUrl);
  v.field("currentId", currentId);
  v.field("pointStart", pointStart);
  v.field("mousePosition", mousePosition);
  v.field("pointEnd", pointEnd);
  v.field("initPos", initPos);
  v.field("slidesPos", slidesPos);
  v.field("link", link);
  v.field("linkIndex", linkIndex);
  v.field("audioSource", audioSource);
}

}  // namespace sw::home
