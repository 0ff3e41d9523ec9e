/*
 * Plays a story's narration and keeps the page in step with it: a band behind the sentence being
 * spoken, a stroke under the word, and the text scrolled along. A press on the button asks for the
 * clip, and once it has arrived each frame looks up the voice's position in the timings and moves
 * the marks, the scroll and the volume until the narration ends. A tap on the text moves the voice
 * while reading; otherwise it says the one word tapped. Both uses share a single audio source, so
 * reading first cancels a word being said. Rectangles are kept in the text's local units and
 * belong to the layout they were computed from, so a new layout makes them all be worked out
 * again.
 */
#include "reading/read_along.h"

#include <algorithm>
#include <cmath>

#include "core/content_records.h"
#include "core/narration_length.h"
#include "core/page_sound.h"
#include "core/palette.h"
#include "core/shared_object.h"
#include "core/tools.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/scene.h"
#include "platform/input/input_system.h"
#include "platform/text/rich_text.h"
#include "platform/ui/canvas.h"

namespace sw::reading {
namespace {

// Trims the ends of bands and strokes, so that neither sticks out over a space or a line break.
// 0xA0 and 0x202F are the no-break spaces, normal and narrow.
bool isBlank(char32_t c) { return c == U' ' || c == U'\n' || c == 0xA0 || c == 0x202F || c == U'\t'; }

// The world y of a rectangle's top or bottom edge.
float edgeY(const ui::RectTransform& r, bool topEdge) {
  const Vec2 size = r.size(), pivot = r.pivot();
  // The local origin is the pivot: with a height of 100 and a pivot of 0.25 the top edge is at 75
  // and the bottom edge at -25.
  const float y = topEdge ? (1 - pivot.y) * size.y : -pivot.y * size.y;
  return r.node().worldMatrix().transformPoint({0, y, 0}).y;
}

}  // namespace

void ReadAlong::onStart() {
  voice_ = core::addAudioSource(node());
  if (voice_) voice_->setPlayOnStart(false);
}

void ReadAlong::onClick() {
  // A quick second tap (a bounce, or a child tapping twice) leaves what the first one started.
  const double now = engine().time();
  // A refused tap does not renew lastClick_, so the guard runs from the last tap that was
  // accepted.
  if (now - lastClick_ < doubleTapGuard) return;
  lastClick_ = now;
  if (reading_)
    stop();
  else
    start();
}

void ReadAlong::loadTiming() {
  if (timingLoaded_) return;
  // Set before loading, so that a story without timings is looked for only once.
  timingLoaded_ = true;
  const int assetId = core::SharedObject::currentAssetId();
  // A story without timings is read aloud all the same, without highlighting (its missing file is logged).
  timing_ = core::loadStoryTiming(scene(), assetId);
  if (timing_ && !timing_->hasWords())
    log::info("ReadAlong: story ", assetId, " has no word timings: the sentences are marked, not the words");
}

void ReadAlong::start() {
  if (reading_) return;
  const int assetId = core::SharedObject::currentAssetId();
  loadTiming();
  // Must come before the narration plays: a sayUntil_ left over from a tapped word would make
  // onFrame stop the voice at that word's end.
  stopSaying();
  reading_ = true;
  ended_ = false;
  // Raised before the request goes out, because onClip drops a clip nobody waits for.
  waitingForClip_ = true;
  // handTime_ counts the seconds since a hand last moved the text; the huge value means long ago.
  handTime_ = 1e9f;
  // Taken at the press, so scrolling while the clip loads does not change where the reading
  // begins.
  startAt_ = startFromView();
  core::Tools* tools = core::Tools::Instance();
  if (!tools) {
    log::warn("ReadAlong: no services object, the narration cannot be loaded");
    stop();
    return;
  }
  tools->trackGAEvent("Bouton", "Lis-moi Liseuse");
  tools->loadResourceAudio(
      core::paths::storyAudio(assetId),
      whileAlive([](ReadAlong* self, const audio::AudioClipPtr& clip, bool) { self->onClip(clip); }), false);
}

// Gives the narration time of the first sentence in view, in seconds; 0, the beginning, whenever
// that cannot be told.
float ReadAlong::startFromView() const {
  if (!timing_ || timing_->empty() || !textRenderer || !scroll) return 0;
  const auto& laid = textRenderer->layout();
  const Mat4 toWorld = textRenderer->node().worldMatrix();
  const float top = shownTop();
  // The first line whose letters are all in view.
  for (const text::LineInfo& line : laid->lines) {
    if (!line.visible || line.characterCount == 0) continue;
    // World y grows upwards: a line whose letters reach more than one unit above the visible top
    // is partly hidden and is passed over.
    if (toWorld.transformPoint({0, line.ascender, 0}).y > top + 1) continue;
    int index = timing_->sentenceFrom(line.firstCharacterIndex);
    // The story's start in view: from the title, as before.
    if (index <= 0) return 0;
    // With a lead of 0.2 s, a sentence spoken at 12.5 s is started at 12.3 s, and one spoken at
    // 0.1 s at 0 rather than before the clip.
    return std::max(0.0f, timing_->spans()[size_t(index)].start - sentenceLead);
  }
  return 0;
}

void ReadAlong::onClip(const audio::AudioClipPtr& loaded) {
  // The reader may have stopped while the clip was loading; a late clip must not start the voice.
  if (!reading_ || !waitingForClip_) return;
  waitingForClip_ = false;
  // A narration cut short is said once by the check and read aloud as none.
  audio::AudioClipPtr clip = core::wholeNarration(scene(), core::SharedObject::currentAssetId(), loaded);
  // A result other than the loaded clip means the check refused it. A clip that never loaded
  // compares equal here and gets the warning below.
  if (clip != loaded) {
    stop();
    return;
  }
  if (!clip || clip->length() <= 0 || !voice_) {
    log::warn("ReadAlong: story ", core::SharedObject::currentAssetId(), " has no narration to read aloud");
    stop();
    return;
  }
  // Kept after the reading stops, so that a tapped word can be said without loading the clip
  // again.
  narration_ = clip;
  voice_->setClip(clip);
  voice_->setLoop(false);
  voice_->setVolume(1);
  // The start comes from the timings, not from the clip, and could lie past its end.
  voice_->setPosition(std::min(startAt_, clip->length()));
  voice_->play();
}

// Also the way out of a start that failed, so it clears every sign of a reading, including the
// wait for the clip. The timings and the narration stay for word taps.
void ReadAlong::stop() {
  reading_ = false;
  waitingForClip_ = false;
  ended_ = false;
  if (voice_) voice_->stop();
  clearBands();
  markWord(std::nullopt);
  sentence_ = -1;
  scrollTarget_.reset();
  scrollSpeed_ = 0;
  pulse_ = 0;
  for (auto& icon : icons)
    if (icon) icon->setLocalScale({1, 1, 1});
}

void ReadAlong::onFrame(float dt) {
  // Half a frame is added to stop at the frame nearest the word's end: with 16 ms frames and an
  // end at 2.000, a position of 1.993 stops now rather than at 2.009. A voice that stopped by
  // itself clears sayUntil_ too, so that it cannot cut a later playback.
  if (sayUntil_ && voice_ && (!voice_->isPlaying() || voice_->position() + 0.5f * dt >= *sayUntil_)) {
    voice_->stop();
    sayUntil_.reset();
  }
  if (!reading_) {
    // The stroke of a tapped word stays until both the voice has finished it and its holding time
    // is over.
    if (word_ && !sayUntil_ && engine().time() >= markUntil_) markWord(std::nullopt);
    if (word_) recolor();
    return;
  }
  pulse_ += dt;
  // The icons swell between 0.92 and 1.08 of their size, about once every 1.6 s.
  const float breath = 1 + 0.08f * std::sin(pulse_ * 4.0f);
  for (auto& icon : icons)
    if (icon) icon->setLocalScale({breath, breath, 1});
  if (waitingForClip_ || !voice_) return;

  // A text still gliding after the finger has left it counts as moved by hand.
  const bool flung = scroll && std::abs(scroll->velocity().y) > 20;
  if (fingerOnText() || (scroll && scroll->dragging()) || flung) {
    handTime_ = 0;
    // The old target was worked out for a position the hand has changed; follow sets a fresh one
    // from the sentence then being read.
    scrollTarget_.reset();
    scrollSpeed_ = 0;
  } else {
    handTime_ += dt;
  }

  // Neither playing nor paused means the narration has run out. A paused voice must not be taken
  // for the end.
  if (!ended_ && !voice_->isPlaying() && !voice_->isPaused()) finish();
  if (ended_) {
    follow(dt);
    // The end is on screen: the page's end rule has recorded the story; the button is free again.
    if (!panel || !panel->notended) stop();
    return;
  }
  if (timing_ && textRenderer) {
    const float at = voice_->position();
    const int index = timing_->sentenceAt(at);
    // Read before highlight, which stores the new layout in laidOut_: compared afterwards, the
    // change would go unseen and the stroke would stay where the word used to be.
    const bool relaid = textRenderer->layout() != laidOut_;
    if (index != sentence_ || relaid) highlight(index);
    std::optional<core::WordIndex> w = timing_->wordAt(at);
    // A word belonging to another sentence than the banded one is not marked, so the stroke never
    // strays from the band.
    if (w && w->sentence != index) w.reset();
    if (w != word_ || relaid) markWord(w);
  }
  recolor();
  follow(dt);
  duck(dt);
}

void ReadAlong::finish() {
  ended_ = true;
  clearBands();
  markWord(std::nullopt);
  sentence_ = -1;
  // duck no longer runs once ended_ is set, so a volume lowered at that moment would stay low.
  if (voice_) voice_->setVolume(1);
  // Down to the end of the story, as a reader scrolling by hand.
  scrollTarget_ = 0.0f;
}

// The nodes are only hidden, and showRects uses them again for the next sentence.
void ReadAlong::clearBands() {
  for (auto& n : bandNodes_)
    if (n) n->setActive(false);
  bandRects_.clear();
}

void ReadAlong::highlight(int index) {
  // The sentence and the layout are recorded even when nothing can be drawn, or onFrame would call
  // this again every frame.
  sentence_ = index;
  laidOut_ = textRenderer ? textRenderer->layout() : nullptr;
  clearBands();
  if (index < 0 || !timing_ || !laidOut_ || size_t(index) >= timing_->spans().size()) return;
  const core::SentenceSpan& span = timing_->spans()[size_t(index)];
  const auto& chars = laidOut_->characters;
  for (const text::LineInfo& line : laidOut_->lines) {
    // The part of the sentence on this line, end excluded: a sentence of characters 10 to 50 on a
    // line of 40 starting at 30 gives 30 to 50. Each line it touches gets a band of its own.
    int lo = std::max(span.from, line.firstCharacterIndex);
    int hi = std::min({span.to, line.firstCharacterIndex + line.characterCount, int(chars.size())});
    while (lo < hi && isBlank(chars[size_t(lo)].character)) ++lo;
    while (hi > lo && isBlank(chars[size_t(hi - 1)].character)) --hi;
    if (lo >= hi || !line.visible) continue;
    const float x0 = chars[size_t(lo)].origin - bandPadX;
    const float x1 = chars[size_t(hi - 1)].origin + chars[size_t(hi - 1)].advance + bandPadX;
    const float y0 = line.descender - bandPadY, y1 = line.ascender + bandPadY;
    bandRects_.push_back({x0, y0, x1 - x0, y1 - y0});
  }
  // Before showRects, which paints the nodes with the colour worked out here.
  recolor();
  showRects(bandRects_, bandNodes_, bands.get(), band.get(), "band", colors_.band);
}

// Replaces the marked word, one stroke for each line it touches; without a word it just hides the
// strokes.
void ReadAlong::markWord(std::optional<core::WordIndex> w) {
  word_ = w;
  markRects_.clear();
  laidOut_ = textRenderer ? textRenderer->layout() : nullptr;
  if (w && timing_ && laidOut_) {
    const core::WordSpan& span = timing_->word(*w);
    const auto& chars = laidOut_->characters;
    // A hero's name or a sound word lies under its bubble: the stroke goes under the bubble's rim.
    std::optional<float> bubbleBottom;
    if (panel && textRenderer) {
      const Mat4 toText = textRenderer->node().worldMatrix().inverse();
      for (size_t i = 0; i < panel->words.size() && i < panel->wordsElements.size(); ++i) {
        const core::Word& record = panel->words[i];
        // Spans count drawn characters, so the label is measured without its rich text tags.
        const int length = int(text::parseRichText(record.label, {}, false).characters.size());
        decorations::wordScript* bubble = panel->wordsElements[i].get();
        // Skips records that do not overlap the word. For a word at 20 to 26, a label at 18 of
        // length 5 overlaps, while one starting at 26 does not.
        if (!bubble || !bubble->circle || record.pos >= span.to || record.pos + length <= span.from) continue;
        const auto* rect = bubble->circle->node().getComponent<ui::RectTransform>();
        if (!rect) continue;
        const ui::Rect r = rect->rect();
        const Mat4 m = bubble->circle->node().worldMatrix();
        // Both lower corners are measured, since on a tilted bubble either may be the lower one.
        const float y = std::min(toText.transformPoint(m.transformPoint({r.x, r.y, 0})).y,
                                 toText.transformPoint(m.transformPoint({r.x + r.width, r.y, 0})).y);
        bubbleBottom = bubbleBottom ? std::min(*bubbleBottom, y) : y;
      }
    }
    for (const text::LineInfo& line : laidOut_->lines) {
      int lo = std::max(span.from, line.firstCharacterIndex);
      int hi = std::min({span.to, line.firstCharacterIndex + line.characterCount, int(chars.size())});
      while (lo < hi && isBlank(chars[size_t(lo)].character)) ++lo;
      while (hi > lo && isBlank(chars[size_t(hi - 1)].character)) --hi;
      if (lo >= hi || !line.visible) continue;
      const float x0 = chars[size_t(lo)].origin;
      const float x1 = chars[size_t(hi - 1)].origin + chars[size_t(hi - 1)].advance;
      // With the baseline at -40, a drop of 4 and a thickness of 3, the stroke fills -44 down to
      // -47; the rectangle's y is its lower edge.
      const float top = bubbleBottom ? *bubbleBottom - bubbleMarkGap : line.baseline - markDrop;
      markRects_.push_back({x0, top - markThickness, x1 - x0, markThickness});
    }
  }
  recolor();
  showRects(markRects_, markNodes_, marks.get(), mark.get(), "mark", colors_.mark);
}

void ReadAlong::showRects(const std::vector<text::TextRect>& rects, std::vector<Watch<Node>>& pool,
                          Node* parent, Node* tmpl, const char* name, Color color) {
  // Nodes left over from a longer list are hidden first, even when nothing new can be placed.
  for (size_t i = rects.size(); i < pool.size(); ++i)
    if (pool[i]) pool[i]->setActive(false);
  if (!parent || !tmpl || !textRenderer) return;
  const Mat4 toWorld = textRenderer->node().worldMatrix();
  const Mat4 toParent = parent->worldMatrix().inverse();
  for (size_t i = 0; i < rects.size(); ++i) {
    // A pool entry can be empty because its node was destroyed; the copy then takes the same index
    // and name.
    if (i >= pool.size() || !pool[i]) {
      Node* n = scene().instantiate(*tmpl, parent, true);
      n->setName(name + std::to_string(i));
      if (i >= pool.size())
        pool.emplace_back(n);
      else
        pool[i] = n;
    }
    Node* n = pool[i].get();
    const text::TextRect& r = rects[i];
    // Opposite corners go from the text's units through the world into the parent's, as the two
    // nodes may be placed and scaled differently.
    const Vec3 a = toParent.transformPoint(toWorld.transformPoint({r.x, r.y, 0}));
    const Vec3 b = toParent.transformPoint(toWorld.transformPoint({r.right(), r.top(), 0}));
    if (auto* rect = n->getComponent<ui::RectTransform>()) {
      rect->setAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
      // The pivot in the middle is what lets the midpoint of the two corners serve as the
      // position.
      rect->setPivot({0.5f, 0.5f});
      rect->setSizeDelta({std::abs(b.x - a.x), std::abs(b.y - a.y)});
    }
    n->setLocalPosition({(a.x + b.x) / 2, (a.y + b.y) / 2, 0});
    if (auto* img = n->getComponent<ui::Image>()) img->color = color;
    n->setActive(true);
  }
}

// Runs each frame while something is marked, so the marks keep their contrast as the page's
// colours change. Only nodes with a current rectangle are painted; showRects colours the others
// when it brings them back.
void ReadAlong::recolor() {
  const Color ink =
      textRenderer ? textRenderer->drawnColor() : core::SharedObject::hexToRgb(core::palette::kInk);
  const Color paper = sheet ? sheet->drawnColor() : Color::white();
  colors_ = core::readAlongColors(core::themeColorOrDefault(), paper, ink, bandContrast, markContrast);
  for (size_t i = 0; i < bandRects_.size() && i < bandNodes_.size(); ++i)
    if (bandNodes_[i])
      if (auto* img = bandNodes_[i]->getComponent<ui::Image>()) img->color = colors_.band;
  for (size_t i = 0; i < markRects_.size() && i < markNodes_.size(); ++i)
    if (markNodes_[i])
      if (auto* img = markNodes_[i]->getComponent<ui::Image>()) img->color = colors_.mark;
}

std::string ReadAlong::wordText() const {
  if (!word_ || !timing_ || !laidOut_) return {};
  const core::WordSpan& span = timing_->word(*word_);
  std::u32string letters;
  for (int k = std::max(span.from, 0); k < span.to && size_t(k) < laidOut_->characters.size(); ++k)
    letters += laidOut_->characters[size_t(k)].character;
  return text::toUtf8(letters);
}

int ReadAlong::characterAtScreen(Vec2 pixels) const {
  const ui::Canvas* canvas = ui::Canvas::rootOf(node());
  if (!canvas || !textRenderer) return -1;
  const Vec3 local =
      textRenderer->node().worldMatrix().inverse().transformPoint(canvas->screenToWorld(pixels));
  // A matrix that cannot be inverted may give coordinates that are not finite; they are treated as
  // no character.
  if (!std::isfinite(local.x) || !std::isfinite(local.y)) return -1;
  return textRenderer->layout()->characterAt({local.x, local.y});
}

void ReadAlong::onTextPress() { textPressed_ = engine().time(); }

void ReadAlong::onTextTap(Vec2 pixels) {
  // A press held longer than tapTime is not a tap, which keeps slow drags from moving the voice.
  if (engine().time() - textPressed_ > tapTime) return;
  loadTiming();
  const int k = characterAtScreen(pixels);
  if (k < 0 || !timing_) return;
  if (reading_) {
    // The sentence tapped, when the voice has it: read on from there.
    const int index = timing_->sentenceFrom(k);
    // A sentence that begins after the tapped letter does not contain it: the voice has nothing
    // for that spot, and the tap does nothing.
    if (index < 0 || timing_->spans()[size_t(index)].from > k || waitingForClip_ || !voice_) return;
    voice_->setPosition(std::max(0.0f, timing_->spans()[size_t(index)].start - sentenceLead));
    if (ended_) ended_ = false;
    return;
  }
  if (auto w = timing_->wordHolding(k)) sayWord(*w);
}

void ReadAlong::sayWord(core::WordIndex w) {
  if (!voice_) return;
  // Marked before the sound is ready, so the tap is answered at once even if the clip has to be
  // loaded.
  markWord(w);
  const core::WordSpan& span = timing_->word(w);
  // A word spoken from 3.2 to 3.7 s with a hold of 0.5 stays marked for 1 s. When the clip had to
  // be loaded, onWordClip calls this method again and the time starts afresh.
  markUntil_ = engine().time() + (span.end - span.start) + tapMarkHold;
  if (!narration_) {
    // Said once the narration has arrived; a later tap replaces the word waiting.
    wordWaiting_ = w;
    if (narrationRequested_) return;
    core::Tools* tools = core::Tools::Instance();
    if (!tools) return;
    // Set only once the request can be made; without the services object a later tap tries again.
    narrationRequested_ = true;
    tools->loadResourceAudio(
        core::paths::storyAudio(core::SharedObject::currentAssetId()),
        whileAlive([](ReadAlong* self, const audio::AudioClipPtr& clip, bool) { self->onWordClip(clip); }),
        false);
    return;
  }
  if (voice_->clip() != narration_) voice_->setClip(narration_);
  voice_->stop();
  voice_->setLoop(false);
  // A reading stopped while it was ducked leaves the voice quiet.
  voice_->setVolume(1);
  voice_->setPosition(span.start);
  voice_->play();
  sayUntil_ = span.end;
}

void ReadAlong::onWordClip(const audio::AudioClipPtr& loaded) {
  // Cleared whatever arrived, so that after a failed load the next tap may ask again.
  narrationRequested_ = false;
  audio::AudioClipPtr clip = core::wholeNarration(scene(), core::SharedObject::currentAssetId(), loaded);
  if (clip != loaded || !clip || clip->length() <= 0) {
    wordWaiting_.reset();
    return;
  }
  if (!narration_) narration_ = clip;
  if (auto w = wordWaiting_; w && !reading_) {
    // Emptied before sayWord, which now finds the narration and plays at once.
    wordWaiting_.reset();
    sayWord(*w);
  }
}

void ReadAlong::stopSaying() {
  // Without this, a clip arriving late could still find a word to say.
  wordWaiting_.reset();
  if (sayUntil_ && voice_) voice_->stop();
  sayUntil_.reset();
  markWord(std::nullopt);
}

// World y below which the text is fully visible: the lowest of the limits that exist. With a
// canvas 1920 high (960), a band ending at 800 and a clip edge at 820 under a fade of 40, it is
// 780.
float ReadAlong::shownTop() const {
  const ui::Canvas* canvas = ui::Canvas::rootOf(node());
  float top = canvas ? canvas->size().y * 0.5f : 0;
  if (topBand) top = std::min(top, edgeY(*topBand.get(), false));
  // The text is drawn whole only inside what the scroll clips it to, under its fade.
  if (scroll && scroll->clipRect()) top = std::min(top, edgeY(*scroll->clipRect(), true) - scroll->topFade);
  return top;
}

float ReadAlong::readingTop() const {
  float top = shownTop();
  // The text shows only inside the scroll's window.
  if (scroll && scroll->viewport) top = std::min(top, edgeY(*scroll->viewport.get(), true));
  return top;
}

float ReadAlong::readingBottom() const {
  const ui::Canvas* canvas = ui::Canvas::rootOf(node());
  // Without a canvas there is no screen edge to measure, so a window 1000 units high is assumed.
  float bottom = canvas ? -canvas->size().y * 0.5f : readingTop() - 1000;
  if (scroll && scroll->viewport) bottom = std::max(bottom, edgeY(*scroll->viewport.get(), false));
  return bottom;
}

bool ReadAlong::fingerOnText() const {
  const input::InputSystem& in = input::InputSystem::of(const_cast<Engine&>(engine()));
  if (!in.pointerPressed()) return false;
  const ui::Canvas* canvas = ui::Canvas::rootOf(node());
  if (!canvas) return false;
  // Only the height counts: a finger above the text's window, on the controls there, does not hold
  // the scroll.
  return canvas->screenToWorld(in.pointerPosition()).y < readingTop();
}

void ReadAlong::follow(float dt) {
  if (!scroll || !scroll->content) return;
  if (scrollHeld()) return;
  // A target is worked out once and kept until it is reached or dropped, so the movement does not
  // chase its own changes.
  if (!scrollTarget_ && !bandRects_.empty() && textRenderer) {
    // Bring the sentence up when it has sunk below the middle of the text's window or left it at the top.
    const Mat4 toWorld = textRenderer->node().worldMatrix();
    const float top = toWorld.transformPoint({0, bandRects_.front().top(), 0}).y;
    const float bottom = toWorld.transformPoint({0, bandRects_.back().y, 0}).y;
    const float areaTop = readingTop(), areaBottom = readingBottom();
    if (bottom < (areaTop + areaBottom) / 2 || top > areaTop) {
      // With a window from 800 to -800 and a readingLine of 0.25, the sentence's top is wanted at
      // 400. If it stands at 100 and the range is 2000, the normalized position, 0 at the story's
      // end, falls by 300 / 2000 = 0.15.
      const float wanted = areaTop - readingLine * (areaTop - areaBottom);
      const float view = scroll->viewport ? scroll->viewport->size().y : areaTop - areaBottom;
      const float range = scroll->content->size().y - view;
      // A text that fits its window has nowhere to scroll, and the division needs a range above
      // zero.
      if (range > 0)
        scrollTarget_ = std::clamp(scroll->verticalNormalizedPosition() - (wanted - top) / range, 0.0f, 1.0f);
    }
  }
  if (!scrollTarget_) return;
  const float now = scroll->verticalNormalizedPosition();
  // scrollSpeed_ carries the speed from one frame to the next, which is why dropping a target also
  // sets it to zero.
  const float next = ui::smoothDamp(now, *scrollTarget_, scrollSpeed_, scrollTime, dt);
  scroll->setVerticalNormalizedPosition(next);
  // After the narration's end the target is kept, so the text is held at the bottom until stop.
  if (std::abs(next - *scrollTarget_) < 1e-4f && !ended_) {
    scrollTarget_.reset();
    scrollSpeed_ = 0;
  }
}

// Lowers the voice while a word's or a blob's effect sounds. Effects at 0.05 or less, such as
// those almost faded out, no longer count.
void ReadAlong::duck(float dt) {
  if (!voice_) return;
  bool other = false;
  if (panel) {
    for (const auto& w : panel->wordsElements)
      if (w && w->audioSource && w->audioSource->isPlaying() && w->audioSource->volume() > 0.05f)
        other = true;
    for (const auto& b : panel->metaballElements)
      if (b && b->audioSource && b->audioSource->isPlaying() && b->audioSource->volume() > 0.05f)
        other = true;
  }
  const float target = other ? duckVolume : 1.0f;
  const float v = voice_->volume();
  // Covers a share of the remaining gap: at 60 frames a second a fifth, so from 1 towards 0.4 the
  // first step gives 0.88. The limit of 1 keeps a long frame from overshooting.
  voice_->setVolume(v + (target - v) * std::min(1.0f, dt * 12));
}

void ReadAlong::visitFields(FieldVisitor& v) {
  v.field("panel", panel);
  v.field("scroll", scroll);
  v.field("textRenderer", textRenderer);
  v.field("bands", bands);
  v.field("band", band);
  v.field("topBand", topBand);
  v.field("sheet", sheet);
  v.field("marks", marks);
  v.field("mark", mark);
  v.field("bandContrast", bandContrast);
  v.field("markContrast", markContrast);
  v.field("markThickness", markThickness);
  v.field("tapMarkHold", tapMarkHold);
  v.field("doubleTapGuard", doubleTapGuard);
  v.field("readingLine", readingLine);
  v.field("handPause", handPause);
  v.field("scrollTime", scrollTime);
  v.field("duckVolume", duckVolume);
}

void ReadAlong::describe(FieldSink& out) const {
  out.field("reading", reading_);
  out.field("sentence", sentence_);
  out.field("timed", timing_.has_value());
  out.field("bandCount", int(bandRects_.size()));
  // -1 stands for no marked word, as it does for no sentence.
  out.field("word", word_ ? word_->word : -1);
  out.field("wordSentence", word_ ? word_->sentence : -1);
  out.field("wordText", wordText());
  out.field("markCount", int(markRects_.size()));
  out.field("sayingWord", sayingWord());
  out.field("wordTimed", timing_ && timing_->hasWords());
  out.field("scrollHeld", scrollHeld());
  out.field("position", voice_ ? voice_->position() : 0.0f);
  out.field("volume", voice_ ? voice_->volume() : 0.0f);
}

}  // namespace sw::reading
