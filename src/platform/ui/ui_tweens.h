// Value animations of UI looks: alpha and colour of images, labels and sprites, material colours, and the
// camera's distortion amount. Each animation targets the element's node, so it ends with it.
#pragma once
#include "platform/tween/tween.h"
#include "platform/ui/camera.h"
#include "platform/ui/graphic.h"
#include "platform/ui/image.h"
#include "platform/ui/sprite_renderer.h"

namespace sw::ui {

TweenHandle fadeTo(Graphic* graphic, float alpha, float duration, float delay = 0);
TweenHandle fadeTo(SpriteRenderer* sprite, float alpha, float duration, float delay = 0);
TweenHandle colorTo(Graphic* graphic, Color to, float duration, float delay = 0);
TweenHandle colorTo(SpriteRenderer* sprite, Color to, float duration, float delay = 0);
// Animates the graphic's current material (the shared default is never changed: the graphic gets its
// own material first when it has none).
TweenHandle materialColorTo(Graphic* graphic, Color to, float duration, float delay = 0);
// The radial fill of an image (0..1).
TweenHandle fillAmountTo(Image* image, float amount, float duration, float delay = 0);
TweenHandle distortionTo(Camera* camera, float amount, float duration, float delay = 0);

}  // namespace sw::ui
