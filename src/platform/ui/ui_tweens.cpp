/*
 * Pairs a getter and a setter for one property and hands them to the tween functions with the
 * component's node as target. Where a component is captured, it is held as Watch: once it is gone
 * the getter gives a default value and the setter does nothing. A null component yields an empty
 * handle.
 */
#include "platform/ui/ui_tweens.h"

#include "platform/tween/node_tweens.h"

namespace sw::ui {

namespace {
template <class C>
TweenHandle colorTween(C* c, Color to, float duration, float delay) {
  if (!c) return {};
  Watch<C> w(c);
  return anim::colorTo(
      &c->node(), [w] { return w ? w->color : Color{}; },
      [w](Color v) {
        if (w) w->color = v;
      },
      to, duration, delay);
}

// Writes only the alpha, so the colour's other channels can change while the fade runs.
template <class C>
TweenHandle alphaTween(C* c, float alpha, float duration, float delay) {
  if (!c) return {};
  Watch<C> w(c);
  return anim::floatTo(
      &c->node(), [w] { return w ? w->color.a : 0.0f; },
      [w](float v) {
        if (w) w->color.a = v;
      },
      alpha, duration, delay);
}
}  // namespace

TweenHandle fadeTo(Graphic* g, float alpha, float duration, float delay) {
  return alphaTween(g, alpha, duration, delay);
}
TweenHandle fadeTo(SpriteRenderer* s, float alpha, float duration, float delay) {
  return alphaTween(s, alpha, duration, delay);
}
TweenHandle colorTo(Graphic* g, Color to, float duration, float delay) {
  return colorTween(g, to, duration, delay);
}
TweenHandle colorTo(SpriteRenderer* s, Color to, float duration, float delay) {
  return colorTween(s, to, duration, delay);
}

TweenHandle materialColorTo(Graphic* g, Color to, float duration, float delay) {
  if (!g) return {};
  if (!g->material) g->renewMaterial();
  // The material is captured, not the graphic: if the graphic is given another one meanwhile, the
  // animation goes on changing the first, and whatever else uses that one changes with it.
  MaterialPtr m = g->material;
  return anim::colorTo(
      &g->node(), [m] { return m->color; }, [m](Color v) { m->color = v; }, to, duration, delay);
}

TweenHandle fillAmountTo(Image* image, float amount, float duration, float delay) {
  if (!image) return {};
  Watch<Image> w(image);
  return anim::floatTo(
      &image->node(), [w] { return w ? w->fillAmount() : 0.0f; },
      [w](float v) {
        if (w) w->setFillAmount(v);
      },
      amount, duration, delay);
}

TweenHandle distortionTo(Camera* camera, float amount, float duration, float delay) {
  if (!camera) return {};
  Watch<Camera> w(camera);
  return anim::floatTo(
      &camera->node(), [w] { return w ? w->distortion() : 0.0f; },
      [w](float v) {
        if (w) w->setDistortion(v);
      },
      amount, duration, delay);
}

}  // namespace sw::ui
