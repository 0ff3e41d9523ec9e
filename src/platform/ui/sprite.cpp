/*
 * Makes a sprite covering a whole texture; without a texture its size stays zero, and a
 * pixelsPerUnit not above zero becomes 100.
 */
#include "platform/ui/sprite.h"

namespace sw::ui {

std::shared_ptr<Sprite> Sprite::fromTexture(TexturePtr texture, float pixelsPerUnit) {
  auto s = std::make_shared<Sprite>();
  if (texture) {
    s->width = float(texture->width());
    s->height = float(texture->height());
    s->name = texture->name;
  }
  s->texture = std::move(texture);
  s->pixelsPerUnit = pixelsPerUnit > 0 ? pixelsPerUnit : 100;
  return s;
}

}  // namespace sw::ui
