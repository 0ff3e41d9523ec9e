// Scene 3, reading: the story on a white sheet, scrolling in a window under the wave line's strip, the heroes
// above the title, word bubbles over the text, sound blobs rising behind it to the wave line, the night
// switch, back and home buttons.
#include "scenes/reading_scene.h"

#include <string>

#include "core/palette.h"
#include "decorations/artefact_script.h"
#include "decorations/line.h"
#include "decorations/word_script.h"
#include "navigation/back_key.h"
#include "platform/audio/audio_source.h"
#include "platform/engine/texture.h"
#include "platform/ui/canvas.h"
#include "reading/big_meta_script.h"
#include "reading/check_box.h"
#include "reading/lecture_page_controller.h"
#include "reading/read_along.h"
#include "reading/text_controler.h"
#include "scenes/kit/page_builder.h"

namespace sw::scenes {
namespace {

constexpr const char* kArt = "textures/ui/reading/";
std::string art(const char* name) { return std::string(kArt) + name; }

// The story text: the style the content pipeline lays every story out with (word positions depend on it).
constexpr float kTextWidth = 1300;
constexpr float kTextSize = core::story::kReferenceTextSize;
// The text's rectangle is centred this far below the top of the content; its top is the content's top.
constexpr float kTextCentre = reading::TextControler::kWordOffset;
// The heroes rest at this world height when the scroll reference is met; the layout moves them with the text.
constexpr float kHeroesRest = 755;
constexpr float kHeroSize = 300;
// The title and the wave line's first place, under the heroes (they move with the text, above its window).
constexpr float kTitleUnderHeroes = -135;
constexpr float kLineUnderHeroes = -213;
// The halo of the page's texts, in em: the sheet's colour, opaque this far around every letter, then
// fading out over kTextHaloSoftness, so that a blob passing behind the text shows between the letters.
constexpr float kTextHalo = 0.09f;
constexpr float kTextHaloSoftness = 0.03f;

ButtonHandle roundButton(PageBuilder& b, const char* name, Node* parent, const char* icon, float size) {
  auto btn = b.button(name, parent).bg(art("button.png")).icon(art(icon)).themeColor().size(size, size);
  btn.iconImage().stretch(size * 0.2f);
  return btn;
}

// The page's frame: the background, its two sides and the sheet under the story.
struct Frame {
  ImageHandle background, left, right, sheet;
};

Frame buildFrame(PageBuilder& b, Node* canvas) {
  auto background = b.image("background", canvas, art("background.png")).stretch().raycast(false);
  auto left = b.image("left", canvas, art("left.png"))
                  .anchors({0, 0}, {0, 1})
                  .pivot(0, 0.5f)
                  .size(120, 0)
                  .raycast(false);
  auto right = b.image("right", canvas, art("right.png"))
                   .anchors({1, 0}, {1, 1})
                   .pivot(1, 0.5f)
                   .size(120, 0)
                   .raycast(false);
  auto sheet = b.image("_panel", canvas, art("paper.png")).anchors({0, 0}, {1, 1}).raycast(false);
  // The content check measures the bubbles against the sheet's sides.
  sheet.rect()->setSizeDelta({-2 * core::story::kSheetInset, -220});
  sheet.at(0, -130);
  return {background, left, right, sheet};
}

// The wave line first underlines the title, then settles at its place when the story has risen.
decorations::Line* buildWaveLine(PageBuilder& b, Node* heroes) {
  auto lineNode = b.rect("line", heroes).size(0, 0).at(0, kLineUnderHeroes);
  auto* line = lineNode.add<decorations::Line>();
  auto points = b.rect("container", lineNode).size(0, 0);
  auto point = b.image("Point", lineNode, art("point.png"))
                   .size(2.4f, 2.4f)
                   .color(core::palette::kInk)
                   .raycast(false)
                   .asTemplate();
  line->Point = point.node();
  line->container = points.node();
  // The wave spans the text's column at every screen ratio, well inside the sheet.
  line->rowHalfWidth = kTextWidth / 2;
  return line;
}

// The templates the story layout copies: a word bubble, a sound blob and its burst.
struct Templates {
  RectHandle word, blob;
  ImageHandle burst;
};

Templates buildTemplates(PageBuilder& b, Node* panelNode, Node* blobs) {
  auto word = b.rect("Word", panelNode).size(200, 104).asTemplate();
  auto* ws = word.add<decorations::wordScript>();
  auto wordBg = b.image("bg", word, art("bubble.png")).size(200, 104);
  auto wordRim = b.image("circle", word, art("bubbleRim.png")).size(200, 104).raycast(false);
  auto wordText = b.text("text", word, "")
                      .font("default")
                      .fontSize(kTextSize)
                      .color(core::palette::kInk)
                      .align(ui::TextAlignment::Center)
                      .size(1000, 104)
                      .raycast(false);
  wordText.get()->wordWrap = false;
  auto wordHead = b.image("head", word, "textures/ui/heads/0.png").size(110, 110).raycast(false);
  ws->bg = wordBg.get();
  ws->circle = wordRim.get();
  ws->text = wordText.get();
  ws->head = wordHead.get();
  word.on(ui::PointerEventKind::Down, &decorations::wordScript::onDown)
      .on(ui::PointerEventKind::Up, &decorations::wordScript::onUp)
      .on(ui::PointerEventKind::Click, &decorations::wordScript::onClick);

  auto blob = b.rect("BigMetaBall", blobs).size(44, 44).asTemplate();
  auto* bms = blob.add<reading::bigMetaScript>();
  blob.add<audio::AudioSource>()->setPlayOnStart(false);
  bms->bg = b.image("bg", blob, art("blob.png")).size(44, 44).raycast(false).get();

  auto burst = b.image("Artefact", blobs, art("burst.png")).size(64, 64).raycast(false).asTemplate();
  auto burstRing = b.image("circle", burst, art("ring.png")).stretch().raycast(false);
  burst.add<decorations::ArtefactScript>()->circle = burstRing.get();
  return {word, blob, burst};
}

// The night switch on the top band: the moon, the track and the knob with its sun and moon faces.
reading::CheckBox* buildNightSwitch(PageBuilder& b, Node* top) {
  auto switchNode = b.image("lightSetting", top)
                        .color(Color{1, 1, 1, 0})
                        .anchor(anchor::kTopRight)
                        // At least 64 pixels tall on a phone 540 pixels wide: a small finger finds it.
                        .size(340, 200)
                        .at(-215, -108);
  auto* sw = switchNode.add<reading::CheckBox>();
  auto ico = b.image("ico", switchNode, art("moon.png")).size(84, 84).at(-125, 0).raycast(false);
  // One track holds the knob at both ends of its travel (20 units either side, in the parts' units): the
  // knob's glow and the grey trail that stretch during a toggle stay inside it.
  auto knobs = b.rect("parts", switchNode).size(0, 0).at(40, 0).scale(2.0f);
  b.image("track", knobs, art("track.png")).size(124, 78).raycast(false);
  auto track =
      b.image("bg", knobs, art("knobGlow.png")).size(112, 112).at(-20, 0).scale(0.6f, 0.6f, 0).raycast(false);
  auto inner = b.image("bg_transition", knobs, art("trackInner.png"))
                   .size(104, 60)
                   .at(11, 2.2f)
                   .scale(0.77f, 0.4f, 0)
                   .raycast(false);
  auto knob =
      b.image("btnOn", knobs, art("knob.png")).size(150, 150).at(-20, 0).scale(0.4f, 0.4f, 0).raycast(false);
  auto rays = b.rect("btnOff", knob).size(150, 150);
  auto sun = b.image("rays", rays, art("sun.png")).stretch().raycast(false);
  auto face = b.image("offContent", knob, art("dot.png")).size(150, 150).raycast(false);
  auto moon = b.image("moonFace", knob, art("moonFace.png")).size(150, 150).raycast(false);
  moon.get()->setAlpha(0);
  sw->ico = ico.get();
  sw->btnOn = knob.get();
  sw->btnOff = rays.node();
  sw->offContent = face.get();
  sw->bg = track.get();
  sw->bg_transition = inner.get();
  sw->startFaces = {sun.get(), face.get()};
  sw->toggledFaces = {moon.get()};
  sw->useThemeColor = true;
  switchNode.on(ui::PointerEventKind::Click, &reading::CheckBox::onClick)
      .on(ui::PointerEventKind::BeginDrag, &reading::CheckBox::startDrag)
      .on(ui::PointerEventKind::Drag, &reading::CheckBox::onDrag);
  return sw;
}

}  // namespace

void buildReading(Scene& scene) {
  PageBuilder b(scene);
  b.coreObjects();
  ui::Camera* cam = b.mainCamera();
  auto canvas = b.canvas("Canvas").camera(cam);

  Frame frame = buildFrame(b, canvas);

  // The story layout: blobs behind the text, then their bursts, the heroes with the title, then the scrolled
  // story.
  auto panelNode = b.rect("panel", canvas).stretch();
  auto* panel = panelNode.add<reading::TextControler>();
  auto blobs = b.rect("metaballContainer", panelNode).stretch();
  // Bursts show in the wave line's strip, and behind the text where they reach its window.
  auto bursts = b.rect("burstContainer", canvas).stretch();
  auto heroes = b.rect("characters", canvas).size(0, 0).at(0, kHeroesRest);
  auto transparent = ui::Sprite::fromTexture(std::make_shared<Texture>(4, 4));
  auto hero = b.image("character", heroes)
                  .sprite(transparent)
                  .size(kHeroSize, kHeroSize)
                  .pivot(0.5f, 0)
                  .raycast(false);
  auto secondHero = b.image("secondCharacter", heroes)
                        .sprite(transparent)
                        .size(kHeroSize, kHeroSize)
                        .pivot(0.5f, 0)
                        .raycast(false);
  hero.node()->setSiblingIndex(1);

  // Long titles take two lines. The title stands under the heroes and moves with them and the text; it is
  // not in the text's window, so it stays in view above it until it leaves under the top band.
  auto title = b.text("title", heroes, "")
                   .font("Comfortaa Bold")
                   .fontSize(70)
                   .lineSpacing(-8)
                   .color(core::palette::kInk)
                   .align(ui::TextAlignment::Center)
                   .size(1300, 180)
                   .at(0, kTitleUnderHeroes)
                   .raycast(false);
  // The wave line first underlines the title, then settles at its place in the strip when the story has
  // risen.
  auto* line = buildWaveLine(b, heroes);

  // The story starts under the head (top band, heroes, title) and never above the text's window.
  const float halfHeight = ui::Canvas::rootOf(*canvas.node())->size().y * 0.5f;
  const float windowTop = core::story::textWindowTop(halfHeight);
  const float storyTop = core::story::storyStartTop(halfHeight);
  auto scroll = b.scroll("scroll", canvas).stretch();
  auto viewport = b.rect("viewport", scroll).anchors({0, 0}, {1, 1});
  viewport.rect()->setSizeDelta({0, -(halfHeight - storyTop)});
  viewport.at(0, -(halfHeight - storyTop) / 2);
  scroll.get()->viewport = viewport.rect();
  // The text, its bubbles and the end are drawn and touched only in the window under the line's strip.
  auto window = b.rect("window", scroll).anchors({0, 0}, {1, 1});
  window.rect()->setSizeDelta({0, -(halfHeight - windowTop)});
  window.at(0, -(halfHeight - windowTop) / 2);
  scroll.get()->clipArea = window.rect();
  // A line leaves the window fading out as it nears the strip, never cut through its letters.
  scroll.get()->topFade = core::story::kTextWindowFade;
  auto content = scroll.content();
  content.at(0, -(halfHeight - storyTop));
  content.rect()->setSizeWithCurrentAnchors(ui::Axis::Vertical, 3000);
  content.node()->setSiblingIndex(int(scroll.node()->childCount()));

  // The read-along's bands, under the story text: its template is one soft band in white (tinted at run
  // time).
  auto readAlongBands = b.rect("readAlongBands", content).anchor(anchor::kTop).size(0, 0);
  auto band = b.image("band", readAlongBands, "textures/ui/reading/highlight.png")
                  .size(10, 10)
                  .raycast(false)
                  .asTemplate();
  // The stroke under the word being spoken, above the bands and under the text.
  auto readAlongMarks = b.rect("readAlongMarks", content).anchor(anchor::kTop).size(0, 0);
  auto mark = b.image("mark", readAlongMarks, "textures/ui/reading/wordMark.png")
                  .size(10, 10)
                  .raycast(false)
                  .asTemplate();

  auto story = b.text("textRenderer", content, "")
                   .font("default")
                   .fontSize(kTextSize)
                   .color(core::palette::kInk)
                   .align(ui::TextAlignment::Top)
                   .anchor(anchor::kTop)
                   .size(kTextWidth, 2 * kTextCentre)
                   .at(0, -kTextCentre)
                   .raycast(true);
  // Its letters take taps (a word said alone, a sentence read from); the blobs under its empty room keep
  // theirs.
  story.get()->lettersTakeHits = true;
  // The sheet's colour around every letter: a blob passes behind the text and never hides a word.
  for (ui::Text* label : {title.get(), story.get()}) {
    label->halo = kTextHalo;
    label->haloSoftness = kTextHaloSoftness;
  }
  auto fin = b.image("fin", story, art("fin.png")).size(440, 220).raycast(false);
  auto home = roundButton(b, "home", story, "home.png", 230);
  auto scanCta = b.text("scanCta", story, "Scanne d’autres héros\npour une nouvelle histoire\u00a0!")
                     .font("Comfortaa Bold")
                     .fontSize(50)
                     .color(core::palette::kInk)
                     .align(ui::TextAlignment::Center)
                     .size(1300, 150)
                     .raycast(false);
  scanCta.get()->halo = kTextHalo;
  scanCta.get()->haloSoftness = kTextHaloSoftness;

  Templates templates = buildTemplates(b, panelNode, blobs);

  // The top band with the back button, the sound hint and the night switch.
  auto top = b.image("top", canvas, art("top.png"))
                 .anchors({0, 1}, {1, 1})
                 .pivot(0.5f, 1)
                 .size(0, core::story::kTopBandHeight)
                 .raycast(true);
  auto back =
      roundButton(b, "back", top, "back.png", 170).transition(cam).anchor(anchor::kTopLeft).at(125, -105);
  auto son = b.image("son", top, art("son.png")).anchor(anchor::kTop).size(96, 96).at(0, -105).raycast(false);
  auto sonneg =
      b.image("sonneg", top, art("sonneg.png")).anchor(anchor::kTop).size(96, 96).at(0, -105).raycast(false);
  // "Read to me": the speaker is its button; a tap reads the story aloud with the sentence highlighted.
  auto readToMe = b.image("readToMe", top)
                      .color(Color{1, 1, 1, 0})
                      .anchor(anchor::kTop)
                      .size(180, 180)
                      .at(0, -105)
                      .onClick(&reading::ReadAlong::onClick);
  auto* readAlong = readToMe.add<reading::ReadAlong>();
  auto starA =
      b.image("star0", top, art("star.png")).anchor(anchor::kTop).size(56, 56).at(-170, -80).raycast(false);
  auto starB =
      b.image("star1", top, art("star.png")).anchor(anchor::kTop).size(40, 40).at(160, -135).raycast(false);

  auto* sw = buildNightSwitch(b, top);

  auto t = b.transitionObjects(
      canvas, {.mainCamera = cam, .background = frame.background.get(), .whiteLayerShown = true});

  panel->title = title.get();
  panel->content = content.rect();
  panel->textRenderer = story.get();
  panel->Word = templates.word.node();
  panel->BigMetaBall = templates.blob.node();
  panel->Artefact = templates.burst.node();
  panel->metaballContainer = blobs.node();
  panel->burstContainer = bursts.node();
  panel->line = line;
  panel->home = home.get();
  for (int i = 0; i < 10; ++i)
    panel->heads.push_back(b.sprite("textures/ui/heads/" + std::to_string(i) + ".png"));
  panel->fin = fin.get();
  panel->scanCta = scanCta.get();
  panel->character = heroes.node();

  readAlong->panel = panel;
  readAlong->scroll = scroll.get();
  readAlong->textRenderer = story.get();
  readAlong->bands = readAlongBands.node();
  readAlong->band = band.node();
  readAlong->topBand = top.rect();
  readAlong->icons = {son.node(), sonneg.node()};
  readAlong->sheet = frame.sheet.get();
  readAlong->marks = readAlongMarks.node();
  readAlong->mark = mark.node();
  ui::PointerBindings& storyTaps = ui::bindingsOf(*story.node());
  const Watch<reading::ReadAlong> reader(readAlong);
  storyTaps.bind(ui::PointerEventKind::Down, [reader](Node&, const ui::PointerEventData&) {
    if (reader) reader->onTextPress();
  });
  storyTaps.bind(ui::PointerEventKind::Click, [reader](Node&, const ui::PointerEventData& e) {
    if (reader) reader->onTextTap(e.position);
  });

  auto* page = b.node("LecturePageController")->addComponent<reading::LecturePageController>();
  page->panel = panel;
  page->_panel = frame.sheet.get();
  page->back = back.get();
  // The back key goes back as the page's back button does.
  b.node("BackKey")->addComponent<navigation::BackKey>()->buttons = {page->back};
  page->lightSetting = sw;
  page->character = hero.get();
  page->secondCharacter = secondHero.get();
  page->whiteLayer = t.whiteLayer;
  page->background = frame.background.get();
  page->elements = {starA.get(), starB.get()};
  page->right = frame.right.get();
  page->left = frame.left.get();
  page->top = top.get();
  page->mainCamera = cam;
  page->transitionArtefact = t.transitionArtefact;
  page->transitionCircle = t.transitionCircle;
  page->son = son.get();
  page->sonneg = sonneg.get();
}

}  // namespace sw::scenes
