#include "scenes/listening_scene.h"

#include <algorithm>
#include <string>

#include "core/palette.h"
#include "decorations/line.h"
#include "decorations/meta_script.h"
#include "listening/ecoute_page_controller.h"
#include "listening/narration_caption.h"
#include "listening/sleep_timer.h"
#include "navigation/back_key.h"
#include "platform/ui/canvas.h"
#include "scenes/kit/page_builder.h"

namespace sw::scenes {

namespace {
constexpr const char* kArt = "textures/ui/listening/";
std::string art(const char* name) { return std::string(kArt) + name + ".png"; }

// The night light's blobs: start place and size in the blobs' space (one unit is kBlobUnit canvas units),
// their shape, and a tone that the blob layer mixes where they meet.
struct NightBlob {
  float x, y, size;
  const char* shape;
  Color tone;
};
constexpr float kBlobUnit = 110;
// The page opens from this colour and its background is lit from it.
constexpr const char* kNightBlue = "1c1f4a";
// The caption's middle and height, above the play button.
constexpr float kCaptionY = 910;
constexpr float kCaptionHeight = 210;
// Room between the caption's pill and its label, across and up or down.
constexpr Vec2 kCaptionInset{90, 34};
// Room kept for the controls and the caption below the characters, and for the title above them.
constexpr float kBelow = kCaptionY + kCaptionHeight / 2 + 20;
constexpr float kAbove = 640;
// A character's picture: its full size, and the least it shrinks to where the screen is short.
constexpr float kCharacterSize = 660;
constexpr float kCharacterMin = 300;
// The page's column at full size: the title, the characters, the caption and the controls.
constexpr float kFullHeight = kAbove + kCharacterSize + kBelow;
// The progress row is drawn smaller than the row's own units, so that the grown knob at either end stays on
// the screen: the wide row spans x -806 to 794 and the knob reaches 52 beyond each end.
constexpr float kRowScale = 0.87f;
constexpr float kRowShift = 5;
const NightBlob kBlobs[] = {
    {-2.2f, 4.6f, 5.0f, "metaball", {1, 1, 1, 1}},
    {2.0f, 3.0f, 6.0f, "bean", {0.82f, 0.86f, 1, 1}},
    {-1.6f, 0.6f, 6.6f, "metaball", {0.9f, 0.9f, 1, 1}},
    {2.4f, -1.2f, 5.4f, "metaball", {1, 1, 1, 1}},
    {-2.0f, -3.8f, 6.2f, "bean", {0.78f, 0.82f, 1, 1}},
    {1.2f, -5.8f, 5.0f, "metaball", {0.92f, 0.92f, 1, 1}},
    {0.4f, 6.8f, 4.6f, "bean", {1, 1, 1, 1}},
    {-3.0f, -7.4f, 4.8f, "metaball", {0.86f, 0.88f, 1, 1}},
    {3.2f, 7.8f, 4.2f, "metaball", {0.8f, 0.84f, 1, 1}},
};

using listening::EcoutePageController;

// The background: a deep night blue lit by glows of the two theme colours from opposite sides; large
// enough to cover the screen at any angle while it turns.
void buildBackground(PageBuilder& b, Node* canvas, EcoutePageController* page) {
  auto gradient = b.rect("gradient", canvas).size(4200, 4200);
  b.gradient("night", gradient).stretch().colors(hex(kNightBlue), hex("2b2460"));
  auto glow0 =
      b.gradient("gradientColor0", gradient).stretch().colors(hex("ffffff70"), hex("ffffff00")).angle(0);
  auto glow1 =
      b.gradient("gradientColor1", gradient).stretch().colors(hex("ffffff00"), hex("ffffff60")).angle(60);
  page->gradient = gradient.node();
  page->gradientColor0 = glow0.get();
  page->gradientColor1 = glow1.get();

  // A tap anywhere on the page brings the controls back.
  b.image("tapArea", canvas).stretch().color(Color{1, 1, 1, 0}).onClick(&EcoutePageController::onClick);
}

// The night light: soft shapes in the theme colour, merged into one liquid surface with the dark rim.
void buildNightLight(PageBuilder& b, Node* canvas, EcoutePageController* page) {
  auto light = b.blobLayer("nightLight", canvas).stretch().threshold(0.5f).outline(12);
  auto space = b.rect("blobSpace", light).size(0, 0).scale(kBlobUnit);
  auto content = b.rect("metaballsContent", space).size(0, 0);
  page->metaballsContent = content.node();
  int i = 0;
  for (const NightBlob& place : kBlobs) {
    auto blob = b.rect("blob" + std::to_string(i++), content).size(1, 1).at(place.x, place.y);
    auto shape =
        blob.builder().image("shape", blob, art(place.shape)).size(place.size, place.size).raycast(false);
    shape.get()->color = place.tone;
    shape.add<decorations::metaScript>()->speed = 1.2f;
    page->metaballs.push_back(blob.node());
  }
}

// The characters, and the cloud that hides them while the controls come back. Between the title and the
// caption, whatever the screen's height: on a short screen (3:4) they shrink with the controls (`fit`).
void buildCharacters(PageBuilder& b, Node* canvas, EcoutePageController* page, float fit) {
  auto heroes = b.rect("characters", canvas)
                    .anchors({0, 0}, {1, 1})
                    .size(0, -(kBelow + kAbove) * fit)
                    .at(0, (kBelow - kAbove) * fit / 2);
  float room = ui::Canvas::rootOf(*heroes.node())->size().y - (kBelow + kAbove) * fit;
  float size = std::clamp(room, kCharacterMin, kCharacterSize);
  auto character = b.image("character", heroes).size(size, size).raycast(false).active(false);
  auto second = b.image("secondCharacter", heroes).size(size, size).raycast(false).active(false);
  page->character = character.get();
  page->secondCharacter = second.get();
  float coverSize = 1000 * size / kCharacterSize;
  auto cover = b.image("caracterHideLayer", heroes, art("cover")).size(coverSize, coverSize).color("a99dcf");
  cover.raycast(false).active(false);
  page->caracterHideLayer = cover.get();
}

// The title on its pill at the top of the controls.
void buildTitle(PageBuilder& b, Node* controls, EcoutePageController* page, float fit) {
  auto titleBox = b.image("titleFrame", controls, art("frame"))
                      .size(1300, 280)
                      .anchor(anchor::kTop)
                      .at(0, -470 * fit)
                      .scale(fit, fit, 1);
  titleBox.color("f6f2ff").raycast(false);
  auto title = b.text("title", titleBox)
                   .font("Comfortaa Bold")
                   .fontSize(76)
                   .color(core::palette::kInk)
                   .align(ui::TextAlignment::Center)
                   .stretch(40)
                   .raycast(false);
  page->title = title.get();
}

// The sentence being read, on its own pill above the controls; hidden with them in the night light.
void buildCaption(PageBuilder& b, Node* canvas, Node* controls, EcoutePageController* page, float fit) {
  auto captionFrame = b.image("captionFrame", controls, art("frame"))
                          .size(1360, kCaptionHeight)
                          .anchor(anchor::kBottom)
                          .at(0, kCaptionY * fit)
                          .scale(fit, fit, 1)
                          .color("f6f2ffee")
                          .raycast(false);
  // The stroke under the word spoken, under the label.
  auto mark = b.image("captionMark", captionFrame, "textures/ui/reading/wordMark.png")
                  .size(10, 10)
                  .raycast(false)
                  .active(false);
  // The label keeps clear of the pill's round ends: its lines never reach the rim.
  auto captionText = b.text("caption", captionFrame)
                         .font("Comfortaa Bold")
                         .fontSize(56)
                         .color(core::palette::kInk)
                         .align(ui::TextAlignment::Center)
                         .stretch(kCaptionInset.y)
                         .raycast(false);
  captionText.rect()->setSizeDelta({-2 * kCaptionInset.x, -2 * kCaptionInset.y});
  auto* caption = canvas->addComponent<listening::NarrationCaption>();
  caption->page = page;
  caption->frame = captionFrame.node();
  caption->caption = captionText.get();
  caption->mark = mark.get();
}

// Play and pause, the progress row and the times, on their sheet at the bottom.
void buildPlayback(PageBuilder& b, Node* controls, EcoutePageController* page, float fit) {
  auto panel = b.rect("controlsPanel", controls)
                   .size(1536, 760)
                   .anchor(anchor::kBottom)
                   .pivot(0.5f, 0)
                   .at(0, 60 * fit)
                   .scale(fit, fit, 1);
  // A sheet wider than the screen, so the row's first and last points sit well inside it (at any `fit`).
  b.image("controlsFrame", panel, art("frame"))
      .size(1700 / fit, 620)
      .anchor(anchor::kBottom)
      .pivot(0.5f, 0)
      .at(0, -100)
      .color("f6f2ff")
      .raycast(false);
  // The finger drags along the row to seek; the story is silent while it is down.
  b.image("progressArea", panel)
      .size(1536, 320)
      .anchor(anchor::kBottom)
      .pivot(0.5f, 0)
      .at(0, 0)
      .color(Color{1, 1, 1, 0})
      .on(ui::PointerEventKind::Down, &EcoutePageController::onTouchBegin)
      .on(ui::PointerEventKind::Up, &EcoutePageController::onTouchEnd)
      .on(ui::PointerEventKind::Drag, &EcoutePageController::ondrag);
  auto point = b.image("Point", panel, art("point")).size(2.6f, 2.6f).raycast(false).asTemplate();
  auto row = b.rect("line", panel).size(1536, 10).anchor(anchor::kBottom).at(kRowShift, 250).scale(kRowScale);
  auto* line = row.add<decorations::Line>();
  line->Point = point.node();
  line->container = row.node();
  page->line = line;
  auto times = [&](const char* name, ui::TextAlignment align, float x) {
    return b.text(name, panel, name == std::string("leftTime") ? "0:00" : "/ 0:00")
        .font("Comfortaa Bold")
        .fontSize(64)
        .color(core::palette::kInk)
        .align(align)
        .size(520, 110)
        .anchor(anchor::kBottom)
        .at(x, 110)
        .raycast(false);
  };
  // The two labels read as one "0:12 / 1:30": a space's width between them.
  page->leftTime = times("leftTime", ui::TextAlignment::Right, -268).get();
  page->rightTime = times("rightTime", ui::TextAlignment::Left, 268).get();
  auto playButton = [&](const char* name, const char* icon) {
    auto btn = b.button(name, panel)
                   .bg(art("button"))
                   .themeColor()
                   .size(330, 330)
                   .anchor(anchor::kBottom)
                   .at(0, 530);
    btn.iconImage().sprite(art(icon)).color(core::palette::kInk).anchor(anchor::kCenter).size(170, 170);
    return btn.get();
  };
  page->play = playButton("play", "play");
  page->pause = playButton("pause", "pause");
}

// The way back, and the transition the page opens from: the night blue alone (a white layer under it would
// show as a milky haze).
void buildLeaving(PageBuilder& b, Node* canvas, ui::Camera* cam, EcoutePageController* page) {
  auto back = b.button("back", canvas).bg(art("button")).color("f6f2ff").transition(cam).size(220, 220);
  back.anchor(anchor::kTopLeft).at(150, -170);
  back.iconImage().sprite(art("back")).anchor(anchor::kCenter).size(130, 130);
  page->back = back.get();
  // The back key goes back as the page's back button does.
  b.node("BackKey")->addComponent<navigation::BackKey>()->buttons = {page->back};

  navigation::TransitionObjects t = b.transitionObjects(
      canvas,
      {.mainCamera = cam, .whiteLayerShown = false, .colorLayerShown = true, .colorLayer = hex(kNightBlue)});
  page->transitionArtefact = t.transitionArtefact;
  page->transitionCircle = t.transitionCircle;
  page->whiteLayer = t.whiteLayer;
  page->transitionColor = t.transitionColor;
  page->transitionTime = t.transitionTime;
}

// The sleep timer's black veil, over everything the page draws; it takes the touch that wakes the page.
void buildSleepTimer(PageBuilder& b, Node* canvas, EcoutePageController* page) {
  auto veil = b.image("sleepVeil", canvas).stretch().color(Color{0, 0, 0, 0}).raycast(false).active(false);
  auto* timer = b.node("SleepTimer", canvas)->addComponent<listening::SleepTimer>();
  Watch<listening::SleepTimer> wake(timer);
  veil.on(ui::PointerEventKind::Down, [wake](Node&, const ui::PointerEventData&) {
    if (wake) wake->onVeilPressed();
  });
  timer->page = page;
  timer->veil = veil.get();
}

}  // namespace

void buildListening(Scene& scene) {
  PageBuilder b(scene);
  b.coreObjects();
  ui::Camera* cam = b.mainCamera();
  auto canvas = b.canvas("Canvas").camera(cam);
  auto* page = canvas.add<EcoutePageController>();
  page->mainCamera = cam;

  buildBackground(b, canvas, page);
  buildNightLight(b, canvas, page);
  // On a screen shorter than the page's column (3:4), the title, the caption and the controls are drawn
  // smaller by the same factor as the characters, which keep most of their size.
  const float fit = std::min(1.0f, ui::Canvas::rootOf(*canvas.node())->size().y / kFullHeight);
  buildCharacters(b, canvas, page, fit);
  // The controls: the title at the top, the caption, play and pause, the progress row and the times below.
  auto controls = b.rect("contols", canvas).stretch();
  page->contols = controls.node();
  buildTitle(b, controls, page, fit);
  buildCaption(b, canvas, controls, page, fit);
  buildPlayback(b, controls, page, fit);
  buildLeaving(b, canvas, cam, page);
  buildSleepTimer(b, canvas, page);
}

}  // namespace sw::scenes
