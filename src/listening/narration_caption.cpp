/*
 * Turns the story's playback position into a sentence, a part of it and a marked word, in that
 * order, on each frame. A new sentence is cut into parts by trial layouts on the caption itself,
 * the part reached is laid out again, and the stroke is placed from that layout. Changing the
 * sentence or the part clears the mark, so the word has to come last. The timings' offsets count
 * characters of the decoded text, not bytes of the UTF-8 string.
 */
#include "listening/narration_caption.h"

#include <algorithm>

#include "core/content_records.h"
#include "core/palette.h"
#include "core/read_along_colors.h"
#include "core/scene_assets.h"
#include "core/shared_object.h"
#include "listening/ecoute_page_controller.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/scene.h"
#include "platform/json/json.h"
#include "platform/text/rich_text.h"
#include "platform/ui/rect_transform.h"

namespace sw::listening {
namespace {
// The two no-break spaces, 0xA0 and 0x202F, count as spaces too, so a part may end at them.
bool isSpace(char32_t c) { return c == U' ' || c == U'\n' || c == 0xA0 || c == 0x202F || c == U'\t'; }
}  // namespace

void NarrationCaption::onStart() {
  // Hidden before the early returns below, so a story without timings or text shows no empty pill.
  if (frame) frame->setActive(false);
  if (mark) mark->node().setActive(false);
  const int assetId = core::SharedObject::currentAssetId();
  auto timing = core::loadStoryTiming(scene(), assetId);
  if (!timing) return;
  // The sentences are cut from the story text the timing file indexes.
  const std::string path = core::paths::story(assetId);
  auto text = core::SceneAssets::of(scene()).text(path);
  auto doc = text ? parseJson(*text, path) : std::nullopt;
  if (!doc || !doc->is_object() || !doc->contains("texte") || !(*doc)["texte"].is_string()) {
    log::warn("NarrationCaption: ", path, " has no story text; no caption");
    return;
  }
  if (!timing->hasWords())
    log::info("NarrationCaption: story ", assetId, " has no word timings: the caption shows sentences only");
  follow(std::move(timing), (*doc)["texte"].get<std::string>());
}

void NarrationCaption::follow(std::optional<core::NarrationTiming> timing, std::string storyText) {
  timing_ = std::move(timing);
  story_ = std::move(storyText);
  characters_ = text::parseRichText(story_, {}).characters;
  sentence_ = -2;
  show(-1);
}

void NarrationCaption::onFrame(float) {
  if (!timing_ || !page) return;
  const audio::AudioSource* source = page->storySource();
  if (!source || !source->clip()) return;
  const float at = source->position();
  const int index = timing_->sentenceAt(at);
  if (index != sentence_) show(index);
  if (sentence_ < 0) return;
  const int p = partAt(at);
  if (p != part_) showPart(p);
  std::optional<core::WordIndex> w = timing_->wordAt(at);
  // A word of another sentence is dropped, since its characters lie outside the parts now held.
  if (w && w->sentence != sentence_) w.reset();
  // Also tries again while a word is set but its stroke is hidden, as markWord hides it for a word
  // outside the part shown.
  if (w != word_ || (mark && word_ && !mark->node().activeSelf())) markWord(w);
}

void NarrationCaption::show(int index) {
  sentence_ = index;
  parts_.clear();
  part_ = -1;
  markWord(std::nullopt);
  if (index < 0 || !timing_ || size_t(index) >= timing_->spans().size()) {
    shown_.clear();
    if (frame) frame->setActive(false);
    return;
  }
  const core::SentenceSpan& span = timing_->spans()[size_t(index)];
  const int n = int(characters_.size());
  // Clamping keeps the range inside the text: with 100 characters, a span of 90 to 120 becomes 90
  // to 100.
  const int from = std::clamp(span.from, 0, n), to = std::clamp(span.to, from, n);
  shown_ = text::toUtf8(std::u32string_view(characters_).substr(size_t(from), size_t(to - from)));
  if (!caption) return;
  // Plain text: a sentence's characters are shown as they are, never read as tags.
  caption->richText = false;
  // The cutting leaves its last trial on the caption, so showPart must follow it before the frame
  // appears.
  cutIntoParts(span);
  showPart(0);
  if (frame) frame->setActive(true);
}

// Needs a caption. Lays the text out at fontSize, then 4 less each time but not below minFontSize:
// 56, 52, 48 with the defaults. The text and the last size tried stay on the caption, even when
// the call was only meant to measure.
bool NarrationCaption::fit(int from, int to) {
  const ui::RectTransform* rect = caption->node().getComponent<ui::RectTransform>();
  caption->setText(text::toUtf8(std::u32string_view(characters_).substr(size_t(from), size_t(to - from))));
  for (float size = fontSize;; size -= 4) {
    caption->fontSize = std::max(size, minFontSize);
    const auto& laid = caption->layout();
    const bool fits = int(laid->lines.size()) <= maxLines &&
                      (!rect || (laid->bounds.height() <= rect->rect().height + 0.5f &&
                                 laid->bounds.width() <= rect->rect().width + 0.5f));
    if (fits) return true;
    if (size <= minFontSize) return false;
  }
}

void NarrationCaption::cutIntoParts(const core::SentenceSpan& span) {
  const int n = int(characters_.size());
  const int from = std::clamp(span.from, 0, n), to = std::clamp(span.to, from, n);
  parts_.push_back({from, to, span.start});
  if (fit(from, to)) return;
  // Word ends: the places a part may end.
  std::vector<int> ends;
  // A word ends where a non-space is followed by a space or by the end of the sentence: in "le
  // chat dort", counted from 0, at 2, 7 and 12.
  for (int k = from + 1; k <= to; ++k)
    if ((k == to || isSpace(characters_[size_t(k)])) && !isSpace(characters_[size_t(k - 1)]))
      ends.push_back(k);
  auto skipSpaces = [&](int k) {
    while (k < to && isSpace(characters_[size_t(k)])) ++k;
    return k;
  };
  // As many words as fit, part after part.
  parts_.clear();
  for (int start = skipSpaces(from); start < to;) {
    int end = -1;
    for (int e : ends) {
      if (e <= start) continue;
      // The first word is taken unmeasured, so one too wide by itself still makes a part and the
      // loop moves on.
      if (end >= 0 && !fit(start, e)) break;
      end = e;
    }
    if (end < 0) end = to;
    parts_.push_back({start, end, 0});
    start = skipSpaces(end);
  }
  // The same number of parts, of even lengths, when each of them fits: no short last part.
  const size_t count = parts_.size();
  std::vector<Part> even;
  int start = skipSpaces(from);
  for (size_t i = 0; i < count && start < to; ++i) {
    // Shares what is left among the parts still to make: for 90 characters in 3 parts the first
    // goal is 30; if the second part starts at 34, its goal is 34 + 56 / 2 = 62.
    const int goal = start + (to - start) / int(count - i);
    int end = to;
    if (i + 1 < count)
      for (int e : ends)
        if (e > start && (end == to || std::abs(e - goal) < std::abs(end - goal))) end = e;
    even.push_back({start, end, 0});
    start = skipSpaces(end);
  }
  // A word end chosen near a goal can already be the last one, which gives fewer parts; the first
  // cut is kept then, as it is when an even part does not fit.
  bool evenFits = even.size() == count;
  for (const Part& p : even) evenFits = evenFits && fit(p.from, p.to);
  if (evenFits) parts_ = even;
  // Each part is shown from its first word on (or, without word timings, from its share of the sentence).
  for (Part& p : parts_) {
    // The share goes by characters: in a sentence of 120 read from 10 s to 16 s, a part beginning
    // at character 60 starts at 13 s. The first timed word at or after the part's beginning
    // replaces this estimate.
    p.start = span.start + (span.end - span.start) * float(p.from - from) / float(std::max(to - from, 1));
    for (const core::WordSpan& w : span.words)
      if (w.from >= p.from) {
        p.start = w.start;
        break;
      }
  }
  parts_.front().start = span.start;
}

// Counts from the first part on each call, so a seek backwards works too. With starts at 10 s and
// 13 s, 12.9 s gives part 0 and 13 s gives part 1; a time before the first start also gives 0.
int NarrationCaption::partAt(float seconds) const {
  int p = 0;
  while (p + 1 < int(parts_.size()) && parts_[size_t(p + 1)].start <= seconds) ++p;
  return parts_.empty() ? -1 : p;
}

void NarrationCaption::showPart(int index) {
  part_ = index;
  // The stroke was placed for the old layout. Clearing word_ with it makes onFrame mark the
  // current word again in the same frame.
  markWord(std::nullopt);
  if (!caption || index < 0 || size_t(index) >= parts_.size()) return;
  fit(parts_[size_t(index)].from, parts_[size_t(index)].to);
}

void NarrationCaption::markWord(std::optional<core::WordIndex> w) {
  // Kept even when the stroke cannot be placed, so describe() still reports the word.
  word_ = w;
  if (!mark) return;
  Node& stroke = mark->node();
  if (!w || !timing_ || !caption || part_ < 0 || size_t(part_) >= parts_.size()) {
    stroke.setActive(false);
    return;
  }
  const Part& part = parts_[size_t(part_)];
  const core::WordSpan& span = timing_->word(*w);
  const auto& laid = caption->layout();
  // The layout holds only the part, so offsets are taken from its start: a word at 130 to 136 in a
  // part from 120 becomes 10 to 16. A word begun in an earlier part gives a negative lo and gets
  // no stroke.
  const int lo = span.from - part.from, hi = std::min(span.to, part.to) - part.from;
  if (lo < 0 || hi <= lo || size_t(hi) > laid->characters.size()) {
    stroke.setActive(false);
    return;
  }
  const text::CharacterInfo& first = laid->characters[size_t(lo)];
  // A word that the line breaks (at a hyphen) is marked on its first line.
  int last = hi - 1;
  while (last > lo && laid->characters[size_t(last)].lineNumber != first.lineNumber) --last;
  const text::CharacterInfo& end = laid->characters[size_t(last)];
  const float top = first.baseline - markDrop;
  // The corners go from the caption's space through the world into that of the stroke's parent,
  // where its position and size are set, so the two nodes need not share a parent or a scale.
  const Mat4 toParent = stroke.parent() ? stroke.parent()->worldMatrix().inverse() : Mat4::identity();
  const Mat4 toWorld = caption->node().worldMatrix();
  const Vec3 a = toParent.transformPoint(toWorld.transformPoint({first.origin, top - markThickness, 0}));
  const Vec3 b = toParent.transformPoint(toWorld.transformPoint({end.origin + end.advance, top, 0}));
  if (auto* rect = stroke.getComponent<ui::RectTransform>()) {
    // Centred anchors and pivot make the midpoint set below the centre of the stroke.
    rect->setAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    rect->setPivot({0.5f, 0.5f});
    rect->setSizeDelta({std::abs(b.x - a.x), std::abs(b.y - a.y)});
  }
  stroke.setLocalPosition({(a.x + b.x) / 2, (a.y + b.y) / 2, 0});
  const Color pill = frame
                         ? (frame->getComponent<ui::Image>() ? frame->getComponent<ui::Image>()->drawnColor()
                                                             : Color::white())
                         : Color::white();
  // Worked out at each marking, so a change of theme colour reaches the stroke with the next word.
  mark->color = core::readAlongColors(core::themeColorOrDefault(), pill.withAlpha(1), caption->drawnColor(),
                                      1.5f, markContrast)
                    .mark;
  stroke.setActive(true);
}

void NarrationCaption::visitFields(FieldVisitor& v) {
  v.field("page", page);
  v.field("frame", frame);
  v.field("caption", caption);
  v.field("mark", mark);
  v.field("fontSize", fontSize);
  v.field("minFontSize", minFontSize);
  v.field("maxLines", maxLines);
  v.field("markThickness", markThickness);
  v.field("markContrast", markContrast);
}

void NarrationCaption::describe(FieldSink& out) const {
  out.field("timed", timing_.has_value());
  out.field("sentence", sentence_);
  out.field("shown", shown_);
  out.field("part", part_);
  out.field("partCount", int(parts_.size()));
  out.field("word", word_ ? word_->word : -1);
  std::string word;
  if (word_ && timing_) {
    const core::WordSpan& span = timing_->word(*word_);
    const int n = int(characters_.size());
    const int from = std::clamp(span.from, 0, n), to = std::clamp(span.to, from, n);
    word = text::toUtf8(std::u32string_view(characters_).substr(size_t(from), size_t(to - from)));
  }
  out.field("wordText", word);
}

}  // namespace sw::listening
