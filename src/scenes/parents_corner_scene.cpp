#include "scenes/parents_corner_scene.h"

#include <algorithm>
#include <optional>
#include <string>

#include "core/palette.h"
#include "core/parent_settings.h"
#include "home/option_row.h"
#include "platform/ui/canvas.h"
#include "scenes/kit/stack.h"

namespace sw::scenes {
namespace {

constexpr const char* kFont = "Comfortaa Bold";
// The column inside the picture mat, and its labels' width.
constexpr float kColumn = 1200;
constexpr float kLabel = 1160;
// How far under the scroll window's edges what it holds fades out.
constexpr float kWindowFade = 20;

std::string art(const std::string& name) { return "textures/ui/home/" + name + ".png"; }

// How a label of the corner looks: its font size, its box and its alignment.
struct LabelStyle {
  float size;
  float width;
  float height;
  ui::TextAlignment align = ui::TextAlignment::Left;
};

// A heading of the column, and the name of a setting above its choices.
constexpr LabelStyle kHeading{72, kColumn, 120, ui::TextAlignment::Center};
constexpr LabelStyle kSettingName{56, kLabel, 100};

TextHandle label(PageBuilder& b, const std::string& name, Node* parent, const std::string& text,
                 const LabelStyle& style) {
  return b.text(name, parent, text)
      .font(kFont)
      .fontSize(style.size)
      .color(core::palette::kInk)
      .align(style.align)
      .size(style.width, style.height)
      .raycast(false);
}

// An element of the column: hung from its top edge, laid out by the column's stack.
template <class Handle>
Handle inColumn(Handle element) {
  return element.anchor(anchor::kTop);
}

// A pill-shaped button with its words.
ButtonHandle pillButton(PageBuilder& b, const std::string& name, Node* parent, const std::string& text,
                        Vec2 size, const char* color, float fontSize = 52) {
  auto btn = b.button(name, parent).bg(art("pill")).size(size.x, size.y).color(color).still();
  label(b, "label", btn, text, {fontSize, size.x - 60, size.y - 20, ui::TextAlignment::Center});
  return btn;
}

// One choice of a row: its name, its words, its width, and the font that shows them.
struct Chip {
  const char* name;
  const char* text;
  float width;
  const char* font = kFont;
  float fontSize = 52;
};
using ChipLine = std::vector<Chip>;

// Choices: lines of chips 30 apart down the column, 40 apart across each line and centred on it.
constexpr float kChipHeight = 130;
constexpr float kChipLineGap = 30;
constexpr float kChipGap = 40;

home::OptionRow* optionRow(PageBuilder& b, const char* name, Node* column, Stack& rows,
                           const std::vector<ChipLine>& lines) {
  // The row lies on the column's top edge: a chip's height in it is minus its line's distance from there.
  auto row = inColumn(b.rect(name, column)).size(kColumn, 10).at(0, 0);
  auto* options = row.add<home::OptionRow>();
  int i = 0;
  for (size_t l = 0; l < lines.size(); ++l) {
    float y = -rows.line(kChipHeight, l == 0 ? std::nullopt : std::optional<float>(kChipLineGap));
    float width = kChipGap * float(lines[l].size() - 1);
    for (const Chip& c : lines[l]) width += c.width;
    Stack across(row, {.axis = Stack::Axis::Row, .padding = (kColumn - width) / 2, .spacing = kChipGap});
    for (const Chip& c : lines[l]) {
      auto chip = across.add(b.image(c.name, row, art("pill")).size(c.width, kChipHeight));
      chip.at(chip.rect()->anchoredPosition().x, y);
      label(b, "label", chip, c.text, {c.fontSize, c.width - 40, 120, ui::TextAlignment::Center})
          .font(c.font);
      auto* tap = chip.add<home::OptionChip>();
      tap->row = options;
      tap->index = i++;
      chip.onClick(&home::OptionChip::onClick);
      options->chips.push_back(chip.get());
    }
  }
  return options;
}

}  // namespace

// The track carries the click handler and the knob lets touches through, so a press on the knob
// counts as a press on the track.
home::SoundSwitch* buildSoundSwitch(PageBuilder& b, Node* parent, audio::AudioBus bus, float x, float y) {
  auto sw = b.image("switch", parent, art("switch")).size(300, 150).at(x, y);
  auto knob = b.image("knob", sw, art("dot")).size(130, 130).raycast(false);
  auto* toggle = sw.add<home::SoundSwitch>();
  toggle->bus = bus;
  toggle->track = sw.get();
  toggle->knob = knob.node();
  sw.onClick(&home::SoundSwitch::onClick);
  return toggle;
}

ButtonHandle buildParentsCornerButton(PageBuilder& b, Node* panel) {
  auto btn = b.button("parentsBtn", panel).bg(art("pill")).size(900, 190).color(core::palette::kSage).still();
  auto dot = b.image("iconShape", btn, art("dot")).size(150, 150).at(-330, 0).raycast(false);
  dot.get()->renewMaterial().color = hex(core::palette::kSun);
  b.image("icon", dot, art("icon_lock")).stretch(8).raycast(false);
  label(b, "label", btn, "Coin des parents", {66, 600, 160}).at(80, 0);
  return btn;
}

home::ParentsCorner* buildParentsCorner(PageBuilder& b, Node* canvas, const ParentsCornerLinks& links) {
  auto* corner = b.node("ParentsCorner", canvas)->addComponent<home::ParentsCorner>();
  auto modal = b.modalLayer("parentsModal", canvas);
  auto panel = b.rect("parentsCorner", canvas).stretch();
  // The veil takes every tap that no control of the corner takes.
  b.image("veil", panel).stretch().color(core::palette::kCream);

  // The column scrolls between the header and the mat's lower edge.
  float height = ui::Canvas::rootOf(*panel.node())->size().y;
  float window = height - 760;
  float windowY = -150;
  auto list = b.scroll("list", panel).size(kColumn, window).at(0, windowY);
  // A row the window's edge would cut through fades out instead, and comes back whole as it is scrolled in.
  list.get()->topFade = kWindowFade;
  list.get()->bottomFade = kWindowFade;
  auto column = list.content();

  // The column, top to bottom; the stack puts each element below the one before: 25 between a name and what
  // it names, 55 between two settings.
  Stack rows(column, {.padding = 20, .spacing = 25});
  constexpr float kBetweenSettings = 55;
  rows.add(inColumn(label(b, "settingsHeading", column, "RÉGLAGES", kHeading)));
  std::vector<home::SoundSwitch*> switches;
  struct SoundRow {
    const char* name;
    const char* icon;
    const char* text;
    audio::AudioBus bus;
  };
  // The two sound rows touch: their icons' margins part them.
  std::optional<float> before = 35;
  for (SoundRow r : {SoundRow{"music", "icon_music", "Musique", audio::AudioBus::Music},
                     SoundRow{"sounds", "icon_sound", "Sons", audio::AudioBus::Effects}}) {
    auto row = rows.add(inColumn(b.rect(r.name, column)).size(kColumn, 190), before);
    before = 0;
    auto dot = b.image("iconShape", row, art("dot")).size(150, 150).at(-500, 0).raycast(false);
    dot.get()->renewMaterial().color = hex(core::palette::kSun);
    b.image("icon", dot, art(r.icon)).stretch(8).raycast(false);
    label(b, "label", row, r.text, {62, 600, 140}).at(-110, 0);
    switches.push_back(buildSoundSwitch(b, row, r.bus, 420, 0));
  }

  rows.add(inColumn(label(b, "sleepLabel", column, "Minuterie du coucher (écoute)", kSettingName)), 65);
  corner->sleepTimer =
      optionRow(b, "sleepTimer", column, rows,
                {{{"off", "Non", 400}, {"afterStory", "Après l’histoire", 720}},
                 {{"min5", "5 min", 360}, {"min10", "10 min", 360}, {"min20", "20 min", 360}}});
  rows.add(inColumn(label(b, "sizeLabel", column, "Taille du texte (lecture)", kSettingName)),
           kBetweenSettings);
  corner->textSize =
      optionRow(b, "textSize", column, rows,
                {{{"normal", "Normale", 560}, {"large", "Grande", 560, kFont, 52 * core::kLargeTextScale}}});
  rows.add(inColumn(label(b, "fontLabel", column, "Police de lecture", kSettingName)), kBetweenSettings);
  corner->font = optionRow(
      b, "font", column, rows,
      {{{"default", "Habituelle", 560}, {"dyslexic", "OpenDyslexic", 560, core::kDyslexicFontName, 48}}});

  rows.add(inColumn(label(b, "storiesHeading", column, "HISTOIRES LUES", kHeading)), 85);
  auto forget = rows.add(inColumn(pillButton(b, "forgetBtn", column, "Oublier les histoires lues", {900, 150},
                                             core::palette::kRose, 50)));
  // In the button's place: the one or the other shows.
  auto none = inColumn(label(b, "noStories", column, "Aucune histoire lue pour l’instant.",
                             {52, kLabel, 100, ui::TextAlignment::Center}))
                  .at(forget.rect()->anchoredPosition());
  // One story: its heads, its title and the day it was first finished.
  auto row = inColumn(b.image("storyRow", column, art("row"))).size(kColumn - 40, 220).asTemplate();
  auto* story = row.add<home::StoryReadRow>();
  for (int h = 0; h < 2; ++h)
    story->heads.push_back(b.image("head" + std::to_string(h), row)
                               .size(150, 150)
                               .at(-480 + 135 * float(h), 0)
                               .raycast(false)
                               .get());
  story->titre = label(b, "titre", row, "", {46, 800, 110}).at(130, 38).get();
  story->date = b.text("date", row)
                    .font(kFont)
                    .fontSize(38)
                    .color("6a6a6aff")
                    .align(ui::TextAlignment::Left)
                    .size(800, 70)
                    .at(130, -58)
                    .raycast(false)
                    .get();

  // Bands in the veil's colour over what scrolls past the window's edges.
  float top = height / 2 - (windowY + window / 2);
  float bottom = height / 2 + (windowY - window / 2);
  b.image("topBand", panel)
      .anchor(anchor::kTop)
      .pivot(0.5f, 1)
      .size(1536, top)
      .at(0, 0)
      .color(core::palette::kCream);
  b.image("bottomBand", panel)
      .anchor(anchor::kBottom)
      .pivot(0.5f, 0)
      .size(1536, bottom)
      .at(0, 0)
      .color(core::palette::kCream);
  // Narrow enough to keep clear of the close button beside it.
  auto header = b.image("title", panel, "textures/ui/panels/header.png")
                    .size(860, 250)
                    .anchor(anchor::kTop)
                    .at(0, -360)
                    .raycast(false);
  header.get()->renewMaterial().color = hex(core::palette::kSage);
  label(b, "label", header, "COIN DES PARENTS", {70, 760, 200, ui::TextAlignment::Center});
  auto close = b.button("close", panel)
                   .bg(art("shape_close"))
                   .icon(art("icon_close"))
                   .size(180, 180)
                   .anchor(anchor::kTopRight)
                   .at(-230, -330)
                   .color(core::palette::kCoral)
                   .still();

  // "Forget the stories read?": its own veil takes every tap until it is answered.
  auto confirm = b.rect("confirm", panel).stretch();
  b.image("veil", confirm).stretch().color(core::palette::kInkVeil);
  auto card = b.image("card", confirm, art("card")).size(1300, 900).at(0, 0);
  label(b, "question", card, "Oublier toutes les histoires lues\u00a0?",
        {64, 1100, 200, ui::TextAlignment::Center})
      .at(0, 240);
  label(b, "detail", card, "La liste «\u00a0Déjà lu\u00a0» et les dates seront vidées.",
        {46, 1100, 160, ui::TextAlignment::Center})
      .at(0, 60);
  auto yes = pillButton(b, "yes", card, "Oui, oublier", {520, 160}, core::palette::kRose).at(-290, -220);
  auto no = pillButton(b, "no", card, "Non", {520, 160}, core::palette::kSage).at(290, -220);

  auto mat = b.image("marieLouise", canvas, "textures/ui/panels/marieLouise.png")
                 .stretch(24)
                 .raycast(false)
                 .active(false);

  corner->open = links.open;
  corner->close = close.get();
  corner->parentContainer = panel.node();
  corner->mainCamera = links.mainCamera;
  corner->marieLouise = mat.node();
  corner->modal = modal.get();
  corner->captchaScreen = links.gate;
  corner->parentalAccess = links.gate ? links.gate->parentContainer.get() : nullptr;
  corner->container = column.node();
  corner->storyRow = story;
  // The stories' rows follow the button, 30 apart.
  corner->firstRowY = -rows.nextCentre(220);
  corner->rowStep = 220 + 30;
  corner->noStories = none.get();
  corner->forgetBtn = forget.get();
  corner->confirmPanel = confirm.node();
  corner->confirmYes = yes.get();
  corner->confirmNo = no.get();
  corner->dejaVu = links.dejaVu;
  for (auto* s : switches) corner->switches.push_back(s);
  for (auto* s : links.otherSwitches) corner->switches.push_back(s);
  return corner;
}

}  // namespace sw::scenes
