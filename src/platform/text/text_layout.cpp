#include "platform/text/text_layout.h"

#include <hb.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/engine/log.h"
#include "platform/text/font.h"
#include "platform/text/rich_text.h"
#include "platform/text/text_engine.h"
#include "platform/text/words.h"

namespace sw::text {
namespace {

// Slant of faux italic: horizontal shift per unit of height above the baseline.
constexpr float kItalicSlant = 0.2f;
// Outline threshold shift of faux bold, in distance-field alpha units.
constexpr float kFauxBoldDilate = 0.1f;
// Tolerance of the wrapping and page tests, so that a line exactly as wide as the rectangle stays whole.
constexpr float kFitEpsilon = 1e-3f;

constexpr char32_t kNoBreakHyphen = 0x2011;

bool isLineFeed(char32_t c) { return c == U'\n'; }
bool isControl(char32_t c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0); }
// Spaces a line may break after (the no-break spaces U+00A0 and U+202F are not among them).
bool isBreakingSpace(char32_t c) {
  return c == U' ' || c == U'\t' || (c >= 0x2000 && c <= 0x200A) || c == 0x3000;
}

hb_unicode_general_category_t category(char32_t c) {
  static hb_unicode_funcs_t* funcs = hb_unicode_funcs_get_default();
  return hb_unicode_general_category(funcs, c);
}

// French keeps together what a hyphen ties to a verb or a word of one letter: a line never ends in "va-" or
// "va-t-" before "t-il", "-elle", "-moi", "-y", nor in "c’est-à-". The pieces are the letters on each side.
bool mayBreakAfterHyphen(const std::u32string& s, size_t at) {
  if (s[at] == kNoBreakHyphen) return false;
  size_t from = at;
  while (from > 0 && isLetter(s[from - 1])) --from;
  size_t to = at + 1;
  while (to < s.size() && isLetter(s[to])) ++to;
  size_t before = at - from, after = to - (at + 1);
  // A hyphen beside something other than a letter (a digit, a dash, a space) breaks as it always did.
  if (before == 0 || after == 0) return true;
  if (before == 1 || after == 1) return false;
  static const std::u32string kTied[] = {U"il",   U"ils",  U"elle",  U"elles", U"on", U"je", U"tu",
                                         U"nous", U"vous", U"moi",   U"toi",   U"le", U"la", U"les",
                                         U"lui",  U"leur", U"leurs", U"en",    U"ce", U"ci", U"là"};
  const std::u32string piece = lowerCase(std::u32string_view(s).substr(at + 1, to - (at + 1)));
  for (const std::u32string& tied : kTied)
    if (piece == tied) return false;
  return true;
}

// A parsed style with its font resolved.
struct Resolved {
  Font* font = nullptr;
  int atlas = -1;
  float size = 0;
  Color color;
  bool italic = false;
  float dilate = 0;
  int link = -1;
};

struct ShapedGlyph {
  uint32_t glyph = 0;
  // Offset from the character's pen position, in em.
  float x = 0, y = 0;
};

}  // namespace

class LayoutBuilder {
 public:
  LayoutBuilder(TextEngine& engine, const TextStyle& style, const TextRect& rect)
      : engine_(engine), style_(style), rect_(rect) {}

  std::shared_ptr<TextLayout> build(std::string_view text) {
    CharStyle base;
    base.font = style_.font;
    // A negative or undefined size lays out as nothing rather than mirrored glyphs.
    base.size = style_.size > 0 ? style_.size : 0;
    base.color = style_.color;
    parsed_ = parseRichText(text, base, style_.richText);
    out_ = std::make_shared<TextLayout>();
    out_->text = parsed_.characters;
    resolveStyles();
    shape();
    addRoom();
    breakLines();
    placeLines();
    fillCharacters();
    out_->words = findWords(parsed_.characters);
    for (const ParsedLink& link : parsed_.links) {
      out_->links.push_back({link.id,
                             toUtf8(std::u32string_view(parsed_.characters)
                                        .substr(size_t(link.firstCharacterIndex), size_t(link.length))),
                             link.firstCharacterIndex, link.length});
    }
    return out_;
  }

