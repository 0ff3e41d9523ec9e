/*
 * Runs the narration from state that onFrame() reads each frame. A click sets reading_, the clip
 * arrives later through onClip(), and from then on the voice's position picks the sentence, its
 * bands and the scroll target. When the voice runs out, finish() opens a closing phase that only
 * scrolls until the panel's notended is false. bandRects_ keeps the highlighted lines in the
 * text's local space and feeds both the band nodes and follow(). stop() is the common way out and
 * clears what a later start() must not inherit.
 */
#include "reading/read_along.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/content_records.h"
#include "core/narration_length.h"
#include "core/page_sound.h"
#include "core/shared_object.h"
#include "core/tools.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/scene.h"
#include "platform/input/input_system.h"
#include "platform/ui/canvas.h"

namespace sw::reading {
namespace {

// No-break spaces count too, so that highlight() can trim a line's ends down to its letters.
bool isBlank(char32_t c) { return c == U' ' || c == U'\n' || c == 0xA0 || c == 0x202F || c == U'\t'; }

// The world y of a rectangle's top or bottom edge.
float edgeY(const ui::RectTransform& r, bool topEdge) {
  // Local y is measured from the pivot: with height 200 and pivot.y 0.25 the top edge is at 150
  // and the bottom edge at -50.
  const Vec2 size = r.size(), pivot = r.pivot();
  const float y = topEdge ? (1 - pivot.y) * size.y : -pivot.y * size.y;
  return r.node().worldMatrix().transformPoint({0, y, 0}).y;
}

// A missing shared object and a theme lookup that throws out_of_range both end in the fixed
// colour, so a band can be tinted in either case.
Color themeColor() {
  if (auto* shared = core::SharedObject::Instance()) {
    try {
      return shared->themeColor();
    } catch (const std::out_of_range&) {
    }
  }
  return core::SharedObject::hexToRgb("6fb7e8ff");
}

}  // namespace

void ReadAlong::onStart() {
  voice_ = core::addAudioSource(node());
  // The voice must stay silent until onClip() has given it a clip.
  if (voice_) voice_->setPlayOnStart(false);
}

void ReadAlong::onClick() {
  if (reading_)
    stop();
  else
    start();
}

void ReadAlong::start() {
  if (reading_) return;
  const int assetId = core::SharedObject::currentAssetId();
  // The flag marks the attempt, not its success: a story without timings is not looked up again at
  // each start.
  if (!timingLoaded_) {
    // A story without timings is read aloud all the same, without highlighting.
    timing_ = core::loadStoryTiming(scene(), assetId);
    timingLoaded_ = true;
  }
  // The flags are set before the load is requested, because onClip() drops a clip unless both
  // reading_ and waitingForClip_ are true.
  reading_ = true;
  ended_ = false;
  waitingForClip_ = true;
  // Far above the default handPause, so scrollHeld() is false and the page may follow the first
  // sentence at once.
  handTime_ = 1e9f;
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

void ReadAlong::onClip(const audio::AudioClipPtr& loaded) {
  // Drops a clip that arrives after stop(), or a second one after the first was taken.
  if (!reading_ || !waitingForClip_) return;
  waitingForClip_ = false;
  // A narration cut short is said once by the check and read aloud as none.
  audio::AudioClipPtr clip = core::wholeNarration(scene(), core::SharedObject::currentAssetId(), loaded);
  // A different pointer means that the check refused the clip. A null clip handed back unchanged
  // passes here and gets its warning below.
  if (clip != loaded) {
    stop();
    return;
  }
  if (!clip || clip->length() <= 0 || !voice_) {
    log::warn("ReadAlong: story ", core::SharedObject::currentAssetId(), " has no narration to read aloud");
    stop();
    return;
  }
  voice_->setClip(clip);
  voice_->setLoop(false);
  voice_->setVolume(1);
  voice_->play();
}

// Works in any state. Clearing waitingForClip_ as well makes onClip() ignore a clip that is still
// loading.
void ReadAlong::stop() {
  reading_ = false;
  waitingForClip_ = false;
  ended_ = false;
  if (voice_) voice_->stop();
  clearBands();
  sentence_ = -1;
  scrollTarget_.reset();
  scrollSpeed_ = 0;
  pulse_ = 0;
  for (auto& icon : icons)
    if (icon) icon->setLocalScale({1, 1, 1});
}

void ReadAlong::onFrame(float dt) {
  if (!reading_) return;
  pulse_ += dt;
  // Swings between 0.92 and 1.08, one breath taking about 1.6 seconds (2π / 4).
  const float breath = 1 + 0.08f * std::sin(pulse_ * 4.0f);
  for (auto& icon : icons)
    if (icon) icon->setLocalScale({breath, breath, 1});
  // While the clip loads only the icons move. Without this return the silent voice would be taken
  // for a finished one below.
  if (waitingForClip_ || !voice_) return;

  // A text still gliding faster than 20 counts as held, even with no finger on it.
  const bool flung = scroll && std::abs(scroll->velocity().y) > 20;
  if (fingerOnText() || (scroll && scroll->dragging()) || flung) {
    // The target and the spring's speed are dropped so that the page does not pull against the
    // hand; follow() picks a new target for the current sentence once handPause has passed.
    handTime_ = 0;
    scrollTarget_.reset();
    scrollSpeed_ = 0;
  } else {
    handTime_ += dt;
  }

  // A paused voice is not playing either, hence the second test; ended_ keeps finish() to one call
  // per reading.
  if (!ended_ && !voice_->isPlaying() && !voice_->isPaused()) finish();
  if (ended_) {
    follow(dt);
    // The end is on screen: the page's end rule has recorded the story; the button is free again.
    if (!panel || !panel->notended) stop();
    return;
  }
  if (timing_ && textRenderer) {
    const int index = timing_->sentenceAt(voice_->position());
    // Another layout object means the lines may have moved, so the same sentence gets its bands
    // again.
    if (index != sentence_ || textRenderer->layout() != laidOut_) highlight(index);
  }
  follow(dt);
  duck(dt);
}

void ReadAlong::finish() {
  ended_ = true;
  clearBands();
  sentence_ = -1;
  // duck() no longer runs once ended_ is set, so a lowered volume is put back here.
  if (voice_) voice_->setVolume(1);
  // Down to the end of the story, as a reader scrolling by hand.
  scrollTarget_ = 0.0f;
}

// The nodes are only hidden: highlight() takes them up again by index.
void ReadAlong::clearBands() {
  for (auto& n : bandNodes_)
    if (n) n->setActive(false);
  bandRects_.clear();
}

void ReadAlong::highlight(int index) {
  // Both are recorded before the early return below, so that onFrame() does not ask again every
  // frame when there is nothing to show.
  sentence_ = index;
  laidOut_ = textRenderer ? textRenderer->layout() : nullptr;
  clearBands();
  if (index < 0 || !timing_ || !laidOut_ || size_t(index) >= timing_->spans().size()) return;
  const core::SentenceSpan& span = timing_->spans()[size_t(index)];
  const auto& chars = laidOut_->characters;
  for (const text::LineInfo& line : laidOut_->lines) {
    // Cuts the sentence to this line, hi being exclusive: a span from 10 to 40 on a line of 25
    // characters starting at 30 gives lo = 30 and hi = 40.
    int lo = std::max(span.from, line.firstCharacterIndex);
    int hi = std::min({span.to, line.firstCharacterIndex + line.characterCount, int(chars.size())});
    while (lo < hi && isBlank(chars[size_t(lo)].character)) ++lo;
    while (hi > lo && isBlank(chars[size_t(hi - 1)].character)) --hi;
    // Lines outside the sentence and stretches of blanks alone end up with lo >= hi.
    if (lo >= hi || !line.visible) continue;
    const float x0 = chars[size_t(lo)].origin - bandPadX;
    const float x1 = chars[size_t(hi - 1)].origin + chars[size_t(hi - 1)].advance + bandPadX;
    const float y0 = line.descender - bandPadY, y1 = line.ascender + bandPadY;
    bandRects_.push_back({x0, y0, x1 - x0, y1 - y0});
  }
  if (!bands || !band) return;
  // The rectangles are in the text's space and the nodes in that of their parent, so each corner
  // goes through world space.
  const Mat4 toWorld = textRenderer->node().worldMatrix();
  const Mat4 toBands = bands->worldMatrix().inverse();
  Color color = themeColor();
  color.a = bandAlpha;
  for (size_t i = 0; i < bandRects_.size(); ++i) {
    // Makes a node only when the list is too short or the kept node is gone.
    if (i >= bandNodes_.size() || !bandNodes_[i]) {
      Node* n = scene().instantiate(*band.get(), bands.get(), true);
      n->setName("band" + std::to_string(i));
      if (i >= bandNodes_.size())
        bandNodes_.emplace_back(n);
      else
        bandNodes_[i] = n;
    }
    Node* n = bandNodes_[i].get();
    const text::TextRect& r = bandRects_[i];
    const Vec3 a = toBands.transformPoint(toWorld.transformPoint({r.x, r.y, 0}));
    const Vec3 b = toBands.transformPoint(toWorld.transformPoint({r.right(), r.top(), 0}));
    if (auto* rect = n->getComponent<ui::RectTransform>()) {
      // With the anchors in one point, the size delta is the band's full size, and the centred
      // pivot lets the position below be the middle of the two corners.
      rect->setAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
      rect->setPivot({0.5f, 0.5f});
      rect->setSizeDelta({std::abs(b.x - a.x), std::abs(b.y - a.y)});
    }
    n->setLocalPosition({(a.x + b.x) / 2, (a.y + b.y) / 2, 0});
    if (auto* img = n->getComponent<ui::Image>()) img->color = color;
    n->setActive(true);
  }
}

float ReadAlong::readingTop() const {
  const ui::Canvas* canvas = ui::Canvas::rootOf(node());
  // World y grows upwards and the canvas is taken as centred on 0. The lowest of the limits found
  // wins.
  float top = canvas ? canvas->size().y * 0.5f : 0;
  if (topBand) top = std::min(top, edgeY(*topBand.get(), false));
  // The text shows only inside the scroll's window.
  if (scroll && scroll->viewport) top = std::min(top, edgeY(*scroll->viewport.get(), true));
  return top;
}

float ReadAlong::readingBottom() const {
  const ui::Canvas* canvas = ui::Canvas::rootOf(node());
  float bottom = canvas ? -canvas->size().y * 0.5f : readingTop() - 1000;
  if (scroll && scroll->viewport) bottom = std::max(bottom, edgeY(*scroll->viewport.get(), false));
  return bottom;
}

bool ReadAlong::fingerOnText() const {
  const input::InputSystem& in = input::InputSystem::of(const_cast<Engine&>(engine()));
  if (!in.pointerPressed()) return false;
  const ui::Canvas* canvas = ui::Canvas::rootOf(node());
  if (!canvas) return false;
  // A press on or above the top band does not hold the scroll.
  return canvas->screenToWorld(in.pointerPosition()).y < readingTop();
}

void ReadAlong::follow(float dt) {
  if (!scroll || !scroll->content) return;
  if (scrollHeld()) return;
  // A target is chosen once and kept until it is reached, not recomputed while the page moves.
  if (!scrollTarget_ && !bandRects_.empty() && textRenderer) {
    // Bring the sentence up when it has sunk below the middle of the text's window or left it at the top.
    const Mat4 toWorld = textRenderer->node().worldMatrix();
    const float top = toWorld.transformPoint({0, bandRects_.front().top(), 0}).y;
    const float bottom = toWorld.transformPoint({0, bandRects_.back().y, 0}).y;
    const float areaTop = readingTop(), areaBottom = readingBottom();
    if (bottom < (areaTop + areaBottom) / 2 || top > areaTop) {
      // With the area from 400 to -600 and readingLine 0.22, wanted is 180. A sentence whose top
      // is at -100 must rise 280, which over a range of 2800 lowers the normalized position by
      // 0.1.
      const float wanted = areaTop - readingLine * (areaTop - areaBottom);
      const float view = scroll->viewport ? scroll->viewport->size().y : areaTop - areaBottom;
      const float range = scroll->content->size().y - view;
      // Content no taller than its window cannot scroll, and a range of 0 would divide by zero.
      if (range > 0)
        scrollTarget_ = std::clamp(scroll->verticalNormalizedPosition() - (wanted - top) / range, 0.0f, 1.0f);
    }
  }
  if (!scrollTarget_) return;
  const float now = scroll->verticalNormalizedPosition();
  const float next = ui::smoothDamp(now, *scrollTarget_, scrollSpeed_, scrollTime, dt);
  scroll->setVerticalNormalizedPosition(next);
  // After the end the target stays, holding the scroll there until onFrame() calls stop().
  if (std::abs(next - *scrollTarget_) < 1e-4f && !ended_) {
    scrollTarget_.reset();
    scrollSpeed_ = 0;
  }
}

// Sounds at or below a volume of 0.05 do not count, so a nearly faded one no longer holds the
// voice down.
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
  // Moves part of the way each frame: at 1/60 s a fifth, so from 1 towards 0.3 the first step
  // gives 0.86. The cap at 1 prevents overshoot on a long frame.
  voice_->setVolume(v + (target - v) * std::min(1.0f, dt * 12));
}

void ReadAlong::visitFields(FieldVisitor& v) {
  v.field("panel", panel);
  v.field("scroll", scroll);
  v.field("textRenderer", textRenderer);
  v.field("bands", bands);
  v.field("band", band);
  v.field("topBand", topBand);
  v.field("bandAlpha", bandAlpha);
  v.field("readingLine", readingLine);
  v.field("handPause", handPause);
  v.field("scrollTime", scrollTime);
  v.field("duckVolume", duckVolume);
}

void ReadAlong::describe(FieldSink& out) const {
  out.field("reading", reading_);
  out.field("sentence", sentence_);
  // Also false before the first start, since start() loads the timings.
  out.field("timed", timing_.has_value());
  out.field("bandCount", int(bandRects_.size()));
  out.field("scrollHeld", scrollHeld());
  out.field("position", voice_ ? voice_->position() : 0.0f);
  out.field("volume", voice_ ? voice_->volume() : 0.0f);
}

}  // namespace sw::reading
