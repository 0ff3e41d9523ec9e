#include "scenes/home_scene.h"

#include <algorithm>
#include <string>

#include "core/palette.h"
#include "core/settings.h"
#include "decorations/animation_test.h"
#include "decorations/word_script.h"
#include "home/aide_panel_controller.h"
#include "home/captcha_screen.h"
#include "home/deja_vu_panel_controller.h"
#include "home/home_control.h"
#include "home/number_button_class.h"
#include "home/setting_panel_controller.h"
#include "home/slide_dots.h"
#include "home/sound_switch.h"
#include "home/titre_bloc.h"
#include "home/tuto_controller.h"
#include "navigation/back_key.h"
#include "platform/engine/log.h"
#include "platform/storage/asset_source.h"
#include "platform/ui/keyframe_player.h"
#include "platform/ui/mesh_renderer.h"
#include "platform/ui/pointer_events.h"
#include "platform/video/video_player.h"
#include "scenes/kit/page_builder.h"
#include "scenes/kit/stack.h"
#include "scenes/parents_corner_scene.h"
#include "scenes/scan_scene.h"

namespace sw::scenes {
namespace {

using navigation::btnScript;
using ui::PointerEventKind;

constexpr const char* kHomeArt = "textures/ui/home/";
// The settings pop-up's card.
constexpr float kSettingsHeight = 1160;

std::string art(const std::string& name) { return std::string(kHomeArt) + name + ".png"; }

// A 1 x 1 quad centred on its node, for world-sized pictures under a canvas.
ui::MeshPtr unitQuad() {
  auto m = std::make_shared<ui::Mesh>();
  m->vertices = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
  m->uv = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  m->triangles = {0, 1, 2, 0, 2, 3};
  return m;
}

// The pop of a title word when the intro gives it its controller: played once, it ends at rest.
ui::KeyframeClipPtr wordPop(const std::string& name, float tilt) {
  auto clip = std::make_shared<ui::KeyframeClip>(name, false);
  clip->scale(
          "",
          {{0, {0.6f, 0.6f, 1}}, {0.45f, {1.12f, 1.12f, 1}}, {0.7f, {0.96f, 0.96f, 1}}, {0.9f, {1, 1, 1}}})
      .rotation("", {{0, -tilt}, {0.45f, tilt * 0.5f}, {0.7f, 0}});
  return clip;
}

// A round button of the page: tinted shape, icon on top.
ButtonHandle roundButton(PageBuilder& b, const char* name, Node* parent, const std::string& shape,
                         const std::string& icon, float size) {
  auto btn = b.button(name, parent).bg(art(shape)).icon(art(icon)).size(size, size);
  return btn;
}

struct Home {
  home::HomeControl* control = nullptr;
  ui::Camera* cam = nullptr;
  navigation::btnScript* settingsBtn = nullptr;
  // Where the settings pop-up sits: clear above the play buttons.
  float settingsY = 120;
};

Home buildHomeScreen(PageBuilder& b, Node* canvas, ui::Camera* cam) {
  Home h;
  h.cam = cam;
  Scene& s = b.scene();
  auto* control = b.node("HomeControl", canvas)->addComponent<home::HomeControl>();
  h.control = control;

  // The background video, shown after the first second (its first frames may be black).
  auto quad = b.image("Quad", canvas).stretch().raycast(false);
  auto* video = quad.add<video::VideoPlayer>();
  if (auto file = storage::assetSource().filePath("video/home.mp4"))
    video->setFile(*file);
  else
    sw::log::warn("home: no background video");
  video->setLooping(true);
  quad.sprite(ui::Sprite::fromTexture(video->texture()));
  auto background = b.image("background", canvas, art("background")).stretch().raycast(false);

  auto page = b.rect("Home", canvas).stretch();
  // The character and its blob fill the room left between the title (690 from the top) and the play
  // buttons (830 from the bottom), from 3:4 to 9:21 screens.
  float height = ui::Canvas::rootOf(*page.node())->size().y;
  float room = std::clamp((height - 1520) / 1000, 0.5f, 1.25f);
  float middle = 70;
  auto artefact = b.image("transitionArtefact", page, art("shape_blob"))
                      .size(1000 * room, 1000 * room)
                      .at(0, middle)
                      .raycast(false);

  // The waving character, a world-sized quad grown in by the intro.
  Node* stage = b.node("characterStage", page);
  stage->setLocalPosition({0, middle - 20 * room, 0});
  stage->setLocalScale({3.7f * room, 3.7f * room, 1});
  Node* character = s.createNode("characterAnimation", stage);
  character->setLocalScale({0, 0, 1});
  auto* quadRenderer = character->addComponent<ui::MeshRenderer>();
  quadRenderer->mesh = unitQuad();
  quadRenderer->material = ui::Material::create(nullptr);
  // What the intro grows, slides or fades in comes a few frames after the page first shows.
  const auto arrival = b.setPictureArrival(core::SceneAssets::Arrival::WhenDecoded);
  // The first picture of the waving sequence until the player has its own.
  quadRenderer->material->mainTexture = b.spriteFor("textures/10/10_1.png", *character)->texture;
  character->addComponent<decorations::AnimationTest>();

  // The title: two words of letters, each letter a breathing text-mode button.
  const char* words[] = {"STORY", "WALL"};
  int letter = 0;
  for (int w = 0; w < 2; ++w) {
    auto word = b.rect(w == 0 ? "titleWord1" : "titleWord2", page)
                    .anchor(anchor::kTop)
                    .at(0, w == 0 ? -330 : -560)
                    .size(1200, 220);
    auto* animator = word.add<ui::KeyframePlayer>();
    control->animators.push_back(animator);
    control->animatorControllers.push_back(wordPop(word.node()->name(), w == 0 ? 6.0f : -6.0f));
    int n = int(std::string(words[w]).size());
    for (int i = 0; i < n; ++i, ++letter) {
      auto l = b.button("lettre" + std::to_string(letter), word)
                   .bg(art("title_" + std::to_string(letter)))
                   .textMode()
                   .rotateSpeed(0)
                   .size(110, 110)
                   .at((float(i) - float(n - 1) / 2) * 225, 0)
                   .scale(0, 0, 1);
      l.bgImage().raycast(false);
      control->lettres.push_back(l.get());
      control->title.push_back(l.get()->bg);
    }
  }

  // The two play buttons, moved to their places by the intro (to x -130 and 130, y -960 of their group), and
  // the two corner buttons: smaller and lower on screens wider than 9:16, so that none crowds another.
  float compact = std::clamp((height - 2048) / (2731 - 2048), 0.0f, 1.0f);
  float groupScale = 1.5f + 0.25f * compact;
  float playY = 560 + 40 * compact;
  constexpr float kPlaySize = 220;
  auto playGroup =
      b.rect("playButtons", page).anchor(anchor::kBottom).at(0, playY + groupScale * 960).scale(groupScale);
  auto play1 = roundButton(b, "play1Btn", playGroup, "shape_play1", "icon_one", kPlaySize)
                   .transition(cam)
                   .at(-130, -1200);
  // The two figures side by side are wider than one: drawn smaller, they stay inside the round shape.
  auto play2 = roundButton(b, "play2Btn", playGroup, "shape_play2", "icon_two", kPlaySize)
                   .iconSize(0.8f * kPlaySize, 0.8f * kPlaySize)
                   .transition(cam)
                   .at(130, -1200);
  float corner = 230 + 30 * compact, cornerAt = 190 + 20 * compact;
  auto dejaVu = roundButton(b, "dejaVuBtn", page, "shape_dejaVu", "icon_book", corner)
                    .anchor(anchor::kBottomLeft)
                    .at(cornerAt, cornerAt);
  auto help = roundButton(b, "helpBtn", page, "shape_help", "icon_help", corner)
                  .anchor(anchor::kBottomRight)
                  .at(-cornerAt, cornerAt);
  b.setPictureArrival(arrival);
  float playTop = -height / 2 + playY + groupScale * kPlaySize / 2;
  h.settingsY = std::max(120.0f, playTop + 60 + kSettingsHeight / 2);

  auto settings = roundButton(b, "settingsBtn", page, "shape_settings", "icon_gear", 190)
                      .anchor(anchor::kTopRight)
                      .at(-150, -150)
                      .color(core::palette::kSage);
  h.settingsBtn = settings.get();

  control->play1Btn = play1.get();
  control->play2Btn = play2.get();
  control->dejaVuBtn = dejaVu.get();
  control->helpBtn = help.get();
  control->play1 = play1.get()->bg;
  control->play2 = play2.get()->bg;
  control->dejaVu = dejaVu.get()->bg;
  control->help = help.get()->bg;
  control->transitionArtefact = artefact.get();
  control->background = background.get();
  control->characterAnimation = character;
  control->video = video;
  control->Quad = quad.node();
  control->mainCamera = cam;
  control->colorArray = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  return h;
}

// The leaving transition's loader: a veil and the loader icon in the current colour.
void buildLoader(PageBuilder& b, Node* canvas, home::HomeControl* control) {
  auto overlay = b.image("loaderOverlay", canvas).stretch().color("fffaf0ff").active(false);
  auto loader = b.rect("loaderTransition", canvas).stretch().active(false);
  auto ico = b.button("loaderIco", loader)
                 .bg(art("shape_blob"))
                 .icon(art("icon_star"))
                 .size(420, 420)
                 // Started only when shown: it takes the colour of that moment itself.
                 .currentColor();
  control->loaderTransition = loader.node();
  control->loaderIco = ico.get();
  control->loaderOverlay = overlay.node();
}

// The parental gate: a veil, a card with the sentence, four number badges and a close button.
home::CaptchaScreen* buildGate(PageBuilder& b, Node* canvas, ui::Camera* cam) {
  auto* gate = b.node("CaptchaScreen", canvas)->addComponent<home::CaptchaScreen>();
  auto access = b.rect("parentalAccess", canvas).stretch();
  b.image("veil", access).stretch().color(core::palette::kInkVeil);
  auto cardNode = b.image("gateCard", access, art("card")).size(1320, 1080).at(0, 40);
  b.text("text", cardNode)
      .font("Comfortaa Bold")
      .fontSize(78)
      .color(core::palette::kInk)
      .align(ui::TextAlignment::Center)
      .lineSpacing(20)
      // Below the close button's reach even when the sentence takes three lines.
      .size(1160, 420)
      .at(0, 180)
      .raycast(false);
  gate->text = cardNode.node()->findChild("text")->getComponent<ui::Text>();
  for (int i = 0; i < 4; ++i) {
    auto badge = b.image("btn" + std::to_string(i), cardNode, art("dot"))
                     .size(250, 250)
                     .at(-435 + 290 * float(i), -240);
    badge.get()->renewMaterial().color = scenes::hex(core::palette::kSun);
    auto digit = b.text("digit", badge)
                     .font("Comfortaa Bold")
                     .fontSize(130)
                     .color(core::palette::kInk)
                     .align(ui::TextAlignment::Center)
                     .stretch()
                     .raycast(false);
    auto* number = badge.add<home::NumberButtonClass>();
    number->text = digit.get();
    badge.onClick(&home::NumberButtonClass::onClick);
    gate->btns.push_back(number);
  }
  auto close = b.button("close", cardNode)
                   .bg(art("shape_close"))
                   .icon(art("icon_close"))
                   .size(190, 190)
                   .at(600, 480)
                   .color(core::palette::kCoral);
  gate->parentContainer = access.node();
  gate->mainCamera = cam;
  gate->close = close.get();
  return gate;
}

// The tutorial: three slides side by side on a strip that follows the finger.
home::tutoController* buildTutorial(PageBuilder& b, Node* canvas, ui::Camera* cam, home::HomeControl* home,
                                    home::CaptchaScreen* gate) {
  auto panel = b.rect("tutorial", canvas).stretch();
  b.image("tutoBackground", panel).stretch().color("fff6e6ff");
  auto stripRect = b.rect("slides", panel).size(1536, 2000);
  auto* tuto = stripRect.add<home::tutoController>();
  stripRect.on(PointerEventKind::BeginDrag, &home::tutoController::beginDrag)
      .on(PointerEventKind::Drag, &home::tutoController::drag)
      .on(PointerEventKind::EndDrag, &home::tutoController::endDrag);
  // The strip takes the drags over its whole width.
  b.image("dragArea", stripRect).size(1536 * 3, 4000).at(1536, 0).color(Color::clear());

  const char* texts[] = {
      ("<color=#333333>Colle <link=\"site\"><color=#279fda><b>le papier peint</b></color></link> au mur, ou "
       "imprime <link=\"pdf\"><color=#279fda><b>les personnages</b></color></link>.</color>"),
      "Montre un personnage à la caméra\u00a0: il se réveille\u00a0!",
      "Lis son histoire, ou écoute-la blotti dans ton lit.",
  };
  for (int i = 0; i < 3; ++i) {
    auto slide = b.rect("slide" + std::to_string(i), stripRect).size(1536, 2000);
    // The first slide is there in the first frame; the next two, off the screen until a swipe, a few frames
    // later.
    const auto arrival = b.setPictureArrival(i == 0 ? core::SceneAssets::Arrival::BeforeReveal
                                                    : core::SceneAssets::Arrival::WhenDecoded);
    b.image("picture", slide, "textures/ui/tuto/" + std::to_string(i) + ".png")
        .size(1100, 1375)
        .at(0, 260)
        .raycast(false);
    b.setPictureArrival(arrival);
    auto label = b.text("text", slide, texts[i])
                     .font("Comfortaa Bold")
                     .fontSize(72)
                     .color(core::palette::kInk)
                     .align(ui::TextAlignment::Top)
                     .lineSpacing(14)
                     .size(1200, 420)
                     .at(0, -720);
    if (i == 0) {
      // The label draws white so that the colours of its tags show as they are.
      label.color("ffffffff").raycast(true).onClick(&home::tutoController::onClick);
      tuto->textSlide0 = label.get();
    } else {
      label.raycast(false);
    }
    tuto->slides.push_back(slide.node());
  }
  // On short screens (3:4) the pictures reach up near the top: the close button sits in the corner beside
  // them.
  const bool shortScreen = ui::Canvas::rootOf(*panel.node())->size().y < 2400;
  const float closeSize = shortScreen ? 180 : 200, closeInset = shortScreen ? 115 : 170;
  auto close = b.button("close", panel)
                   .bg(art("shape_close"))
                   .icon(art("icon_close"))
                   .size(closeSize, closeSize)
                   .anchor(anchor::kTopRight)
                   .at(-closeInset, -closeInset)
                   .color(core::palette::kCoral);
  tuto->close = close.get();
  // Which slide is shown, under the strip.
  auto dotsRow = b.rect("dots", panel).anchor(anchor::kBottom).at(0, 180).size(400, 80);
  auto* dots = dotsRow.add<home::SlideDots>();
  dots->tuto = tuto;
  for (int i = 0; i < 3; ++i)
    dots->dots.push_back(b.image("dot" + std::to_string(i), dotsRow, art("dot"))
                             .size(64, 64)
                             .at(-110 + 110 * float(i), 0)
                             .raycast(false)
                             .get());
  tuto->parentContainer = panel.node();
  tuto->mainCamera = cam;
  tuto->home = home;
  tuto->captchaScreen = gate;
  tuto->parentalAccess = gate->parentContainer;
  tuto->pdfUrl = core::Settings::current().pdfUrl;
  tuto->siteUrl = core::Settings::current().siteUrl;
  return tuto;
}

// Where a full-screen panel puts its pieces, in units down from the screen's top (and up from its bottom):
// the picture mat is stretched over the screen, so its border grows with the screen's height, and the
// close button and the header keep clear of it from 3:4 to 9:21.
struct PanelFrame {
  // The mat's window begins this far in (24 units of inset, the picture's 69 of 1200 pixels of border).
  float matTop;
  float closeY;
  float headerY;
  // The room below the header down to the mat's lower edge.
  float roomTop;
  float roomBottom;
  static PanelFrame of(float height) {
    float mat = 24 + (69.0f / 1200.0f) * (height - 48);
    return {mat, mat + 110, mat + 185, mat + 380, mat + 60};
  }
  float roomHeight(float height) const { return height - roomTop - roomBottom; }
  // The room's centre in canvas units (origin at the screen's centre, y up).
  float roomCentre(float height) const { return height / 2 - roomTop - roomHeight(height) / 2; }
};

PanelFrame panelFrame(Node* panel) { return PanelFrame::of(ui::Canvas::rootOf(*panel)->size().y); }

// The round close button in a panel's top-right corner, inside the mat's window.
ButtonHandle panelClose(PageBuilder& b, Node* panel) {
  return b.button("close", panel)
      .bg(art("shape_close"))
      .icon(art("icon_close"))
      .size(180, 180)
      .anchor(anchor::kTopRight)
      .at(-240, -panelFrame(panel).closeY);
}

// The picture mat framing an open panel, shown by the panel's controller.
ImageHandle panelMat(PageBuilder& b, Node* canvas) {
  return b.image("marieLouise", canvas, "textures/ui/panels/marieLouise.png")
      .stretch(24)
      .raycast(false)
      .active(false);
}

// A panel's header: the white banner tinted at each opening, with its name.
ImageHandle panelHeader(PageBuilder& b, Node* parent, const char* text) {
  auto header = b.image("title", parent, "textures/ui/panels/header.png")
                    .size(860, 250)
                    .anchor(anchor::kTop)
                    .at(0, -panelFrame(parent).headerY)
                    .raycast(false);
  b.text("label", header, text)
      .font("Comfortaa Bold")
      .fontSize(96)
      .color(core::palette::kInk)
      .align(ui::TextAlignment::Center)
      .stretch()
      .raycast(false);
  return header;
}

// The settings pop-up: a card with a music switch, a sound-effects switch and the way to the parents' corner.
struct SettingsPanel {
  home::SettingPanelController* controller = nullptr;
  navigation::btnScript* parentsBtn = nullptr;
  std::vector<home::SoundSwitch*> switches;
};

SettingsPanel buildSettings(PageBuilder& b, Node* canvas, navigation::btnScript* open, float y) {
  SettingsPanel out;
  auto modal = b.modalLayer("settingModal", canvas);
  auto panel = b.rect("settingPanel", canvas).size(1150, kSettingsHeight).at(0, y);
  auto* controller = panel.add<home::SettingPanelController>();
  b.image("card", panel, art("card")).stretch().raycast(true);
  // The card, top to bottom: its heading, a row for each switch, the way to the parents' corner.
  Stack rows(panel, {.padding = 70, .spacing = 40});
  rows.add(b.text("heading", panel, "RÉGLAGES")
               .font("Comfortaa Bold")
               .fontSize(90)
               .color(core::palette::kInk)
               .align(ui::TextAlignment::Center)
               .size(1000, 160)
               .raycast(false));
  struct Row {
    const char* name;
    const char* icon;
    const char* label;
    audio::AudioBus bus;
  };
  for (Row r : {Row{"music", "icon_music", "Musique", audio::AudioBus::Music},
                Row{"sounds", "icon_sound", "Sons", audio::AudioBus::Effects}}) {
    auto row = rows.add(b.rect(r.name, panel).size(1000, 240));
    auto dot = b.image("iconShape", row, art("dot")).size(190, 190).at(-390, 0).raycast(false);
    dot.get()->renewMaterial().color = scenes::hex(core::palette::kSun);
    b.image("icon", dot, art(r.icon)).stretch(10).raycast(false);
    b.text("label", row, r.label)
        .font("Comfortaa Bold")
        .fontSize(76)
        .color(core::palette::kInk)
        .align(ui::TextAlignment::Left)
        .size(440, 160)
        .at(-40, 0)
        .raycast(false);
    out.switches.push_back(buildSoundSwitch(b, row, r.bus, 330, 0));
  }
  out.parentsBtn = rows.add(buildParentsCornerButton(b, panel), 65).get();
  auto close = b.button("close", panel)
                   .bg(art("shape_close"))
                   .icon(art("icon_close"))
                   .size(170, 170)
                   .at(520, 530)
                   .color(core::palette::kCoral);
  controller->open = open;
  controller->close = close.get();
  controller->modal = modal.get();
  out.controller = controller;
  return out;
}

// The help panel: how to play, and the download button through the gate.
home::AIdePanelController* buildHelp(PageBuilder& b, Node* canvas, ui::Camera* cam, home::HomeControl* home,
                                     home::CaptchaScreen* gate) {
  auto* controller = b.node("AIdePanelController", canvas)->addComponent<home::AIdePanelController>();
  auto modal = b.modalLayer("aideModal", canvas);
  auto panel = b.rect("aidePanel", canvas).stretch();
  b.image("veil", panel).stretch().color(core::palette::kCream);
  auto header = panelHeader(b, panel, "AIDE");
  // In the middle of the room below the header: smaller on short screens.
  float height = ui::Canvas::rootOf(*panel.node())->size().y;
  PanelFrame frame = panelFrame(panel);
  // At most 0.92: the steps' icons and text keep clear of the mat's sides, which the resting lens bends out.
  float fit = std::min(0.92f, frame.roomHeight(height) / 1700);
  float viewY = frame.roomCentre(height);
  auto view = b.rect("view", panel).size(1240, 1700).at(0, viewY).scale(fit);
  auto content = b.rect("container", view).stretch();
  // The content, top to bottom: the heading, the steps (an icon beside its words), the print button.
  Stack rows(content, {.padding = 80, .spacing = 30, .align = Stack::Align::Keep});
  rows.add(b.text("heading", content, "COMMENT JOUER\u00a0?")
               .font("Comfortaa Bold")
               .fontSize(80)
               .color(core::palette::kInk)
               .align(ui::TextAlignment::Center)
               .size(1200, 140)
               .raycast(false));
  struct Step {
    const char* icon;
    const char* text;
  };
  const Step steps[] = {
      {"icon_book", "Colle le papier peint au mur, ou imprime les personnages."},
      {"icon_two", "Choisis de jouer avec un ou deux personnages."},
      {"icon_star", "Montre un personnage à la caméra, bien dans le cadre."},
      {"icon_music", "Lis son histoire et touche les bulles pour les entendre, ou écoute-la."},
  };
  for (int i = 0; i < 4; ++i) {
    auto dot =
        b.image("element" + std::to_string(i), content, art("dot")).size(190, 190).at(-520, 0).raycast(false);
    b.image("icon", dot, art(steps[i].icon)).stretch(12).raycast(false);
    controller->elements.push_back(dot.get());
    auto words = rows.add(b.text("step" + std::to_string(i), content, steps[i].text)
                              .font("Comfortaa Bold")
                              .fontSize(54)
                              .color(core::palette::kInk)
                              .align(ui::TextAlignment::Left)
                              .lineSpacing(8)
                              .size(940, 230)
                              .at(110, 0)
                              .raycast(false),
                          i == 0 ? std::optional<float>(75) : std::nullopt);
    rows.level(dot, words);
  }
  // The print button: a word bubble of fixed size whose tap opens the gate; its label keeps clear of the
  // pill's rounded ends.
  auto load = rows.add(b.rect("loadBtn", content).size(700, 224).at(0, 0), 53);
  auto* word = load.add<decorations::wordScript>();
  word->bg = b.image("bg", load, art("pill")).size(700, 224).get();
  word->circle = b.image("circle", load, art("pill_rim")).size(700, 224).raycast(false).get();
  word->text = b.text("text", load)
                   .font("Comfortaa Bold")
                   .fontSize(48)
                   .align(ui::TextAlignment::Center)
                   .lineSpacing(6)
                   .size(580, 190)
                   .raycast(false)
                   .get();
  word->head = b.image("head", load).size(120, 120).active(false).get();
  word->rotateBackground = false;
  load.on(PointerEventKind::Down, &decorations::wordScript::onDown)
      .on(PointerEventKind::Up, &decorations::wordScript::onUp)
      .onClick(&decorations::wordScript::onPdfLinkClick);
  auto close = panelClose(b, panel);
  auto mat = panelMat(b, canvas);

  controller->title = header.get();
  controller->close = close.get();
  controller->open = home->helpBtn.get();
  controller->parentContainer = panel.node();
  controller->mainCamera = cam;
  controller->container = content.node();
  // Each opening puts the content back where the builder laid it.
  controller->initPosContentVal = viewY;
  controller->marieLouise = mat.node();
  controller->modal = modal.get();
  controller->loadBtn = word;
  controller->captchaScreen = gate;
  controller->parentalAccess = gate->parentContainer;
  controller->pdfUrl = core::Settings::current().pdfUrl;
  return controller;
}

// The already-read panel: a row per title in a scrolled column, read ones marked.
home::DejaVuPanelController* buildDejaVu(PageBuilder& b, Node* canvas, ui::Camera* cam,
                                         home::HomeControl* home) {
  auto* controller = b.node("DejaVuPanelController", canvas)->addComponent<home::DejaVuPanelController>();
  auto modal = b.modalLayer("dejaVuModal", canvas);
  auto panel = b.rect("dejaVuPanel", canvas).stretch();
  b.image("veil", panel).stretch().color(core::palette::kCream);
  auto header = panelHeader(b, panel, "DÉJÀ LU");
  // The list window fills the room below the header down to the mat's lower edge.
  float height = ui::Canvas::rootOf(*panel.node())->size().y;
  PanelFrame frame = panelFrame(panel);
  float window = frame.roomHeight(height);
  float windowY = frame.roomCentre(height);
  auto list = b.scroll("list", panel).size(1240, window).at(0, windowY);
  auto content = list.content();
  content.anchor(anchor::kCenter).pivot(0.5f, 0.5f).size(1240, window).at(0, 0);

  auto row = b.image("titreBloc", panel, art("row")).size(1200, 300).asTemplate();
  auto* bloc = row.add<home::TitreBloc>();
  bloc->titre = b.text("titre", row)
                    .font("Comfortaa Bold")
                    .fontSize(58)
                    .color("8a8a8aff")
                    .align(ui::TextAlignment::Left)
                    .size(860, 240)
                    .at(-120, 0)
                    .raycast(false)
                    .get();
  bloc->lu = b.image("lu", row, art("icon_check")).size(170, 170).at(460, 0).raycast(false).get();
  bloc->lu->node().setActive(false);
  // A read row opens its story's choice page.
  row.on(PointerEventKind::Click, &home::TitreBloc::onClick);
  auto empty = b.text("emptyNote", content,
                      "Pas encore d’histoire lue.\nUne histoire lue jusqu’au bout aura sa marque ici.")
                   .font("Comfortaa Bold")
                   .fontSize(58)
                   .color(core::palette::kInk)
                   .align(ui::TextAlignment::Center)
                   .size(1160, 300)
                   .raycast(false);
  empty.node()->setActive(false);

  auto close = panelClose(b, panel);
  auto mat = panelMat(b, canvas);

  controller->title = header.get();
  controller->close = close.get();
  controller->open = home->dejaVuBtn.get();
  controller->parentContainer = panel.node();
  controller->mainCamera = cam;
  controller->titreBloc = bloc;
  controller->container = content.node();
  controller->marieLouise = mat.node();
  controller->modal = modal.get();
  controller->emptyNote = empty.get();
  controller->home = home;
  // The first row at the top of the list window: the window's top less the row's place and half a
  // step.
  controller->initPosContent = windowY + window / 2 - (home::DejaVuPanelController::kFirstRowY + 200);
  return controller;
}

}  // namespace

void buildHome(Scene& scene) {
  PageBuilder b(scene);
  b.coreObjects();
  // The target pictures are copied out of the package while the child is on the home screen.
  addTargetCopier(scene);
  ui::Camera* cam = b.mainCamera();
  // What shows while the background fades in: the page's cream, not black.
  cam->clearColor = scenes::hex("fdf6ecff");
  auto canvas = b.canvas("Canvas").camera(cam);
  Home home = buildHomeScreen(b, canvas, cam);
  SettingsPanel settings = buildSettings(b, canvas, home.settingsBtn, home.settingsY);
  auto panels = b.canvas("Panels", canvas);
  home::DejaVuPanelController* dejaVu = buildDejaVu(b, panels, cam, home.control);
  // The gate's controller is created before the tutorial, whose start hides the gate's panel.
  auto gateCanvas = b.canvas("Gate", canvas);
  home::CaptchaScreen* gate = buildGate(b, gateCanvas, cam);
  home::AIdePanelController* help = buildHelp(b, panels, cam, home.control, gate);
  home::ParentsCorner* corner = buildParentsCorner(b, panels,
                                                   {.open = settings.parentsBtn,
                                                    .mainCamera = cam,
                                                    .gate = gate,
                                                    .dejaVu = dejaVu,
                                                    .otherSwitches = settings.switches});
  // The tutorial goes below the gate, which it opens over itself.
  auto tutoCanvas = b.canvas("Tutorial", canvas);
  home::tutoController* tuto = buildTutorial(b, tutoCanvas, cam, home.control, gate);
  gateCanvas.node()->setAsLastSibling();
  settings.controller->coveredBy = {gate->parentContainer, corner->parentContainer};
  // The back key closes what lies on top: the gate, the parents' corner's question, the panels, the tutorial.
  auto* back = b.node("BackKey", canvas)->addComponent<navigation::BackKey>();
  back->buttons = {gate->close, corner->confirmNo, corner->close, settings.controller->close,
                   help->close, dejaVu->close,     tuto->close};
  // The leaving transition covers everything.
  buildLoader(b, canvas, home.control);
}

}  // namespace sw::scenes