 private:
  void resolveStyles() {
    resolved_.reserve(parsed_.styles.size());
    for (const CharStyle& s : parsed_.styles) {
      Resolved r;
      r.size = s.size;
      r.color = s.color;
      r.italic = s.italic;
      r.link = s.link;
      TextEngine::Entry* entry = engine_.resolve(s.font);
      if (entry && s.bold) {
        TextEngine::Entry* bold = entry->boldName.empty() ? nullptr : engine_.find(entry->boldName);
        if (bold && bold->font) {
          entry = bold;
        } else {
          r.dilate = kFauxBoldDilate;
        }
      }
      if (entry) {
        r.font = entry->font.get();
        auto it = std::find(fontsUsed_.begin(), fontsUsed_.end(), r.font);
        r.atlas = int(it - fontsUsed_.begin());
        if (it == fontsUsed_.end()) {
          fontsUsed_.push_back(r.font);
          out_->atlases.push_back(r.font->atlas().texture());
        }
      }
      resolved_.push_back(r);
    }
  }

  const Resolved& styleAt(size_t i) const { return resolved_[parsed_.styleOf[i]]; }

  // Shapes maximal runs of one font between control characters; advances in units at each character's size.
  void shape() {
    const std::u32string& s = parsed_.characters;
    size_t n = s.size();
    advance_.assign(n, 0.0f);
    firstGlyph_.assign(n + 1, 0);
    glyphs_.clear();
    glyphs_.reserve(n);
    hb_buffer_t* buffer = hb_buffer_create();
    // Ligatures would merge characters whose indices the application uses (word bubbles, links).
    static const hb_feature_t features[] = {
        {HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('c', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('d', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('h', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    };
    size_t i = 0;
    // Glyphs with their character, in character order (runs go left to right, clusters are monotone).
    std::vector<std::pair<size_t, ShapedGlyph>> runGlyphs;
    // Space characters a font lacks (such as the narrow no-break space of French punctuation) are shaped as
    // its no-break space, in a copy of the text made only when needed.
    std::u32string substituted;
    const char32_t* shaping = s.data();
    while (i < n) {
      Font* font = styleAt(i).font;
      if (isControl(s[i]) || !font) {
        if (s[i] == U'\t' && font) advance_[i] = 4 * font->advanceOf(U' ') * styleAt(i).size;
        ++i;
        continue;
      }
      size_t end = i + 1;
      while (end < n && !isControl(s[end]) && styleAt(end).font == font) ++end;
      // A font whose no-break space is wider than its space (OpenDyslexic's is twice as wide) would open
      // gaps before French punctuation: those are shaped as the plain space, and still never break a line.
      const bool wideNoBreak =
          font->glyphIndex(0xA0) != 0 && font->advanceOf(0xA0) > font->advanceOf(U' ') * 1.05f;
      for (size_t k = i; k < end; ++k) {
        if (s[k] >= 0x80 && category(s[k]) == HB_UNICODE_GENERAL_CATEGORY_SPACE_SEPARATOR &&
            font->glyphIndex(s[k]) == 0) {
          if (substituted.empty()) substituted = s;
          shaping = substituted.data();
          substituted[k] = font->glyphIndex(0xA0) != 0 && !wideNoBreak ? char32_t(0xA0) : U' ';
        } else if (s[k] == kNoBreakHyphen && font->glyphIndex(s[k]) == 0) {
          // A no-break hyphen the font lacks looks like its hyphen.
          if (substituted.empty()) substituted = s;
          shaping = substituted.data();
          substituted[k] = U'-';
        } else if (wideNoBreak && (s[k] == 0xA0 || s[k] == 0x202F)) {
          if (substituted.empty()) substituted = s;
          shaping = substituted.data();
          substituted[k] = U' ';
        }
      }
      hb_buffer_clear_contents(buffer);
      hb_buffer_add_utf32(buffer, reinterpret_cast<const uint32_t*>(shaping), int(n), unsigned(i),
                          int(end - i));
      hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
      hb_buffer_set_script(buffer, HB_SCRIPT_LATIN);
      hb_buffer_set_language(buffer, hb_language_from_string("fr", 2));
      hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
      hb_shape(font->hb(), buffer, features, sizeof(features) / sizeof(features[0]));
      unsigned count = 0;
      hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
      hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
      float upem = font->unitsPerEm();
      // Pen offset inside the current character, in em, for characters made of several glyphs.
      size_t current = std::numeric_limits<size_t>::max();
      float within = 0;
      for (unsigned g = 0; g < count; ++g) {
        size_t c = info[g].cluster;
        if (c >= end) c = end - 1;
        if (c != current) {
          current = c;
          within = 0;
        }
        if (info[g].codepoint == 0) font->reportMissing(s[c]);
        runGlyphs.push_back(
            {c, {info[g].codepoint, within + float(pos[g].x_offset) / upem, float(pos[g].y_offset) / upem}});
        float adv = float(pos[g].x_advance) / upem;
        within += adv;
        advance_[c] += adv * styleAt(c).size;
      }
      i = end;
    }
    hb_buffer_destroy(buffer);
    size_t g = 0;
    for (size_t c = 0; c < n; ++c) {
      firstGlyph_[c] = g;
      while (g < runGlyphs.size() && runGlyphs[g].first == c) glyphs_.push_back(runGlyphs[g++].second);
    }
    firstGlyph_[n] = glyphs_.size();
  }

  // A pad's room before and after characters widens them for wrapping and placing.
  void addRoom() {
    if (parsed_.room.empty()) return;
    for (size_t i = 0; i < advance_.size(); ++i) {
      const CharRoom& r = parsed_.room[i];
      advance_[i] += r.before + r.after;
    }
  }

  struct Line {
    size_t start = 0, end = 0;
  };

  void breakLines() {
    const std::u32string& s = parsed_.characters;
    size_t n = s.size();
    bool wrap = style_.wordWrap && rect_.width > 0;
    float limit = rect_.width + kFitEpsilon;
    size_t lineStart = 0;
    size_t lastBreak = 0;
    float x = 0;
    for (size_t i = 0; i < n; ++i) {
      char32_t c = s[i];
      if (isLineFeed(c)) {
        lines_.push_back({lineStart, i + 1});
        lineStart = i + 1;
        lastBreak = lineStart;
        x = 0;
        continue;
      }
      if (wrap && i > lineStart && !isBreakingSpace(c) && x + advance_[i] > limit) {
        size_t at = lastBreak > lineStart ? lastBreak : i;
        lines_.push_back({lineStart, at});
        lineStart = at;
        lastBreak = at;
        x = 0;
        for (size_t k = at; k < i; ++k) x += advance_[k];
      }
      x += advance_[i];
      bool next = i + 1 < n;
      if ((isBreakingSpace(c) && !(next && isBreakingSpace(s[i + 1]))) ||
          (isHyphen(c) && i > lineStart && next && !isBreakingSpace(s[i + 1]) && !isLineFeed(s[i + 1]) &&
           mayBreakAfterHyphen(s, i))) {
        lastBreak = i + 1;
      }
    }
    // A last line after a final line feed (or the one line of an empty text with no characters) still counts.
    if (lineStart < n || (n > 0 && isLineFeed(s[n - 1]))) lines_.push_back({lineStart, n});
  }

  // Line metrics from a character's style; an empty line uses the style of the character before it.
  void metricsOf(size_t i, float& asc, float& desc, float& height) const {
    const Resolved& r = styleAt(i);
    if (r.font) {
      asc = std::max(asc, r.font->ascender() * r.size);
      desc = std::min(desc, r.font->descender() * r.size);
      height = std::max(height, r.font->lineHeight() * r.size);
    } else {
      asc = std::max(asc, 0.8f * r.size);
      desc = std::min(desc, -0.2f * r.size);
      height = std::max(height, 1.2f * r.size);
    }
  }

  void placeLines() {
    const std::u32string& s = parsed_.characters;
    std::vector<LineInfo>& lines = out_->lines;
    lines.resize(lines_.size());
    std::vector<float> heights(lines_.size());
    // Baselines of the whole block from its top (0), before pages and alignment.
    float previous = 0;
    float maxWidth = 0;
    for (size_t k = 0; k < lines_.size(); ++k) {
      LineInfo& line = lines[k];
      const Line& l = lines_[k];
      line.firstCharacterIndex = int(l.start);
      line.characterCount = int(l.end - l.start);
      float asc = -std::numeric_limits<float>::infinity();
      float desc = std::numeric_limits<float>::infinity();
      float height = 0;
      if (l.end > l.start) {
        for (size_t i = l.start; i < l.end; ++i) {
          metricsOf(i, asc, desc, height);
          CharRoom r = parsed_.roomOf(i);
          line.roomAbove = std::max(line.roomAbove, r.above);
          line.roomBelow = std::max(line.roomBelow, r.below);
        }
      } else if (!s.empty()) {
        metricsOf(l.start > 0 ? l.start - 1 : 0, asc, desc, height);
      }
      line.ascender = asc;
      line.descender = desc;
      heights[k] = height;
      line.baseline = k == 0
                          ? -asc - line.roomAbove
                          : previous - height - style_.lineSpacing - lines[k - 1].roomBelow - line.roomAbove;
      previous = line.baseline;
      size_t last = l.end;
      while (last > l.start && (isBreakingSpace(s[last - 1]) || isControl(s[last - 1]))) --last;
      float width = 0;
      for (size_t i = l.start; i < last; ++i) width += advance_[i];
      line.width = width;
      maxWidth = std::max(maxWidth, width);
    }
    out_->preferredWidth = maxWidth;
    out_->preferredHeight =
        lines.empty() ? 0 : -(lines.back().baseline + lines.back().descender - lines.back().roomBelow);

    // Pages: a line that would end below the rectangle starts a new page (never an empty page).
    bool paged = style_.overflow == OverflowMode::Page && rect_.height > 0;
    std::vector<float> pageTop;  // block y of each page's top
    for (size_t k = 0; k < lines.size(); ++k) {
      LineInfo& line = lines[k];
      float top = line.baseline + line.ascender + line.roomAbove;
      float bottom = line.baseline + line.descender - line.roomBelow;
      if (pageTop.empty() || (paged && pageTop.back() - bottom > rect_.height + kFitEpsilon))
        pageTop.push_back(top);
      line.pageNumber = int(pageTop.size()) - 1;
    }
    if (pageTop.empty()) pageTop.push_back(0);
    out_->pageCount = int(pageTop.size());

    std::vector<float> pageBottom(pageTop.size(), 0);
    for (const LineInfo& line : lines)
      pageBottom[size_t(line.pageNumber)] = line.baseline + line.descender - line.roomBelow;
    int shownPage = style_.page - 1;
    bool truncated = false;
    for (size_t k = 0; k < lines.size(); ++k) {
      LineInfo& line = lines[k];
      size_t p = size_t(line.pageNumber);
      float pageHeight = pageTop[p] - pageBottom[p];
      float offset = rect_.top();
      if (style_.verticalAlignment == VerticalAlignment::Middle) {
        offset = rect_.top() - (rect_.height - pageHeight) * 0.5f;
      } else if (style_.verticalAlignment == VerticalAlignment::Bottom) {
        offset = rect_.y + pageHeight;
      }
      line.baseline = line.baseline - pageTop[p] + offset;
      if (style_.overflow == OverflowMode::Truncate &&
          line.baseline + line.descender - line.roomBelow < rect_.y - kFitEpsilon) {
        truncated = true;
      }
      line.visible =
          !truncated && int(k) < style_.maxVisibleLines && (!paged || line.pageNumber == shownPage);
      // From here on the ascender and descender are lines in the rectangle's space, like the characters'
      // ones.
      line.ascender += line.baseline;
      line.descender += line.baseline;
      if (style_.alignment == HorizontalAlignment::Center) {
        line.left = rect_.x + (rect_.width - line.width) * 0.5f;
      } else if (style_.alignment == HorizontalAlignment::Right) {
        line.left = rect_.right() - line.width;
      } else {
        line.left = rect_.x;
      }
    }
  }

  void fillCharacters() {
    const std::u32string& s = parsed_.characters;
    std::vector<CharacterInfo>& chars = out_->characters;
    chars.resize(s.size());
    bool any = false;
    TextBounds bounds{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    for (size_t k = 0; k < lines_.size(); ++k) {
      const LineInfo& line = out_->lines[k];
      float pen = line.left;
      for (size_t i = lines_[k].start; i < lines_[k].end; ++i) {
        const Resolved& r = styleAt(i);
        const CharRoom room = parsed_.roomOf(i);
        CharacterInfo& ci = chars[i];
        ci.index = int(i);
        ci.character = s[i];
        ci.roomBefore = room.before;
        ci.roomAfter = room.after;
        ci.origin = pen + room.before;
        ci.advance = advance_[i] - room.before - room.after;
        ci.baseline = line.baseline;
        ci.size = r.size;
        ci.lineNumber = int(k);
        ci.pageNumber = line.pageNumber;
        ci.linkIndex = r.link;
        ci.ascender = line.baseline + (r.font ? r.font->ascender() : 0.8f) * r.size;
        ci.descender = line.baseline + (r.font ? r.font->descender() : -0.2f) * r.size;
        ci.visible = line.visible && int(i) < style_.maxVisibleCharacters;
        float inkL = std::numeric_limits<float>::infinity(), inkR = -inkL, inkB = inkL, inkT = -inkL;
        for (size_t g = firstGlyph_[i]; g < firstGlyph_[i + 1]; ++g) {
          const ShapedGlyph& sg = glyphs_[g];
          const GlyphData& data = r.font->glyph(sg.glyph, ci.visible);
          if (!data.hasInk) continue;
          float gx = ci.origin + sg.x * r.size;
          float gy = line.baseline + sg.y * r.size;
          inkL = std::min(inkL, gx + data.inkLeft * r.size);
          inkR = std::max(inkR, gx + data.inkRight * r.size);
          inkB = std::min(inkB, gy + data.inkBottom * r.size);
          inkT = std::max(inkT, gy + data.inkTop * r.size);
          if (ci.visible && data.region.width > 0) addQuad(ci, r, data, gx, gy);
        }
        if (inkL <= inkR) {
          ci.bottomLeft = {inkL, inkB};
          ci.topLeft = {inkL, inkT};
          ci.topRight = {inkR, inkT};
          ci.bottomRight = {inkR, inkB};
        } else {
          ci.bottomLeft = ci.topLeft = ci.topRight = ci.bottomRight = {ci.origin, line.baseline};
        }
        if (ci.visible) {
          ++out_->visibleCharacterCount;
          any = true;
          bounds.yMin = std::min(bounds.yMin, ci.descender - line.roomBelow);
          bounds.yMax = std::max(bounds.yMax, ci.ascender + line.roomAbove);
          if (!isBreakingSpace(s[i]) && !isControl(s[i])) {
            bounds.xMin = std::min(bounds.xMin, pen);
            bounds.xMax = std::max(bounds.xMax, pen + advance_[i]);
          }
        }
        pen += advance_[i];
      }
    }
    if (any && !(bounds.xMin <= bounds.xMax)) {
      // Only blank characters are shown: a box of zero width at the first visible line's left edge.
      for (const LineInfo& line : out_->lines) {
        if (line.visible) {
          bounds.xMin = bounds.xMax = line.left;
          break;
        }
      }
    }
    out_->bounds = any ? bounds : TextBounds{};
  }

  void addQuad(CharacterInfo& ci, const Resolved& r, const GlyphData& data, float gx, float gy) {
    float scale = r.size / float(kRasterEmPixels);
    float left = gx + data.pictureLeft * r.size;
    float top = gy + data.pictureTop * r.size;
    float right = left + float(data.region.width) * scale;
    float bottom = top - float(data.region.height) * scale;
    GlyphQuad q;
    float slantTop = r.italic ? (top - ci.baseline) * kItalicSlant : 0;
    float slantBottom = r.italic ? (bottom - ci.baseline) * kItalicSlant : 0;
    q.bottomLeft = {left + slantBottom, bottom};
    q.topLeft = {left + slantTop, top};
    q.topRight = {right + slantTop, top};
    q.bottomRight = {right + slantBottom, bottom};
    q.texelMin = {float(data.region.x), float(data.region.y)};
    q.texelMax = {float(data.region.x + data.region.width), float(data.region.y + data.region.height)};
    q.color = r.color;
    q.atlas = r.atlas;
    q.dilate = r.dilate;
    q.characterIndex = ci.index;
    out_->quads.push_back(q);
    ci.drawn = true;
  }

  TextEngine& engine_;
  const TextStyle& style_;
  TextRect rect_;
  ParsedText parsed_;
  std::shared_ptr<TextLayout> out_;
  std::vector<Resolved> resolved_;
  std::vector<Font*> fontsUsed_;
  std::vector<float> advance_;
  std::vector<size_t> firstGlyph_;
  std::vector<ShapedGlyph> glyphs_;
  std::vector<Line> lines_;
};

int TextLayout::linkAt(Vec2 p) const {
  for (const CharacterInfo& c : characters) {
    if (c.linkIndex < 0 || !c.visible) continue;
    if (p.x >= c.origin && p.x <= c.origin + c.advance && p.y >= c.descender && p.y <= c.ascender) {
      return c.linkIndex;
    }
  }
  return -1;
}

int TextLayout::characterAt(Vec2 p) const {
  for (const CharacterInfo& c : characters)
    if (c.visible && p.x >= c.origin && p.x < c.origin + c.advance && p.y >= c.descender && p.y <= c.ascender)
      return c.index;
  return -1;
}

std::shared_ptr<const TextLayout> TextEngine::layout(std::string_view text, const TextStyle& style,
                                                     const TextRect& rect) {
  return LayoutBuilder(*this, style, rect).build(text);
}

}  // namespace sw::text
