/*
 * Runs the home page from its white first state through a timed intro into an endless colour
 * cycle, and leads out to other scenes. onStart resets the scan state and reads the intro's time
 * factor, so startAnimation has to come after it. startAnimation sets off the first upDateColor,
 * which then schedules its own next run. The theme colours and the time factor live in
 * SharedObject, where other panels and a later home page find them. Both ways out, by a play
 * button or by a story, end in leaveTo.
 */
#include "home/home_control.h"

#include "core/scene_ids.h"
#include "core/shared_object.h"
#include "core/tools.h"
#include "decorations/animation_test.h"
#include "navigation/scene_transitions.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/tween/node_tweens.h"
#include "platform/ui/ui_tweens.h"

namespace sw::home {

// Unset references are left out, so the result can be shorter than four and its positions do not
// identify a button.
std::vector<ui::Image*> HomeControl::buttonShapes() const {
  std::vector<ui::Image*> out;
  for (auto* w : {&play1, &play2, &dejaVu, &help})
    if (*w) out.push_back(w->get());
  return out;
}

// A duration of 0 sets the colour without a visible fade.
void HomeControl::onCreate() {
  for (ui::Image* img : buttonShapes()) ui::materialColorTo(img, Color::white(), 0);
  for (auto& img : title)
    if (img) ui::materialColorTo(img.get(), Color::white(), 0);
}

void HomeControl::onStart() {
  // The builder sets references after creation: paint them white here too, before anything shows.
  onCreate();
  if (core::Tools* tools = core::Tools::Instance()) tools->trackGAScreen("Home");
  initSound();
  playReverseSound(kReverseSound);
  playSound(kMusic, true);
  // Read once here; startAnimation works with this copy and then sets the shared value to 0.
  coefTimeIntro = core::SharedObject::coefTimeIntro();
  core::SharedObject::setCanAddSecond(false);
  core::SharedObject::setCharacterNumber(0);
  core::SharedObject::setOldCharacterId(-1);

  if (play1Btn)
    play1Btn->onTransition(whileAlive([](HomeControl* self) {
      if (core::Tools* tools = core::Tools::Instance()) tools->trackGAEvent("Bouton", "1 personnage");
      // The count is stored before leaving, so that it is in place when the scan scene starts.
      core::SharedObject::setCharacterNumber(1);
      self->bubbleTransition();
    }));
  if (play2Btn)
    play2Btn->onTransition(whileAlive([](HomeControl* self) {
      if (core::Tools* tools = core::Tools::Instance()) tools->trackGAEvent("Bouton", "2 personnages");
      core::SharedObject::setCharacterNumber(2);
      self->bubbleTransition();
    }));
  // The character waves through its frame sequence when its object carries the player.
  if (characterAnimation)
    if (auto* player = characterAnimation->getComponent<decorations::AnimationTest>()) {
      player->init(kWaveFrames, kWaveSequence);
      player->load();
    }
  if (Quad) {
    Quad->setActive(false);
    // The callback holds its own Watch and tests it, so it needs nothing from this component when
    // it runs a second later.
    Watch<Node> quad = Quad;
    core::delayFor(*this, 1, [quad] {
      if (quad) quad->setActive(true);
    });
  }
}

Color HomeControl::tableColor(int32_t id, bool second) const {
  core::SharedObject* shared = core::SharedObject::Instance();
  // The range is tested before the cast to size_t, where a negative id would become a huge index.
  if (!shared || id < 0 || id >= core::SharedObject::kColorCount) {
    log::warn("HomeControl: colour ", id, " is not in the table");
    return Color::white();
  }
  const auto& entry = shared->getColors()[size_t(id)];
  return second ? entry.secondeColor : entry.color;
}

void HomeControl::colorArtefact() {
  if (!transitionArtefact) return;
  ui::materialColorTo(transitionArtefact.get(), currentColor, 0);
  Node& blob = transitionArtefact->node();
  // The turn of 0 to 45 degrees is added to the present rotation, so the shape keeps turning from
  // one colour to the next.
  blob.setLocalRotation(blob.localRotation() * Quat::fromEulerZ(engine().random().range(0.0f, 45.0f)));
}

// Call it once per scene: each call would start another upDateColor chain. k scales most intro
// delays and the letters' durations; at 0 these vanish, while the button fades still take their
// full second.
void HomeControl::startAnimation() {
  introStarted_ = true;
  float k = coefTimeIntro;
  if (video)
    video->play();
  else
    log::warn("HomeControl: no background video");

  // This delay is not scaled by k. With delayVal at its default of 0, the first upDateColor has
  // already run by now, so with two or more colours idColor is 1 here, not 0.
  core::delayFor(*this, 0.5f, whileAlive([](HomeControl* self) {
    if (!self || self->colorArray.empty()) return;
    self->currentColor = self->tableColor(self->colorArray[size_t(self->idColor)], false);
    core::SharedObject::setCurrentThemeColor(self->currentColor);
    for (ui::Image* img : self->buttonShapes())
      ui::materialColorTo(img, self->currentColor, self->transitionSpeed);
    self->colorArtefact();
  }));

  for (size_t i = 0; i < title.size() && i < lettres.size(); ++i) {
    if (!lettres[i]) continue;
    Node* letter = &lettres[i]->node();
    float fi = float(i);
    letter->setLocalScale({0, 0, 1});
    // The fall starts just as the growth ends. For letter 3 with k = 1, growth runs from 0.7 to
    // 0.9 s and the fall from 0.9 to 1.4 s.
    anim::scaleTo(letter, {1.9f, 1.9f, 1}, 0.2f * k, (0.1f * fi + 0.4f) * k).setEase(Ease::Linear);
    anim::moveWorldAxis(letter, anim::Axis::Y, letter->worldPosition().y - 2, 0.5f * k,
                        (0.1f * fi + 0.6f) * k)
        .setEase(Ease::OutBounce);
  }

  for (size_t i = 0; i < animators.size(); ++i) {
    if (!animators[i]) continue;
    if (i < animatorControllers.size()) animators[i]->play(animatorControllers[i]);
    // The exact comparison works because the shortened intro stores a plain 0. The high speeds
    // rush the animations through instead of skipping them.
    if (k == 0) animators[i]->speed = i == 0 ? 10.0f : 100.0f;
  }

  core::delayFor(*this, delayVal, whileAlive(&HomeControl::upDateColor));

  if (background) {
    background->setAlpha(0);
    ui::fadeTo(background.get(), 1, 1);
  }
  if (characterAnimation)
    anim::scaleTo(characterAnimation.get(), {240, 240, 1}, transitionIntroSpeed, 1.2f * k);

  // All are made transparent first, then brought in one by one; with k = 1 the fades start at 1.6,
  // 1.85, 2.5 and 2.75 s.
  for (auto* b : {&play1Btn, &play2Btn, &dejaVuBtn, &helpBtn})
    if (*b) (*b)->fade(0, 0, 0);
  if (play1Btn) {
    play1Btn->fade(1, 1, 1.6f * k);
    anim::moveLocal(&play1Btn->node(), {-130, -960, 0}, transitionIntroSpeed, 1.5f * k)
        .setEase(Ease::OutBack);
  }
  if (play2Btn) {
    play2Btn->fade(1, 1, 1.85f * k);
    anim::moveLocal(&play2Btn->node(), {130, -960, 0}, transitionIntroSpeed, 1.75f * k)
        .setEase(Ease::OutBack);
  }
  if (dejaVuBtn) dejaVuBtn->fade(1, 1, 2.5f * k);
  if (helpBtn) helpBtn->fade(1, 1, 2.75f * k);
  // A home page started later in the same run reads this 0 and gets the short intro, unless the
  // factor has been set again.
  core::SharedObject::setCoefTimeIntro(0);
}

// One step of the cycle. With the default values the video plays for 3.5 s, rests for 1 s, and the
// next step follows, so colours change every 4.5 s. The first run may come sooner, since delayVal
// becomes 1 only here.
void HomeControl::upDateColor() {
  delayVal = 1;
  if (video) {
    // Tested before idColor moves on: the video is stopped in the step that leaves entry 0 and
    // paused in the others.
    if (idColor != 0)
      video->pause();
    else
      video->stop();
  }
  // An empty list ends the cycle, because the next run is scheduled only at the bottom.
  if (colorArray.empty()) return;
  if (idColor < int32_t(colorArray.size()) - 1) {
    ++idColor;
  } else {
    // With three colours the index goes 0, 1, 2, 0. The first wrap also shortens colorDelay from 2
    // to 1, and it stays there for later rounds.
    idColor = 0;
    colorDelay = 1;
  }
  int32_t entry = colorArray[size_t(idColor)];
  currentColor = tableColor(entry, false);
  // The shared colour changes at once, while the buttons and the title wait colorDelay seconds
  // before they fade. A panel opened in between already has the new colour.
  core::SharedObject::setCurrentThemeColor(currentColor);
  for (ui::Image* img : buttonShapes()) ui::materialColorTo(img, currentColor, transitionSpeed, colorDelay);
  Color second = tableColor(entry, true);
  for (auto& img : title)
    if (img) ui::materialColorTo(img.get(), second, transitionSpeed, colorDelay);
  core::SharedObject::setCurrentSecondThemeColor(second);
  colorArtefact();
  if (video) video->play();
  core::delayFor(*this, videoTimeToPlay, whileAlive([](HomeControl* self) {
    if (self->video) self->video->pause();
    // The next run is scheduled only after the pause, so a single chain never overlaps itself.
    core::delayFor(*self, self->delayVal, self->whileAlive(&HomeControl::upDateColor));
  }));
}

void HomeControl::bubbleTransition() { leaveTo(core::scene::kScan); }

// The already-read panel calls this directly with its own scene. The sound function is passed
// along so that the transition plays through this page's channel.
void HomeControl::leaveTo(int sceneId) {
  navigation::TransitionObjects objects;
  objects.mainCamera = mainCamera;
  objects.transitionArtefact = transitionArtefact;
  objects.background = background;
  navigation::transitions::homeLeave(scene(), objects, loaderTransition.get(), loaderIco.get(),
                                     loaderOverlay.get(), whileAlive(&HomeControl::playSound), sceneId);
}

// Two separate channels on the same node, so that the reversed button sound and the music started
// together in onStart do not share one.
void HomeControl::initSound() {
  audioSource = sound_.initSound(node());
  reverseAudioSource = reverseSound_.initSound(node());
}

void HomeControl::playSound(const std::string& path, bool loop) { sound_.playSound(path, loop); }

void HomeControl::playReverseSound(const std::string& path) { reverseSound_.playSound(path, false); }

void HomeControl::onAudioLoaded(const audio::AudioClipPtr& clip, bool loop) {
  sound_.onAudioLoaded(clip, loop);
}

void HomeControl::onAudioReverseLoaded(const audio::AudioClipPtr& clip) {
  reverseSound_.onAudioLoaded(clip, false);
}

void HomeControl::describe(FieldSink& out) const { out.field("introStarted", introStarted_); }

// animatorControllers is not visited, and introStarted_ is reported through describe instead.
void HomeControl::visitFields(FieldVisitor& v) {
  v.field("play1Btn", play1Btn);
  v.field("play2Btn", play2Btn);
  v.field("dejaVuBtn", dejaVuBtn);
  v.field("helpBtn", helpBtn);
  v.field("play1", play1);
  v.field("play2", play2);
  v.field("dejaVu", dejaVu);
  v.field("help", help);
  v.field("lettres", lettres);
  v.field("title", title);
  v.field("transitionArtefact", transitionArtefact);
  v.field("background", background);
  v.field("characterAnimation", characterAnimation);
  v.field("animators", animators);
  v.field("video", video);
  v.field("Quad", Quad);
  v.field("loaderTransition", loaderTransition);
  v.field("loaderIco", loaderIco);
  v.field("loaderOverlay", loaderOverlay);
  v.field("mainCamera", mainCamera);
  v.field("colorArray", colorArray);
  v.field("transitionSpeed", transitionSpeed);
  v.field("transitionIntroSpeed", transitionIntroSpeed);
  v.field("videoTimeToPlay", videoTimeToPlay);
  v.field("colorDelay", colorDelay);
  v.field("idColor", idColor);
  v.field("currentColor", currentColor);
  v.field("coefTimeIntro", coefTimeIntro);
  v.field("delayVal", delayVal);
  v.field("audioSource", audioSource);
  v.field("reverseAudioSource", reverseAudioSource);
}

}  // namespace sw::home
