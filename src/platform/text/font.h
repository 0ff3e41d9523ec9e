// One loaded font (private to the text engine): FreeType face, HarfBuzz font, glyph cache and its SDF atlas.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/text/glyph_atlas.h"
#include "platform/text/text_layout.h"

struct hb_font_t;

namespace sw::text {

// Glyphs are rasterised once at this em size (atlas texels per em) as signed distance fields.
constexpr int kRasterEmPixels = 48;
// Distance covered by the field on each side of an outline, in atlas texels.
constexpr int kSdfSpreadPixels = 6;
static_assert(kSdfSpreadPixels == int(kSdfSpread), "the layout header documents the same spread");
static_assert(kRasterEmPixels == int(kSdfTexelsPerEm), "the layout header documents the same em");

// Metrics of one glyph; lengths in em (1 = the font size), y up from the baseline.
struct GlyphData {
  bool hasInk = false;
  // Ink box of the outline.
  float inkLeft = 0, inkBottom = 0, inkRight = 0, inkTop = 0;
  // The SDF picture: its atlas texels and where its top-left corner sits relative to the pen, in em.
  bool rasterized = false;
  AtlasRegion region;
  float pictureLeft = 0, pictureTop = 0;
};

class Font {
 public:
  // None (logged) when the bytes are not a font FreeType and HarfBuzz can read.
  static std::unique_ptr<Font> load(const std::string& name, std::string bytes);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  const std::string& name() const { return name_; }
  hb_font_t* hb() const { return hb_; }
  // Line metrics in em: ascender above the baseline (positive), descender below it (negative), line height.
  float ascender() const { return ascender_; }
  float descender() const { return descender_; }
  float lineHeight() const { return lineHeight_; }
  // Font units per em: HarfBuzz positions come in these.
  float unitsPerEm() const { return unitsPerEm_; }

  uint32_t glyphIndex(char32_t c) const;
  // Nominal horizontal advance of a character, in em; 0 for a character the font lacks.
  float advanceOf(char32_t c) const;
  // Metrics of a glyph; with `picture`, also its SDF picture in the atlas (rasterised on first use).
  const GlyphData& glyph(uint32_t glyphIndex, bool picture);
  GlyphAtlas& atlas() { return atlas_; }
  // Logs a character this font lacks, once per character.
  void reportMissing(char32_t c);

 private:
  Font() = default;

  struct Impl;
  std::string name_;
  std::string bytes_;
  std::unique_ptr<Impl> impl_;
  hb_font_t* hb_ = nullptr;
  float ascender_ = 0.8f, descender_ = -0.2f, lineHeight_ = 1.2f, unitsPerEm_ = 1000;
  std::unordered_map<uint32_t, GlyphData> glyphs_;
  std::unordered_set<char32_t> reported_;
  GlyphAtlas atlas_;
};

}  // namespace sw::text
