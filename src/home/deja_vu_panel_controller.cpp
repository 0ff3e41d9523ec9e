/*
 * Builds the rows of a story list from a JSON title list and turns a touch on a read row into a
 * jump to that story's page. onStart restores the read list before it asks for the titles, because
 * onJsonLoaded takes the marks from that list while it creates the rows. One index ties together a
 * row in titres, its title in titresClass and its number in the read list. Opening and closing
 * pass through a camera bulge whose callback switches the nodes, and openStory stores the
 * characters in SharedObject before HomeControl leaves the scene.
 */
#include "home/deja_vu_panel_controller.h"

#include <memory>

#include "core/content_records.h"
#include "core/palette.h"
#include "core/persisted_records.h"
#include "core/shared_object.h"
#include "core/tools.h"
#include "navigation/scene_transitions.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/reference_check.h"
#include "platform/engine/scene.h"
#include "platform/json/json.h"
#include "platform/storage/storage.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_tweens.h"

namespace sw::home {

void DejaVuPanelController::onStart() {
  checkReferences(*this)
      .require("parentContainer", parentContainer)
      .require("open", open)
      .require("close", close)
      .require("titreBloc", titreBloc)
      .require("container", container);
  load();
  initSound();
  // The bulges use this copy, so a mainCamera assigned after onStart does not reach them.
  effect_ = mainCamera;
  if (parentContainer) parentContainer->setActive(false);
  if (close) close->onClickCallBack(whileAlive(&DejaVuPanelController::onClose));
  if (open) open->onClickCallBack(whileAlive(&DejaVuPanelController::onOpen));
  if (core::Tools* tools = core::Tools::Instance()) {
    // Shared with the callback, which may run after onStart has returned; a plain local would be
    // gone by then.
    auto answered = std::make_shared<bool>(false);
    tools->loadResourceJson("json/titles.json",
                            whileAlive([answered](DejaVuPanelController* self, const std::string& json) {
                              *answered = true;
                              if (self) self->onJsonLoaded(json);
                            }));
    // A missing list never calls back (a fetched one answers later): the panel stays empty.
    bool fetched = storage::streamingAssetsPath().find("://") != std::string::npos;
    // A path containing "://" means the list is fetched, so having no answer yet is normal there
    // and gives no warning.
    if (!*answered && !fetched) log::warn("already-read panel: no title list; the panel stays empty");
  }
}

void DejaVuPanelController::load() {
  // The records code logs what it did (created, recovered) and keeps a damaged file aside.
  if (core::restoreReadList() == core::ReadListRestore::Failed)
    log::warn("already-read panel: the read list could not be restored; showing what is in memory");
}

// Handed to sound_ as its played hook in the header; a null clip is logged as 0 seconds.
void DejaVuPanelController::logClipLength(const audio::AudioClipPtr& clip) {
  log::info("already-read panel: clip of ", clip ? clip->length() : 0.0, " s");
}

void DejaVuPanelController::initSound() { audioSource = sound_.initSound(node()); }

void DejaVuPanelController::playSound(const std::string& path, bool loop) { sound_.playSound(path, loop); }

void DejaVuPanelController::onAudioLoaded(const audio::AudioClipPtr& clip, bool loop) {
  sound_.onAudioLoaded(clip, loop);
}

// Meant to run once per scene: a second run would add new rows beside the old copies, which are
// not destroyed here. The old titles are dropped before parsing, so after a failure openStory
// finds no title to act on.
void DejaVuPanelController::onJsonLoaded(const std::string& json) {
  titresClass = core::Titles{};
  if (json.empty() || !core::readTitles(json, titresClass)) {
    log::warn("already-read panel: the title list cannot be read; the panel stays empty");
    return;
  }
  if (!titreBloc || !container) return;
  // Sized up front, so that titres[i] belongs to title i even while later rows are still missing.
  titres.assign(titresClass.titres.size(), {});
  // Sized before the rows come, so that they keep the places given to them.
  fitContent(titres.size());
  // Split at "," keeping empty entries.
  std::vector<std::string> read;
  // The entries are positions in the title list, not character ids. "3,,7" splits into "3", "" and
  // "7", and an empty list gives one empty entry; an empty entry matches no row.
  const std::string& list = core::SharedObject::histoiresLus();
  size_t start = 0;
  while (true) {
    size_t comma = list.find(',', start);
    read.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  Color ink = core::SharedObject::hexToRgb(core::palette::kInk);
  std::vector<bool> marked(titresClass.titres.size(), false);
  readCount = 0;
  for (size_t i = 0; i < marked.size(); ++i)
    for (const auto& entry : read)
      if (entry == std::to_string(i) && !marked[i]) {
        marked[i] = true;
        ++readCount;
      }
  // Nothing read yet: a line says so in the first row's place, and the titles follow one row lower.
  const size_t first = readCount == 0 && emptyNote ? 1 : 0;
  if (emptyNote) {
    emptyNote->node().setActive(first == 1);
    emptyNote->node().setLocalPosition({0, kFirstRowY, 0});
  }
  // The note takes one more row, so the rectangle is fitted again before the rows are placed.
  if (first) fitContent(titres.size() + first);
  for (size_t i = 0; i < titresClass.titres.size(); ++i) {
    Node* copy = scene().instantiate(titreBloc->node(), container.get(), true);
    auto* row = copy->getComponent<TitreBloc>();
    dejaLuWord = row;
    row->setTitre(titresClass.titres[i].text);
    row->setLu(false);
    // With the note shown, first is 1 and the title at i = 2 goes to 10350 - 400 * 3 = 9150;
    // without it, to 9550.
    copy->setLocalPosition({0, kFirstRowY - kRowStep * float(i + first), 0});
    copy->setLocalScale({1, 1, 1});
    titres[i] = row;
    if (marked[i]) {
      row->setLu(true);
      if (row->titre) row->titre->color = ink;
    }
    // The index is captured rather than the row, and openStory checks it again against both lists.
    row->onClickCallBack(whileAlive([i](DejaVuPanelController* self) { self->openStory(i); }));
  }
}

// A row counts as read while its lu node is active. leaving_ is set only after the id has passed
// the checks, so a bad id leaves the other rows usable, while a second touch during the way out is
// ignored.
void DejaVuPanelController::openStory(size_t i) {
  if (leaving_ || i >= titres.size() || i >= titresClass.titres.size() || !titres[i] || !titres[i]->lu ||
      !titres[i]->lu->node().activeSelf())
    return;
  // "3" is one character's story, "3_7" two characters'; the second named is the one scanned last.
  const std::string& id = titresClass.titres[i].id;
  // Without a bar, substr(0, npos) takes the whole id and b stays -1, which below stands for a
  // story with one character.
  const size_t bar = id.find('_');
  int a = 0, b = -1;
  try {
    a = core::SharedObject::targetIdToInt(id.substr(0, bar));
    if (bar != std::string::npos) b = core::SharedObject::targetIdToInt(id.substr(bar + 1));
  } catch (const std::exception&) {
    log::warn("already-read panel: the title id \"", id, "\" names no characters");
    return;
  }
  // Character ids run from 0 to 9, and a pair must name two different ones: "3_7" passes, "3_3"
  // and "3_12" are refused.
  if (a < 0 || a >= 10 || (bar != std::string::npos && (b < 0 || b >= 10 || b == a))) {
    log::warn("already-read panel: the title id \"", id, "\" names no characters");
    return;
  }
  leaving_ = true;
  if (core::Tools* tools = core::Tools::Instance()) tools->trackGAEvent("Bouton", "Deja Lu histoire");
  // The order matters: the first character is set while adding a second is off, then it is
  // switched on for the second, so b is the current character at the end.
  core::SharedObject::setCanAddSecond(false);
  core::SharedObject::setCurrentCharacterId(a);
  if (b >= 0) {
    core::SharedObject::setCanAddSecond(true);
    core::SharedObject::setCurrentCharacterId(b);
  }
  core::SharedObject::setCharacterNumber(b >= 0 ? 2 : 1);
  playSound(core::paths::kBigButton, false);
  if (home) home->leaveTo(core::scene::kChoice);
}

// Zero rows return early, because rows - 1 would wrap around in size_t.
void DejaVuPanelController::fitContent(size_t rows) {
  auto* rect = container ? container->getComponent<ui::RectTransform>() : nullptr;
  if (!rect || rows == 0) return;
  // The scrolled rectangle spans the rows with half a step of margin at both ends.
  float top = kFirstRowY + kRowStep / 2;
  float bottom = kFirstRowY - kRowStep * float(rows - 1) - kRowStep / 2;
  Vec3 at = container->localPosition();
  // Row heights are measured from the pivot, so the pivot is put where local height 0 falls. For
  // one row, top is 10550 and bottom 10150, so the height is 400 and the pivot -10150 / 400 =
  // -25.375, outside the rectangle.
  rect->setPivot({0.5f, -bottom / (top - bottom)});
  rect->setSizeDelta({rect->sizeDelta().x, top - bottom});
  // Puts back the position read before the pivot and size changed, so that refitting does not
  // shift the column.
  container->setLocalPosition(at);
}

void DejaVuPanelController::changeColor(Color color) {
  for (auto& row : titres)
    if (row) row->changeColor(color);
}

void DejaVuPanelController::onOpen() {
  // Nothing behind the panel takes a tap from the click on, through the opening pulse.
  if (modal) modal->show();
  if (core::Tools* tools = core::Tools::Instance()) tools->trackGAEvent("Bouton", "Deja Lu");
  log::info("open");
  // Each opening starts from the same scroll position, wherever the list was left.
  if (container) container->setWorldPosition({0, initPosContent, 0});
  // The theme colour moves on with the home screen's cycle, so it is read at each opening, before
  // the callback below shows the panel.
  changeColor(core::SharedObject::currentThemeColor());
  if (close) close->initColor(core::SharedObject::currentThemeColor());
  if (title) ui::materialColorTo(title.get(), core::SharedObject::currentSecondThemeColor(), 0);
  navigation::transitions::panelBulge(effect_.get(), whileAlive([](DejaVuPanelController* self) {
                                        if (self->marieLouise) self->marieLouise->setActive(true);
                                        if (self->parentContainer) self->parentContainer->setActive(true);
                                        self->playSound(core::paths::kBigButton, false);
                                      }));
}

void DejaVuPanelController::onClose() {
  playSound(core::paths::kReverseButton, false);
  // The bulge starts a quarter of a second after the click. The modal layer is hidden in the same
  // callback as the panel, so it keeps taking taps until then.
  auto bulge = whileAlive([](DejaVuPanelController* self) {
    navigation::transitions::panelBulge(self->effect_.get(),
                                        self->whileAlive([](DejaVuPanelController* self) {
                                          if (self->marieLouise) self->marieLouise->setActive(false);
                                          if (self->parentContainer) self->parentContainer->setActive(false);
                                          if (self->modal) self->modal->hide();
                                        }));
  });
  core::delayFor(*this, 0.25f, bulge);
}

// titresClass, effect_ and leaving_ are not handed to the visitor; a new field has to be added
// here by hand to be visited.
void DejaVuPanelController::visitFields(FieldVisitor& v) {
  v.field("title", title);
  v.field("close", close);
  v.field("open", open);
  v.field("parentContainer", parentContainer);
  v.field("mainCamera", mainCamera);
  v.field("titreBloc", titreBloc);
  v.field("container", container);
  v.field("marieLouise", marieLouise);
  v.field("modal", modal);
  v.field("emptyNote", emptyNote);
  v.field("home", home);
  v.field("readCount", readCount);
  v.field("titres", titres);
  v.field("dejaLuWord", dejaLuWord);
  v.field("initPosContent", initPosContent);
  v.field("audioSource", audioSource);
}

}  // namespace sw::home
