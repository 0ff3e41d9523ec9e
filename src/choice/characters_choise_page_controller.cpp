/*
 * Runs the page shown once one or two characters have been chosen: it loads their sprite sheets,
 * finds the matching title and offers two ways on, reading or listening, plus a way back home.
 * onStart puts everything in its hidden starting state, then asks for the titles and schedules
 * startAnim, which brings the page in. SharedObject carries the choice in (target ids, character
 * ids, their number) and the asset id of the title found out to later pages. The page is left
 * through bubbleTransition or goTo, and the sheets are disposed either on the way out or in
 * onDestroy.
 */
#include "choice/characters_choise_page_controller.h"

#include "core/page_sound.h"
#include "core/palette.h"
#include "core/scene_ids.h"
#include "core/shared_object.h"
#include "core/tools.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/reference_check.h"
#include "platform/tween/node_tweens.h"
#include "platform/ui/ui_tweens.h"

namespace sw::choice {

navigation::TransitionObjects CharactersChoisePageController::transitionObjects() const {
  navigation::TransitionObjects o;
  o.mainCamera = mainCamera;
  o.transitionArtefact = transitionArtefact;
  o.transitionCircle = transitionCircle;
  o.whiteLayer = whiteLayer;
  o.background = background;
  return o;
}

// The order matters: the number of characters is settled before the titles are requested and
// startAnim is scheduled, because onJsonLoaded and startAnim both branch on towCharacters.
// References dereferenced here are still tested one by one, so a missing one costs only its own
// part of the page.
void CharactersChoisePageController::onStart() {
  checkReferences(*this)
      .require("characterAnimation", characterAnimation)
      .require("secondeCharacterAnimation", secondeCharacterAnimation)
      .require("title", title)
      .require("background", background)
      .require("whiteLayer", whiteLayer)
      .require("lecture", lecture)
      .require("ecoute", ecoute)
      .require("lectureTexte", lectureTexte)
      .require("ecouteTexte", ecouteTexte)
      .require("back", back)
      .require("transitionArtefact", transitionArtefact)
      .require("transitionCircle", transitionCircle)
      .require("mainCamera", mainCamera);
  core::Tools* tools = core::Tools::Instance();
  if (tools) tools->trackGAScreen("Choix personnages page");
  initSound();

  // Scale zero hides these until startAnim scales the back button and the title up. The second
  // character gets a visible scale only in the two-character branch below, so with a single
  // character it stays hidden.
  for (Node* n :
       {back ? &back->node() : nullptr, title ? &title->node() : nullptr, secondeCharacterAnimation.get()})
    if (n) n->setLocalScale({0, 0, 0});
  // Waits far to the right; with two characters startAnim slides it from x 700 to x 110.
  if (secondeCharacterAnimation) secondeCharacterAnimation->setLocalPosition({700, 325, -75});

  loadCharacter(characterAnimation.get(), core::SharedObject::currentTargetId(), tpsCharacter, tpmCharacter);

  // Both inactive and faded out: startAnim has to undo both, activating the node and fading it to
  // 1.
  for (navigation::btnScript* b : {ecoute.get(), lecture.get()}) {
    if (!b) continue;
    b->node().setActive(false);
    b->fade(0, 0, 0);
  }
  for (ui::Text* t : {lectureTexte.get(), ecouteTexte.get()})
    if (t) ui::fadeTo(t, 0, 0);

  // Unlike the two mode buttons, back plays its own sound and leaves through goTo, which releases
  // the sheets on the way.
  if (back) {
    back->initIcoColor(core::SharedObject::hexToRgb(core::palette::kInk), -1);
    back->onClickCallBack(whileAlive([](CharactersChoisePageController* self) {
      if (core::Tools* t = core::Tools::Instance()) t->trackGAEvent("Bouton", "Back Choix Mode");
      self->playSound(core::paths::kMiniButton, false);
      self->goTo(core::scene::kHome);
    }));
  }
  if (lecture)
    lecture->onTransition(whileAlive([](CharactersChoisePageController* self) {
      if (core::Tools* t = core::Tools::Instance()) t->trackGAEvent("Bouton", "Lecture");
      self->bubbleTransition(core::scene::kReading);
    }));
  if (ecoute)
    ecoute->onTransition(whileAlive([](CharactersChoisePageController* self) {
      if (core::Tools* t = core::Tools::Instance()) t->trackGAEvent("Bouton", "Audio");
      self->bubbleTransition(core::scene::kListening);
    }));

  // The second character is the previously chosen one, so it is loaded from the old target id. Its
  // scale of 600 replaces the zero set above, hence this must come after the hiding loop.
  if (core::SharedObject::characterNumber() == 2) {
    towCharacters = true;
    loadCharacter(secondeCharacterAnimation.get(), core::SharedObject::oldTargetId(), tpsSecondeCharacter,
                  tpmSecondeCharacter);
    for (Node* n : {characterAnimation.get(), secondeCharacterAnimation.get()})
      if (n) n->setLocalScale({600, 600, 1});
    // Holds only until startAnim runs, which moves the title to y -400 before its entrance.
    if (title) title->node().setLocalPosition({0, -300, 0});
  }

  if (transitionArtefact) {
    Node& blob = transitionArtefact->node();
    // Turns the blob by a random 0 to 45 degrees on top of the rotation it already has, so the
    // transition shape varies between visits.
    blob.setLocalRotation(blob.localRotation() * Quat::fromEulerZ(engine().random().range(0.0f, 45.0f)));
  }

  if (tools) {
    tools->loadResourceJson(core::paths::kTitles, whileAlive(&CharactersChoisePageController::onJsonLoaded));
    // The entrance waits for one frame's time. Without the services object it is never scheduled,
    // so title, back and the mode buttons stay hidden.
    core::delayFor(*this, engine().deltaTime(), whileAlive(&CharactersChoisePageController::startAnim));
  } else {
    log::error("CharactersChoisePageController: no services object; the page stays still");
  }
  // The white cover fades out and the distortion settles.
  navigation::transitions::arrive(scene(), transitionObjects(),
                                  navigation::transitions::Page::CharacterChoice);
}

// Fills the two watches passed in, which releaseSheets later uses to dispose the sheets. The
// target id t selects the atlas, the frame names and the entry of texturePackerData.
void CharactersChoisePageController::loadCharacter(Node* animation, int t, Watch<TexturePackerSprite>& sprite,
                                                   Watch<TexturePackerMovieClip>& clip) {
  if (!animation) return;
  sprite = animation->getComponent<TexturePackerSprite>();
  clip = animation->getComponent<TexturePackerMovieClip>();
  if (!sprite || !clip) {
    log::error("CharactersChoisePageController: ", animation->path(), " has no sprite-sheet player");
    return;
  }
  // For a target outside the table the default-constructed data is used: the error is logged and
  // the sheet is still initialised.
  core::TexturePackerData data;
  if (t >= 0 && size_t(t) < texturePackerData.size())
    data = texturePackerData[size_t(t)];
  else
    log::error("CharactersChoisePageController: no texturePackerData for target ", t);
  // Target 3 gives "3_{n}.png", with {n} left in the name as the frame placeholder.
  clip->imageName = std::to_string(t) + "_{n}.png";
  clip->end = data.animationSize;
  sprite->init(core::paths::atlasPattern(t), data.jsonCount);
}

void CharactersChoisePageController::initSound() {
  audioSourceMusic = music_.initSound(node());
  music_.playSound(core::paths::kReverseButton, false);
}

void CharactersChoisePageController::onAudioHomeLoaded(const audio::AudioClipPtr& clip, bool loop) {
  music_.onAudioLoaded(clip, loop);
}

// Asks for the clip and returns; onAudioLoaded plays it when it is delivered. Also handed to
// bubbleLeave as its sound callback.
void CharactersChoisePageController::playSound(const std::string& path, bool loop) {
  core::Tools* tools = core::Tools::Instance();
  if (!tools) {
    log::warn("CharactersChoisePageController: no services object for ", path);
    return;
  }
  tools->loadResourceAudio(path, whileAlive(&CharactersChoisePageController::onAudioLoaded), loop);
}

void CharactersChoisePageController::onAudioLoaded(const audio::AudioClipPtr& clip, bool /*loop*/) {
  // Every effect on a source of its own, so that they overlap; played once whatever was asked.
  audioSource = core::addAudioSource(node());
  core::playOn(audioSource.get(), clip, false, 1.0f);
}

// A pair is looked up in both orders, since the titles may list it either way: current 3 and old 5
// try "3_5" and "5_3". With one character id0 is just "3" and id1 stays empty. When nothing
// matches, the title is set to an empty text.
void CharactersChoisePageController::onJsonLoaded(const std::string& json) {
  core::readTitles(json, titresClass);
  std::string id0, id1;
  const int current = core::SharedObject::currentCharacterId(), old = core::SharedObject::oldCharacterId();
  if (towCharacters) {
    id0 = std::to_string(current) + "_" + std::to_string(old);
    id1 = std::to_string(old) + "_" + std::to_string(current);
  } else {
    id0 = std::to_string(current);
  }
  std::string text = lookingForTitle(id0, id1);
  if (text.empty())
    log::warn("CharactersChoisePageController: no title for ", id0, id1.empty() ? "" : " or ", id1);
  if (title) title->setText(text);
}

// Besides returning the text, the first match stores its asset id in SharedObject; without a match
// the asset id there is left as it was.
std::string CharactersChoisePageController::lookingForTitle(const std::string& id0, const std::string& id1) {
  for (const core::Title& t : titresClass.titres) {
    if (t.id == id0 || t.id == id1) {
      core::SharedObject::setCurrentAssetId(t.assetid);
      return t.text;
    }
  }
  return "";
}

void CharactersChoisePageController::startAnim() {
  const float T = transitionSpeed;
  if (characterAnimation) characterAnimation->setLocalPosition({0, 325, 0});
  if (title) title->node().setLocalPosition({0, -400, 0});
  if (back) anim::scaleTo(&back->node(), {1.3f, 1.3f, 1}, T, 0.6f).setEase(Ease::OutBack);
  if (title) {
    // A zero-length tween whose completion starts the rest of the entrance. Everything that
    // reveals the mode buttons hangs on it, so without a title they never appear.
    anim::scaleTo(&title->node(), {1, 1, 1}, 0)
        .onComplete(whileAlive([T](CharactersChoisePageController* self) {
          auto& page = *self;
          // With two characters this move would hold the first one in the middle, over the move that puts it
          // beside the other, and let it jump there when it ends; it stays still anyway, so it is left out.
          if (page.characterAnimation && !page.towCharacters)
            anim::moveLocal(page.characterAnimation.get(), {0, 325, 0}, T * 2.5f).setEase(Ease::InOutExpo);
          if (page.title)
            anim::moveLocal(&page.title->node(), {0, -130, 0}, T * 2.5f, 0.05f).setEase(Ease::InOutExpo);
          if (page.lecture)
            anim::moveLocal(&page.lecture->node(), {-130, -990, 1}, T * 1.5f, 0.3f).setEase(Ease::InOutExpo);
          if (page.ecoute)
            anim::moveLocal(&page.ecoute->node(), {130, -990, 1}, T * 1.5f, 0.3f).setEase(Ease::InOutExpo);
          // The buttons are already under way when they become visible: their moves start after
          // 0.3 s, while activation and fade-in come at 0.5 s. The labels follow half a second
          // later and are fully shown at about 1.5 s.
          core::delayFor(*self, 0.5f, self->whileAlive([T](CharactersChoisePageController* self) {
            auto& p = *self;
            for (navigation::btnScript* b : {p.ecoute.get(), p.lecture.get()}) {
              if (!b) continue;
              b->node().setActive(true);
              b->fade(1, T * 1.5f, 0);
            }
            for (ui::Text* t : {p.lectureTexte.get(), p.ecouteTexte.get()})
              if (t) ui::fadeTo(t, 1, 0.5f, 0.5f);
          }));
        }));
  }
  // The first character moves to the left at 2 s and the second comes in on the right at 2.2 s,
  // together with its sound. The first one's sound is requested at once.
  if (towCharacters) {
    if (characterAnimation)
      anim::moveLocal(characterAnimation.get(), {-110, 300, -60}, T, 2).setEase(Ease::OutBack);
    if (secondeCharacterAnimation)
      anim::moveLocal(secondeCharacterAnimation.get(), {110, 300, -60}, T, 2.2f).setEase(Ease::OutBack);
    playSound(core::paths::characterSound(core::SharedObject::currentCharacterId()), false);
    // Read now and captured by value, so the delayed sound belongs to this pair even if the shared
    // state changes meanwhile.
    const int old = core::SharedObject::oldCharacterId();
    core::delayFor(*this, 2.2f, whileAlive([old](CharactersChoisePageController* self) {
      self->playSound(core::paths::characterSound(old), false);
    }));
  } else {
    playSound(core::paths::characterSound(core::SharedObject::currentCharacterId()), false);
  }
}

// Leaves disposed unset, so the sheets are released by onDestroy on this path.
void CharactersChoisePageController::bubbleTransition(int sceneId) {
  navigation::transitions::bubbleLeave(scene(), transitionObjects(),
                                       navigation::transitions::Page::CharacterChoice, sceneId,
                                       whileAlive(&CharactersChoisePageController::playSound));
}

// Hands over two callbacks: one releases the sheets, the other sets disposed so that onDestroy
// does not release them again.
void CharactersChoisePageController::goTo(int id) {
  navigation::transitions::whiteOutLeave(
      scene(), transitionObjects(), id, whileAlive(&CharactersChoisePageController::releaseSheets),
      whileAlive([](CharactersChoisePageController* self) { self->disposed = true; }));
}

// With one character the second watch was never filled and is skipped.
void CharactersChoisePageController::releaseSheets() {
  for (TexturePackerSprite* s : {tpsCharacter.get(), tpsSecondeCharacter.get()})
    if (s) s->dispose();
}

void CharactersChoisePageController::onDestroy() {
  if (!disposed) releaseSheets();
  log::debug("CharactersChoisePageController: destroyed");
}

// The titles and the sheet table are not visited here; describe reports on them instead.
void CharactersChoisePageController::visitFields(FieldVisitor& v) {
  v.field("characterAnimation", characterAnimation);
  v.field("secondeCharacterAnimation", secondeCharacterAnimation);
  v.field("title", title);
  v.field("background", background);
  v.field("whiteLayer", whiteLayer);
  v.field("lecture", lecture);
  v.field("ecoute", ecoute);
  v.field("lectureTexte", lectureTexte);
  v.field("ecouteTexte", ecouteTexte);
  v.field("back", back);
  v.field("transitionArtefact", transitionArtefact);
  v.field("transitionCircle", transitionCircle);
  v.field("mainCamera", mainCamera);
  v.field("transitionSpeed", transitionSpeed);
  v.field("tpsCharacter", tpsCharacter);
  v.field("tpmCharacter", tpmCharacter);
  v.field("tpsSecondeCharacter", tpsSecondeCharacter);
  v.field("tpmSecondeCharacter", tpmSecondeCharacter);
  v.field("towCharacters", towCharacters);
  v.field("audioSourceMusic", audioSourceMusic);
  v.field("audioSource", audioSource);
  v.field("disposed", disposed);
}

// Writes the number of titles and two parallel lists in which index i belongs to target i, the
// same index loadCharacter uses.
void CharactersChoisePageController::describe(FieldSink& out) const {
  out.field("titres", int(titresClass.titres.size()));
  std::vector<int64_t> sizes, counts;
  for (const core::TexturePackerData& d : texturePackerData) {
    sizes.push_back(d.animationSize);
    counts.push_back(d.jsonCount);
  }
  out.field("animationSize", sizes);
  out.field("jsonCount", counts);
}

}  // namespace sw::choice
