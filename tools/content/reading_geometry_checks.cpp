#include "content/reading_geometry_checks.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "core/story_geometry.h"
#include "platform/text/rich_text.h"

namespace sw::content {
namespace {

namespace geo = core::story;

// Overlaps shallower than this (units) are rounding, not a covered letter.
constexpr float kTolerance = 0.5f;
// Room beyond a bubble's reach narrower than this (units) is measure, not a hole: a font's kerning inside the
// label, and the pipeline's label widths, differ from the engine's sum of advances by a few units.
constexpr float kRoomTolerance = 5.0f;

// The boxes of one word whose range lies inside the text. word indexes story.words and stays right
// when earlier words were skipped; first and count give the letters the bubble may cover, its own.
struct Bubble {
  int word = 0;
  int first = 0, count = 0;
  geo::Box bubble;
  std::optional<geo::Box> head;
};

geo::Box inkBox(const text::CharacterInfo& c) {
  return {c.bottomLeft.x, c.bottomLeft.y, c.topRight.x, c.topRight.y};
}

// No-break spaces count as blank as well, so the line checks see the first and last visible
// characters.
bool isBlank(char32_t c) { return c == U' ' || c == U'\n' || c == U'\t' || c == 0xA0 || c == 0x202F; }

bool isHyphen(char32_t c) { return c == U'-' || c == 0x2010 || c == 0x2011; }

// A piece a line must not start with after a hyphen that ended the line before: the "t" of "va-t-il", the
// pronoun of "dit-il", or a single letter ("vas-y").
bool strandedPiece(const std::u32string& piece) {
  static const std::u32string kTied[] = {U"t", U"il", U"ils", U"elle", U"elles", U"on"};
  if (piece.size() == 1) return true;
  std::u32string lower;
  // Lowering A to Z is enough, as the listed pieces hold no accented letter.
  for (char32_t c : piece) lower += c >= U'A' && c <= U'Z' ? c + 32 : c;
  return std::find(std::begin(kTied), std::end(kTied), lower) != std::end(kTied);
}

// Latin letters, accented ones included: what a piece of a hyphenated form is made of.
bool isLatinLetter(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') ||
         (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7);
}

std::string where(const core::Word& w, int i) { return "word " + std::to_string(i) + " \"" + w.label + "\""; }

// The word of the laid-out text holding character `index`, or the character itself.
std::string wordAt(const text::TextLayout& laid, int index) {
  for (const text::WordInfo& w : laid.words) {
    if (index >= w.firstCharacterIndex && index < w.firstCharacterIndex + w.characterCount)
      return text::toUtf8(
          std::u32string_view(laid.text).substr(size_t(w.firstCharacterIndex), size_t(w.characterCount)));
  }
  return text::toUtf8(std::u32string(1, laid.text[size_t(index)]));
}

std::string sizeName(const ScreenSize& s) { return std::to_string(s.width) + "x" + std::to_string(s.height); }

}  // namespace

void checkReadingGeometry(const std::string& path, const core::Histoire& story, const text::TextLayout& laid,
                          float textWidth, float textSize,
                          const std::function<float(const std::string&)>& labelWidth,
                          const std::vector<ScreenSize>& screens, Report& report) {
  const auto& chars = laid.characters;
  const float scale = textSize / geo::kReferenceTextSize;
  std::vector<Bubble> bubbles;
  for (size_t i = 0; i < story.words.size(); ++i) {
    const core::Word& w = story.words[i];
    const int count = int(text::parseRichText(w.label, {}, false).characters.size());
    // A pos outside the text is reported by the story check.
    if (count == 0 || w.pos < 0 || w.pos + count > int(chars.size())) continue;
    const text::CharacterInfo& first = chars[size_t(w.pos)];
    const text::CharacterInfo& last = chars[size_t(w.pos + count - 1)];
    if (first.lineNumber != last.lineNumber)
      report.add(path, where(w, int(i)) + ": the label breaks across lines " +
                           std::to_string(first.lineNumber) + " and " + std::to_string(last.lineNumber) +
                           ", and its one-line bubble runs off");
    // The page anchors the bubble at the top-left of the first letter and offsets it by localX, localY.
    const float cx = first.topLeft.x + w.localX, cy = first.topLeft.y + w.localY;
    const float width = labelWidth(w.label);
    Bubble b{int(i), w.pos, count, geo::bubbleBox(cx, cy, width, scale), std::nullopt};
    if (w.head != -1) b.head = geo::headBox(cx, cy, width, scale);
    bubbles.push_back(b);
  }

  for (const Bubble& b : bubbles) {
    const core::Word& w = story.words[size_t(b.word)];
    for (int piece = 0; piece < 2; ++piece) {
      if (piece == 1 && !b.head) continue;
      const geo::Box& box = piece == 0 ? b.bubble : *b.head;
      const char* what = piece == 0 ? "its bubble" : "its head picture";
      int covered = 0, firstCovered = -1;
      for (const text::CharacterInfo& c : chars) {
        if (!c.drawn || (c.index >= b.first && c.index < b.first + b.count)) continue;
        if (box.overlaps(inkBox(c), kTolerance) && covered++ == 0) firstCovered = c.index;
      }
      if (covered)
        report.add(path, where(w, b.word) + ": " + what + " covers " + std::to_string(covered) +
                             " letter(s) of other words, first of \"" + wordAt(laid, firstCovered) +
                             "\" on line " + std::to_string(chars[size_t(firstCovered)].lineNumber));
      std::vector<std::string> past;
      for (const ScreenSize& s : screens) {
        // The text is centred on the canvas, whose width is the same on every screen; the sheet is inset.
        const float half = 0.5f * geo::kCanvasWidth - geo::kSheetInset;
        const float left = 0.5f * textWidth - half, right = 0.5f * textWidth + half;
        if (box.xMin < left - kTolerance || box.xMax > right + kTolerance) past.push_back(sizeName(s));
      }
      if (!past.empty()) {
        std::string sizes;
        for (const std::string& s : past) sizes += (sizes.empty() ? "" : ", ") + s;
        report.add(path, where(w, b.word) + ": " + what + " runs past the sheet at " + sizes);
      }
    }
  }

  // The room a bubbled word keeps is its bubble's and no more: the letters beside it on its line sit
  // kBubbleClearance from the bubble's reach (a breaking space's width further across one; a no-break space
  // stands in the room), and its line keeps above and below only what its bubbles reach.
  const float clearance = geo::kBubbleClearance * scale;
  auto padded = [](const text::CharacterInfo& c) { return c.roomBefore > 0 || c.roomAfter > 0; };
  auto breakingSpace = [](char32_t c) { return c == U' ' || c == U'\t'; };
  std::vector<float> reachAbove(laid.lines.size(), 0), reachBelow(laid.lines.size(), 0);
  for (const Bubble& b : bubbles) {
    const core::Word& w = story.words[size_t(b.word)];
    const text::CharacterInfo& first = chars[size_t(b.first)];
    const text::CharacterInfo& last = chars[size_t(b.first + b.count - 1)];
    float left = b.bubble.xMin, top = b.bubble.yMax, bottom = b.bubble.yMin;
    if (b.head) {
      left = std::min(left, b.head->xMin);
      top = std::max(top, b.head->yMax);
      bottom = std::min(bottom, b.head->yMin);
    }
    if (size_t(first.lineNumber) < laid.lines.size()) {
      const text::LineInfo& line = laid.lines[size_t(first.lineNumber)];
      reachAbove[size_t(first.lineNumber)] =
          std::max(reachAbove[size_t(first.lineNumber)], top + clearance - line.ascender);
      reachBelow[size_t(first.lineNumber)] =
          std::max(reachBelow[size_t(first.lineNumber)], line.descender - bottom + clearance);
    }
    // The next letter after the word on its line, and the breaking spaces before it.
    float spaces = 0;
    int k = b.first + b.count;
    while (k < int(chars.size()) && chars[size_t(k)].lineNumber == last.lineNumber &&
           (breakingSpace(laid.text[size_t(k)]) || laid.text[size_t(k)] == 0xA0 ||
            laid.text[size_t(k)] == 0x202F)) {
      if (breakingSpace(laid.text[size_t(k)])) spaces += chars[size_t(k)].advance;
      ++k;
    }
    if (k < int(chars.size()) && chars[size_t(k)].lineNumber == last.lineNumber &&
        !padded(chars[size_t(k)]) && laid.text[size_t(k)] != U'\n') {
      const float more = chars[size_t(k)].origin - b.bubble.xMax - clearance - spaces;
      if (more > kRoomTolerance)
        report.add(path, where(w, b.word) + ": keeps " + std::to_string(int(more + 0.5f)) +
                             " units more room after it than its bubble takes");
    }
    spaces = 0;
    k = b.first - 1;
    while (k >= 0 && chars[size_t(k)].lineNumber == first.lineNumber && breakingSpace(laid.text[size_t(k)])) {
      spaces += chars[size_t(k)].advance;
      --k;
    }
    if (k >= 0 && chars[size_t(k)].lineNumber == first.lineNumber && !padded(chars[size_t(k)]) &&
        !isBlank(laid.text[size_t(k)])) {
      const float more = left - (chars[size_t(k)].origin + chars[size_t(k)].advance) - clearance - spaces;
      if (more > kRoomTolerance)
        report.add(path, where(w, b.word) + ": keeps " + std::to_string(int(more + 0.5f)) +
                             " units more room before it than its " +
                             (b.head && b.head->xMin < b.bubble.xMin ? "head picture" : "bubble") + " takes");
    }
  }
  for (size_t k = 0; k < laid.lines.size(); ++k) {
    const text::LineInfo& line = laid.lines[k];
    const float above = line.roomAbove - std::max(0.0f, reachAbove[k]);
    const float below = line.roomBelow - std::max(0.0f, reachBelow[k]);
    if (above > kRoomTolerance || below > kRoomTolerance)
      report.add(path, "line " + std::to_string(k) + " keeps " +
                           std::to_string(int(std::max(above, below) + 0.5f)) + " units more room " +
                           (above > kRoomTolerance ? "above" : "below") + " than its bubbles take");
  }

  for (size_t i = 0; i < bubbles.size(); ++i) {
    for (size_t j = i + 1; j < bubbles.size(); ++j) {
      const Bubble& a = bubbles[i];
      const Bubble& b = bubbles[j];
      bool hit = a.bubble.overlaps(b.bubble, kTolerance) ||
                 (a.head && a.head->overlaps(b.bubble, kTolerance)) ||
                 (b.head && b.head->overlaps(a.bubble, kTolerance)) ||
                 (a.head && b.head && a.head->overlaps(*b.head, kTolerance));
      if (hit)
        report.add(path, where(story.words[size_t(a.word)], a.word) + ": its bubble overlaps the one of " +
                             where(story.words[size_t(b.word)], b.word));
    }
  }

  // French punctuation stays with the word before it, and « with the word after it; "va-t-il" stays whole.
  int endedWithHyphen = -1;
  for (size_t k = 0; k < laid.lines.size(); ++k) {
    const text::LineInfo& line = laid.lines[k];
    int first = -1, last = -1;
    for (int i = line.firstCharacterIndex; i < line.firstCharacterIndex + line.characterCount; ++i) {
      if (isBlank(laid.text[size_t(i)])) continue;
      if (first < 0) first = i;
      last = i;
    }
    if (first < 0) continue;
    const char32_t c = laid.text[size_t(first)];
    const int hyphenBefore = std::exchange(endedWithHyphen, isHyphen(laid.text[size_t(last)]) ? last : -1);
    if (isHyphen(c) || hyphenBefore >= 0) {
      std::u32string piece;
      for (int i = isHyphen(c) ? first + 1 : first; i <= last && isLatinLetter(laid.text[size_t(i)]); ++i)
        piece += laid.text[size_t(i)];
      std::u32string pieceBefore;
      for (int i = hyphenBefore - 1; i >= 0 && isLatinLetter(laid.text[size_t(i)]); --i)
        pieceBefore.insert(pieceBefore.begin(), laid.text[size_t(i)]);
      if (isHyphen(c) || strandedPiece(piece) || pieceBefore.size() == 1)
        report.add(path,
                   "line " + std::to_string(k) + " starts with \"" +
                       text::toUtf8(std::u32string_view(laid.text).substr(
                           size_t(first), std::min<size_t>(piece.size() + 3, size_t(last - first + 1)))) +
                       "\" (a hyphenated form broken where a piece is stranded)");
    }
    if (c == U';' || c == U':' || c == U'!' || c == U'?' || c == U'»')
      report.add(path, "line " + std::to_string(k) + " starts with \"" + text::toUtf8(std::u32string(1, c)) +
                           "\" (a no-break space keeps it with the word before)");
    if (laid.text[size_t(last)] == U'«')
      report.add(path, "line " + std::to_string(k) +
                           " ends with \"«\" (a no-break space keeps it with the word after)");
  }
}

void checkReadAlongWindow(const std::string& path, const core::NarrationTiming& timing,
                          const text::TextLayout& laid, const std::vector<ScreenSize>& screens,
                          Report& report) {
  const auto& chars = laid.characters;
  for (size_t i = 0; i < timing.spans().size(); ++i) {
    const core::SentenceSpan& span = timing.spans()[i];
    // The sentence's bands: from the ascender line of its first line to the descender line of its last.
    float top = 0, bottom = 0;
    bool any = false;
    for (const text::LineInfo& line : laid.lines) {
      const int lo = std::max(span.from, line.firstCharacterIndex);
      const int hi = std::min({span.to, line.firstCharacterIndex + line.characterCount, int(chars.size())});
      bool inked = false;
      for (int k = lo; k < hi && !inked; ++k) inked = !isBlank(chars[size_t(k)].character);
      if (!inked) continue;
      top = any ? std::max(top, line.ascender) : line.ascender;
      bottom = any ? std::min(bottom, line.descender) : line.descender;
      any = true;
    }
    if (!any) continue;
    const float height = top - bottom;
    std::string sizes;
    for (const ScreenSize& s : screens) {
      const float room = geo::readAlongRoom(geo::canvasHalfHeight(s.width, s.height));
      if (height > room + kTolerance)
        sizes += (sizes.empty() ? "" : ", ") + sizeName(s) + " (" + std::to_string(int(room)) + ")";
    }
    if (sizes.empty()) continue;
    int from = std::clamp(span.from, 0, int(laid.text.size()));
    while (from < span.to && from < int(laid.text.size()) && isBlank(laid.text[size_t(from)])) ++from;
    const std::string start = text::toUtf8(
        std::u32string_view(laid.text).substr(size_t(from), size_t(std::clamp(span.to - from, 0, 24))));
    report.add(path, "sentence " + std::to_string(i) + " (\"" + start + "…\") is " +
                         std::to_string(int(height)) +
                         " units tall, more than the read-along shows of it at " + sizes);
  }
}

}  // namespace sw::content
