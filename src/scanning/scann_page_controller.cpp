/*
 * Runs the scan page from its entrance animation to the transition out. The shared found callback
 * starts two delays, one for the loader and one for its end; the lost callback cancels both and
 * puts the loader back to its resting state. If the character stays long enough, endAnimLoader
 * leaves for the choice scene, or with two players first asks for another hero and waits for a
 * second, different id. Leaving sets leaving_, which keeps the delayed tracker starts and new
 * found callbacks from waking the page again.
 */
#include "scanning/scann_page_controller.h"

#include "core/content_records.h"
#include "core/scene_assets.h"
#include "core/scene_ids.h"
#include "core/shared_object.h"
#include "core/tools.h"
#include "navigation/scene_transitions.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/random.h"
#include "platform/engine/reference_check.h"
#include "platform/engine/scene.h"
#include "platform/input/input_system.h"
#include "platform/tween/node_tweens.h"
#include "platform/ui/ui_tweens.h"

namespace sw::scanning {

namespace {

constexpr const char* kTwoCharacters =
    "PLACE LE PREMIER PERSONNAGE\n<font=\"Bariol_Regular SDF\">AU CENTRE DU CADRE</font>";
constexpr const char* kOtherHero =
    "AJOUTE L\u2019AUTRE H\u00c9ROS\n<font=\"Bariol_Regular SDF\">DE TON HISTOIRE</font>";

// An index outside the list, such as -1, gives null; setFrameSprite and the picto then keep the
// picture they have.
ui::SpritePtr at(const std::vector<ui::SpritePtr>& list, int i) {
  return i >= 0 && size_t(i) < list.size() ? list[size_t(i)] : nullptr;
}

}  // namespace

void ScannPageController::onStart() {
  checkReferences(*this)
      .require("cadre", cadre)
      .require("plus", plus)
      .require("transitionArtefact", transitionArtefact)
      .require("transitionCircle", transitionCircle)
      .require("whiteLayer", whiteLayer)
      .require("cameraWhiteLayer", cameraWhiteLayer)
      .require("character", character)
      .require("MaskMetaballCamera", MaskMetaballCamera)
      .require("EffectMetaballCamera", EffectMetaballCamera)
      .require("bulle", bulle)
      .require("text", text)
      .require("picto", picto)
      .require("close", close)
      .require("canvasParent", canvasParent)
      .require("mainCamera", mainCamera)
      .require("metaballs", metaballs)
      .require("drops", drops);
  core::Tools* tools = core::Tools::Instance();
  if (tools) tools->trackGAScreen("Scan page");
  if (character) ui::fadeTo(character.get(), 0, 0);
  cadreImage = cadre;
  initSound();
  music_.playSound(core::paths::kHomeMusic, true);
  playersNumber = core::SharedObject::characterNumber();
  if (playersNumber == 2 && text) text->setText(kTwoCharacters);
  if (tracker) tracker->stop();

  // The reset comes before the checks in onTrackingFound, so even a found that is then ignored
  // clears what an earlier loader left behind.
  core::SharedObject::onTrackingFound(whileAlive([](ScannPageController* self) {
    self->resetLoaderAnimation();
    self->onTrackingFound();
  }));
  core::SharedObject::onTrackingLost(whileAlive(&ScannPageController::onTrackingLost));
  if (close) close->onClickCallBack(whileAlive(&ScannPageController::onClose));
  core::SharedObject::setTrackingAccess(false);

  struct Grow {
    Node* node;
    Vec3 to;
    float delay;
  };
  // The bubble, the frame and the close button grow from nothing one after the other, at 0.5, 0.8
  // and 1 second; a missing one is skipped.
  for (Grow g :
       {Grow{bulle.get(), {1, 1, 1}, 0.5f}, Grow{cadre ? &cadre->node() : nullptr, {14, 14, 1.7f}, 0.8f},
        Grow{close ? &close->node() : nullptr, {1.2f, 1.2f, 1.2f}, 1.0f}}) {
    if (!g.node) continue;
    g.node->setLocalScale({0, 0, 0});
    anim::scaleTo(g.node, g.to, transitionSpeed, g.delay).setEase(Ease::OutBack);
  }
  // The tracker first runs with tracking access off. At 0.5 s startTracking stops it, and at about
  // 0.6 s it starts again with access on, which is when the page begins to take characters.
  core::delayFor(*this, 0.05f, whileAlive([](ScannPageController* p) {
    if (p->tracker && !p->leaving_) p->tracker->start();
  }));
  core::delayFor(*this, 0.5f, whileAlive([](ScannPageController* p) {
    p->startTracking();
    auto& input = input::InputSystem::of(p->engine());
    float w = float(input.screenWidth()), h = float(input.screenHeight());
    // Only screens wider than about 9:16 get this field of view: 1080 by 1920 gives 0.5625 and
    // keeps the camera's own, 3:4 gives 0.75 and changes it. The height test avoids a division by
    // zero.
    if (h > 0 && w / h > 0.57f && p->mainCamera) p->mainCamera->fieldOfView = 45;
  }));
}

// Effects and music have a source each, so a button sound does not replace the looping music.
void ScannPageController::initSound() {
  audioSource = sound_.initSound(node());
  audioSourceMusic = music_.initSound(node());
}

void ScannPageController::playSound(const std::string& path, bool loop) { sound_.playSound(path, loop); }

void ScannPageController::onAudioLoaded(const audio::AudioClipPtr& clip, bool loop) {
  sound_.onAudioLoaded(clip, loop);
}

void ScannPageController::onAudioHomeLoaded(const audio::AudioClipPtr& clip, bool loop) {
  music_.onAudioLoaded(clip, loop);
}

void ScannPageController::stopTracking() {
  log::info("stopTracking");
  core::SharedObject::setTrackingAccess(false);
  if (tracker) tracker->stop();
}

void ScannPageController::startTracking() {
  stopTracking();
  core::delayFor(*this, 0.1f, whileAlive([](ScannPageController* p) {
    // The page may have been closed during the 0.1 s wait; the tracker then stays stopped.
    if (p->leaving_) return;
    // Access goes on before the start, so that a loss reported right after it is not dropped by
    // InitARTarget.
    core::SharedObject::setTrackingAccess(true);
    if (p->tracker) p->tracker->start();
  }));
}

void ScannPageController::onTrackingFound() {
  caracterId = core::SharedObject::currentTargetId();
  // With two players the first hero does not count twice: if it was 3, showing 3 again ends here
  // and 5 goes on. caracterId is already overwritten by then, which is why endAnimLoader compares
  // it with firstID too.
  if (playersNumber == 2 && caracterId == firstID) return;
  // The page is on its way out: a character still measured starts no loader.
  if (leaving_) return;
  // This character's pictures are decoded from now: the loader shows them half a second later.
  auto& assets = core::SceneAssets::of(scene());
  for (const auto* pictures : {&contourSprite, &pictos, &fillMasks})
    assets.request(at(*pictures, caracterId));
  // Both handles are kept for onTrackingLost to cancel. Counted from the found, the loader starts
  // at 0.5 s, its sound at 1 s, the filling at 1.6 s, and endAnimLoader runs at 5 s.
  startLoaderDelay =
      core::delayFor(*this, 0.5f, whileAlive([](ScannPageController* p) { p->startLoader(); }));
  endAnimLoaderDelay =
      core::delayFor(*this, 5.0f, whileAlive([](ScannPageController* p) { p->endAnimLoader(); }));
}

void ScannPageController::setFrameSprite(const ui::SpritePtr& sprite) {
  if (cadreImage && sprite) cadreImage->sprite = sprite;
}

void ScannPageController::startLoader() {
  for (Node* n : {MaskMetaballCamera.get(), EffectMetaballCamera.get()})
    if (n) n->setActive(true);
  if (character) character->node().setActive(true);
  log::info("caracterId:", caracterId);
  if (core::SharedObject* shared = core::SharedObject::Instance()) {
    for (size_t i = 0; i < fillLayers.size(); ++i)
      if (ui::BlobLayer* layer = fillLayers[i].get()) {
        layer->mask = at(fillMasks, caracterId);
        // A little see-through, so that the character's lines show under the rising liquid.
        layer->color = (i == 0 ? shared->themeColor() : shared->themeSecondeColor()).withAlpha(0.85f);
      }
  }

  if (cadre) {
    // The pictures are swapped at the end of the shrink, when the frame is smallest, and the frame
    // then springs back to full size.
    anim::scaleTo(&cadre->node(), {0.3f, 0.3f, 1}, 0.2f).onComplete(whileAlive([](ScannPageController* self) {
      ScannPageController* p = self;
      if (p->plus) p->plus->node().setActive(false);
      p->setFrameSprite(at(p->contourSprite, p->caracterId));
      if (core::Tools* tools = core::Tools::Instance()) {
        std::string file = "textures/loadercharacters/" + std::to_string(p->caracterId) + ".png";
        tools->loadResourceTexture(
            file, 4, 4, self->whileAlive([](ScannPageController* self, const std::shared_ptr<Texture>& tex) {
              if (!self || !self->character) return;
              ui::Image* img = self->character.get();
              // Makes the image opaque at once, undoing the zero alpha set by onStart and
              // onTrackingLost.
              ui::fadeTo(img, 1, 0);
              auto sprite = std::make_shared<ui::Sprite>();
              sprite->texture = tex;
              sprite->width = float(tex ? tex->width() : 0);
              sprite->height = float(tex ? tex->height() : 0);
              sprite->pivot = {0, 0};
              sprite->name = tex ? tex->name : "";
              // The sprite shown before is released with its last reference here.
              img->sprite = std::move(sprite);
            }));
      }
      if (p->cadre) anim::scaleTo(&p->cadre->node(), {14, 14, 1}, 1.0f, 0.1f).setEase(Ease::OutElastic);
    }));
  }
  // Waits the same 1.1 s as fillDelay_, so the frame starts to empty as the blobs start to rise.
  // The id lets resetLoaderAnimation stop it.
  if (cadreImage)
    ui::fillAmountTo(cadreImage.get(), 0, animationLoaderTime, 1.1f).setEase(Ease::Linear).setId("maskTween");
  soundDelay_ = core::delayFor(*this, 0.5f, whileAlive([](ScannPageController* p) {
    p->playSound(core::paths::kRemplissage, false);
  }));
  // Numbering restarts for each loader; startFill counts up from here and resetLoaderAnimation
  // kills every number below the count.
  tweenID = 0;
  fillDelay_ = core::delayFor(*this, 1.1f, whileAlive([](ScannPageController* p) { p->startFill(); }));
  if (cameraWhiteLayer) ui::fadeTo(cameraWhiteLayer.get(), 1, animationLoaderTime).setId("layertween");
}

void ScannPageController::startFill() {
  auto& random = engine().random();
  for (size_t i = 0; i < metaballs.size(); ++i) {
    Node* blob = metaballs[i].get();
    if (!blob) continue;
    float r = random.value(), r2 = random.value();
    float duration = animationLoaderTime * 1.2f + r;
    // Blobs start in groups of eleven, one second apart.
    const int group = int(i) / 11;
    float delay = float(group) + r2;
    // Only the height is animated: x and z are read back at each step and written unchanged.
    anim::floatTo(
        blob, [blob] { return blob->localScale().y; },
        [blob](float y) {
          Vec3 s = blob->localScale();
          blob->setLocalScale({s.x, y, s.z});
        },
        30, duration, delay)
        .setId("tween" + std::to_string(int(tweenID)));
    tweenID += 1;
  }
  // The drops continue the blobs' numbering: after 22 blobs, tween0 to tween21, the first drop
  // gets tween22. An id used twice or skipped would break the cleanup by count.
  for (auto& d : drops) {
    Node* drop = d.get();
    if (!drop) continue;
    float r = random.value(), r2 = random.value(), r3 = random.value();
    // Heights of the blob cameras' world: the drops' parent space.
    anim::moveLocalAxis(drop, anim::Axis::Y, r * 60, animationLoaderTime * 0.5f + r2, r3)
        .setId("tween" + std::to_string(int(tweenID)));
    tweenID += 1;
  }
}

// With one player this goes straight to the choice scene. With two, the first call only records
// the first hero and asks for the other; a later call leaves the page if the id differs from
// firstID.
void ScannPageController::endAnimLoader() {
  if (playersNumber == 2 && !readyToGo) {
    readyToGo = true;
    core::SharedObject::setCanAddSecond(true);
    // Called directly, with no real loss, to stop the loader and bring the empty frame back for
    // the second hero.
    onTrackingLost();
    if (plus) plus->node().setActive(true);
    secondCaracter = true;
    if (text) {
      text->setText(kOtherHero);
      Vec3 p = text->node().localPosition();
      anim::moveLocal(&text->node(), {p.x + 50, p.y, 1}, 1.0f).setEase(Ease::OutElastic);
    }
    if (picto) {
      if (auto s = at(pictos, caracterId)) picto->sprite = s;
      anim::scaleTo(&picto->node(), {1.4f, 1.4f, 1}, 1.0f).setEase(Ease::OutElastic);
    }
    firstID = caracterId;
    return;
  }
  if (playersNumber == 2 && readyToGo && caracterId == firstID) return;
  goTo(core::scene::kChoice);
}

void ScannPageController::onTrackingLost() {
  log::info("onTrackingLost");
  resetLoaderAnimation();
  if (character) ui::fadeTo(character.get(), 0, 0);
  // A loss within the first half second means the loader never starts; a loss at 4 seconds still
  // prevents the change of scene.
  startLoaderDelay.cancel();
  endAnimLoaderDelay.cancel();
  if (!cadre) return;
  anim::scaleTo(&cadre->node(), {2, 2, 1}, 0.2f).onComplete(whileAlive([](ScannPageController* self) {
    ScannPageController* p = self;
    p->setFrameSprite(p->targetSprite);
    // Read when the shrink ends, 0.2 s later. endAnimLoader sets secondCaracter just after calling
    // this method, so the plus mark stays visible for the second hero.
    if (p->plus) p->plus->node().setActive(p->secondCaracter);
    if (p->cadre) anim::scaleTo(&p->cadre->node(), {14, 14, 1}, 1.0f).setEase(Ease::OutElastic);
  }));
}

// Puts the loader back to its start, whether it is running, half started or idle. It leaves
// startLoaderDelay and endAnimLoaderDelay alone; onTrackingLost cancels those itself.
void ScannPageController::resetLoaderAnimation() {
  for (Node* n : {MaskMetaballCamera.get(), EffectMetaballCamera.get()})
    if (n) n->setActive(false);
  if (character) character->node().setActive(false);
  // The pending filling is cancelled first, or it would start new tweens on the blobs after they
  // were reset.
  fillDelay_.cancel();
  soundDelay_.cancel();
  Tweens& tw = tweens(scene());
  // Killed before the fill amount is restored, otherwise the tween would go on emptying the frame.
  tw.kill("maskTween");
  if (cadreImage) cadreImage->setFillAmount(1);
  for (auto& b : metaballs)
    if (Node* n = b.get()) {
      Vec3 s = n->localScale();
      n->setLocalScale({s.x, 1, s.z});
    }
  for (auto& d : drops)
    if (Node* n = d.get()) {
      Vec3 p = n->localPosition();
      n->setLocalPosition({p.x, kDropStart, p.z});
    }
  // A count of 3 kills tween0, tween1 and tween2, so tweenID may return to zero only after this
  // loop.
  for (int i = 0; i < int(tweenID); ++i) tw.kill("tween" + std::to_string(i));
  // The old fade to white must end before the fade back begins, or both would drive the same
  // alpha.
  tw.kill("layertween");
  if (cameraWhiteLayer) ui::fadeTo(cameraWhiteLayer.get(), 0, 0.75f);
  tweenID = 0;
}

void ScannPageController::onClose() {
  if (core::Tools* tools = core::Tools::Instance()) tools->trackGAEvent("Bouton", "Close Scan");
  playSound(core::paths::kMiniButton, false);
  goTo(core::scene::kHome);
}

void ScannPageController::goTo(int id) {
  // Without a camera there is no transition: tracking stops and the page stays where it is.
  if (!mainCamera) {
    stopTracking();
    return;
  }
  // Set before the transition begins, so a tracker start still waiting in a delay does nothing
  // when its time comes.
  leaving_ = true;
  navigation::TransitionObjects objects;
  objects.mainCamera = mainCamera;
  objects.transitionArtefact = transitionArtefact;
  objects.transitionCircle = transitionCircle;
  objects.whiteLayer = whiteLayer;
  objects.canvasParent = canvasParent;
  navigation::transitions::scanLeave(scene(), objects, id, whileAlive(&ScannPageController::stopTracking),
                                     whileAlive(&ScannPageController::resetLoaderAnimation),
                                     whileAlive(&ScannPageController::playSound));
}

void ScannPageController::onFrame(float) { engine().keepFullFrameRate(); }

void ScannPageController::onDestroy() {
  // The loader picture goes with the page; the scene's pictures nothing holds any more are released now.
  if (character) character->sprite.reset();
  if (cadre) cadre->sprite.reset();
  // Has to follow the two resets: a picture still held by the frame would count as referenced and
  // stay loaded.
  core::SceneAssets::of(scene()).releaseUnreferenced();
  if (tracker) tracker->stop();
}

void ScannPageController::visitFields(FieldVisitor& v) {
  v.field("cadre", cadre);
  v.field("plus", plus);
  v.field("transitionArtefact", transitionArtefact);
  v.field("transitionCircle", transitionCircle);
  v.field("whiteLayer", whiteLayer);
  v.field("cameraWhiteLayer", cameraWhiteLayer);
  v.field("character", character);
  v.field("MaskMetaballCamera", MaskMetaballCamera);
  v.field("EffectMetaballCamera", EffectMetaballCamera);
  v.field("bulle", bulle);
  v.field("text", text);
  v.field("picto", picto);
  v.field("close", close);
  v.field("fillLayers", fillLayers);
  v.field("canvasParent", canvasParent);
  v.field("mainCamera", mainCamera);
  v.field("metaballs", metaballs);
  v.field("drops", drops);
  v.field("transitionSpeed", transitionSpeed);
  v.field("playersNumber", playersNumber);
  v.field("caracterId", caracterId);
  v.field("readyToGo", readyToGo);
  v.field("secondCaracter", secondCaracter);
  v.field("firstID", firstID);
  v.field("tweenID", tweenID);
}

}  // namespace sw::scanning
