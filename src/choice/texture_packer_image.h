// One frame of a sprite-sheet atlas: where it lies in the atlas picture and where its trimmed sprite lies in
// the untrimmed source picture, in pixels with the origin at the top-left.
#pragma once
#include "platform/engine/math.h"
#include "platform/engine/texture.h"

namespace sw::choice {

struct TexturePackerFrame {
  Vec2 position;
  // Width and height.
  Vec2 size;
};

struct TexturePackerImage {
  // The atlas picture, shared by every frame of the atlas.
  TexturePtr texture;
  // The frame's rectangle in the atlas; its size is that of the unrotated sprite.
  TexturePackerFrame frame;
  // The trimmed sprite inside its untrimmed source picture.
  TexturePackerFrame spriteSource;
  Vec2 sourceSize;
  Vec2 textureSize;
  // Stored in the atlas turned by 90 degrees.
  bool rotated = false;
};

}  // namespace sw::choice
