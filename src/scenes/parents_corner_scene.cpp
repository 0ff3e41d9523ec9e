/*
 * Builds the parents' corner: a scrolling column of switches, option chips and read stories under
 * a fixed header, a confirmation card over it, and the button and switch that the settings pop-up
 * shares. Each piece is made in one pass from top to bottom: small helpers return handles, a
 * running y places the column's blocks, and the results go to one ParentsCorner component at the
 * end. Creation order is also drawing order, so moving a block can hide it or uncover what it
 * should cover. Switches and chips get their click handlers here, while the other buttons are
 * handed over as pointers.
 */
#include "scenes/parents_corner_scene.h"

#include <algorithm>
#include <string>

#include "core/palette.h"
#include "core/parent_settings.h"
#include "home/option_row.h"
#include "platform/ui/canvas.h"

namespace sw::scenes {
namespace {

constexpr const char* kFont = "Comfortaa Bold";
// The column inside the picture mat, and its labels' width.
constexpr float kColumn = 1200;
// Leaves 20 units free at each side of the column. The chip rows keep to the same width, from x
// -580 to 580.
constexpr float kLabel = 1160;

std::string art(const std::string& name) { return "textures/ui/home/" + name + ".png"; }

// A label of the corner, left-aligned on the column unless told otherwise.
TextHandle label(PageBuilder& b, const std::string& name, Node* parent, const std::string& text, float size,
                 float width, float height, ui::TextAlignment align = ui::TextAlignment::Left) {
  // No position is set, so callers chain their own anchor and offset. The words ignore touches,
  // which lets a tap on them reach the button underneath.
  return b.text(name, parent, text)
      .font(kFont)
      .fontSize(size)
      .color(core::palette::kInk)
      .align(align)
      .size(width, height)
      .raycast(false);
}

// A pill-shaped button with its words.
ButtonHandle pillButton(PageBuilder& b, const std::string& name, Node* parent, const std::string& text,
                        float width, float height, const char* color, float fontSize = 52) {
  auto btn = b.button(name, parent).bg(art("pill")).size(width, height).color(color).still();
  // Margins of 30 at each end and 10 above and below: a 520 by 160 pill leaves 460 by 140 for its
  // words.
  label(b, "label", btn, text, fontSize, width - 60, height - 20, ui::TextAlignment::Center);
  return btn;
}

// One choice of an option row. x and y give the chip's middle from the middle of the column's top
// edge, so y is negative going down.
struct Chip {
  const char* name;
  const char* text;
  float x;
  float y;
  float width;
  const char* font;
  float fontSize;
};

// A row of choices at the top of the column (y from its top edge), one chip each.
home::OptionRow* optionRow(PageBuilder& b, const char* name, Node* column,
                           std::initializer_list<Chip> chips) {
  // The row stays at the column's top edge, so chips take the same running y as the labels, and
  // one row can hold several lines of chips.
  auto row = b.rect(name, column).anchor(anchor::kTop).size(kColumn, 10).at(0, 0);
  auto* options = row.add<home::OptionRow>();
  int i = 0;
  for (const Chip& c : chips) {
    auto chip = b.image(c.name, row, art("pill")).size(c.width, 130).at(c.x, c.y);
    b.text("label", chip, c.text)
        .font(c.font)
        .fontSize(c.fontSize)
        .color(core::palette::kInk)
        .align(ui::TextAlignment::Center)
        .size(c.width - 40, 120)
        .raycast(false);
    auto* tap = chip.add<home::OptionChip>();
    tap->row = options;
    // The index equals the chip's slot in options->chips. Reordering the list therefore renumbers
    // the choices: in the sleep timer, "Non" is 0 and "5 min" is 2.
    tap->index = i++;
    chip.onClick(&home::OptionChip::onClick);
    options->chips.push_back(chip.get());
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

// No action is attached here; the returned button can be passed to buildParentsCorner as
// links.open.
navigation::btnScript* buildParentsCornerButton(PageBuilder& b, Node* panel, float y) {
  auto btn = b.button("parentsBtn", panel)
                 .bg(art("pill"))
                 .size(900, 190)
                 .at(0, y)
                 .color(core::palette::kSage)
                 .still();
  auto dot = b.image("iconShape", btn, art("dot")).size(150, 150).at(-330, 0).raycast(false);
  dot.get()->renewMaterial().color = hex(core::palette::kSun);
  b.image("icon", dot, art("icon_lock")).stretch(8).raycast(false);
  // The words span x -220 to 380, clear of the disc, which ends at -255, and inside the button's
  // right edge at 450.
  label(b, "label", btn, "Coin des parents", 66, 600, 160).at(80, 0);
  return btn.get();
}

// Reads links during this call only, so the pop-up's button, its switches and the gate with its
// parentContainer must be built beforehand.
home::ParentsCorner* buildParentsCorner(PageBuilder& b, Node* canvas, const ParentsCornerLinks& links) {
  auto* corner = b.node("ParentsCorner", canvas)->addComponent<home::ParentsCorner>();
  auto modal = b.modalLayer("parentsModal", canvas);
  auto panel = b.rect("parentsCorner", canvas).stretch();
  // The veil takes every tap that no control of the corner takes.
  b.image("veil", panel).stretch().color(core::palette::kCream);

  // The column scrolls between the header and the mat's lower edge.
  float height = ui::Canvas::rootOf(*panel.node())->size().y;
  // The 760 units left out hold the header above and a margin below. On a canvas 2048 high the
  // window is 1288 high and runs from 494 to -794 around the middle.
  float window = height - 760;
  float windowY = -150;
  auto list = b.scroll("list", panel).size(kColumn, window).at(0, windowY);
  auto column = list.content();

  const float step = 230;
  // Each block lowers y before placing itself, so a changed gap shifts everything after it, down
  // to the first story row.
  float y = -80;
  label(b, "settingsHeading", column, "RÉGLAGES", 72, kColumn, 120, ui::TextAlignment::Center)
      .anchor(anchor::kTop)
      .at(0, y);
  std::vector<home::SoundSwitch*> switches;
  struct SoundRow {
    const char* name;
    const char* icon;
    const char* text;
    audio::AudioBus bus;
  };
  for (SoundRow r : {SoundRow{"music", "icon_music", "Musique", audio::AudioBus::Music},
                     SoundRow{"sounds", "icon_sound", "Sons", audio::AudioBus::Effects}}) {
    // The drop of 190 equals the row height, so the rows touch without overlapping, at -270 and
    // -460.
    y -= step - 40;
    auto row = b.rect(r.name, column).anchor(anchor::kTop).size(kColumn, 190).at(0, y);
    auto dot = b.image("iconShape", row, art("dot")).size(150, 150).at(-500, 0).raycast(false);
    dot.get()->renewMaterial().color = hex(core::palette::kSun);
    b.image("icon", dot, art(r.icon)).stretch(8).raycast(false);
    label(b, "label", row, r.text, 62, 600, 140).at(-110, 0);
    switches.push_back(buildSoundSwitch(b, row, r.bus, 420, 0));
  }

  y -= step - 20;
  label(b, "sleepLabel", column, "Minuterie du coucher (écoute)", 56, kLabel, 100)
      .anchor(anchor::kTop)
      .at(0, y);
  y -= 140;
  // Neighbouring chips are 40 apart: "Non" ends at -180 and the next begins at -140. The second
  // line, 160 lower, clears the 130-high pills by 30.
  corner->sleepTimer = optionRow(b, "sleepTimer", column,
                                 {{"off", "Non", -380, y, 400, kFont, 52},
                                  {"afterStory", "Après l’histoire", 220, y, 720, kFont, 52},
                                  {"min5", "5 min", -400, y - 160, 360, kFont, 52},
                                  {"min10", "10 min", 0, y - 160, 360, kFont, 52},
                                  {"min20", "20 min", 400, y - 160, 360, kFont, 52}});
  // 160 for the second line of chips, then the same 170 that separates the other chips from the
  // label after them.
  y -= 160 + 170;
  label(b, "sizeLabel", column, "Taille du texte (lecture)", 56, kLabel, 100).anchor(anchor::kTop).at(0, y);
  y -= 140;
  // "Grande" is drawn at the large scale itself, so the chip shows its own effect; the font row
  // below does likewise with its second chip.
  corner->textSize = optionRow(b, "textSize", column,
                               {{"normal", "Normale", -300, y, 560, kFont, 52},
                                {"large", "Grande", 300, y, 560, kFont, 52 * core::kLargeTextScale}});
  y -= 170;
  label(b, "fontLabel", column, "Police de lecture", 56, kLabel, 100).anchor(anchor::kTop).at(0, y);
  y -= 140;
  corner->font = optionRow(b, "font", column,
                           {{"default", "Habituelle", -300, y, 560, kFont, 52},
                            {"dyslexic", "OpenDyslexic", 300, y, 560, core::kDyslexicFontName, 48}});

  y -= 210;
  label(b, "storiesHeading", column, "HISTOIRES LUES", 72, kColumn, 120, ui::TextAlignment::Center)
      .anchor(anchor::kTop)
      .at(0, y);
  y -= 160;
  auto forget =
      pillButton(b, "forgetBtn", column, "Oublier les histoires lues", 900, 150, core::palette::kRose, 50)
          .anchor(anchor::kTop)
          .at(0, y);
  y -= 150;
  // Adding the 150 back puts this text at the forget button's y, -1960, so the two would overlap
  // if shown together.
  auto none = label(b, "noStories", column, "Aucune histoire lue pour l’instant.", 52, kLabel, 100,
                    ui::TextAlignment::Center)
                  .anchor(anchor::kTop)
                  .at(0, y + 150);
  // One story: its heads, its title and the day it was first finished.
  auto row =
      b.image("storyRow", column, art("row")).anchor(anchor::kTop).size(kColumn - 40, 220).asTemplate();
  auto* story = row.add<home::StoryReadRow>();
  // The heads are 150 wide but 135 apart, so the second covers 15 units of the first and ends at x
  // -270, where the title and the date begin.
  for (int h = 0; h < 2; ++h)
    story->heads.push_back(b.image("head" + std::to_string(h), row)
                               .size(150, 150)
                               .at(-480 + 135 * float(h), 0)
                               .raycast(false)
                               .get());
  story->titre = label(b, "titre", row, "", 46, 800, 110).at(130, 38).get();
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
  // The canvas height cancels out: top is always 530 and bottom 230, together the 760 kept out of
  // the window.
  float bottom = height / 2 + (windowY - window / 2);
  // The pivot on the outer edge makes the band grow inwards from the screen's edge. The bands come
  // after the list to cover it, and before the header and close button, which must stay visible.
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
  label(b, "label", header, "COIN DES PARENTS", 70, 760, 200, ui::TextAlignment::Center);
  // On a canvas 1536 wide the button starts 448 right of the middle and the header ends at 430,
  // which leaves 18 between them.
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
  // Made after everything else in the panel, so it also covers the close button.
  b.image("veil", confirm).stretch().color(core::palette::kInkVeil);
  auto card = b.image("card", confirm, art("card")).size(1300, 900).at(0, 0);
  label(b, "question", card, "Oublier toutes les histoires lues\u00a0?", 64, 1100, 200,
        ui::TextAlignment::Center)
      .at(0, 240);
  label(b, "detail", card, "La liste «\u00a0Déjà lu\u00a0» et les dates seront vidées.", 46, 1100, 160,
        ui::TextAlignment::Center)
      .at(0, 60);
  auto yes = pillButton(b, "yes", card, "Oui, oublier", 520, 160, core::palette::kRose).at(-290, -220);
  auto no = pillButton(b, "no", card, "Non", 520, 160, core::palette::kSage).at(290, -220);

  // A sibling of the panel made after it, so it draws over the panel's edges while touches pass
  // through. Hiding the panel does not hide it, hence its own reference in the component.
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
  // Without a gate both gate fields stay null.
  corner->parentalAccess = links.gate ? links.gate->parentContainer.get() : nullptr;
  corner->container = column.node();
  corner->storyRow = story;
  // y is -2110 here, so the first story sits at -2170, 25 below the forget button. A step of 250
  // leaves 30 between rows 220 high.
  corner->firstRowY = y - 60;
  corner->rowStep = 250;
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
