// The night light of the listening page: drifting blobs over a turning gradient while the phone lies still,
// the controls back on motion or a tap.
#include <cmath>

#include "core/tools.h"
#include "listening/ecoute_page_controller.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/input/input_system.h"
#include "platform/tween/node_tweens.h"
#include "platform/ui/camera.h"
#include "platform/ui/ui_tweens.h"

namespace sw::listening {

namespace {

// The turn is composed onto the current local rotation, so calls add up: two turns of 10 degrees
// leave the node 20 degrees further round.
void turnBy(Node& node, float degrees) {
  node.setLocalRotation(node.localRotation() * Quat::fromEulerZ(degrees));
}

// Where blob i drifts at phase p from its start (x, y); blobs past the table keep their place.
bool driftOf(int i, float x, float y, float p, Vec3& out) {
  // At p = 0 the sine terms vanish while the cosine ones are at their peak, so blob 0 sits on its
  // start but blob 2 sits 3 units to the right of its own.
  float s = std::sin(p), c = std::cos(p);
  switch (i) {
    case 0:
      out = {x + 2 * s, y, 0};
      return true;
    case 1:
      out = {x + 3 * s, y, 0};
      return true;
    case 2:
      out = {x + 3 * c, y + 1.5f * s, 0};
      return true;
    case 3:
      out = {x - 2 * c, y + 2 * s, 0};
      return true;
    case 4:
      out = {x - 1.5f * c, y - s, 0};
      return true;
    case 5:
      out = {x + 3 * c, y + 3 * s, 0};
      return true;
    case 6:
      out = {x + 2 * c, y + 2 * s, 0};
      return true;
    case 7:
      out = {x + c, y + 4 * s, 0};
      return true;
    case 8:
      out = {x + 3 * c, y - 2 * s, 0};
      return true;
    default:
      // out is left untouched here, so the caller must test the result before using it.
      return false;
  }
}
}  // namespace

// Records the place and scale each blob starts from. It has to run before the first step, which
// indexes pos and scaleV by blob number without a size check. An empty slot keeps its zero
// position and unit scale, so the indices still match metaballs.
void EcoutePageController::setUpNightLight() {
  Random& random = engine().random();
  // The sign of sens picks the direction of the slow turning and its size the strength; near 0 the
  // blobs turn almost only by their fixed rate.
  sens = random.range(-1.0f, 1.0f);
  scale = random.range(-0.5f, 0.5f);
  size_t n = metaballs.size();
  pos.assign(n, Vec3{});
  tmpPos.assign(n, Vec3{});
  scaleV.assign(n, Vec3{1, 1, 1});
  for (size_t i = 0; i < n; ++i) {
    if (Node* blob = metaballs[i].get()) {
      pos[i] = blob->localPosition();
      scaleV[i] = blob->localScale();
    }
  }
  if (Node* content = metaballsContent.get()) turnBy(*content, random.range(0.0f, 360.0f));
}

void EcoutePageController::nightLightStep(float dt) {
  if (access) {
    for (size_t i = 0; i < metaballs.size(); ++i) {
      // Both phases advance once per slot rather than once per frame, so the pace grows with the
      // number of blobs and neighbours are drawn a small step apart.
      scale += backgroundSpeed * dt;
      posScale += posSpeed * dt;
      if (Node* blob = metaballs[i].get()) animateMeta(*blob, scale, pos[i], scaleV[i], int(i), dt);
    }
    // Passing dt as the angle turns the whole group by one degree a second.
    if (Node* content = metaballsContent.get()) turnBy(*content, dt);
  }

  Vec3 acc = input::InputSystem::of(engine()).acceleration();
  // The change since the last step is measured, not the tilt itself: a phone held at a steady
  // slant gives 0 and counts as still.
  deltaY = std::fabs(acc.y - oldAccY);
  deltaX = std::fabs(acc.x - oldAccX);
  if (deltaY > sensibilityVal || deltaX > sensibilityVal) {
    activateAcc = true;
    // Every jolt restarts the countdown, so activateAcc drops only after kStillTime has passed
    // without another one.
    delayedAcc.cancel();
    delayedAcc = core::delayFor(*this, kStillTime,
                                whileAlive([](EcoutePageController* self) { self->activateAcc = false; }));
  }
  oldAccY = acc.y;
  oldAccX = acc.x;

  // _isActivated is true while the controls are out. The two access flags hold the switch back
  // while blobs are travelling and while taps are suspended, so motion cannot start a second
  // animation over a running one.
  if (_accessActivate && _clickAccess) {
    if (activateAcc && !_isActivated) {
      deactivate();
      _isActivated = true;
    } else if (!activateAcc && _isActivated) {
      activate();
      _isActivated = false;
    }
  }
}

void EcoutePageController::animateMeta(Node& meta, float phase, Vec3 start, Vec3 startScale, int i,
                                       float dt) {
  // The gradient turns against the blobs, which use the same product with the opposite sign below,
  // and it does so once per blob handled.
  if (Node* g = gradient.get()) turnBy(*g, -(angle * dt * rotateSpeed * sens));
  // The sine and cosine put width and height a quarter cycle apart: at phase 0 the height is 0.01
  // above its start and the width is at its start.
  meta.setLocalScale({startScale.x + 0.01f * std::sin(phase), startScale.y + 0.01f * std::cos(phase), 1});
  turnBy(meta, dt * 20);
  if (!access) return;
  turnBy(meta, angle * dt * rotateSpeed * sens);
  Vec3 drifted;
  // The position is computed from the recorded start, not from the current place, so rounding and
  // uneven frames cannot make a blob wander off.
  if (driftOf(i, start.x, start.y, posScale, drifted)) meta.setLocalPosition(drifted);
}

void EcoutePageController::showControls(bool shown) {
  if (Node* c = contols.get()) c->setActive(shown);
  if (back) back->node().setActive(shown);
}

void EcoutePageController::deactivate() {
  log::info("deactivate");
  // A new number makes completions of an earlier collapse recognisable as stale in deactivateAnim.
  ++collapses_;
  if (auto* t = core::Tools::Instance()) t->trackGAEvent("etat", "Mode Veilleuse Inactif");
  _accessActivate = false;
  // With access off, nightLightStep stops writing blob positions, which would otherwise fight the
  // gathering tween.
  access = false;
  if (firstTime) {
    showControls(true);
  } else {
    if (ui::Image* cover = caracterHideLayer.get()) {
      cover->node().setActive(true);
      cover->setEnabled(true);
      cover->setAlpha(1);
    }
    // The opaque cover stays for half a second, the controls appear beneath the fade's start, and
    // the cover's node is switched off once it is transparent.
    core::delayFor(*this, 0.5f, whileAlive([](EcoutePageController* self) {
      self->showControls(true);
      if (ui::Image* cover = self->caracterHideLayer.get()) {
        Watch<ui::Image> w(cover);
        ui::fadeTo(cover, 0, 0.7f).onComplete([w] {
          if (w) w->node().setActive(false);
        });
      }
    }));
  }
  firstTime = false;

  // The callback holds the camera by a watch and checks it, because the camera may be gone when
  // the delay ends.
  Watch<ui::Camera> cam = effect;
  core::delayFor(*this, speedCoef, [cam] {
    if (!cam) return;
    ui::distortionTo(cam.get(), 0.46f, 0.25f);
    ui::distortionTo(cam.get(), ui::Camera::kRestingDistortion, 0.8f, 0.25f).setEase(Ease::OutBounce);
  });

  if (Node* content = metaballsContent.get()) {
    anim::scaleTo(content, {0.3f, 0.3f, 1}, speedCoef * 1.5f, speedCoef * 0.7f).setEase(Ease::OutBack);
    anim::moveWorldAxis(content, anim::Axis::Y, -1.5f, speedCoef * 0.05f, speedCoef * 0.2f);
  }
  for (size_t i = 0; i < metaballs.size(); ++i) {
    Node* blob = metaballs[i].get();
    if (!blob) continue;
    // The place is saved before the tween moves the blob, since activate sends it back there. It
    // is a local position, although the gathering itself works in world space.
    tmpPos[i] = blob->localPosition();
    deactivateAnim(*blob);
  }
}

void EcoutePageController::deactivateAnim(Node& target) {
  animationEnded = false;
  float x = metaballsContent ? metaballsContent->worldPosition().x : 0;
  // The number is copied into the callback. If collapse 3 is followed by activate, the counter
  // reads 4, and a late completion of 3 leaves the group visible.
  const int collapse = collapses_;
  anim::moveWorld(&target, {x, 0, 0}, speedCoef * 0.75f)
      .setEase(Ease::InCubic)
      .onComplete(whileAlive([collapse](EcoutePageController* self) {
        self->_accessActivate = true;
        self->animationEnded = true;
        // Gathered into one ball, the blobs would sit as a disc between the heroes: hidden until the night
        // light comes on again.
        if (collapse == self->collapses_)
          if (Node* content = self->metaballsContent.get()) content->setActive(false);
      }));
}

// Reverses deactivate: hides the controls, shows the group again and sends the blobs back out.
// Drifting and switching resume when a blob arrives.
void EcoutePageController::activate() {
  log::info("activate");
  animationEnded = false;
  if (auto* t = core::Tools::Instance()) t->trackGAEvent("etat", "Mode Veilleuse Actif");
  _accessActivate = false;
  showControls(false);
  ++collapses_;
  if (Node* content = metaballsContent.get()) content->setActive(true);
  for (size_t i = 0; i < metaballs.size(); ++i) {
    Node* blob = metaballs[i].get();
    if (!blob) continue;
    anim::moveLocal(blob, tmpPos[i], speedCoef * 1.5f)
        .setEase(Ease::OutCubic)
        .onComplete(whileAlive([](EcoutePageController* self) {
          // posScale stood still while access was off, so the drift resumes close to the saved
          // place instead of jumping.
          self->access = true;
          self->_accessActivate = true;
          self->animationEnded = true;
        }));
  }
  if (Node* content = metaballsContent.get())
    anim::scaleTo(content, {1, 1, 1}, speedCoef * 1.5f).setEase(Ease::OutBack);
}

// A tap is ignored while blobs travel. Marking the controls as out lets nightLightStep bring the
// night light back once the phone is still and taps are armed again.
void EcoutePageController::onClick() {
  if (!_clickAccess || !animationEnded) return;
  _clickAccess = false;
  deactivate();
  _isActivated = true;
  rearmTaps();
}

void EcoutePageController::rearmTaps() {
  // Dropping the pending countdown first means that a repeated call extends the wait.
  delayedCall.cancel();
  delayedCall = core::delayFor(*this, kTapRearm,
                               whileAlive([](EcoutePageController* self) { self->_clickAccess = true; }));
}

void EcoutePageController::suspendTaps() {
  // Without the cancel, a countdown already running would switch taps on again. The motion switch
  // in nightLightStep is held back too, as it tests the same flag.
  delayedCall.cancel();
  _clickAccess = false;
}

}  // namespace sw::listening
