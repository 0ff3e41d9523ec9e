// Rectangles of UI elements: a size, anchors in the parent's rectangle and a pivot, on top of the node's
// transform. The node's local position is the pivot's place relative to the parent's pivot.
#pragma once
#include <array>
#include <cstdint>

#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace sw::ui {

// A rectangle in a node's local units: its bottom-left corner and size.
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  Vec2 center() const { return {x + width / 2, y + height / 2}; }
  bool contains(Vec2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
};

using sw::Axis;

class RectTransform : public Behaviour<RectTransform> {
 public:
  SW_COMPONENT(RectTransform)

  Vec2 anchorMin() const { return anchorMin_; }
  Vec2 anchorMax() const { return anchorMax_; }
  Vec2 pivot() const { return pivot_; }
  Vec2 sizeDelta() const { return sizeDelta_; }
  // Changing anchors, pivot or size keeps the children where their own anchors put them.
  void setAnchors(Vec2 min, Vec2 max);
  void setPivot(Vec2 pivot);
  void setSizeDelta(Vec2 sizeDelta);

  // The rectangle's size in local units; a root canvas's rectangle is the canvas itself.
  Vec2 size() const;
  // Sets the size, whatever the anchors.
  void setSize(Vec2 size);
  // Sets the size along one axis and leaves the anchors as they are.
  void setSizeWithCurrentAnchors(Axis axis, float size);
  // The rectangle relative to the pivot, in local units.
  Rect rect() const;

  // Position of the pivot relative to the point its anchors give in the parent's rectangle.
  Vec2 anchoredPosition() const;
  void setAnchoredPosition(Vec2 position);

  // World corners: bottom-left, top-left, top-right, bottom-right.
  std::array<Vec3, 4> worldCorners() const;
  // Whether a world point lies inside the rectangle as it is placed (rotation and scale included).
  bool containsWorldPoint(Vec3 point) const;

  // The rectangle that the anchors refer to: the parent's, or none.
  const RectTransform* parentRect() const;
  Vec2 parentSize() const;

  void describe(FieldSink& out) const override;

 private:
  // Where the anchors and pivot put a zero anchored position, relative to the parent's pivot.
  Vec2 anchorReference() const;
  // Runs change, then puts every rectangle below back at its anchored position.
  template <class F>
  void keepingChildren(F&& change);

  // What size() and parentRect() found, valid while the layout version stays the same.
  void refreshLinks() const;
  mutable uint64_t linksVersion_ = 0;
  mutable const RectTransform* parentRect_ = nullptr;
  mutable bool rootCanvas_ = false;
  mutable uint64_t sizeVersion_ = 0;
  mutable Vec2 size_;

  Vec2 anchorMin_{0.5f, 0.5f};
  Vec2 anchorMax_{0.5f, 0.5f};
  Vec2 pivot_{0.5f, 0.5f};
  Vec2 sizeDelta_{100, 100};
};

// A node's rectangle, added when it has none.
RectTransform& rectOf(Node& node);

}  // namespace sw::ui
