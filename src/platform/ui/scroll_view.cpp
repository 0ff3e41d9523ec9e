/*
 * Moves a content rectangle within a viewport through pointer drags, gliding, an elastic pull back
 * or a normalized position. Pointer events start and end a drag and place the content at once;
 * onFrame samples its speed while it is dragged and spends that speed on gliding after release.
 * The limits come from offsetFor, which compares both rectangles in viewport units and returns the
 * correction still needed. Position changes pass through setContentPosition, which holds a locked
 * axis still.
 */
#include "platform/ui/scroll_view.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/engine.h"
#include "platform/engine/node.h"
#include "platform/ui/canvas.h"

namespace sw::ui {

namespace {
// Resistance of the content dragged past an end: it follows less and less the further it goes.
float rubberDelta(float overStretch, float viewSize) {
  if (viewSize <= 0) return 0;
  // The result grows with the stretch but stays below viewSize: in a 400-unit view, 100 units past
  // the end show as about 48, and 400 as about 142. The sign follows overStretch.
  return (1 - 1 / (std::fabs(overStretch) * 0.55f / viewSize + 1)) * viewSize *
         (overStretch < 0 ? -1.0f : 1.0f);
}
// Below this speed (units per second) gliding stops.
constexpr float kRestSpeed = 1;
}  // namespace

// Advances the spring by one step of dt. The polynomial in decay approximates exp(-omega * dt) and
// stays within 0..1 for any dt from 0 up, so a long frame cannot make the motion blow up. The
// caller must keep velocity between calls, since each step starts from the one before.
float smoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
  smoothTime = std::max(0.0001f, smoothTime);
  float omega = 2 / smoothTime;
  float x = omega * dt;
  float decay = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = current - target;
  float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * decay;
  float out = target + (change + temp) * decay;
  // Never overshoot the target.
  if ((target - current > 0) == (out > target)) {
    out = target;
    // By now out equals target, so a clamped step ends at rest.
    velocity = dt > 0 ? (out - target) / dt : 0;
  }
  return out;
}

RectTransform* ScrollView::view() const {
  if (auto* v = viewport.get()) return v;
  return node().getComponent<RectTransform>();
}

ScrollView::Bounds ScrollView::viewBounds() const {
  RectTransform* v = view();
  if (!v) return {};
  Rect r = v->rect();
  return {{r.x, r.y}, {r.x + r.width, r.y + r.height}};
}

// Takes the four content corners through world space into the viewport's space and returns their
// extent, so a scaled or rotated content is measured as the viewport sees it. Without a viewport
// or content the bounds are all zero.
ScrollView::Bounds ScrollView::contentBounds() const {
  RectTransform* v = view();
  RectTransform* c = content.get();
  if (!v || !c) return {};
  Mat4 toView = v->node().worldMatrix().inverse() * c->node().worldMatrix();
  Rect r = c->rect();
  Bounds b{{INFINITY, INFINITY}, {-INFINITY, -INFINITY}};
  for (Vec3 corner : {Vec3{r.x, r.y, 0}, Vec3{r.x + r.width, r.y, 0}, Vec3{r.x, r.y + r.height, 0},
                      Vec3{r.x + r.width, r.y + r.height, 0}}) {
    Vec3 p = toView.transformPoint(corner);
    b.min = {std::min(b.min.x, p.x), std::min(b.min.y, p.y)};
    b.max = {std::max(b.max.x, p.x), std::max(b.max.y, p.y)};
  }
  return b;
}

