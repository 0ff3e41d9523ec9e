// The text engine: fonts by name, their SDF glyph atlases, rich-text layout and measuring.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/text_layout.h"

namespace sw::text {

class Font;

// Reads a file of the streaming assets by its relative path ("fonts/x.ttf"); none when it cannot.
using AssetReader = std::function<std::optional<std::string>(const std::string& relativePath)>;

// Owns the fonts; each font has one atlas shared by every layout that uses it. Single-threaded.
//
//   sw::text::TextEngine& engine = sw::text::TextEngine::shared();
//   sw::text::TextStyle style;  style.font = "Bariol_Regular SDF";  style.size = 60;
//   auto layout = engine.layout("AJOUTE <b>L’AUTRE</b> HÉROS", style, {-400, -300, 800, 600});
//   for (const auto& quad : layout->quads) draw(quad, *layout->atlases[quad.atlas]);
class TextEngine {
 public:
  TextEngine();
  ~TextEngine();
  TextEngine(const TextEngine&) = delete;
  TextEngine& operator=(const TextEngine&) = delete;

  // The process-wide engine the UI uses; on first use it reads "fonts/fonts.json" from the streaming assets.
  static TextEngine& shared();

  // Adds (or replaces) a font under a name from its file's bytes; false (logged) when they are not a font.
  // The first font added becomes the default until setDefaultFont says otherwise.
  bool addFont(const std::string& name, std::string bytes);
  bool addFontFile(const std::string& name, const std::string& path);
  // Text inside <b> in font `name` uses font `boldName` when it is loaded, else a thickened `name`.
  void setBoldVariant(const std::string& name, const std::string& boldName);
  bool setDefaultFont(const std::string& name);
  const std::string& defaultFont() const { return defaultFont_; }
  bool hasFont(std::string_view name) const;
  std::vector<std::string> fontNames() const;

  // Reads a font table (JSON, format in docs/text.md); font files are read through `read`, relative to the
  // streaming assets. Entries that fail are logged and skipped; true when at least one font loaded.
  bool loadFontTable(std::string_view json, const AssetReader& read);
  // The same from "fonts/fonts.json" of the streaming-asset folder.
  bool loadFontTableFromStreamingAssets();

  // Lays out rich text (plain text when !style.richText) in `rect`. An empty font name or "default" is the
  // default font; an unknown font name falls back to it (logged once). Deterministic: the same inputs give
  // the same layout.
  std::shared_ptr<const TextLayout> layout(std::string_view text, const TextStyle& style,
                                           const TextRect& rect);

  // The sum of the nominal horizontal advances of the characters of plain `text` in a font at a size, in
  // units (no kerning); an unknown font name measures with the default font, as layout draws with it; 0 when
  // no font is loaded, and a character the font lacks adds 0.
  float advanceOf(std::string_view text, std::string_view font, float size);

  // The atlas of a font (null when the font is not loaded).
  TexturePtr atlas(std::string_view font) const;
  // Grows whenever the fonts change, so that kept layouts know to lay out again.
  uint64_t generation() const { return generation_; }

 private:
  struct Entry {
    std::string name;
    std::unique_ptr<Font> font;
    std::string boldName;
  };
  Entry* find(std::string_view name);
  const Entry* find(std::string_view name) const;
  // The font for a name, falling back to the default; null when no font is loaded at all.
  Entry* resolve(std::string_view name);

  friend class LayoutBuilder;
  std::vector<Entry> fonts_;
  std::vector<std::string> reportedUnknown_;
  bool reportedNoFont_ = false;
  std::string defaultFont_;
  uint64_t generation_ = 0;
};

}  // namespace sw::text
