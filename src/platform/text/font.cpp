/*
 * Opens a font file held in memory with both FreeType and HarfBuzz, then serves metrics and
 * distance-field pictures of its glyphs. load sets up both libraries' handles and gives no font on
 * failure, so the other methods use them without checks. HarfBuzz answers character lookups,
 * advances and ink boxes in font units, which are divided by the em size, while FreeType renders
 * coverage. glyph fills its cache entry in two stages, metrics first and the atlas picture when
 * one is asked for.
 */
#include "platform/text/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <iomanip>

#include "platform/engine/log.h"
#include "platform/text/distance_field.h"

namespace sw::text {

struct Font::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~Impl() {
    // The face goes first: FT_Done_FreeType also destroys the library's remaining faces, so the
    // reverse order would release the face twice.
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

std::unique_ptr<Font> Font::load(const std::string& name, std::string bytes) {
  std::unique_ptr<Font> font(new Font());
  font->name_ = name;
  // Both libraries keep pointers into these bytes instead of copying them, so they must stay
  // unchanged while the font lives. bytes_ is declared before impl_ and is therefore destroyed
  // after the FreeType face.
  font->bytes_ = std::move(bytes);
  font->impl_ = std::make_unique<Impl>();
  Impl& impl = *font->impl_;
  if (FT_Init_FreeType(&impl.library) != 0) {
    log::error("text: FreeType could not start for font \"", name, "\"");
    return nullptr;
  }
  const auto* data = reinterpret_cast<const FT_Byte*>(font->bytes_.data());
  if (font->bytes_.empty() ||
      FT_New_Memory_Face(impl.library, data, FT_Long(font->bytes_.size()), 0, &impl.face) != 0 ||
      !FT_IS_SCALABLE(impl.face)) {
    log::error("text: font \"", name, "\" is not a scalable font file (", font->bytes_.size(), " bytes)");
    return nullptr;
  }
  FT_Set_Pixel_Sizes(impl.face, 0, kRasterEmPixels);
  // The HarfBuzz font reads the same bytes (FreeType only rasterises) and positions in font units.
  hb_blob_t* blob = hb_blob_create(font->bytes_.data(), unsigned(font->bytes_.size()),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, 0);
  // hb_face_create and hb_font_create take their own references, so dropping the local ones leaves
  // hb_ keeping the chain alive.
  hb_blob_destroy(blob);
  font->hb_ = hb_font_create(face);
  hb_face_destroy(face);
  float upem = float(impl.face->units_per_EM > 0 ? impl.face->units_per_EM : 1000);
  hb_font_set_scale(font->hb_, int(upem), int(upem));
  font->unitsPerEm_ = upem;
  font->ascender_ = float(impl.face->ascender) / upem;
  font->descender_ = float(impl.face->descender) / upem;
  font->lineHeight_ = float(impl.face->height) / upem;
  if (font->lineHeight_ <= 0) font->lineHeight_ = font->ascender_ - font->descender_;
  return font;
}

Font::~Font() {
  if (hb_) hb_font_destroy(hb_);
}

uint32_t Font::glyphIndex(char32_t c) const {
  hb_codepoint_t glyph = 0;
  return hb_font_get_nominal_glyph(hb_, c, &glyph) ? glyph : 0;
}

float Font::advanceOf(char32_t c) const {
  hb_codepoint_t glyph = 0;
  if (!hb_font_get_nominal_glyph(hb_, c, &glyph)) return 0;
  return float(hb_font_get_glyph_h_advance(hb_, glyph)) / unitsPerEm_;
}

void Font::reportMissing(char32_t c) {
  if (reported_.insert(c).second) {
    log::warn("text: font \"", name_, "\" has no glyph for U+", std::hex, std::uppercase, std::setw(4),
              std::setfill('0'), uint32_t(c));
  }
}

const GlyphData& Font::glyph(uint32_t glyphIndex, bool picture) {
  // A rehash of unordered_map leaves its elements in place, so references returned earlier stay
  // valid as the cache grows.
  auto [it, added] = glyphs_.try_emplace(glyphIndex);
  GlyphData& g = it->second;
  if (added) {
    hb_glyph_extents_t extents{};
    if (hb_font_get_glyph_extents(hb_, glyphIndex, &extents) && extents.width != 0 && extents.height != 0) {
      g.hasInk = true;
      g.inkLeft = float(extents.x_bearing) / unitsPerEm_;
      g.inkTop = float(extents.y_bearing) / unitsPerEm_;
      g.inkRight = float(extents.x_bearing + extents.width) / unitsPerEm_;
      // HarfBuzz gives a negative height when y points up: y_bearing 700 and height -900 at 1000
      // units per em make the top 0.7 and the bottom -0.2.
      g.inkBottom = float(extents.y_bearing + extents.height) / unitsPerEm_;
    }
  }
  if (picture && g.hasInk && !g.rasterized) {
    // Tried once: a glyph that cannot be rendered or packed is drawn as nothing.
    g.rasterized = true;
    FT_Face face = impl_->face;
    // Coverage from FreeType's anti-aliased rasteriser, turned into a field here: much faster than rendering
    // the field from the outline, and as sharp at this raster size.
    if (FT_Load_Glyph(face, glyphIndex, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0 &&
        face->glyph->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
      const FT_Bitmap& bitmap = face->glyph->bitmap;
      std::vector<uint8_t> field =
          distanceField(bitmap.buffer, int(bitmap.width), int(bitmap.rows), bitmap.pitch, kSdfSpreadPixels);
      int w = int(bitmap.width) + 2 * kSdfSpreadPixels;
      int h = int(bitmap.rows) + 2 * kSdfSpreadPixels;
      auto region = atlas_.add(w, h, field.data(), w);
      if (region) {
        g.region = *region;
        // The field reaches beyond the bitmap by the spread, so its corner moves out as far:
        // bitmap_left 3 gives (3 - 6) / 48 = -0.0625 em.
        g.pictureLeft = float(face->glyph->bitmap_left - kSdfSpreadPixels) / kRasterEmPixels;
        g.pictureTop = float(face->glyph->bitmap_top + kSdfSpreadPixels) / kRasterEmPixels;
      } else {
        log::warn("text: glyph atlas of font \"", name_, "\" is full; glyph ", glyphIndex, " not drawn");
        g.region = {};
      }
    } else {
      log::warn("text: font \"", name_, "\" could not render glyph ", glyphIndex);
    }
  }
  return g;
}

}  // namespace sw::text
