/*
 * Lays out a row of point nodes, then moves, scales and colours them. build fills points and initX
 * with matching indices, and until it has run the other methods have no points to act on.
 * focusPoint works on scale and colour, drawCurve and release on position, so the progress display
 * and the wave do not write the same values.
 */
#include "decorations/line.h"

#include <algorithm>
#include <cmath>

#include "core/palette.h"
#include "core/shared_object.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/scene.h"
#include "platform/input/input_system.h"
#include "platform/tween/node_tweens.h"
#include "platform/ui/graphic.h"
#include "platform/ui/sprite_renderer.h"

namespace sw::decorations {
namespace {

void setPointColor(Node& point, Color color) {
  if (auto* g = point.getComponent<ui::Graphic>()) g->color = color;
  if (auto* s = point.getComponent<ui::SpriteRenderer>()) s->color = color;
}

}  // namespace

void Line::onStart() { build(); }

void Line::build() {
  if (!Point || !container) {
    log::warn("Line ", node().path(), ": no point template or container, no row");
    return;
  }
  auto& input = input::InputSystem::of(engine());
  float ratio = float(input.screenWidth()) / float(input.screenHeight());
  pointsNb = 30.72f;
  float x = -768;
  float y = 0;
  // Compared in double precision: 630 x 1000 is narrow, its single-precision ratio lying just below 0.63.
  if (double(ratio) < 0.63) {
    x += 38;
    if (dynamicLinePosition) y = -90;
  } else {
    x -= 38;
    pointsNb += 3;
  }
  // A narrow screen gets 30 points from x -730 to 720, any other gets int(33.72) = 33 points from
  // -806 to 794.
  int count = int(pointsNb);
  points.assign(count, {});
  initX.assign(count, 0);
  Scene& s = scene();
  for (int i = 0; i < count; ++i) {
    Node* p = s.instantiate(*Point.get(), container.get());
    p->setName("point" + std::to_string(i));
    p->setActive(true);
    p->setLocalScale({kPointScale, kPointScale, 1});
    p->setLocalPosition({x, y, 0});
    points[i] = p;
    initX[i] = x;
    x += kSpacing;
  }
  fitRow();
}

void Line::fitRow() {
  if (rowHalfWidth <= 0 || initX.empty()) return;
  // x rises along the row, so the farthest point is one of its two ends. On a wide screen the
  // reach is 806, and a rowHalfWidth of 720 gives a scale of about 0.89; a row that already fits
  // keeps scale 1.
  const float reach = std::max(std::abs(initX.front()), std::abs(initX.back()));
  const float s = reach > rowHalfWidth ? rowHalfWidth / reach : 1.0f;
  container->setLocalScale({s, s, 1});
}

void Line::focusPoint(float time, float total) {
  if (points.empty()) return;
  // Taking 1 off pointsNb makes time == total fall on the last point: with 33.72 the result is
  // int(32.72) = 32, the last index of 33 points.
  int32_t id = int32_t(time / (total / (pointsNb - 1)));
  // Repeated calls within one point's share of the time stop here, so they do not restart the
  // animations.
  if (id == currentId) return;
  currentId = id;
  if (Node* previous = currentPoint.get())
    anim::scaleTo(previous, {kPointScale, kPointScale, 1}, 0.5f).setEase(Ease::OutExpo);
  // A point still growing when the focus moves on (a drag, a jump to the start) shrinks too: otherwise it
  // would end grown and the row would show several positions at once.
  if (growth_.active()) {
    growth_.kill();
    if (Node* stranded = growing_.get(); stranded && stranded != currentPoint.get())
      anim::scaleTo(stranded, {kPointScale, kPointScale, 1}, 0.5f).setEase(Ease::OutExpo);
  }
  growing_ = nullptr;
  // An id outside the row grows nothing, but the colours below are still set.
  Node* focused = id >= 0 && id < int32_t(points.size()) ? points[id].get() : nullptr;
  if (focused) {
    Watch<Node> grown(focused);
    growing_ = focused;
    growth_ = anim::scaleTo(focused, {kFocusScale, kFocusScale, 1}, 0.5f)
                  .setEase(Ease::OutBack)
                  .onComplete(whileAlive([grown](Line* self) { self->currentPoint = grown; }));
  }
  Color dark = core::SharedObject::hexToRgb(core::palette::kInk);
  Color theme = dark;
  if (auto* shared = core::SharedObject::Instance()) theme = shared->themeColor();
  for (int32_t i = 0; i < int32_t(points.size()); ++i)
    if (Node* p = points[i].get()) setPointColor(*p, i > id ? dark : theme);
}

void Line::drawCurve(float amp, bool rewind) {
  _amplitude = amp;
  for (auto& w : points) {
    Node* p = w.get();
    if (!p) continue;
    float x = p->localPosition().x;
    // At phase 0 and amp 100, x = 0 gives 100, x = 400 gives about 54, and x = 800 gives about
    // -42, which the next line raises to 0.
    float y = std::cos(_lateralPosition + x / 400) * amp;
    // Rewinding with a negative amp keeps the wave at or below 0, every other case at or above it.
    y = rewind && amp < 0 ? std::min(y, 0.0f) : std::max(y, 0.0f);
    p->setLocalPosition({x, y, 0});
  }
}

void Line::release() {
  // resize keeps the handles of an earlier release, so that they can be killed below.
  releaseX_.resize(points.size());
  releaseY_.resize(points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    Node* p = points[i].get();
    if (!p) continue;
    releaseX_[i].kill();
    releaseY_[i].kill();
    releaseX_[i] = anim::moveLocalAxis(p, anim::Axis::X, initX[i], 1.4f).setEase(Ease::OutElastic);
    releaseY_[i] = anim::moveLocalAxis(p, anim::Axis::Y, 0, 1.2f).setEase(Ease::OutElastic);
  }
}

// Paints over the colours of focusPoint, which sets them again only when the focused id changes.
void Line::changeColor(Color color) {
  for (auto& w : points)
    if (Node* p = w.get()) setPointColor(*p, color);
}

void Line::visitFields(FieldVisitor& v) {
  v.field("Point", Point);
  v.field("container", container);
  v.field("dynamicLinePosition", dynamicLinePosition);
  v.field("rowHalfWidth", rowHalfWidth);
  v.field("points", points);
  v.field("initX", initX);
  v.field("currentPoint", currentPoint);
  v.field("currentId", currentId);
  v.field("pointsNb", pointsNb);
}

void Line::describe(FieldSink& out) const {
  out.field("amplitude", _amplitude);
  out.field("lateralPosition", _lateralPosition);
}

}  // namespace sw::decorations
