/*
 * Turns a running distance along one axis into anchored positions. An extent passes through line,
 * which moves end_ on, and the centre it returns goes through alongFor to become a coordinate for
 * the element's own anchor and pivot. centreOf runs that conversion backwards, which lets
 * levelWith match one centre to another without moving end_.
 */
#include "scenes/kit/stack.h"

namespace sw::scenes {

// For the first element `before` adds to the padding; after that it replaces the spacing, so 0
// makes neighbours touch.
float Stack::startOfNext(std::optional<float> before) const {
  if (empty_) return style_.padding + before.value_or(0);
  return end_ + before.value_or(style_.spacing);
}

// With padding 20 and spacing 25, a first extent of 120 runs from 20 to 140 and returns 80; the
// next starts at 165.
float Stack::line(float extent, std::optional<float> before) {
  float start = startOfNext(before);
  end_ = start + extent;
  empty_ = false;
  return start + extent / 2;
}

float Stack::nextCentre(float extent, std::optional<float> before) const {
  return startOfNext(before) + extent / 2;
}

// The pivot term moves from the centre to the pivot: in a column, a top-anchored element 100 high
// with pivot 1 and centre 80 gets -80 + 50 = -30.
float Stack::alongFor(const ui::RectTransform& rect, float centre) const {
  const Vec2 boxSize = ui::rectOf(*box_).size();
  const Vec2 size = rect.size();
  const Vec2 anchor = rect.anchorMin();
  const Vec2 pivot = rect.pivot();
  // y grows upwards from the anchor, and a column starts at the box's top edge; x grows from the anchor
  // towards the row's end.
  if (style_.axis == Axis::Column) return (1 - anchor.y) * boxSize.y - centre + (pivot.y - 0.5f) * size.y;
  return centre - anchor.x * boxSize.x + (pivot.x - 0.5f) * size.x;
}

// The inverse of alongFor: a change to either formula must be made in both.
float Stack::centreOf(const ui::RectTransform& rect) const {
  const Vec2 boxSize = ui::rectOf(*box_).size();
  const Vec2 size = rect.size();
  const Vec2 anchor = rect.anchorMin();
  const Vec2 pivot = rect.pivot();
  const Vec2 at = rect.anchoredPosition();
  if (style_.axis == Axis::Column) return (1 - anchor.y) * boxSize.y - at.y + (pivot.y - 0.5f) * size.y;
  return at.x + anchor.x * boxSize.x - (pivot.x - 0.5f) * size.x;
}

void Stack::levelWith(ui::RectTransform& rect, const ui::RectTransform& with) const {
  Vec2 at = rect.anchoredPosition();
  (style_.axis == Axis::Column ? at.y : at.x) = alongFor(rect, centreOf(with));
  rect.setAnchoredPosition(at);
}

void Stack::place(ui::RectTransform& rect, std::optional<float> before) {
  const Vec2 boxSize = ui::rectOf(*box_).size();
  const Vec2 size = rect.size();
  const bool column = style_.axis == Axis::Column;
  const float across = column ? size.x : size.y;
  const float boxAcross = column ? boxSize.x : boxSize.y;
  const float centre = line(column ? size.y : size.x, before);
  Vec2 at = rect.anchoredPosition();
  (column ? at.y : at.x) = alongFor(rect, centre);
  // Keep leaves the coordinate across the axis as it was read above.
  if (style_.align != Align::Keep) {
    // The centre's distance from the box's start side across the axis (its left edge, or a row's top edge).
    const float side = style_.align == Align::Start ? across / 2
                       : style_.align == Align::End ? boxAcross - across / 2
                                                    : boxAcross / 2;
    const Vec2 anchor = rect.anchorMin();
    const Vec2 pivot = rect.pivot();
    if (column)
      at.x = side - anchor.x * boxSize.x + (pivot.x - 0.5f) * size.x;
    else
      at.y = (1 - anchor.y) * boxSize.y - side + (pivot.y - 0.5f) * size.y;
  }
  rect.setAnchoredPosition(at);
}

}  // namespace sw::scenes
