// Lays a page's elements out one after the other, down a column or along a row, in the spirit of a layout
// box: each takes its rectangle's extent along the axis, `spacing` lies between two neighbours (or the space
// an element asks for before it), the first lies `padding` in from the box's start edge (its top, or its left
// edge for a row); across the axis each is aligned to the box's start, centre or end. A builder says what is
// on the page, in its order; the stack says where.
//
//   Stack column(list.content(), {.padding = 20, .spacing = 25});
//   column.add(b.text("heading", list.content(), "RÉGLAGES").anchor(anchor::kTop).size(1200, 120));
//   column.add(b.button("forget", list.content()).anchor(anchor::kTop).size(900, 150), 85);
//
// The stack places each element as it is added and sets only its anchored position, for the point anchors
// and the pivot the element already has: the tree and the anchors stay what the builder declared.
#pragma once
#include <optional>

#include "platform/engine/node.h"
#include "platform/ui/rect_transform.h"

namespace sw::scenes {

class Stack {
 public:
  enum class Axis { Column, Row };
  // Keep: each element stays where the builder put it across the axis (side by side pieces of one line).
  enum class Align { Start, Center, End, Keep };
  struct Style {
    Axis axis = Axis::Column;
    float padding = 0;
    float spacing = 0;
    // Across the axis: left, centre or right in a column; top, centre or bottom in a row.
    Align align = Align::Center;
  };

  Stack(Node* box, Style style) : box_(box), style_(style) {}

  // Places the element after the last one: `before` from it in place of the spacing. Returns the handle.
  template <class Handle>
  Handle add(Handle element, std::optional<float> before = {}) {
    place(*element.rect(), before);
    return element;
  }
  // Puts the element level with one placed already (their centres on one line across the axis), keeping its
  // place across the axis: an icon beside the words it goes with. Returns the handle.
  template <class Handle, class Placed>
  Handle level(Handle element, const Placed& with) {
    levelWith(*element.rect(), *with.rect());
    return element;
  }
  // Takes a place of this extent along the axis for elements the caller sets side by side in it (a line of
  // chips): the distance of the place's centre from the box's start edge.
  float line(float extent, std::optional<float> before = {});
  // The distance from the box's start edge of the centre of an element of this extent added next, without
  // taking its place (rows that a controller adds later, one under the other).
  float nextCentre(float extent, std::optional<float> before = {}) const;
  // The distance from the box's start edge to the last element's far edge.
  float end() const { return end_; }

 private:
  void place(ui::RectTransform& rect, std::optional<float> before);
  float startOfNext(std::optional<float> before) const;
  void levelWith(ui::RectTransform& rect, const ui::RectTransform& with) const;
  // The distance of a rectangle's centre from the box's start edge along the axis, and the anchored position
  // along the axis that puts it at distance centre.
  float centreOf(const ui::RectTransform& rect) const;
  float alongFor(const ui::RectTransform& rect, float centre) const;

  Node* box_;
  Style style_;
  float end_ = 0;
  bool empty_ = true;
};

}  // namespace sw::scenes
