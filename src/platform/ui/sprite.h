// A sprite: a rectangle of a texture with a pivot, as images and sprite renderers draw it.
#pragma once
#include <memory>
#include <string>

#include "platform/engine/math.h"
#include "platform/engine/texture.h"

namespace sw::ui {

struct Sprite {
  TexturePtr texture;
  // The rectangle in texture pixels, origin at the top-left of the texture.
  float x = 0, y = 0, width = 0, height = 0;
  // Pivot in the rectangle, 0..1 from its bottom-left corner.
  Vec2 pivot{0.5f, 0.5f};
  // World units are sprite pixels divided by this.
  float pixelsPerUnit = 100;
  std::string name;

  // The whole texture as one sprite, pivot in the centre.
  static std::shared_ptr<Sprite> fromTexture(TexturePtr texture, float pixelsPerUnit = 100);
  // Size in world units.
  Vec2 worldSize() const { return {width / pixelsPerUnit, height / pixelsPerUnit}; }
};
using SpritePtr = std::shared_ptr<const Sprite>;

}  // namespace sw::ui
