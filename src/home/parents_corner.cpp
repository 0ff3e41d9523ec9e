/*
 * Opens the parents' panel only after the parental gate has been answered, then shows the settings
 * and the stories read. onOpen raises the gate and sets awaitingGate; onGateAnswered consumes that
 * flag, reloads the settings, rebuilds the rows and starts the opening bulge. Taps on the option
 * rows change settings_ and save it at once. The story rows are rebuilt from the shared read list
 * at each opening and after the stories are forgotten.
 */
#include "home/parents_corner.h"

#include <algorithm>

#include "core/read_dates.h"
#include "core/scene_assets.h"
#include "core/shared_object.h"
#include "core/tools.h"
#include "navigation/scene_transitions.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/reference_check.h"
#include "platform/engine/scene.h"
#include "platform/json/json.h"
#include "platform/ui/rect_transform.h"

namespace sw::home {
namespace {

// Minutes that match no choice give 0, so the first chip is shown.
int indexOf(int minutes) {
  for (size_t i = 0; i < core::kSleepTimerChoices.size(); ++i)
    if (core::kSleepTimerChoices[i] == minutes) return int(i);
  return 0;
}

// The characters of a title id ("3" or "2_7"), as head picture indexes.
std::vector<int> charactersOf(const std::string& id) {
  // "2_7" gives 2 and 7. Parts that are not exactly one digit are skipped, so "12_4" gives only 4,
  // and an empty id gives nothing.
  std::vector<int> out;
  size_t start = 0;
  while (start < id.size()) {
    size_t cut = id.find('_', start);
    std::string part = id.substr(start, cut == std::string::npos ? std::string::npos : cut - start);
    if (part.size() == 1 && part[0] >= '0' && part[0] <= '9') out.push_back(part[0] - '0');
    if (cut == std::string::npos) break;
    start = cut + 1;
  }
  return out;
}

}  // namespace

void ParentsCorner::onStart() {
  checkReferences(*this)
      .require("open", open)
      .require("close", close)
      .require("parentContainer", parentContainer)
      .require("captchaScreen", captchaScreen)
      .require("parentalAccess", parentalAccess)
      .require("container", container)
      .require("storyRow", storyRow)
      .require("forgetBtn", forgetBtn)
      .require("confirmPanel", confirmPanel)
      .require("sleepTimer", sleepTimer)
      .require("textSize", textSize)
      .require("font", font);
  sound_.initSound(node());
  effect_ = mainCamera;
  if (parentContainer) parentContainer->setActive(false);
  if (confirmPanel) confirmPanel->setActive(false);
  // Loaded before showChoices below, which paints the option rows from it.
  settings_ = core::ParentSettings::load();
  // Wires one button to one method and ignores a button that is not set. The inner whileAlive
  // matters because the click comes long after onStart has returned.
  auto bind = whileAlive([](ParentsCorner* self, navigation::btnScript* button, void (ParentsCorner::*op)()) {
    if (button) button->onClickCallBack(self->whileAlive([op](ParentsCorner* self) { (self->*op)(); }));
  });
  bind(open.get(), &ParentsCorner::onOpen);
  bind(close.get(), &ParentsCorner::onClose);
  bind(forgetBtn.get(), &ParentsCorner::onForget);
  bind(confirmYes.get(), &ParentsCorner::onForgetConfirmed);
  bind(confirmNo.get(), &ParentsCorner::onForgetCancelled);
  if (captchaScreen) captchaScreen->responseCallBackParents(whileAlive(&ParentsCorner::onGateAnswered));
  if (sleepTimer)
    sleepTimer->onChoose(whileAlive([](ParentsCorner* self, int i) {
      // The chips and the table of minutes are separate lists, so the index is checked before it
      // is used on the table.
      if (!self || i < 0 || i >= int(core::kSleepTimerChoices.size())) return;
      self->settings_.sleepTimerMinutes = core::kSleepTimerChoices[size_t(i)];
      self->store();
    }));
  if (textSize)
    textSize->onChoose(whileAlive([](ParentsCorner* self, int i) {
      // Chip 1 is the large size and any other index the normal one; showChoices holds the reverse
      // mapping and must agree.
      self->settings_.textSize = i == 1 ? core::TextSize::Large : core::TextSize::Normal;
      self->store();
    }));
  if (font)
    font->onChoose(whileAlive([](ParentsCorner* self, int i) {
      self->settings_.font = i == 1 ? core::ReadingFont::Dyslexic : core::ReadingFont::Default;
      self->store();
    }));
  for (auto& sw : switches)
    if (sw)
      sw->onChange(whileAlive([](ParentsCorner* self) {
        for (auto& other : self->switches)
          if (other) other->refresh();
      }));
  showChoices();
  if (core::Tools* tools = core::Tools::Instance())
    tools->loadResourceJson(
        core::paths::kTitles, whileAlive([](ParentsCorner* self, const std::string& json) {
          // Rows are not rebuilt when the titles arrive; showStories uses whatever list is present
          // when it runs.
          if (json.empty() || !core::readTitles(json, self->titresClass)) {
            self->titresClass = core::Titles{};
            log::warn("parents' corner: the title list cannot be read; the stories show by number");
          }
        }));
}

void ParentsCorner::onFrame(float) {
  // A gate closed without the right answer takes the corner's request with it.
  if (awaitingGate && parentalAccess && !parentalAccess->activeInHierarchy()) awaitingGate = false;
}

void ParentsCorner::onOpen() {
  // Without a gate the request is never made here, so the corner stays closed.
  if (!captchaScreen || !parentalAccess) return;
  // Every visit asks a new question, whatever was pressed before.
  captchaScreen->randomize();
  awaitingGate = true;
  parentalAccess->setActive(true);
}

void ParentsCorner::onGateAnswered() {
  // The gate answers every panel that uses it: the corner opens only when it asked.
  if (!awaitingGate) return;
  // Cleared first, so a second answer does not open the corner again.
  awaitingGate = false;
  // Read again so that the panel shows what is stored, even if an earlier save failed.
  settings_ = core::ParentSettings::load();
  showChoices();
  showStories();
  for (auto& sw : switches)
    if (sw) sw->refresh();
  // Closes a confirmation left open on an earlier visit, since onClose does not.
  if (confirmPanel) confirmPanel->setActive(false);
  if (modal) modal->show();
  navigation::transitions::panelBulge(effect_.get(), whileAlive([](ParentsCorner* self) {
                                        if (self->marieLouise) self->marieLouise->setActive(true);
                                        if (self->parentContainer) self->parentContainer->setActive(true);
                                        self->playSound(core::paths::kBigButton);
                                      }));
  log::info("parents' corner: open");
}

void ParentsCorner::onClose() {
  playSound(core::paths::kReverseButton);
  for (auto& sw : switches)
    if (sw) sw->refresh();
  // The panel and the modal layer go together in the callback, so taps stay blocked until the
  // panel is hidden.
  navigation::transitions::panelBulge(effect_.get(), whileAlive([](ParentsCorner* self) {
                                        if (self->marieLouise) self->marieLouise->setActive(false);
                                        if (self->parentContainer) self->parentContainer->setActive(false);
                                        if (self->modal) self->modal->hide();
                                      }));
}

void ParentsCorner::onForget() {
  if (confirmPanel) confirmPanel->setActive(true);
}

void ParentsCorner::onForgetCancelled() {
  if (confirmPanel) confirmPanel->setActive(false);
}

// Forgets first and redraws afterwards, because showStories reads the shared list again. If
// forgetting fails in part, the marks in the already-read panel are still removed.
void ParentsCorner::onForgetConfirmed() {
  if (confirmPanel) confirmPanel->setActive(false);
  if (!core::forgetStoriesRead()) log::warn("parents' corner: the stories read could not all be forgotten");
  // The already-read panel built its rows at the scene's start: their marks go now.
  if (dejaVu) {
    // The unread colour comes from the template row, since the already-read panel inks only its
    // copies; the fixed grey serves when there is no template label.
    Color unread = dejaVu->titreBloc && dejaVu->titreBloc->titre ? dejaVu->titreBloc->titre->color
                                                                 : core::SharedObject::hexToRgb("8a8a8aff");
    for (auto& row : dejaVu->titres) {
      if (!row) continue;
      row->setLu(false);
      if (row->titre) row->titre->color = unread;
    }
  }
  showStories();
  playSound(core::paths::kReverseButton);
}

// Uses show and not choose, so painting the stored values does not trigger another save.
void ParentsCorner::showChoices() {
  if (sleepTimer) sleepTimer->show(indexOf(settings_.sleepTimerMinutes));
  if (textSize) textSize->show(settings_.textSize == core::TextSize::Large ? 1 : 0);
  if (font) font->show(settings_.font == core::ReadingFont::Dyslexic ? 1 : 0);
}

// Writes the whole of settings_. After a failed save the new choice lasts in memory until the next
// opening reloads the file.
void ParentsCorner::store() {
  if (settings_.save()) log::info("parents' settings: saved");
}

void ParentsCorner::showStories() {
  // The old rows go before the reference check, so a missing template or container leaves an empty
  // list and not a stale one.
  for (auto& row : rows)
    if (row) row->node().destroy();
  rows.clear();
  if (!storyRow || !container) return;
  std::vector<core::ReadStory> stories =
      core::storiesReadNewestFirst(core::SharedObject::histoiresLus(), core::loadReadDates());
  auto& assets = core::SceneAssets::of(scene());
  for (size_t i = 0; i < stories.size(); ++i) {
    const core::ReadStory& story = stories[i];
    Node* copy = scene().instantiate(storyRow->node(), container.get(), true);
    copy->setName("story" + std::to_string(i));
    copy->setLocalPosition({storyRow->node().localPosition().x, firstRowY - rowStep * float(i), 0});
    auto* row = copy->getComponent<StoryReadRow>();
    if (!row) continue;
    const core::Title* title = nullptr;
    // The search does not stop at a match, so the last title with this assetid wins. With no match
    // the row shows the story's number and no heads.
    for (const core::Title& t : titresClass.titres)
      if (t.assetid == story.assetId) title = &t;
    if (row->titre)
      row->titre->setText(title ? title->text : "Histoire n°\u00a0" + std::to_string(story.assetId));
    if (row->date)
      row->date->setText(story.date ? "Lue le " + core::frenchDate(*story.date)
                                    : "Lue avant le suivi des dates");
    std::vector<int> characters = title ? charactersOf(title->id) : std::vector<int>{};
    // Fills the heads from the left and hides the rest: with three heads, "2_7" shows 2.png and
    // 7.png and switches the third off.
    for (size_t h = 0; h < row->heads.size(); ++h) {
      ui::Image* head = row->heads[h].get();
      if (!head) continue;
      bool shown = h < characters.size();
      head->node().setActive(shown);
      if (shown) head->sprite = assets.sprite("textures/ui/heads/" + std::to_string(characters[h]) + ".png");
    }
    rows.push_back(row);
  }
  if (noStories) noStories->node().setActive(stories.empty());
  if (forgetBtn) forgetBtn->node().setActive(!stories.empty());
  // The column ends half a step under the last row.
  if (auto* rect = container->getComponent<ui::RectTransform>()) {
    // With firstRowY -100, rowStep 200 and 3 stories, the last row is at -500 and bottom is -100 -
    // 600 + 100 = -600, a height of 600. An empty list keeps the height of one row.
    float bottom = firstRowY - rowStep * float(std::max<size_t>(stories.size(), 1)) + rowStep / 2;
    rect->setSizeWithCurrentAnchors(ui::Axis::Vertical, -bottom);
  }
}

void ParentsCorner::visitFields(FieldVisitor& v) {
  v.field("open", open);
  v.field("close", close);
  v.field("parentContainer", parentContainer);
  v.field("mainCamera", mainCamera);
  v.field("marieLouise", marieLouise);
  v.field("modal", modal);
  v.field("captchaScreen", captchaScreen);
  v.field("parentalAccess", parentalAccess);
  v.field("container", container);
  v.field("storyRow", storyRow);
  v.field("firstRowY", firstRowY);
  v.field("rowStep", rowStep);
  v.field("noStories", noStories);
  v.field("forgetBtn", forgetBtn);
  v.field("confirmPanel", confirmPanel);
  v.field("confirmYes", confirmYes);
  v.field("confirmNo", confirmNo);
  v.field("sleepTimer", sleepTimer);
  v.field("textSize", textSize);
  v.field("font", font);
  v.field("switches", switches);
  v.field("dejaVu", dejaVu);
  v.field("rows", rows);
  v.field("awaitingGate", awaitingGate);
}

void ParentsCorner::describe(FieldSink& out) const {
  out.field("sleepTimerMinutes", settings_.sleepTimerMinutes);
  out.field("largeText", settings_.textSize == core::TextSize::Large);
  out.field("dyslexicFont", settings_.font == core::ReadingFont::Dyslexic);
  // Counts the rows last built, so it is 0 until the corner first opens.
  out.field("stories", int(rows.size()));
}

}  // namespace sw::home
