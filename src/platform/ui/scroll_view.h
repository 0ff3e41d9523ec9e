// Scroll views: dragging moves a content rectangle inside a viewport, with inertia after the finger
// lifts and an elastic pull back when the content is dragged past either end.
#pragma once
#include "platform/engine/component.h"
#include "platform/ui/pointer_events.h"
#include "platform/ui/rect_transform.h"

namespace sw::ui {

class ScrollView : public Behaviour<ScrollView>, public PointerHandler {
 public:
  SW_COMPONENT(ScrollView)
  enum class Movement { Unrestricted, Elastic, Clamped };

  // The scrolled rectangle, a child of the viewport.
  Watch<RectTransform> content;
  // The visible window; none means this node's own rectangle.
  Watch<RectTransform> viewport;
  // What the content is clipped to when drawn and touched; none means the visible window. A page whose
  // content starts above its window (a title scrolling away under a top band) clips to a larger one.
  Watch<RectTransform> clipArea;
  // Under the top of what it clips to, the content fades out over this many units, each glyph and picture
  // by its own top: a line of text leaves the window whole instead of being cut through its letters.
  float topFade = 0;
  // The same over the bottom of what it clips to, each by its own bottom: what the window's lower edge would
  // cut through is gone instead, and comes back whole as it is scrolled up.
  float bottomFade = 0;
  bool horizontal = false;
  bool vertical = true;
  Movement movementType = Movement::Elastic;
  // Seconds the content takes (roughly) to spring back inside the limits.
  float elasticity = 0.1f;
  bool inertia = true;
  // Fraction of the speed left after one second of gliding.
  float decelerationRate = 0.135f;

  // The rectangle the content is clipped to.
  RectTransform* clipRect() const { return clipArea ? clipArea.get() : view(); }

  // Content speed in viewport units per second.
  Vec2 velocity() const { return velocity_; }
  void setVelocity(Vec2 v) { velocity_ = v; }
  bool dragging() const { return dragging_; }
  void stopMovement() { velocity_ = {}; }
  // 0 shows the bottom end of the content, 1 the top.
  float verticalNormalizedPosition() const;
  void setVerticalNormalizedPosition(float value);

  bool acceptsPointer(PointerEventKind kind) const override;
  void onPointer(PointerEventKind kind, const PointerEventData& event) override;

  void visitFields(FieldVisitor& v) override;
  // The speed, the drag and the normalized position.
  void describe(FieldSink& out) const override;

 protected:
  void onStart() override;
  void onFrame(float dt) override;

 private:
  struct Bounds {
    Vec2 min, max;
  };
  RectTransform* view() const;
  Bounds viewBounds() const;
  Bounds contentBounds() const;
  // How far the content must move so that it covers the view, were it moved by delta first.
  Vec2 offsetFor(Vec2 delta) const;
  Vec2 contentPosition() const;
  void setContentPosition(Vec2 p);
  // The pointer in viewport units, when it can be placed.
  bool localPointer(Vec2 pixels, Vec2& out) const;

  Vec2 velocity_;
  Vec2 prevPosition_;
  Vec2 pointerStart_;
  Vec2 contentStart_;
  bool dragging_ = false;
};

// The critically damped spring of smooth following: moves current towards target, updating velocity.
float smoothDamp(float current, float target, float& velocity, float smoothTime, float dt);

}  // namespace sw::ui
