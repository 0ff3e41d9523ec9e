// A growable glyph atlas: shelf packing of single-channel glyph pictures into one RGBA engine texture.
#pragma once
#include <cstdint>
#include <optional>

#include "platform/engine/texture.h"

namespace sw::text {

// A packed picture's place in the atlas, in texels from the top-left corner.
struct AtlasRegion {
  int x = 0, y = 0, width = 0, height = 0;
};

// Grows by doubling (height first, then width) up to kMaxSize; a grown atlas keeps every packed picture at
// its texel position, so texel coordinates handed out earlier stay valid (normalised UVs would not).
class GlyphAtlas {
 public:
  static constexpr int kInitialSize = 256;
  static constexpr int kMaxSize = 4096;
  // Empty texels around each picture, so that linear filtering never bleeds between glyphs.
  static constexpr int kPadding = 1;

  GlyphAtlas();
  // Copies a width x height picture (one byte per texel, row 0 on top) into the atlas; the byte goes to the
  // alpha channel, colour channels are white. None when the atlas is full at its maximum size.
  std::optional<AtlasRegion> add(int width, int height, const uint8_t* pixels, int pitch);

  const TexturePtr& texture() const { return texture_; }

 private:
  bool grow();

  TexturePtr texture_;
  int shelfY_ = 0;
  int shelfHeight_ = 0;
  int cursorX_ = 0;
};

}  // namespace sw::text
