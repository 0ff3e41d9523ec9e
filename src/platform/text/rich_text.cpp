/*
 * Turns tagged UTF-8 into parallel arrays: code points, a style index for each and, once a pad
 * asks for it, the room around them. Parser::run goes through the text from left to right. At a
 * '<' it offers the part up to the '>' to applyTag, which updates the current style; whatever is
 * not taken as a tag passes through decodeUtf8 to push. Links and pads are noted by character
 * index when they open and finished when they close or the text ends. A Parser serves a single
 * run, because run moves the result out.
 */
#include "platform/text/rich_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

namespace sw::text {
namespace {

// A tag longer than this is not a tag (keeps a stray '<' in a long story cheap).
constexpr size_t kMaxTagLength = 256;

// Decodes the code point at i, which must be inside s, and moves i past it. An invalid sequence
// consumes just its first byte, so a valid character right after it is not swallowed: E2 82 at the
// end of the text gives two U+FFFD.
char32_t decodeUtf8(std::string_view s, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  if (c < 0x80) {
    ++i;
    return c;
  }
  // Count of continuation bytes the lead byte calls for, or -1 when it cannot start a character:
  // 80 to BF are continuations, C0 and C1 could only begin overlong forms, and F5 and up would
  // pass U+10FFFF.
  int extra = c >= 0xF0 && c <= 0xF4 ? 3 : c >= 0xE0 && c < 0xF0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : -1;
  if (extra < 0 || i + size_t(extra) >= s.size()) {
    ++i;
    return 0xFFFD;
  }
  // The mask keeps the lead byte's 5, 4 or 3 payload bits for 1, 2 or 3 continuation bytes. E2 82
  // AC builds up as 0x2, 0x82, 0x20AC.
  char32_t cp = c & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    unsigned char n = byte(i + k);
    if ((n & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (n & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are invalid.
  bool overlong = (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000);
  if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
    ++i;
    return 0xFFFD;
  }
  i += size_t(extra) + 1;
  return cp;
}

std::string lower(std::string_view s) {
  std::string out(s);
  // The cast matters: tolower is undefined for negative values, which a signed char gives for
  // bytes from 0x80.
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Strips one pair of matching quotes; a lone or mismatched quote stays part of the value.
std::string_view unquote(std::string_view v) {
  if (v.size() >= 2 && ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\''))) {
    return v.substr(1, v.size() - 2);
  }
  return v;
}

// The whole string must be a number, so "12x" and "" give none. from_chars also accepts "inf" and
// "nan", which is why callers check the range of the result.
std::optional<float> parseFloat(std::string_view v) {
  float out = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  if (ec != std::errc() || end != v.data() + v.size()) return std::nullopt;
  return out;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<Color> parseColor(std::string_view v) {
  if (v.empty() || v[0] != '#' || (v.size() != 7 && v.size() != 9)) return std::nullopt;
  float channels[4] = {1, 1, 1, 1};
  // k is the offset of a digit pair after the '#', and k / 2 its channel. "#FF8000" gives 1,
  // 128/255 and 0, and alpha keeps its preset 1.
  for (size_t k = 0; k + 1 < v.size(); k += 2) {
    int hi = hexDigit(v[k + 1]);
    int lo = hexDigit(v[k + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    channels[k / 2] = float(hi * 16 + lo) / 255.0f;
  }
  return Color{channels[0], channels[1], channels[2], channels[3]};
}

class Parser {
 public:
  Parser(const CharStyle& base) : base_(base) {
    current_ = base;
    current_.link = -1;
    // Makes the base style entry 0, so styleIndex_ is valid before the first push.
    styleIndex_ = intern();
  }

  ParsedText run(std::string_view text, bool richText) {
    size_t i = 0;
    while (i < text.size()) {
      if (richText && text[i] == '<') {
        size_t close = text.find('>', i + 1);
        size_t nextOpen = text.find('<', i + 1);
        // Another '<' before the '>' means this one is plain text: in "a < b <i>" the first is
        // pushed as a character and the second is still tried as a tag.
        if (close != std::string_view::npos && close - i <= kMaxTagLength && close < nextOpen &&
            applyTag(text.substr(i + 1, close - i - 1))) {
          i = close + 1;
          continue;
        }
      }
      push(decodeUtf8(text, i));
    }
    // A link left open runs to the end of the text, and so does a pad.
    for (int open : openLinks_) closeLink(open);
    while (!pads_.empty()) closePad();
    return std::move(out_);
  }

 private:
  void push(char32_t c) {
    out_.characters.push_back(c);
    out_.styleOf.push_back(styleIndex_);
    // The room array starts with the first character that needs it; resize then gives the earlier
    // characters zero room. From there on it grows with each push, to stay parallel to characters.
    if (!out_.room.empty() || pending_ != CharRoom{}) {
      out_.room.resize(out_.characters.size());
      CharRoom& r = out_.room.back();
      r.before += pending_.before;
      r.above = std::max(r.above, pending_.above);
      r.below = std::max(r.below, pending_.below);
      pending_ = {};
    }
  }

  // A pad not yet closed: first is the index its first character will have.
  struct OpenPad {
    size_t first = 0;
    CharRoom room;
  };

  // Lengths of a pad: N units or Nem at the enclosing size, separated by spaces or commas.
  std::optional<CharRoom> parsePad(std::string_view value) const {
    std::vector<float> lengths;
    size_t i = 0;
    while (i < value.size()) {
      while (i < value.size() && (value[i] == ' ' || value[i] == ',')) ++i;
      if (i == value.size()) break;
      size_t end = i;
      while (end < value.size() && value[end] != ' ' && value[end] != ',') ++end;
      std::string_view item = value.substr(i, end - i);
      float scale = 1;
      if (item.ends_with("em")) {
        item.remove_suffix(2);
        // The size in force where the tag opens, so a later size tag inside the pad does not
        // change its room.
        scale = current_.size;
      }
      auto v = parseFloat(item);
      // Written as !(v >= 0) so that NaN is refused too. The limit applies to the number before
      // the em scale.
      if (!v || !(*v >= 0) || *v > 10000) return std::nullopt;
      lengths.push_back(*v * scale);
      i = end;
    }
    // CharRoom's order is before, after, above, below, unlike the tag's. At size 60, "0.5em 10"
    // gives 10 before and after, 30 above and below.
    CharRoom r;
    if (lengths.size() == 1) {
      r = {lengths[0], lengths[0], lengths[0], lengths[0]};
    } else if (lengths.size() == 2) {
      r = {lengths[1], lengths[1], lengths[0], lengths[0]};
    } else if (lengths.size() == 4) {
      r = {lengths[3], lengths[1], lengths[0], lengths[2]};
    } else {
      return std::nullopt;
    }
    return r;
  }

  // The room goes to the pad's characters; a pad with none keeps it before the next character.
  void closePad() {
    OpenPad pad = pads_.back();
    pads_.pop_back();
    size_t end = out_.characters.size();
    if (end == pad.first) {
      pending_.before += pad.room.before + pad.room.after;
      pending_.above = std::max(pending_.above, pad.room.above);
      pending_.below = std::max(pending_.below, pad.room.below);
      return;
    }
    out_.room.resize(end);
    // Sideways room adds up when pads nest, while above and below take the largest: pads of 2 and
    // 3 around one character give 5 before it but 3 above.
    out_.room[pad.first].before += pad.room.before;
    out_.room[end - 1].after += pad.room.after;
    for (size_t k = pad.first; k < end; ++k) {
      out_.room[k].above = std::max(out_.room[k].above, pad.room.above);
      out_.room[k].below = std::max(out_.room[k].below, pad.room.below);
    }
  }

  // Returns the index of the current style, adding it if it is new, so returning to an earlier
  // style reuses its entry. The link is part of the comparison, so characters of different links
  // never share a style.
  uint16_t intern() {
    for (size_t k = 0; k < out_.styles.size(); ++k) {
      if (out_.styles[k] == current_) return uint16_t(k);
    }
    // A pathological text with more distinct styles than indices keeps the last one.
    if (out_.styles.size() >= 0xFFFF) return uint16_t(out_.styles.size() - 1);
    out_.styles.push_back(current_);
    return uint16_t(out_.styles.size() - 1);
  }

  void closeLink(int index) {
    ParsedLink& link = out_.links[size_t(index)];
    link.length = int(out_.characters.size()) - link.firstCharacterIndex;
  }

  // Applies one tag (the text between '<' and '>'); false when it is not a tag we know, shown then as text.
  bool applyTag(std::string_view tag) {
    if (tag.empty()) return false;
    bool closing = tag[0] == '/';
    if (closing) tag.remove_prefix(1);
    size_t eq = tag.find('=');
    // The name is matched without regard to case but is not trimmed, so "<b >" stays text.
    std::string name = lower(tag.substr(0, eq));
    std::string_view value = eq == std::string_view::npos ? std::string_view() : unquote(tag.substr(eq + 1));
    bool hasValue = eq != std::string_view::npos;

    if (closing) {
      if (hasValue) return false;
      // Counts open tags, so in "<b><b>x</b>y</b>" the y is still bold. A closing tag with nothing
      // open falls through to false and is shown.
      if (name == "b" && bold_ > 0) {
        current_.bold = --bold_ > 0;
      } else if (name == "i" && italic_ > 0) {
        current_.italic = --italic_ > 0;
      } else if (name == "font" && !fonts_.empty()) {
        // Each kind of tag has its own stack, so tags of different kinds may overlap instead of
        // nesting strictly.
        fonts_.pop_back();
        current_.font = fonts_.empty() ? base_.font : fonts_.back();
      } else if (name == "size" && !sizes_.empty()) {
        sizes_.pop_back();
        current_.size = sizes_.empty() ? base_.size : sizes_.back();
      } else if (name == "color" && !colors_.empty()) {
        colors_.pop_back();
        current_.color = colors_.empty() ? base_.color : colors_.back();
      } else if (name == "pad" && !pads_.empty()) {
        closePad();
        return true;
      } else if (name == "link" && !openLinks_.empty()) {
        closeLink(openLinks_.back());
        openLinks_.pop_back();
        current_.link = openLinks_.empty() ? -1 : openLinks_.back();
      } else {
        return false;
      }
    } else if (name == "br" && !hasValue) {
      // Takes the current style like any character; the style is untouched, so the intern below is
      // skipped.
      push(U'\n');
      return true;
    } else if (name == "b" && !hasValue) {
      ++bold_;
      current_.bold = true;
    } else if (name == "i" && !hasValue) {
      ++italic_;
      current_.italic = true;
    } else if (name == "font" && hasValue && !value.empty()) {
      fonts_.emplace_back(value);
      current_.font = fonts_.back();
    } else if (name == "size" && hasValue) {
      std::optional<float> size;
      if (value.ends_with('%')) {
        // Relative to the enclosing size, and stored as the result: 50% inside 50% of 60 gives 15.
        if (auto p = parseFloat(value.substr(0, value.size() - 1))) size = current_.size * *p / 100.0f;
      } else if (value.ends_with("px")) {
        size = parseFloat(value.substr(0, value.size() - 2));
      } else {
        size = parseFloat(value);
      }
      if (!size || !(*size >= 0) || *size > 10000) return false;
      sizes_.push_back(*size);
      current_.size = *size;
    } else if (name == "color" && hasValue) {
      auto color = parseColor(value);
      if (!color) return false;
      colors_.push_back(*color);
      current_.color = *color;
    } else if (name == "pad" && hasValue) {
      auto room = parsePad(value);
      if (!room) return false;
      pads_.push_back({out_.characters.size(), *room});
      return true;
    } else if (name == "link" && hasValue) {
      // The length stays 0 until closeLink sets it from the character count. Links are numbered in
      // the order they open.
      out_.links.push_back({std::string(value), int(out_.characters.size()), 0});
      openLinks_.push_back(int(out_.links.size()) - 1);
      current_.link = openLinks_.back();
    } else {
      return false;
    }
    // Must follow every style change, since push stamps characters with styleIndex_ and not with
    // current_.
    styleIndex_ = intern();
    return true;
  }

  CharStyle base_;
  CharStyle current_;
  uint16_t styleIndex_ = 0;
  int bold_ = 0;
  int italic_ = 0;
  std::vector<std::string> fonts_;
  std::vector<float> sizes_;
  std::vector<Color> colors_;
  std::vector<int> openLinks_;
  std::vector<OpenPad> pads_;
  // Room of empty pads, for the next character.
  CharRoom pending_;
  ParsedText out_;
};

}  // namespace

ParsedText parseRichText(std::string_view text, const CharStyle& base, bool richText) {
  return Parser(base).run(text, richText);
}

// The lead byte marks the length and each further byte carries six bits: U+00E9 becomes C3 A9.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(char(c));
  } else if (c < 0x800) {
    out.push_back(char(0xC0 | (c >> 6)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(char(0xE0 | (c >> 12)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (c >> 18)));
    out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  }
}

std::string toUtf8(std::u32string_view text) {
  std::string out;
  // A lower bound, as each code point takes at least one byte.
  out.reserve(text.size());
  for (char32_t c : text) appendUtf8(out, c);
  return out;
}

}  // namespace sw::text
