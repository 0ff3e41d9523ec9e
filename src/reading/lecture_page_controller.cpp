/*
 * Runs the reading page: it requests the story and the character pictures, wires the back button
 * and the theme switch, and uncovers the page once the text is laid out. Start-up only sends the
 * requests; the story callback checks the record, fills the panel and then starts the reveal, so a
 * failed load leaves the page covered. The two theme methods are mirror images driven by the
 * switch, and share the three colours set at start-up.
 */
#include "reading/lecture_page_controller.h"

#include "core/content_records.h"
#include "core/palette.h"
#include "core/scene_assets.h"
#include "core/scene_ids.h"
#include "core/shared_object.h"
#include "core/tools.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/reference_check.h"
#include "platform/engine/scene.h"
#include "platform/json/json.h"
#include "platform/tween/node_tweens.h"
#include "platform/ui/ui_tweens.h"

namespace sw::reading {
namespace {
// The dark theme's colour for right, left and top.
constexpr Color kBlack{0, 0, 0, 1};
}  // namespace

// Gathered anew for each transition, the reveal after loading and the leave by the back button, so
// both work on the same scene objects.
navigation::TransitionObjects LecturePageController::transitionObjects() const {
  navigation::TransitionObjects o;
  o.mainCamera = mainCamera;
  o.transitionArtefact = transitionArtefact;
  o.transitionCircle = transitionCircle;
  o.whiteLayer = whiteLayer;
  return o;
}

void LecturePageController::onStart() {
  // The references not named here are optional, and their uses below are guarded by a test.
  checkReferences(*this)
      .require("panel", panel)
      .require("back", back)
      .require("lightSetting", lightSetting)
      .require("whiteLayer", whiteLayer)
      .require("background", background);
  // The page starts in its light look: son visible, sonneg hidden. The theme methods crossfade the
  // two.
  if (sonneg) ui::fadeTo(sonneg.get(), 0, 0);
  core::Tools* tools = core::Tools::Instance();
  if (tools) tools->trackGAScreen("Lecture page");
  audioSource = sound_.initSound(node());
  playSound(core::paths::kReverseButton, false);
  // These must be set before the back button and the switch are tinted below, and before a theme
  // method can run. They replace whatever values the fields held.
  night = core::SharedObject::hexToRgb(core::palette::kInk);
  nightMarieLouise = core::SharedObject::hexToRgb("0b0b0bff");
  day = Color::white();
  // The log's mark of the story the page is about to load, by asset id.
  log::info("Json: ", core::SharedObject::currentAssetId());
  // Without the tools no story is requested, onStory() does not run from here and the page stays
  // covered.
  if (tools) {
    tools->loadResourceJson(core::paths::story(core::SharedObject::currentAssetId()),
                            whileAlive(&LecturePageController::onStory));
  }
  if (back) {
    back->onTransition(whileAlive([](LecturePageController* self) {
      if (core::Tools* t = core::Tools::Instance()) t->trackGAEvent("Bouton", "Back Liseuse");
      LecturePageController* page = self;
      navigation::transitions::bubbleLeave(
          page->scene(), page->transitionObjects(), navigation::transitions::Page::Reading,
          core::scene::kChoice, [page](const std::string& path, bool loop) { page->playSound(path, loop); });
    }));
    back->initIcoColor(night, -1);
  }
  // The switch starts in the light state, and its first toggle runs the stateOff() callback: that
  // is why the dark theme goes there and the light one to stateOn().
  if (lightSetting) {
    lightSetting->changeColor(night);
    lightSetting->stateOn(whileAlive(&LecturePageController::lightTheme));
    lightSetting->stateOff(whileAlive(&LecturePageController::darkTheme));
  }
  showCharacter(character.get(), core::SharedObject::currentTargetId());
  // Two characters stand side by side at world x -110 and 110, keeping their own height and depth;
  // the second shows the previous target. With another count the first stays where the scene put
  // it and the second gets no picture here.
  if (core::SharedObject::characterNumber() == 2) {
    auto moveX = [](ui::Image* img, float x) {
      if (!img) return;
      Vec3 p = img->node().worldPosition();
      img->node().setWorldPosition({x, p.y, p.z});
    };
    moveX(character.get(), -110);
    moveX(secondCharacter.get(), 110);
    showCharacter(secondCharacter.get(), core::SharedObject::oldTargetId());
  }
  // The bulge is set first so that the tween has it as its starting point and settles from there
  // to rest.
  if (mainCamera) {
    mainCamera->setDistortion(navigation::transitions::kBulged);
    ui::distortionTo(mainCamera.get(), navigation::transitions::kResting, 0.5f, 0.3f)
        .setEase(Ease::OutBounce);
  }
}

void LecturePageController::showCharacter(ui::Image* image, int targetId) {
  core::Tools* tools = core::Tools::Instance();
  if (!image || !tools) return;
  // The picture arrives by callback, when the image may already be gone; the watch then reads as
  // null and nothing is touched.
  Watch<ui::Image> target(image);
  tools->loadResourceTexture(core::paths::characterPicture(targetId), 4, 4,
                             [target](const std::shared_ptr<Texture>& tex) {
                               if (!target || !tex) return;
                               // A copy, so that the pivot set below does not change the sprite
                               // fromTexture() returned.
                               auto sprite = std::make_shared<ui::Sprite>(*ui::Sprite::fromTexture(tex));
                               sprite->pivot = {0, 0};
                               target->sprite = sprite;
                             });
}

void LecturePageController::onStory(const std::string& json) {
  core::Histoire story;
  const std::string what = core::paths::story(core::SharedObject::currentAssetId());
  // The checks run from cheapest to most specific, and each failure returns before the reveal. The
  // text is tested for emptiness only once the record has been read.
  if (json.empty() || !readJsonRecord(json, story, what)) {
    log::warn("LecturePageController: ", what, " is not a story record; the page stays covered");
    return;
  }
  if (story.texte.empty()) {
    log::warn("LecturePageController: ", what, " holds no story text; the page stays covered");
    return;
  }
  // A story no pack would hold would freeze the page for seconds while it is laid out.
  if (std::string problem = core::storyBeyondLimits(story); !problem.empty()) {
    log::warn("LecturePageController: ", what, " holds ", problem, "; the page stays covered");
    return;
  }
  if (!panel) return;
  // The layout comes before the reveal, so that the page is uncovered with its text in place.
  // Without a panel there is nothing to uncover.
  panel->init(story.titre, story.texte, story.words, story.bubbles);
  storyLoaded_ = true;
  navigation::transitions::revealAfterStory(transitionObjects());
}

void LecturePageController::playSound(const std::string& path, bool loop) { sound_.playSound(path, loop); }

void LecturePageController::logClipLength(const audio::AudioClipPtr& clip) {
  if (clip) log::info("clip length: ", clip->length());
}

// Starts from the given colour, not from the one the image has, so each caller must pass the
// colour the other theme left. A null image is ignored, which lets callers pass unchecked
// references.
void LecturePageController::changeColorElement(Color from, Color to, ui::Image* image, float time) {
  if (!image) return;
  image->renewMaterial().color = from;
  ui::materialColorTo(image, to, time);
}

// Reverses darkTheme() pair by pair: the background goes from nightMarieLouise to day here and
// from day to nightMarieLouise there. A part added to one method needs its counterpart in the
// other.
void LecturePageController::lightTheme() {
  const float t = colorTransitionTime;
  if (core::Tools* tools = core::Tools::Instance()) tools->trackGAEvent("Bouton", "Mode Nuit Liseuse");
  // night has two roles: the colour of text and icons on the light page, and the tint of elements
  // on the dark one.
  if (panel) panel->changeColor(night);
  if (panel) panel->setSheetColor(day, t);
  if (back) back->initIcoColor(night, t);
  if (lightSetting) lightSetting->changeColor(night);
  changeColorElement(nightMarieLouise, day, background.get(), t);
  // The dark theme turned these from white to grey: they go back, so that two toggles restore the page.
  for (auto& e : elements) changeColorElement(night, day, e.get(), t);
  // colorTo() is given no starting colour, unlike changeColorElement(), so these two need only
  // their target.
  if (right) ui::colorTo(right.get(), day, t);
  if (left) ui::colorTo(left.get(), day, t);
  changeColorElement(kBlack, day, top.get(), t);
  changeColorElement(nightMarieLouise, day, _panel.get(), t);
  if (sonneg) ui::fadeTo(sonneg.get(), 0, t);
  if (son) ui::fadeTo(son.get(), 1, t);
}

// Runs on the switch's first toggle. The panel's text, the back icon and the switch icon turn to
// day, to stand out against the darkened sheet and background.
void LecturePageController::darkTheme() {
  const float t = colorTransitionTime;
  if (panel) panel->changeColor(day);
  if (panel) panel->setSheetColor(nightMarieLouise, t);
  if (back) back->initIcoColor(day, t);
  if (lightSetting) lightSetting->changeColor(day);
  changeColorElement(day, nightMarieLouise, background.get(), t);
  for (auto& e : elements) changeColorElement(day, night, e.get(), t);
  if (right) ui::colorTo(right.get(), kBlack, t);
  if (left) ui::colorTo(left.get(), kBlack, t);
  changeColorElement(day, kBlack, top.get(), t);
  changeColorElement(day, nightMarieLouise, _panel.get(), t);
  if (sonneg) ui::fadeTo(sonneg.get(), 1, t);
  if (son) ui::fadeTo(son.get(), 0, t);
}

void LecturePageController::onDestroy() {
  core::SceneAssets::of(scene()).releaseUnreferenced();
  // Either watch may be empty, because the scene lacks the image or it is already gone. The
  // component is destroyed through its own node, and the node itself stays.
  if (character) character->node().destroyComponent(character.get());
  if (secondCharacter) secondCharacter->node().destroyComponent(secondCharacter.get());
}

// sound_ and storyLoaded_ are not visited. The three theme colours are, but onStart() sets them
// again.
void LecturePageController::visitFields(FieldVisitor& v) {
  v.field("panel", panel);
  v.field("_panel", _panel);
  v.field("back", back);
  v.field("lightSetting", lightSetting);
  v.field("character", character);
  v.field("secondCharacter", secondCharacter);
  v.field("whiteLayer", whiteLayer);
  v.field("background", background);
  v.field("elements", elements);
  v.field("right", right);
  v.field("left", left);
  v.field("top", top);
  v.field("mainCamera", mainCamera);
  v.field("transitionArtefact", transitionArtefact);
  v.field("transitionCircle", transitionCircle);
  v.field("son", son);
  v.field("sonneg", sonneg);
  v.field("night", night);
  v.field("day", day);
  v.field("nightMarieLouise", nightMarieLouise);
  v.field("colorTransitionTime", colorTransitionTime);
  v.field("audioSource", audioSource);
}

}  // namespace sw::reading
