/*
 * Lays out one story on a scrolling sheet and drives what reacts to the scroll. onStart applies
 * the comfort settings, then init stores the records, sets the text and starts buildWords, which
 * waits for a layout before it makes the word bubbles and then the blobs. From then on the
 * content's world height is the input: onFrame turns it into refPos, and onFixedStep moves each
 * blob by refPos and presses it against the line. Elements sit at the index of their record and
 * stay empty for skipped records, so loops over them test for null.
 */
#include "reading/text_controler.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/bubble_layout.h"
#include "core/palette.h"
#include "core/read_dates.h"
#include "core/read_list_saver.h"
#include "core/scene_ids.h"
#include "core/shared_object.h"
#include "core/tools.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/scene.h"
#include "platform/text/rich_text.h"
#include "platform/text/text_engine.h"
#include "platform/tween/node_tweens.h"
#include "platform/ui/canvas.h"

namespace sw::reading {

// Takes a fresh snapshot of the layout in textInfo. Positions read from an older one no longer
// match once the text, font or size changes, so it is called again after setText and before
// positions are read.
void TextControler::refreshText() {
  if (!textRenderer) return;
  m_Transform = &textRenderer->node();
  textInfo = textRenderer->layout();
}

// The comfort settings go onto the text before refreshText, so the first layout taken already has
// the reader's size and font. The character's starting place is kept because onFrame computes its
// position from it.
void TextControler::onStart() {
  comfort_ = readingComfort(core::ParentSettings::load());
  if (textRenderer) applyReadingComfort(comfort_, *textRenderer.get());
  if (title && !comfort_.font.empty()) title->font = comfort_.font;
  refreshText();
  if (character) initCharacterPosition = character->worldPosition();
  if (home) {
    home->onClickCallBack(whileAlive([](TextControler* self) {
      if (core::Tools* tools = core::Tools::Instance()) tools->trackGAEvent("Bouton", "Back Liseuse Home");
      self->engine().loadSceneAsync(core::scene::kHome);
    }));
  }
}

// Relies on onStart having run: comfort_ and the text's font and size decide whether the pack's
// layout still holds. Both element lists are sized here, before the routine fills them by record
// index.
void TextControler::init(const std::string& titleText_, const std::string& contentText_,
                         const std::vector<core::Word>& words_, const std::vector<core::Bubbles>& bubbles_) {
  titleText = titleText_;
  contentText = contentText_;
  words = words_;
  bubbles = bubbles_;
  linePos = kLinePos;
  wordsElements.assign(words.size(), {});
  metaballElements.assign(bubbles.size(), {});
  if (title) title->setText(titleText);
  // At another size or in another font than the pack's, each bubbled word keeps the room its bubble takes
  // as drawn now (the pack's rooms hold for its own layout).
  std::string laidText = contentText;
  // The advances are measured at the pack's reference size, not the current one, because bubbles
  // are scaled as a whole by comfort_.scale in setPosition.
  if (textRenderer && !laidOutAsThePack()) {
    const std::string bubbleFont = comfort_.font.empty() ? std::string(kReferenceFont) : comfort_.font;
    laidText = core::story::fitBubbleRooms(
        contentText, words,
        [&](const std::string& label) {
          return text::TextEngine::shared().advanceOf(label, bubbleFont, core::story::kReferenceTextSize);
        },
        core::story::fontLines(text::TextEngine::shared(), textRenderer->font, textRenderer->fontSize));
  }
  // The end marker has to stay last: placeEndElements finds it by counting back from the end of
  // the laid out characters.
  if (textRenderer) textRenderer->setText(laidText + marginBottom + kEndMarker);
  refreshText();
  // The end elements are placed half a second later from a newly taken layout, and whileAlive
  // drops the call if this component has gone by then.
  if (core::Tools::Instance())
    core::delayFor(*this, 0.5f, whileAlive(&TextControler::placeEndElements));
  else
    log::warn("TextControler: no services object, the end elements stay where they are");
  scene().startRoutine(buildWords(), &node());
}

// Hangs the end elements on the height of the end marker. Their x is kept and z becomes 0; with a
// marker height of -4000 they land at -4100, -3775 and -4300.
void TextControler::placeEndElements() {
  refreshText();
  if (!textInfo) return;
  // The letter i of the end marker: its word has more than one letter, so this is renderer-local.
  float y = getWordPos(int(textInfo->characters.size()) - 2).y;
  auto place = [y](Node* n, float dy) {
    if (n) n->setLocalPosition({n->localPosition().x, y + dy, 0});
  };
  place(home ? &home->node() : nullptr, -100);
  place(fin ? &fin->node() : nullptr, 225);
  place(scanCta ? &scanCta->node() : nullptr, -300);
}

// Runs as a routine because the layout may hold no words yet; it looks again each frame until it
// does.
Routine TextControler::buildWords() {
  while (true) {
    refreshText();
    if (textInfo && !textInfo->words.empty()) break;
    co_await nextFrame();
  }
  Scene& s = scene();
  const int style = core::SharedObject::currentStyleId();
  // Nothing below suspends the routine, so the layout that chars refers into is not swapped by a
  // refreshText in the middle of the loop.
  const auto& chars = textInfo->characters;
  const bool asThePack = laidOutAsThePack();
  int skipped = 0;
  std::string firstSkip;
  for (size_t i = 0; i < words.size(); ++i) {
    const core::Word& record = words[i];
    // In 64 bits: a head or style from outside the pack may be any int32, and the sum must not overflow.
    const int64_t headIndex = record.head == -1 ? -1 : int64_t(record.head) + 10 * int64_t(style);
    const bool posOk = record.pos >= 0 && size_t(record.pos) < chars.size();
    const bool headOk = record.head == -1 || (headIndex >= 0 && uint64_t(headIndex) < heads.size());
    // A bad record is passed over whole and leaves wordsElements[i] empty, so later bubbles keep
    // the index of their record. A missing template counts as skipped too.
    if (!posOk || !headOk || !Word) {
      if (skipped++ == 0)
        firstSkip = "word " + std::to_string(i) + " \"" + record.label + "\" (pos " +
                    std::to_string(record.pos) + ", head " + std::to_string(record.head) + ")";
      continue;
    }
    const text::CharacterInfo& ch = chars[size_t(record.pos)];
    Node* n = s.instantiate(*Word.get(), content ? &content->node() : &node(), true);
    n->setName("word" + std::to_string(i));
    n->setWorldPosition({0, 0, 0});
    n->setLocalRotation(node().localRotation());
    auto* w = n->getComponent<decorations::wordScript>();
    if (!w) {
      log::warn("TextControler: the word template has no wordScript");
      n->destroy();
      continue;
    }
    wordInstance = w;
    // The dyslexia-friendly font reaches the bubbles' labels too.
    if (!comfort_.font.empty() && w->text) w->text->font = comfort_.font;
    w->setLabel(record.label);
    // Keeps one word sounding at a time: the word acted on before fades out, unless it is the same
    // word again, and the new one becomes current.
    w->setActionId(record.actionID, whileAlive([](TextControler* self, decorations::wordScript* word) {
                     decorations::wordScript* current = self->currentWordInstance.get();
                     if (current && current != word) current->soundFadeOut();
                     self->currentWordInstance = word;
                   }));
    w->setHead(record.head != -1 ? heads[size_t(headIndex)] : nullptr);
    float localX = record.localX, localY = record.localY;
    // The record's offsets hold only for the pack's layout, so in any other they are worked out
    // again from the layout at hand.
    if (!asThePack) core::story::bubbleOffset(*textInfo, record.pos, record.label, localX, localY);
    w->setVerticalAlign(localY);
    w->setHorizontalAlign(localX);
    w->setPos({ch.topLeft.x, ch.topLeft.y, 0});
    // The position is not applied here: setPosition is handed over as the callback that receives
    // the offsets and the character's top left corner.
    w->onInit(whileAlive(&TextControler::setPosition));
    w->changeColor(core::SharedObject::hexToRgb(core::palette::kInk));
    wordsElements[i] = w;
  }
  if (skipped)
    log::warn("TextControler: skipped ", skipped,
              " word record(s) out of range of the text or the heads; first: ", firstSkip);
  // The content takes its height from the text as laid out. onFrame reads that height to decide
  // when the end of the story has been reached.
  if (content && textRenderer)
    content->setSizeWithCurrentAnchors(ui::Axis::Vertical,
                                       core::story::contentHeight(textRenderer->textBounds().height));
  buildBlobs();
  built_ = true;
}

// Makes one blob per usable record and parks it below, ready for onFixedStep, which does the
// moving and the scaling.
void TextControler::buildBlobs() {
  Scene& s = scene();
  int skipped = 0;
  for (size_t i = 0; i < bubbles.size(); ++i) {
    const core::Bubbles& b = bubbles[i];
    // The follow ratio y0 / y1 needs a y1.
    if (b.y1 == 0 || !BigMetaBall) {
      ++skipped;
      continue;
    }
    pos0 = {float(b.x0), float(b.y0), 0};
    pos1 = {float(b.x1), float(b.y1), 0};
    Node* parent = metaballContainer ? metaballContainer.get() : &node();
    Node* n = s.instantiate(*BigMetaBall.get(), parent, true);
    n->setName("blob" + std::to_string(i));
    n->setWorldPosition(pos0);
    n->setLocalRotation(node().localRotation());
    auto* blob = n->getComponent<bigMetaScript>();
    if (!blob) {
      log::warn("TextControler: the blob template has no bigMetaScript");
      n->destroy();
      continue;
    }
    metaballInstance = blob;
    blob->setActionId(b.actionID);
    // The y scale must be above zero here, since onFixedStep takes zero for a burst blob and
    // leaves it alone. The real size comes from the initial scale of 5 on the first step.
    n->setLocalScale({1, 1, 0});
    blob->setInitScale(5);
    blob->setBeginPos(pos0);
    // Only the end height is adapted to the comfort settings. It is the divisor of the follow
    // ratio, so it changes how fast the blob rises with the scroll.
    blob->setEndPos({pos1.x, comfortEndY(pos1.y, comfort_), pos1.z});
    metaballElements[i] = blob;
    // Only the node is sent down to kBlobStart; the record's height lives on in beginPos, from
    // which the follow target is computed.
    anim::moveWorldAxis(n, anim::Axis::Y, kBlobStart, 0);
  }
  if (skipped) log::warn("TextControler: skipped ", skipped, " bubble record(s) with y1 = 0");
}

// Moves a bubble into the content so that it scrolls with the text. The parent is changed first
// because the scale and position set afterwards are local to it.
void TextControler::setPosition(float, Node* target, float localX, float localY, Vec3 pos) {
  if (!target || !content) return;
  target->setParent(&content->node(), true);
  // In large text the bubble and its head grow with the text; the offsets are already those of the text as
  // laid out (the pack's at its own size, the layout's otherwise).
  const float s = comfort_.scale;
  target->setLocalScale({s, s, 1});
  // With a character at y -200 and an offset of 10, the bubble goes to -200 + 10 - 1525 = -1715.
  target->setLocalPosition({pos.x + localX, pos.y + localY - kWordOffset, pos.z});
}

// The result has two possible spaces: a world point for a one-letter word, a point local to the
// text for a longer one. A character that is hidden, in no word or out of range gives the zero
// vector, which looks like a real position.
Vec3 TextControler::getWordPos(int charIndex) const {
  if (!textInfo || !textRenderer) return {};
  const text::TextStyle style = textRenderer->style();
  for (const text::WordInfo& word : textInfo->words) {
    if (word.characterCount <= 0) continue;
    float highest = -std::numeric_limits<float>::infinity();
    float lowest = std::numeric_limits<float>::infinity();
    for (int k = 0; k < word.characterCount; ++k) {
      size_t idx = size_t(word.firstCharacterIndex + k);
      if (idx >= textInfo->characters.size()) break;
      const text::CharacterInfo& ch = textInfo->characters[idx];
      // Layout pages count from 0 and the style's page from 1, so page 1 of the style shows
      // characters with pageNumber 0.
      bool visible = !(ch.index > style.maxVisibleCharacters || ch.lineNumber > style.maxVisibleLines ||
                       (style.overflow == text::OverflowMode::Page && ch.pageNumber + 1 != style.page));
      highest = std::max(highest, ch.ascender);
      lowest = std::min(lowest, ch.descender);
      if (ch.index == charIndex && visible) {
        if (word.characterCount == 1 && m_Transform)
          return m_Transform->worldMatrix().transformPoint({ch.bottomLeft.x, highest, 0});
        return {ch.bottomLeft.x, ch.ascender, 0};
      }
    }
  }
  return {};
}

// Reaches only the bubbles that exist now. Those buildWords makes later start in kInk, so a theme
// colour must be set after built() turns true to reach them.
void TextControler::changeColor(Color color) {
  if (title) title->color = color;
  if (textRenderer) textRenderer->color = color;
  // The invitation under the end marker reads in either theme.
  if (scanCta) scanCta->color = color;
  for (auto& w : wordsElements)
    if (w) w->changeColor(color);
  if (line) line->changeColor(color);
}

void TextControler::setSheetColor(Color color, float time) {
  for (ui::Text* label : {title.get(), textRenderer.get(), scanCta.get()}) {
    if (!label) continue;
    // The animation can outlast the label, so its callbacks hold a Watch and test it instead of
    // keeping the bare pointer.
    Watch<ui::Text> w(label);
    anim::colorTo(
        &label->node(), [w] { return w ? w->haloColor : Color::white(); },
        [w](Color c) {
          if (w) w->haloColor = c;
        },
        color, time);
  }
}

bool TextControler::save() {
  // The day is the day it was finished, whether or not the data folder takes the list at once.
  core::noteStoryFinished(core::SharedObject::currentAssetId());
  return core::ReadListSaver::save();
}

void TextControler::onFrame(float) {
  if (!content) return;
  const float y = content->node().worldPosition().y;
  // Happens once: the line leaves its old parent for this node and glides to its rest. Without a
  // line firstTime stays true, and then the title is not faded either.
  if (firstTime && y >= kLineTrigger && line) {
    line->node().setParent(&node(), true);
    anim::moveWorldAxis(&line->node(), anim::Axis::Y, kLineRest, 0.5f);
    firstTime = false;
  }
  if (notended) {
    const float h = content->size().y;
    const ui::Canvas* canvas = ui::Canvas::rootOf(node());
    const float halfHeight = canvas ? canvas->size().y * 0.5f : core::story::kTallestHalfHeight;
    // A height of 1 or less means the content has not been given its story height yet, and must
    // not count as read to the end.
    if (h > 1 && y >= core::story::endRuleTop(h, halfHeight)) {
      // The log's mark that the end of the story came into view and the story now counts as read.
      log::info("OK");
      core::SharedObject::setHistoiresLus(std::to_string(core::SharedObject::currentAssetId()));
      // Counted once: a save the data folder refuses is retried by the saver, not by every frame.
      notended = false;
      save();
    }
  }
  // refPos is the scroll distance shared with onFixedStep. With the content 50 above
  // kScrollReference it is 50, and the character stands 50 above its start; working from the start
  // keeps errors from adding up.
  refPos = y - kScrollReference;
  if (character) character->setWorldPosition({initCharacterPosition.x, initCharacterPosition.y + refPos, 0});
  if (!firstTime && title) title->setAlpha(titleAlphaAboveLine());
}

// Needs a title, which onFrame checks before calling. Measures the drawn letters in world space
// rather than the label's box, so empty room around them does not start the fade.
float TextControler::titleAlphaAboveLine() const {
  const Mat4 toWorld = title->node().worldMatrix();
  float bottom = std::numeric_limits<float>::infinity(), top = -bottom;
  for (const text::CharacterInfo& c : title->layout()->characters) {
    if (!c.visible || !c.drawn) continue;
    bottom = std::min(bottom, toWorld.transformPoint({c.bottomLeft.x, c.bottomLeft.y, 0}).y);
    top = std::max(top, toWorld.transformPoint({c.topRight.x, c.topRight.y, 0}).y);
  }
  // With no drawn letter the bounds keep their infinities, top below bottom, and the title stays
  // opaque.
  if (top < bottom) return 1;
  // The band runs from 355 to 517. Letters whose lowest point is at 537 have a gap of 20, so t is
  // 0.5 and the alpha 0.5; from 557 up it is 1. A title overlapping the band has a negative gap,
  // clamped to 0.
  const float gap = std::max(bottom - kLineReach, kLineLow - top);
  const float t = std::clamp(gap / kTitleFade, 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

// Presses, bursts or relaxes each blob by its height against linePos, then sends it on toward the
// place the current scroll gives it.
void TextControler::onFixedStep(float) {
  for (size_t i = 0; i < metaballElements.size(); ++i) {
    bigMetaScript* blob = metaballElements[i].get();
    if (!blob) continue;
    Node& n = blob->node();
    // A scale of zero is the mark of a burst blob. Giving such a blob a size again would let it
    // burst a second time.
    if (n.localScale().y <= 0) continue;
    const Vec3 at = n.worldPosition();
    const float y = at.y;
    const float initScale = blob->initScale();
    if (y > linePos) {
      const float r = linePos / y;
      blob->pause();
      // The higher above the line, the wider and flatter: at r = 0.8 with an initial scale of 5
      // the width scale is about 6.99 and the height scale 3.2.
      n.setLocalScale({initScale * std::pow(r, -1.5f), initScale * r * r, 1});
      if (line) line->setLateralPosition(at.x);
      if (r < kBurstRatio) {
        if (line) line->release();
        n.setLocalScale({0, 0, 0});
        blob->action();
        if (bigMetaScript* previous = currentMetaballInstance.get()) previous->soundFadeOut();
        currentMetaballInstance = blob;
        if (Artefact) {
          // Above the text and its bubbles when the scene has a layer for it.
          Node* layer = burstContainer      ? burstContainer.get()
                        : metaballContainer ? metaballContainer.get()
                                            : &node();
          Node* burst = scene().instantiate(*Artefact.get(), layer, true);
          burst->setName("burst" + std::to_string(i));
          burst->setLocalRotation(node().localRotation());
          burst->setWorldPosition({at.x, y - 80, 0});
        }
      } else if (line) {
        // The base is positive in this branch, as the fractional power requires. A blob 10 above
        // the line bends it by about 14.1.
        line->drawCurve(std::pow(y - linePos, 1.15f), false);
      }
    } else {
      // A blob scrolled back under the line before bursting gets its full shape and its own motion
      // back.
      blob->resume();
      n.setLocalScale({initScale, initScale, 1});
    }
    // A begin height of 100 and an end height of 400 give 0.25, so 40 units of scroll lift the
    // blob's target by 10.
    coef = blob->beginPos().y / blob->endPos().y;
    if (follow_.size() != metaballElements.size()) follow_.resize(metaballElements.size());
    follow_[i].kill();
    // Each step starts a new two-second move from where the blob is now, so it trails the scroll
    // smoothly instead of jumping to its target.
    follow_[i] =
        anim::moveWorldAxis(&n, anim::Axis::Y, blob->beginPos().y + refPos * coef - kScrollReference, 2);
  }
}

// The heads, words, bubbles and textInfo are not visited here; describe reports the first three as
// counts.
void TextControler::visitFields(FieldVisitor& v) {
  v.field("title", title);
  v.field("content", content);
  v.field("textRenderer", textRenderer);
  v.field("Word", Word);
  v.field("BigMetaBall", BigMetaBall);
  v.field("Artefact", Artefact);
  v.field("metaballContainer", metaballContainer);
  v.field("burstContainer", burstContainer);
  v.field("line", line);
  v.field("home", home);
  v.field("fin", fin);
  v.field("scanCta", scanCta);
  v.field("character", character);
  v.field("m_Transform", m_Transform);
  v.field("contentText", contentText);
  v.field("titleText", titleText);
  v.field("wordsElements", wordsElements);
  v.field("metaballElements", metaballElements);
  v.field("wordInstance", wordInstance);
  v.field("metaballInstance", metaballInstance);
  v.field("currentWordInstance", currentWordInstance);
  v.field("currentMetaballInstance", currentMetaballInstance);
  v.field("pos0", pos0);
  v.field("pos1", pos1);
  v.field("initCharacterPosition", initCharacterPosition);
  v.field("linePos", linePos);
  v.field("firstTime", firstTime);
  v.field("notended", notended);
  v.field("refPos", refPos);
  v.field("coef", coef);
}

// Without a text renderer the answer is true, so the records' own offsets are used. The size is
// compared exactly: the slightest difference means rooms and offsets are worked out again.
bool TextControler::laidOutAsThePack() const {
  return !textRenderer ||
         (textRenderer->fontSize == core::story::kReferenceTextSize && textRenderer->font == kReferenceFont);
}

// Compares each placed bubble with the middle of its word in the current textInfo and returns the
// largest distance, not an average; 0 also when nothing could be measured.
float TextControler::bubbleDrift() const {
  if (!textInfo || !textRenderer) return 0;
  const Mat4 toWorld = textRenderer->node().worldMatrix();
  float worst = 0;
  for (size_t i = 0; i < words.size() && i < wordsElements.size(); ++i) {
    const decorations::wordScript* w = wordsElements[i].get();
    if (!w || !w->placed()) continue;
    // The label is parsed as rich text so that its length is counted in laid out characters,
    // without markup.
    const size_t length = text::parseRichText(words[i].label, {}, false).characters.size();
    // The cast is sound because an element exists only for a record whose pos buildWords found to
    // be zero or more.
    const size_t first = size_t(words[i].pos);
    if (length == 0 || first + length > textInfo->characters.size()) continue;
    // With a first origin of 100, a last origin of 140 and a last advance of 20, the centre is at
    // x = 130.
    const text::CharacterInfo& a = textInfo->characters[first];
    const text::CharacterInfo& b = textInfo->characters[first + length - 1];
    // The word's pen extent, halfway between its line's ascender and descender lines.
    const Vec3 centre = toWorld.transformPoint(
        {0.5f * (a.origin + b.origin + b.advance), 0.5f * (a.ascender + a.descender), 0});
    const Vec3 at = w->node().worldPosition();
    worst = std::max(worst, std::hypot(at.x - centre.x, at.y - centre.y));
  }
  return worst;
}

void TextControler::describe(FieldSink& out) const {
  out.field("heads", int(heads.size()));
  out.field("words", int(words.size()));
  out.field("bubbles", int(bubbles.size()));
  out.field("built", built_);
  out.field("bubbleDrift", bubbleDrift());
}

}  // namespace sw::reading
