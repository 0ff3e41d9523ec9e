/*
 * Runs the page that plays one story's narration. Start-up sets the page up and asks for the
 * narration, the pictures and the titles, whose callbacks fill the page as they arrive. From then
 * on each frame reads the position of the story's source to drive the time and the line, and at
 * the end marks the story read and saves. Play, pause and drag act on that same source, and
 * hasStory() guards the work that needs a clip with a length. Destruction lets go of pictures,
 * source and clip before the asset cache is asked to release.
 */
#include "listening/ecoute_page_controller.h"

#include <cmath>

#include "core/narration_length.h"
#include "core/page_sound.h"
#include "core/palette.h"
#include "core/read_dates.h"
#include "core/read_list_saver.h"
#include "core/scene_assets.h"
#include "core/shared_object.h"
#include "core/tools.h"
#include "navigation/scene_transitions.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/reference_check.h"
#include "platform/input/input_system.h"
#include "platform/json/json.h"
#include "platform/tween/node_tweens.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_tweens.h"

namespace sw::listening {

namespace {

Color themeColor(bool second) {
  // Without the shared state the page still gets a colour, white, and the log says why.
  core::SharedObject* shared = core::SharedObject::Instance();
  if (!shared) {
    log::warn("EcoutePageController: no shared state for the theme colours");
    return Color::white();
  }
  return second ? shared->themeSecondeColor() : shared->themeColor();
}

void setShown(Node* node, bool shown) {
  // Takes null for an unset reference. Callers holding a component test it first, because
  // &play->node() needs a live play.
  if (node) node->setActive(shown);
}

// Gives the graphic a material of its own and sets its colour at once.
void recolor(ui::Graphic* graphic, Color color) {
  if (!graphic) return;
  // Renewed before the colouring, so the tint does not reach other graphics that shared the old
  // material.
  graphic->renewMaterial();
  ui::materialColorTo(graphic, color, 0);
}
}  // namespace

// Turns seconds into minutes and two-digit seconds: 125.7 leaves s = 5.7, minutes = 120 / 60 = 2,
// and reads 2:05. Seconds are cut, not rounded, so 59.9 reads 0:59 and never 0:60. There is no
// hours part: 3661 reads 61:01. Negative, infinite and NaN times read 0:00.
std::string EcoutePageController::fmtMSS(float time) {
  if (!std::isfinite(time) || time < 0) time = 0;
  float s = std::fmod(time, 60.0f);
  long minutes = std::lround((time - s) / 60);
  int seconds = int(s);
  return std::to_string(minutes) + (seconds < 10 ? ":0" : ":") + std::to_string(seconds);
}

void EcoutePageController::onStart() {
  checkReferences(*this)
      .require("back", back)
      .require("transitionColor", transitionColor)
      .require("metaballs", metaballs, 1)
      .require("metaballsContent", metaballsContent)
      .require("gradient", gradient)
      .require("gradientColor0", gradientColor0)
      .require("gradientColor1", gradientColor1)
      .require("play", play)
      .require("pause", pause)
      .require("leftTime", leftTime)
      .require("rightTime", rightTime)
      .require("contols", contols)
      .require("line", line)
      .require("character", character)
      .require("secondCharacter", secondCharacter)
      .require("title", title)
      .require("whiteLayer", whiteLayer)
      .require("caracterHideLayer", caracterHideLayer)
      .require("mainCamera", mainCamera)
      .require("transitionArtefact", transitionArtefact)
      .require("transitionCircle", transitionCircle);
  core::Tools* tools = core::Tools::Instance();
  if (tools) tools->trackGAScreen("Audio page");
  // Comes before the button sound and the narration request, as both need the sources it adds to
  // the node.
  initSound();
  playSound(core::paths::kReverseButton, false);

  // White layer and colour layer fade out, the distortion relaxes with a bounce.
  navigation::TransitionObjects arrival;
  arrival.mainCamera = mainCamera;
  arrival.whiteLayer = whiteLayer;
  arrival.transitionColor = transitionColor;
  arrival.transitionTime = transitionTime;
  navigation::transitions::arrive(scene(), arrival, navigation::transitions::Page::Listening);

  int assetId = core::SharedObject::currentAssetId();
  // The log's mark of the narration the page is about to load, by asset id.
  log::info("Sound: ", assetId);
  if (tools) {
    tools->loadResourceAudio(core::paths::storyAudio(assetId),
                             whileAlive(&EcoutePageController::onAudioLoaded), false);
  }

  if (back) {
    back->initIcoColor(core::SharedObject::hexToRgb(core::palette::kInk), -1);
    back->onTransition(whileAlive([](EcoutePageController* self) {
      if (auto* t = core::Tools::Instance()) t->trackGAEvent("Bouton", "Back Veilleuse");
      setShown(self->metaballsContent.get(), false);
      setShown(self->contols.get(), false);
      self->bubbleTransition(2);
    }));
  }

  setUpNightLight();

  // Hidden from the start because the narration plays by itself once loaded; onAudioLoaded shows
  // the button again if there is nothing to play.
  setShown(play ? &play->node() : nullptr, false);
  {
    if (play) play->onClickCallBack(whileAlive(&EcoutePageController::onPlay));
    if (pause) pause->onClickCallBack(whileAlive(&EcoutePageController::onPause));
  }

  recolor(gradientColor0.get(), themeColor(false));
  recolor(gradientColor1.get(), themeColor(true));

  loadCharacter(core::SharedObject::currentTargetId(), character);
  // With two characters, the current target fills character and the old one fills secondCharacter;
  // onJsonLoaded uses the current and old character ids for the title in the same way.
  if (core::SharedObject::characterNumber() == 2) {
    towCharacters = true;
    // Side by side as on the choice page: each picture stands out from its place away from the other, so
    // that two pictures wider than the gap between the places do not cover each other.
    if (character) ui::rectOf(character->node()).setPivot({0.9f, 0.5f});
    // With the pivots at 0.9 and 0.1, pictures 400 wide reach 360 outwards from their places and
    // only 40 towards each other.
    if (secondCharacter) ui::rectOf(secondCharacter->node()).setPivot({0.1f, 0.5f});
    if (character) anim::moveWorldAxis(&character->node(), anim::Axis::X, -90, 0);
    if (secondCharacter) anim::moveWorldAxis(&secondCharacter->node(), anim::Axis::X, 90, 0);
    loadCharacter(core::SharedObject::oldTargetId(), secondCharacter);
  }

  if (tools) {
    tools->loadResourceJson(core::paths::kTitles, whileAlive(&EcoutePageController::onJsonLoaded));
  }

  effect = mainCamera;
}

void EcoutePageController::initSound() {
  // The story's source first: the story audio plays on the first source of the page's node.
  audioSource = core::addAudioSource(node());
  // Button sounds go through backSound_ and this second source, so they do not replace the story's
  // clip.
  audioSourceMusic = backSound_.initSound(node());
}

void EcoutePageController::playSound(const std::string& path, bool loop) { backSound_.playSound(path, loop); }

void EcoutePageController::onAudioBackLoaded(const audio::AudioClipPtr& loaded, bool loop) {
  backSound_.onAudioLoaded(loaded, loop);
}

void EcoutePageController::onAudioLoaded(const audio::AudioClipPtr& loaded, bool loop) {
  // A narration cut short would end within a second and count the story as heard: it is no narration.
  audio::AudioClipPtr whole = core::wholeNarration(scene(), core::SharedObject::currentAssetId(), loaded);
  // A clip that was exchanged here counts as already reported, which keeps the warning below from
  // being logged for it.
  if (whole != loaded) silentStoryLogged_ = true;
  clip = std::move(whole);
  audioSource = node().getComponent<audio::AudioSource>();
  if (!audioSource) return;
  audioSource->setClip(clip);
  audioSource->setVolume(1);
  audioSource->setLoop(loop);
  // A null clip counts as length 0, so the total reads 0:00 and the branch without a story is
  // taken.
  float length = clip ? clip->length() : 0;
  totalTime = fmtMSS(length);
  if (rightTime) rightTime->setText("/ " + totalTime);
  if (!hasStory()) {
    // Without sound the story never ends: the page shows 0:00 and never marks it read.
    if (!silentStoryLogged_)
      log::warn("Sound: story ", core::SharedObject::currentAssetId(), " has no narration to play");
    silentStoryLogged_ = true;
    if (leftTime) leftTime->setText(fmtMSS(0));
    // Nothing plays: the page shows its play button, never a pause button over silence.
    setShown(play ? &play->node() : nullptr, true);
    setShown(pause ? &pause->node() : nullptr, false);
    return;
  }
  audioSource->play();
}

bool EcoutePageController::storyPlaying() const { return hasStory() && audioSource->isPlaying(); }

// To be checked before audioSource and clip are used together. A clip of zero length is no story:
// position 0 would already be at its end, and playbackStep would mark it read without a sound.
bool EcoutePageController::hasStory() const { return audioSource && clip && clip->length() > 0; }

void EcoutePageController::onJsonLoaded(const std::string& json) {
  core::readTitles(json, titresClass);
  bool two = core::SharedObject::characterNumber() == 2;
  core::TitleKeys keys =
      core::titleKeys(two, core::SharedObject::currentCharacterId(), core::SharedObject::oldCharacterId());
  // When no title matches the keys, lookingForTitle gives an empty string and the text is blanked.
  if (title) title->setText(lookingForTitle(keys.key1, keys.key2));
}

std::string EcoutePageController::lookingForTitle(const std::string& id0, const std::string& id1) const {
  const core::Title* found = core::findTitle(titresClass, core::TitleKeys{id0, id1});
  return found ? found->text : std::string();
}

void EcoutePageController::loadCharacter(int targetId, const Watch<ui::Image>& into) {
  core::Tools* tools = core::Tools::Instance();
  if (!tools || !into) return;
  // The callback holds the image's Watch and not the page, and tests it on arrival, since the
  // picture may load after the image has gone.
  tools->loadResourceTexture(core::paths::characterPicture(targetId), 4, 4,
                             [into](const std::shared_ptr<Texture>& tex) {
                               ui::Image* image = into.get();
                               if (!image || !tex) return;
                               // A copy of the sprite, so the pivot set below changes this
                               // picture's sprite only.
                               auto sprite = std::make_shared<ui::Sprite>(*ui::Sprite::fromTexture(tex));
                               sprite->pivot = {0, 0};
                               image->sprite = sprite;
                               navigation::transitions::show(image);
                             });
}

void EcoutePageController::onFrame(float dt) {
  playbackStep();
  nightLightStep(dt);
}

void EcoutePageController::playbackStep() {
  // Until the narration has loaded, and for a story without sound, the time, the line and the read
  // mark are left alone.
  if (!hasStory()) return;
  float length = clip->length();
  float position = audioSource->position();
  if (leftTime) leftTime->setText(fmtMSS(position));
  // Runs once for each listening: the stop below rewinds the source, so the next frame is under
  // the length again. Playing the story again to its end marks and saves it again.
  if (position >= length) {
    setShown(play ? &play->node() : nullptr, true);
    setShown(pause ? &pause->node() : nullptr, false);
    // The position can read as the length a moment before the clip runs out: stop it there, back at 0.
    audioSource->stop();
    // The id joins the read list before save() runs, so that the saved list includes this story.
    core::SharedObject::setHistoiresLus(std::to_string(core::SharedObject::currentAssetId()));
    save();
    // Told last, when the story is already marked and saved.
    if (storyEnd_) storyEnd_();
  }
  // The position is read afresh, not taken from the variable above: after a stop at the end it is
  // 0, and the line goes back to its start with the story.
  if (line) line->focusPoint(audioSource->position(), length);
}

void EcoutePageController::onPlay() {
  if (auto* t = core::Tools::Instance()) t->trackGAEvent("Bouton", "Play");
  // Without a story the buttons stay as onAudioLoaded set them, with play showing, but the taps
  // are rearmed all the same.
  if (hasStory()) {
    setShown(play ? &play->node() : nullptr, false);
    setShown(pause ? &pause->node() : nullptr, true);
    audioSource->play();
  }
  rearmTaps();
}

void EcoutePageController::onPause() {
  if (auto* t = core::Tools::Instance()) t->trackGAEvent("Bouton", "Pause");
  setShown(play ? &play->node() : nullptr, true);
  setShown(pause ? &pause->node() : nullptr, false);
  if (audioSource) audioSource->pause();
  // The counterpart of rearmTaps(), which onPlay and ondrag call.
  suspendTaps();
}

void EcoutePageController::onTouchBegin() {
  // Silences the story through its volume and does not pause it, so the source keeps its playing
  // state while ondrag moves the position. onTouchEnd has to follow, or the story goes on unheard.
  if (audioSource) audioSource->setVolume(0);
}

void EcoutePageController::onTouchEnd() {
  if (audioSource) audioSource->setVolume(1);
}

void EcoutePageController::ondrag() {
  auto& input = input::InputSystem::of(engine());
  mousePosition = input.pointerPosition();
  // The whole screen width stands for the whole story, wherever the drag began: a pointer at 384
  // of 1536 pixels gives 0.25, which in a story of 120 s is 30 s.
  float fraction = mousePosition.x / float(input.screenWidth());
  log::debug("drag: ", fraction);
  if (hasStory()) {
    progress = clip->length() * fraction;
    audioSource->setPosition(progress);
  }
  rearmTaps();
}

void EcoutePageController::save() {
  // The day is the day it was finished, whether or not the data folder takes the list at once.
  core::noteStoryFinished(core::SharedObject::currentAssetId());
  core::ReadListSaver::save();
}

void EcoutePageController::bubbleTransition(int sceneId) {
  navigation::TransitionObjects leaving;
  leaving.mainCamera = mainCamera;
  leaving.transitionArtefact = transitionArtefact;
  leaving.transitionCircle = transitionCircle;
  // The transition receives playSound as a callback, so its sound comes from this page's second
  // source and is skipped once the page has gone.
  navigation::transitions::bubbleLeave(scene(), leaving, navigation::transitions::Page::Listening, sceneId,
                                       whileAlive(&EcoutePageController::playSound));
}

void EcoutePageController::onDestroy() {
  // The pictures and the story's stream go before the rest of the scene.
  for (ui::Image* image : {character.get(), secondCharacter.get()}) {
    if (!image) continue;
    // The sprite reference is dropped first, then the component that held it; the Watch is not
    // used after that.
    image->sprite.reset();
    image->node().destroyComponent(image);
  }
  if (audio::AudioSource* source = audioSource.get()) {
    source->stop();
    source->node().destroyComponent(source);
  }
  // The page's own hold on the narration has to end before the release below, which frees only
  // what is no longer referenced.
  clip.reset();
  // Leaving by a scene switch, the cache has already gone with its scene.
  if (auto* assets = scene().findService<core::SceneAssets>()) assets->releaseUnreferenced();
}

void EcoutePageController::visitFields(FieldVisitor& v) {
  v.field("back", back);
  v.field("transitionColor", transitionColor);
  v.field("transitionTime", transitionTime);
  v.field("metaballs", metaballs);
  v.field("metaballsContent", metaballsContent);
  v.field("gradient", gradient);
  v.field("gradientColor0", gradientColor0);
  v.field("gradientColor1", gradientColor1);
  v.field("play", play);
  v.field("pause", pause);
  v.field("leftTime", leftTime);
  v.field("rightTime", rightTime);
  v.field("contols", contols);
  v.field("line", line);
  v.field("character", character);
  v.field("secondCharacter", secondCharacter);
  v.field("title", title);
  v.field("whiteLayer", whiteLayer);
  v.field("caracterHideLayer", caracterHideLayer);
  v.field("mainCamera", mainCamera);
  v.field("transitionArtefact", transitionArtefact);
  v.field("transitionCircle", transitionCircle);
  v.field("mousePosition", mousePosition);
}

void EcoutePageController::describe(FieldSink& out) const {
  out.field("totalTime", totalTime);
  out.field("progress", progress);
  out.field("towCharacters", towCharacters);
  out.field("access", access);
  out.field("_isActivated", _isActivated);
  out.field("_accessActivate", _accessActivate);
  out.field("_clickAccess", _clickAccess);
  out.field("animationEnded", animationEnded);
  out.field("firstTime", firstTime);
  out.field("activateAcc", activateAcc);
  out.field("deltaX", deltaX);
  out.field("deltaY", deltaY);
  out.field("sensibilityVal", sensibilityVal);
  out.field("scale", scale);
  out.field("posScale", posScale);
  out.field("sens", sens);
  // The story values are read from the source and the clip at the moment of the call, with 0 or
  // false when either is gone.
  out.field("storyPosition", audioSource ? audioSource->position() : 0.0f);
  out.field("storyLength", clip ? clip->length() : 0.0f);
  out.field("storyPlaying", audioSource ? audioSource->isPlaying() : false);
}

}  // namespace sw::listening
