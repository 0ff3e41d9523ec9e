/*
 * Computes UI rectangles from the parent's size, the anchors and the size delta, and translates
 * between anchored positions and the node's local position. Sizes and parent links are cached per
 * layout version, so a change to anchors, pivot or size delta is followed by layoutChanged()
 * before a size is read again. The setters save anchored positions first, make the change, then
 * write the positions back, which moves the nodes to where the new rectangles put them.
 */
#include "platform/ui/rect_transform.h"

#include <functional>
#include <utility>
#include <vector>

#include "platform/engine/layout_version.h"
#include "platform/engine/node.h"
#include "platform/ui/canvas.h"

namespace sw::ui {

namespace {
// Positive when p lies left of the line from a to b, negative to its right, 0 on it; z is ignored.
float cross2(Vec3 a, Vec3 b, Vec3 p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

// Lists parents before their descendants, which keepingChildren() relies on. Nodes without a
// rectangle are passed through, so rectangles deeper down are found too.
void collectBelow(Node& node, std::vector<std::pair<RectTransform*, Vec2>>& out) {
  for (size_t i = 0; i < node.childCount(); ++i) {
    Node* ch = node.child(i);
    if (auto* rt = ch->getComponent<RectTransform>()) out.emplace_back(rt, rt->anchoredPosition());
    collectBelow(*ch, out);
  }
}
}  // namespace

RectTransform& rectOf(Node& node) {
  if (auto* rt = node.getComponent<RectTransform>()) return *rt;
  return *node.addComponent<RectTransform>();
}

template <class F>
void RectTransform::keepingChildren(F&& change) {
  // Read before the change, because an anchored position is derived from the parent's current
  // rectangle. The list holds plain pointers, so change must not destroy anything below this node.
  std::vector<std::pair<RectTransform*, Vec2>> below;
  collectBelow(node(), below);
  change();
  // Top-down order: each child is placed once its parent's size is final.
  for (auto& [rt, pos] : below) rt->setAnchoredPosition(pos);
}

void RectTransform::setAnchors(Vec2 min, Vec2 max) {
  // Moving the anchors moves the reference point, so the same anchored position means a new local
  // one. In a parent 200 wide with a centred pivot, going from anchors at 0.5 to anchors at 0
  // moves the reference from 0 to -100, and an anchored x of 10 turns local x from 10 into -90.
  Vec2 pos = anchoredPosition();
  keepingChildren([&] {
    anchorMin_ = min;
    anchorMax_ = max;
    layoutChanged();
  });
  setAnchoredPosition(pos);
}

// The node's own local position is left alone, so the rectangle shifts around it: at width 100,
// going from pivot 0.5 to 0 moves the left edge from -50 to 0.
void RectTransform::setPivot(Vec2 pivot) {
  keepingChildren([&] {
    pivot_ = pivot;
    layoutChanged();
  });
}

void RectTransform::setSizeDelta(Vec2 sizeDelta) {
  Vec2 pos = anchoredPosition();
  keepingChildren([&] {
    sizeDelta_ = sizeDelta;
    layoutChanged();
  });
  // The anchored position depends on the size when the anchors are apart.
  setAnchoredPosition(pos);
}

void RectTransform::refreshLinks() const {
  const uint64_t v = layoutVersion();
  if (linksVersion_ == v) return;
  rootCanvas_ = Canvas::isRootCanvas(node());
  Node* p = node().parent();
  // Only the direct parent counts. A root canvas has no parent rectangle even when its node has a
  // parent.
  parentRect_ = rootCanvas_ || !p ? nullptr : p->getComponent<RectTransform>();
  linksVersion_ = v;
}

const RectTransform* RectTransform::parentRect() const {
  refreshLinks();
  return parentRect_;
}

Vec2 RectTransform::parentSize() const {
  const RectTransform* p = parentRect();
  return p ? p->size() : Vec2{};
}

Vec2 RectTransform::size() const {
  const uint64_t v = layoutVersion();
  if (sizeVersion_ == v) return size_;
  refreshLinks();
  if (rootCanvas_) {
    size_ = Canvas::rootCanvasOn(node())->size();
  } else {
    Vec2 ps = parentSize();
    // The anchors take their share of the parent and the delta is added: in a parent 400 wide,
    // anchors 0 and 1 with a delta of -20 give 380. With both anchors at one point the delta is
    // the size.
    size_ = {ps.x * (anchorMax_.x - anchorMin_.x) + sizeDelta_.x,
             ps.y * (anchorMax_.y - anchorMin_.y) + sizeDelta_.y};
  }
  sizeVersion_ = v;
  return size_;
}

void RectTransform::setSize(Vec2 size) {
  Vec2 ps = parentSize();
  setSizeDelta(
      {size.x - ps.x * (anchorMax_.x - anchorMin_.x), size.y - ps.y * (anchorMax_.y - anchorMin_.y)});
}

void RectTransform::setSizeWithCurrentAnchors(Axis axis, float size) {
  Vec2 s = this->size();
  if (axis == Axis::Horizontal)
    s.x = size;
  else
    s.y = size;
  setSize(s);
}

Rect RectTransform::rect() const {
  Vec2 s = size();
  return {-pivot_.x * s.x, -pivot_.y * s.y, s.x, s.y};
}

Vec2 RectTransform::anchorReference() const {
  const RectTransform* p = parentRect();
  if (!p) return {};
  Rect pr = p->rect();
  Vec2 ps{pr.width, pr.height};
  // With the anchors apart, the reference lies between them at the pivot's fraction: anchors 0.2
  // and 0.6 with pivot 0.5 give 0.4, which in a parent 200 wide with a centred pivot is -100 + 80
  // = -20.
  Vec2 a{anchorMin_.x + (anchorMax_.x - anchorMin_.x) * pivot_.x,
         anchorMin_.y + (anchorMax_.y - anchorMin_.y) * pivot_.y};
  return {pr.x + ps.x * a.x, pr.y + ps.y * a.y};
}

Vec2 RectTransform::anchoredPosition() const {
  Vec3 p = node().localPosition();
  Vec2 ref = anchorReference();
  return {p.x - ref.x, p.y - ref.y};
}

void RectTransform::setAnchoredPosition(Vec2 position) {
  Vec2 ref = anchorReference();
  Vec3 p = node().localPosition();
  node().setLocalPosition({ref.x + position.x, ref.y + position.y, p.z});
}

std::array<Vec3, 4> RectTransform::worldCorners() const {
  Rect r = rect();
  Mat4 m = node().worldMatrix();
  return {m.transformPoint({r.x, r.y, 0}), m.transformPoint({r.x, r.y + r.height, 0}),
          m.transformPoint({r.x + r.width, r.y + r.height, 0}), m.transformPoint({r.x + r.width, r.y, 0})};
}

bool RectTransform::containsWorldPoint(Vec3 p) const {
  auto c = worldCorners();
  float d[4];
  for (int i = 0; i < 4; ++i) d[i] = cross2(c[size_t(i)], c[size_t((i + 1) % 4)], p);
  // Inside when on the same side of all four edges (either winding: a negative scale mirrors it).
  bool allNeg = d[0] <= 0 && d[1] <= 0 && d[2] <= 0 && d[3] <= 0;
  bool allPos = d[0] >= 0 && d[1] >= 0 && d[2] >= 0 && d[3] >= 0;
  // A rectangle squashed to nothing (scale 0) takes no hits.
  float area = cross2(c[0], c[1], c[2]);
  // The area test is needed because corners that fall on one point give four zeros, which would
  // pass both side tests for every p.
  return area != 0 && (allNeg || allPos);
}

void RectTransform::describe(FieldSink& out) const {
  Vec2 s = size();
  Vec2 a = anchoredPosition();
  out.field("size", Vec3{s.x, s.y, 0});
  out.field("anchoredPosition", Vec3{a.x, a.y, 0});
  out.field("anchorMin", Vec3{anchorMin_.x, anchorMin_.y, 0});
  out.field("anchorMax", Vec3{anchorMax_.x, anchorMax_.y, 0});
  out.field("pivot", Vec3{pivot_.x, pivot_.y, 0});
}

}  // namespace sw::ui