Vec2 ScrollView::offsetFor(Vec2 delta) const {
  Vec2 offset;
  if (movementType == Movement::Unrestricted || !content || !view()) return offset;
  Bounds v = viewBounds();
  Bounds b = contentBounds();
  b.min = b.min + delta;
  b.max = b.max + delta;
  Vec2 pivot = content->pivot();
  // Content smaller than the view counts as view-sized around its pivot, so it rests against its pivot side.
  Vec2 size = b.max - b.min, viewSize = v.max - v.min;
  // With a 400-wide view, a 300-wide content and pivot.x 0, the whole excess of 100 goes to the
  // right side, so the content's left edge is what gets held against the view.
  if (size.x < viewSize.x) {
    float excess = viewSize.x - size.x;
    b.min.x -= excess * pivot.x;
    b.max.x += excess * (1 - pivot.x);
  }
  if (size.y < viewSize.y) {
    float excess = viewSize.y - size.y;
    b.min.y -= excess * pivot.y;
    b.max.y += excess * (1 - pivot.y);
  }
  // The content is at least view-sized from here on, so closing a gap at one end cannot open one
  // at the other.
  if (horizontal) {
    if (b.min.x > v.min.x)
      offset.x = v.min.x - b.min.x;
    else if (b.max.x < v.max.x)
      offset.x = v.max.x - b.max.x;
  }
  if (vertical) {
    if (b.max.y < v.max.y)
      offset.y = v.max.y - b.max.y;
    else if (b.min.y > v.min.y)
      offset.y = v.min.y - b.min.y;
  }
  return offset;
}

Vec2 ScrollView::contentPosition() const {
  Vec3 p = content ? content->node().localPosition() : Vec3{};
  return {p.x, p.y};
}

void ScrollView::setContentPosition(Vec2 p) {
  if (!content) return;
  Vec3 now = content->node().localPosition();
  if (!horizontal) p.x = now.x;
  if (!vertical) p.y = now.y;
  content->node().setLocalPosition({p.x, p.y, now.z});
}

bool ScrollView::localPointer(Vec2 px, Vec2& out) const {
  RectTransform* v = view();
  Canvas* canvas = v ? Canvas::rootOf(v->node()) : nullptr;
  if (!canvas) return false;
  Vec3 p = v->node().worldMatrix().inverse().transformPoint(canvas->screenToWorld(px));
  out = {p.x, p.y};
  // Coordinates that are not finite must not reach the content's position, so the caller drops the
  // event.
  return std::isfinite(p.x) && std::isfinite(p.y);
}

float ScrollView::verticalNormalizedPosition() const {
  Bounds v = viewBounds(), b = contentBounds();
  float range = (b.max.y - b.min.y) - (v.max.y - v.min.y);
  if (range <= 0) return 0;
  // For a view from -200 to 200 and a content from -800 to 200, the range is 600 and the result
  // (-200 + 800) / 600 = 1, the top. Content that fits the view has returned 0 above.
  return (v.min.y - b.min.y) / range;
}

void ScrollView::setVerticalNormalizedPosition(float value) {
  Bounds v = viewBounds(), b = contentBounds();
  float range = (b.max.y - b.min.y) - (v.max.y - v.min.y);
  if (range <= 0 || !content) return;
  // The content's bottom must end up value * range below the view's bottom; delta is the move that
  // takes it there.
  float delta = (v.min.y - value * range) - b.min.y;
  Vec2 p = contentPosition();
  setContentPosition({p.x, p.y + delta});
  velocity_.y = 0;
}

bool ScrollView::acceptsPointer(PointerEventKind kind) const {
  return kind == PointerEventKind::Down || kind == PointerEventKind::BeginDrag ||
         kind == PointerEventKind::Drag || kind == PointerEventKind::EndDrag;
}

void ScrollView::onPointer(PointerEventKind kind, const PointerEventData& e) {
  if (!content) return;
  switch (kind) {
    case PointerEventKind::Down:
      // A finger on a gliding list stops it, as on phones.
      velocity_ = {};
      break;
    case PointerEventKind::BeginDrag:
      // If the pointer cannot be placed, no drag begins, and the Drag events that follow are
      // ignored unless one was already under way.
      if (!localPointer(e.position, pointerStart_)) return;
      contentStart_ = contentPosition();
      dragging_ = true;
      break;
    case PointerEventKind::Drag: {
      Vec2 local;
      if (!dragging_ || !localPointer(e.position, local)) return;
      // Measured from where the drag began rather than from the last event, so the rubber
      // resistance below is not applied on top of itself with each move.
      Vec2 pos = contentStart_ + (local - pointerStart_);
      Vec2 offset = offsetFor(pos - contentPosition());
      pos = pos + offset;
      if (movementType == Movement::Elastic) {
        Bounds v = viewBounds();
        // pos already sits at the limit here, and this lets it out again by the damped amount: 100
        // units past the end give offset -100, so the content rests about 48 past a 400-unit
        // view's limit.
        if (offset.x != 0) pos.x -= rubberDelta(offset.x, v.max.x - v.min.x);
        if (offset.y != 0) pos.y -= rubberDelta(offset.y, v.max.y - v.min.y);
      }
      setContentPosition(pos);
      break;
    }
    case PointerEventKind::EndDrag:
      dragging_ = false;
      break;
    default:
      break;
  }
}

