/*
 * Lays out a text with the text engine and prints the resulting geometry as JSON. textToolMain
 * reads the options, settles the text (an argument, standard input or a story file), loads fonts
 * from one of three sources and only then asks the engine for a layout. layoutToJson converts that
 * result and depends on nothing but the layout it is given. Bad usage returns 2; an unusable story
 * or missing fonts return 1.
 */
#include "text/text_tool.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/json/json.h"
#include "platform/text/rich_text.h"
#include "platform/text/text_engine.h"

namespace sw::tool {

using namespace sw::text;
namespace {

// Two decimals are plenty for authors and keep the output stable across compilers.
double round2(float v) { return std::round(double(v) * 100.0) / 100.0; }
// A point is written as a two-element array, x first.
Json point(Vec2 p) { return Json::array({round2(p.x), round2(p.y)}); }

// An empty result means the file could not be opened, which callers can tell from an empty file.
// Binary mode keeps the bytes as they are, line endings included.
std::optional<std::string> readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

int usage() {
  std::fprintf(
      stderr,
      "usage: storywall-tool text layout --font NAME --size N --width W [--height H]\n"
      "         [--align left|center|right] [--font-file PATH | --assets DIR]\n"
      "         (TEXT | --story FILE.json | -)\n"
      "Prints the layout information of TEXT as JSON: characters (index = a word's pos), words, lines,\n"
      "links, bounds and preferred height. Fonts come from --font-file (used for NAME), from the font\n"
      "table of --assets DIR, or from the streaming assets.\n");
  return 2;
}

}  // namespace

std::string layoutToJson(const TextLayout& layout) {
  Json out;
  out["characterCount"] = layout.characters.size();
  Json chars = Json::array();
  for (const CharacterInfo& c : layout.characters) {
    std::string ch;
    // The layout holds code points, while JSON strings hold UTF-8, so one character may become
    // several bytes.
    appendUtf8(ch, c.character);
    chars.push_back({{"index", c.index},
                     {"char", ch},
                     {"line", c.lineNumber},
                     {"page", c.pageNumber},
                     {"origin", round2(c.origin)},
                     {"advance", round2(c.advance)},
                     {"roomBefore", round2(c.roomBefore)},
                     {"roomAfter", round2(c.roomAfter)},
                     {"baseline", round2(c.baseline)},
                     {"bottomLeft", point(c.bottomLeft)},
                     {"topLeft", point(c.topLeft)},
                     {"ascender", round2(c.ascender)},
                     {"descender", round2(c.descender)},
                     {"link", c.linkIndex},
                     {"visible", c.visible}});
  }
  out["characters"] = std::move(chars);
  Json words = Json::array();
  for (const WordInfo& w : layout.words) {
    // The word is cut out of layout.text by its character indices: first 4 and count 3 take
    // elements 4 to 6. This relies on the text being UTF-32, with one element for each code point;
    // in UTF-8 the indices would drift after the first accented letter.
    words.push_back({{"first", w.firstCharacterIndex},
                     {"count", w.characterCount},
                     {"text", toUtf8(std::u32string_view(layout.text)
                                         .substr(size_t(w.firstCharacterIndex), size_t(w.characterCount)))}});
  }
  out["words"] = std::move(words);
  Json lines = Json::array();
  for (const LineInfo& l : layout.lines) {
    lines.push_back({{"first", l.firstCharacterIndex},
                     {"count", l.characterCount},
                     {"left", round2(l.left)},
                     {"width", round2(l.width)},
                     {"baseline", round2(l.baseline)},
                     {"ascender", round2(l.ascender)},
                     {"descender", round2(l.descender)},
                     {"roomAbove", round2(l.roomAbove)},
                     {"roomBelow", round2(l.roomBelow)},
                     {"page", l.pageNumber},
                     {"visible", l.visible}});
  }
  out["lines"] = std::move(lines);
  Json links = Json::array();
  for (const LinkInfo& l : layout.links) {
    links.push_back({{"id", l.id}, {"text", l.text}, {"first", l.firstCharacterIndex}, {"length", l.length}});
  }
  out["links"] = std::move(links);
  out["bounds"] = {{"xMin", round2(layout.bounds.xMin)},
                   {"yMin", round2(layout.bounds.yMin)},
                   {"xMax", round2(layout.bounds.xMax)},
                   {"yMax", round2(layout.bounds.yMax)}};
  out["preferredWidth"] = round2(layout.preferredWidth);
  out["preferredHeight"] = round2(layout.preferredHeight);
  out["pageCount"] = layout.pageCount;
  return out.dump(1);
}

int textToolMain(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "layout") != 0) return usage();
  TextStyle style;
  // A height of 0 stands for "not given". y is derived from the height after parsing: --height 200
  // gives y = -200, so the rectangle spans -200 to 0 and its top stays at 0.
  TextRect rect{0, 0, 0, 0};
  std::string fontFile, assets, storyFile, text;
  bool haveText = false;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the next argument and moves i past it, or returns null at the end of the line. Null
    // makes the option's own test fail, so a trailing "--size" falls through the chain to usage().
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (arg == "--font" && (v = value())) {
      style.font = v;
    } else if (arg == "--size" && (v = value())) {
      style.size = std::strtof(v, nullptr);
    } else if (arg == "--width" && (v = value())) {
      rect.width = std::strtof(v, nullptr);
    } else if (arg == "--height" && (v = value())) {
      rect.height = std::strtof(v, nullptr);
    } else if (arg == "--align" && (v = value())) {
      std::string a = v;
      // Words other than "center" and "right" select Left.
      style.alignment = a == "center"  ? HorizontalAlignment::Center
                        : a == "right" ? HorizontalAlignment::Right
                                       : HorizontalAlignment::Left;
    } else if (arg == "--font-file" && (v = value())) {
      fontFile = v;
    } else if (arg == "--assets" && (v = value())) {
      assets = v;
    } else if (arg == "--story" && (v = value())) {
      storyFile = v;
    } else if (arg == "-") {
      // This branch has to come before the plain text one: "-" does not start with "--", so it
      // would be taken as the text itself.
      std::ostringstream in;
      in << std::cin.rdbuf();
      text = in.str();
      haveText = true;
    } else if (arg.rfind("--", 0) != 0 && !haveText) {
      // Only one plain argument is accepted. A second one fails the haveText test and ends in
      // usage(), so a text of several words must be quoted.
      text = arg;
      haveText = true;
    } else {
      return usage();
    }
  }
  // A story is read after the whole command line, so its text replaces a TEXT given beside it,
  // whatever their order.
  if (!storyFile.empty()) {
    auto bytes = readWhole(storyFile);
    std::optional<Json> parsed = bytes ? parseJson(*bytes, storyFile) : std::nullopt;
    // An unreadable file and malformed JSON both become a null value here, which fails is_object()
    // below, so one message covers them and a story without the text.
    Json story = parsed ? std::move(*parsed) : Json();
    if (!story.is_object() || !story.contains("texte") || !story["texte"].is_string()) {
      std::fprintf(stderr, "text layout: %s is not a story with a \"texte\" text\n", storyFile.c_str());
      return 1;
    }
    text = story["texte"].get<std::string>();
    haveText = true;
  }
  // Tests the flag and not the text, so an empty TEXT argument is still laid out.
  if (!haveText) return usage();
  // A story's height is open-ended; only a given height makes pages and truncation meaningful.
  rect.y = -rect.height;

  TextEngine engine;
  // The sources are tried by precedence, not as fallbacks: --font-file wins over --assets, and the
  // streaming assets are used only when neither is given. A chosen source that fails ends the
  // command.
  bool fonts = false;
  if (!fontFile.empty()) {
    // The file is registered under the name given with --font, so that the style refers to it;
    // without --font it is registered as "default".
    fonts = engine.addFontFile(style.font.empty() ? "default" : style.font, fontFile);
  } else if (!assets.empty()) {
    std::string dir = assets;
    // Resolves the names it is asked for against the assets directory. It captures its own copy of
    // dir, so it does not depend on the local variable's lifetime.
    auto read = [dir](const std::string& relative) { return readWhole(dir + "/" + relative); };
    auto table = read("fonts/fonts.json");
    // A missing table leaves fonts false without calling the engine, and the error below reports
    // it.
    fonts = table && engine.loadFontTable(*table, read);
  } else {
    fonts = engine.loadFontTableFromStreamingAssets();
  }
  if (!fonts) {
    std::fprintf(stderr, "text layout: no font could be loaded\n");
    return 1;
  }
  // Must follow the font loading above, since the engine measures the text with those fonts.
  auto layout = engine.layout(text, style, rect);
  std::printf("%s\n", layoutToJson(*layout).c_str());
  return 0;
}

}  // namespace sw::tool
