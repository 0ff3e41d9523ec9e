/*
 * Keeps the fonts in a list searched by name and picks the one a text uses. Changes to fonts, bold
 * variants or the default raise generation_, which tells holders of a layout that it is out of
 * date. Drawing and measuring both go through resolve, so they agree on the fallback font.
 */
#include "platform/text/text_engine.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/engine/log.h"
#include "platform/storage/storage.h"
#include "platform/text/font.h"
#include "platform/text/font_file_check.h"
#include "platform/text/rich_text.h"

namespace sw::text {

TextEngine::TextEngine() = default;
// Defined here because the header only declares Font, and unique_ptr needs the complete type to
// delete it.
TextEngine::~TextEngine() = default;

TextEngine& TextEngine::shared() {
  static TextEngine engine;
  static bool loaded = false;
  if (!loaded) {
    // Set before loading, so a failed load is not tried again on later calls.
    loaded = true;
    engine.loadFontTableFromStreamingAssets();
  }
  return engine;
}

bool TextEngine::addFont(const std::string& name, std::string bytes) {
  // Loaded before anything is touched, so bytes that fail leave a font already under this name in
  // place.
  std::unique_ptr<Font> font = Font::load(name, std::move(bytes));
  if (!font) return false;
  ++generation_;
  if (Entry* existing = find(name)) {
    // Replacing keeps the entry's bold variant and its place in the list.
    existing->font = std::move(font);
  } else {
    fonts_.push_back({name, std::move(font), {}});
  }
  if (defaultFont_.empty()) defaultFont_ = name;
  return true;
}

bool TextEngine::addFontFile(const std::string& name, const std::string& path) {
  std::ifstream in;
  if (storage::isRegularFile(path)) in.open(path, std::ios::binary);
  if (!in.is_open() || !in) {
    log::error("text: cannot read font file \"", path, "\" for font \"", name, "\"");
    return false;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (std::string problem = fontFileProblem(bytes.str()); !problem.empty()) {
    log::error("text: font file \"", path, "\" for font \"", name, "\" is damaged (", problem, ")");
    return false;
  }
  return addFont(name, bytes.str());
}

void TextEngine::setBoldVariant(const std::string& name, const std::string& boldName) {
  // An unknown name is ignored, so the font must be added first. The bold font may come later, as
  // its name is looked up at layout time.
  if (Entry* entry = find(name)) {
    entry->boldName = boldName;
    ++generation_;
  }
}

bool TextEngine::setDefaultFont(const std::string& name) {
  if (!find(name)) {
    log::warn("text: default font \"", name, "\" is not loaded");
    return false;
  }
  defaultFont_ = name;
  ++generation_;
  return true;
}

bool TextEngine::hasFont(std::string_view name) const { return find(name) != nullptr; }

std::vector<std::string> TextEngine::fontNames() const {
  std::vector<std::string> names;
  for (const Entry& e : fonts_) names.push_back(e.name);
  return names;
}

TextEngine::Entry* TextEngine::find(std::string_view name) {
  for (Entry& e : fonts_) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

const TextEngine::Entry* TextEngine::find(std::string_view name) const {
  for (const Entry& e : fonts_) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

// Tries the name itself, then the default font. The pointer goes into fonts_, so adding a font may
// invalidate it.
TextEngine::Entry* TextEngine::resolve(std::string_view name) {
  if (!name.empty()) {
    if (Entry* e = find(name)) return e;
    // "default" names the default font (labels made without a font choice carry it): no warning for it.
    if (name != "default" &&
        std::find(reportedUnknown_.begin(), reportedUnknown_.end(), name) == reportedUnknown_.end()) {
      reportedUnknown_.emplace_back(name);
      log::warn("text: unknown font \"", name, "\", using the default font \"", defaultFont_, "\"");
    }
  }
  if (Entry* e = find(defaultFont_)) return e;
  if (fonts_.empty()) {
    if (!reportedNoFont_) {
      reportedNoFont_ = true;
      log::error("text: no font is loaded; texts are laid out without glyphs");
    }
    return nullptr;
  }
  return &fonts_.front();
}

float TextEngine::advanceOf(std::string_view text, std::string_view fontName, float size) {
  // The same font the label is drawn with, the default standing in for an unknown name.
  const Entry* entry = resolve(fontName);
  if (!entry) return 0;
  // With tags off, parsing only decodes the UTF-8, so "<b>" is measured as three characters.
  ParsedText parsed = parseRichText(text, CharStyle{}, false);
  float sum = 0;
  for (char32_t c : parsed.characters) sum += entry->font->advanceOf(c);
  // Font advances are in em, hence the single scaling at the end.
  return sum * size;
}

TexturePtr TextEngine::atlas(std::string_view name) const {
  // Looks up the exact name, without resolve's fallback.
  const Entry* entry = find(name);
  return entry ? entry->font->atlas().texture() : nullptr;
}

}  // namespace sw::text