// Gives the first speed sample a real starting point instead of a jump from zero.
void ScrollView::onStart() { prevPosition_ = contentPosition(); }

void ScrollView::onFrame(float dt) {
  if (!content || dt <= 0) return;
  Vec2 offset = offsetFor({});
  const bool gliding = !dragging_ && (offset.x != 0 || offset.y != 0 || velocity_.x != 0 || velocity_.y != 0);
  // A scroll is followed by the eye: drawn at the full rate while it is dragged or glides on.
  if (dragging_ || gliding) engine().keepFullFrameRate();
  if (gliding) {
    Vec2 pos = contentPosition();
    float* p[2] = {&pos.x, &pos.y};
    float* vel[2] = {&velocity_.x, &velocity_.y};
    float off[2] = {offset.x, offset.y};
    bool axis[2] = {horizontal, vertical};
    for (int i = 0; i < 2; ++i) {
      if (!axis[i]) {
        *vel[i] = 0;
        continue;
      }
      // The spring comes before inertia: outside the limits, the leftover speed feeds into
      // smoothDamp instead of carrying the content further at the gliding rate.
      if (movementType == Movement::Elastic && off[i] != 0) {
        *p[i] = smoothDamp(*p[i], *p[i] + off[i], *vel[i], elasticity, dt);
        if (std::fabs(*vel[i]) < kRestSpeed) *vel[i] = 0;
      } else if (inertia) {
        *vel[i] *= std::pow(decelerationRate, dt);
        // Multiplying by a fraction never quite reaches zero; without this cut-off the glide would
        // go on and hold the full frame rate long after the motion stopped being visible.
        if (std::fabs(*vel[i]) < kRestSpeed) *vel[i] = 0;
        *p[i] += *vel[i] * dt;
      } else {
        *vel[i] = 0;
      }
    }
    // offsetFor expects a move from the present position, and the content has not been moved yet.
    if (movementType == Movement::Clamped) pos = pos + offsetFor(pos - contentPosition());
    setContentPosition(pos);
  }
  // Blends the measured speed in gradually, by about a sixth per frame at 60 frames per second and
  // fully from 0.1 s on. A finger that pauses before lifting yields samples of 0, so the speed
  // fades and the content is not thrown.
  if (dragging_ && inertia) {
    Vec2 now = contentPosition();
    Vec2 fresh = (now - prevPosition_) * (1 / dt);
    float k = std::min(1.0f, dt * 10);
    velocity_ = velocity_ + (fresh - velocity_) * k;
  }
  // Must come after the sample above, which would otherwise measure no movement.
  prevPosition_ = contentPosition();
}

void ScrollView::visitFields(FieldVisitor& v) {
  v.field("content", content);
  v.field("viewport", viewport);
  v.field("clipArea", clipArea);
  v.field("topFade", topFade);
  v.field("bottomFade", bottomFade);
  v.field("horizontal", horizontal);
  v.field("vertical", vertical);
  v.field("movementType", movementType);
  v.field("elasticity", elasticity);
  v.field("inertia", inertia);
  v.field("decelerationRate", decelerationRate);
}

void ScrollView::describe(FieldSink& out) const {
  out.field("velocity", Vec3{velocity_.x, velocity_.y, 0});
  out.field("dragging", dragging_);
  out.field("verticalNormalizedPosition", verticalNormalizedPosition());
}

}  // namespace sw::ui
