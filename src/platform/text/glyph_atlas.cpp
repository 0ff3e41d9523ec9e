/*
 * Packs glyph pictures left to right on shelves stacked downwards in one texture. add closes a
 * shelf when the row is full and calls grow until the picture fits or the size limit is reached.
 * The cursor and shelf fields describe only the newest shelf, so space left on earlier ones is not
 * reused.
 */
#include "platform/text/glyph_atlas.h"

#include <algorithm>
#include <cstring>

namespace sw::text {

GlyphAtlas::GlyphAtlas() : texture_(std::make_shared<Texture>()) {
  std::vector<uint8_t> rgba(size_t(kInitialSize) * kInitialSize * 4, 0);
  // Colour channels stay white so that a renderer may multiply the vertex colour straight in.
  for (size_t k = 0; k < rgba.size(); k += 4) rgba[k] = rgba[k + 1] = rgba[k + 2] = 255;
  texture_->setPixels(kInitialSize, kInitialSize, std::move(rgba));
  texture_->name = "glyph atlas";
}

bool GlyphAtlas::grow() {
  int w = texture_->width();
  int h = texture_->height();
  int newW = w, newH = h;
  // The sizes run 256x256, 256x512, 512x512 and so on, until both sides are at the maximum.
  if (h <= w && h < kMaxSize) {
    newH = h * 2;
  } else if (w < kMaxSize) {
    newW = w * 2;
  } else {
    return false;
  }
  std::vector<uint8_t> rgba(size_t(newW) * newH * 4, 0);
  for (size_t k = 0; k < rgba.size(); k += 4) rgba[k] = rgba[k + 1] = rgba[k + 2] = 255;
  const auto& old = texture_->pixels();
  // Rows are copied one by one because a wider texture has a longer stride; a single block copy
  // would shift the pictures.
  for (int row = 0; row < h; ++row) {
    std::memcpy(&rgba[size_t(row) * newW * 4], &old[size_t(row) * w * 4], size_t(w) * 4);
  }
  texture_->setPixels(newW, newH, std::move(rgba));
  return true;
}

std::optional<AtlasRegion> GlyphAtlas::add(int width, int height, const uint8_t* pixels, int pitch) {
  int needW = width + 2 * kPadding;
  int needH = height + 2 * kPadding;
  if (width < 0 || height < 0 || needW > kMaxSize || needH > kMaxSize) return std::nullopt;
  for (;;) {
    if (cursorX_ + needW > texture_->width()) {
      // Next shelf.
      shelfY_ += shelfHeight_;
      // Zeroing the height makes a repeat harmless: if the picture is wider than the texture, this
      // branch runs again after each grow and adds 0 to shelfY_.
      shelfHeight_ = 0;
      cursorX_ = 0;
    }
    if (shelfY_ + needH <= texture_->height() && cursorX_ + needW <= texture_->width()) break;
    if (!grow()) return std::nullopt;
  }
  AtlasRegion region{cursorX_ + kPadding, shelfY_ + kPadding, width, height};
  cursorX_ += needW;
  shelfHeight_ = std::max(shelfHeight_, needH);

  int texW = texture_->width();
  auto& rgba = texture_->editPixels();
  for (int row = 0; row < height; ++row) {
    const uint8_t* src = pixels + ptrdiff_t(row) * pitch;
    uint8_t* dst = &rgba[(size_t(region.y + row) * texW + region.x) * 4];
    for (int col = 0; col < width; ++col) dst[col * 4 + 3] = src[col];
  }
  return region;
}

}  // namespace sw::text
