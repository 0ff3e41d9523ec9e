#include "platform/ui/ui_layout.h"

#include <algorithm>

#include "platform/engine/scene.h"
#include "platform/engine/type_kind_cache.h"
#include "platform/input/input_system.h"
#include "platform/ui/clip_area.h"
#include "platform/ui/scroll_view.h"

namespace sw::ui {

namespace {

// What a component is to the UI walks.
enum class UiKind : uint8_t { Other, Graphic, Rect, Canvas, Scroll, Clip };

UiKind kindOf(Component& c) {
  static thread_local TypeKindCache<UiKind> kinds;
  return kinds.of(c, [](const Component& unknown) {
    if (dynamic_cast<const Graphic*>(&unknown)) return UiKind::Graphic;
    if (dynamic_cast<const RectTransform*>(&unknown)) return UiKind::Rect;
    if (dynamic_cast<const Canvas*>(&unknown)) return UiKind::Canvas;
    if (dynamic_cast<const ScrollView*>(&unknown)) return UiKind::Scroll;
    if (dynamic_cast<const ClipArea*>(&unknown)) return UiKind::Clip;
    return UiKind::Other;
  });
}

// A node's place for the walks: its world matrix and the size its rectangle passes to its children.
struct Placement {
  Mat4 world;
  Vec2 size;
  Rect rect;
};

// Without a rectangle of its own a node passes none down, as RectTransform::parentSize does.
Placement place(Node& node, RectTransform* rt, Vec2 parentSize, Canvas* root, bool isRoot) {
  Placement p{node.worldMatrix(), {}, {}};
  if (isRoot) {
    p.size = root->size();
    Vec2 pivot = rt ? rt->pivot() : Vec2{0.5f, 0.5f};
    p.rect = {-pivot.x * p.size.x, -pivot.y * p.size.y, p.size.x, p.size.y};
  } else if (rt) {
    Vec2 lo = rt->anchorMin(), hi = rt->anchorMax(), d = rt->sizeDelta(), pivot = rt->pivot();
    p.size = {parentSize.x * (hi.x - lo.x) + d.x, parentSize.y * (hi.y - lo.y) + d.y};
    p.rect = {-pivot.x * p.size.x, -pivot.y * p.size.y, p.size.x, p.size.y};
  }
  return p;
}

// What clips the nodes below this one: an enabled scroll view (its viewport) or clip area. Set when found.
struct Clipper {
  const ScrollView* view = nullptr;
  bool area = false;
  bool any() const { return view || area; }
};

// What a node holds for the walks; false when a disabled canvas hides it and everything below it.
bool scan(Node& node, RectTransform*& rt, Clipper* clipper = nullptr) {
  rt = nullptr;
  if (clipper) *clipper = {};
  for (auto& c : node.components()) {
    if (c->destroyed()) continue;
    switch (kindOf(*c)) {
      case UiKind::Rect:
        if (!rt) rt = static_cast<RectTransform*>(c.get());
        break;
      case UiKind::Scroll:
        if (clipper && !clipper->view && c->enabled()) clipper->view = static_cast<ScrollView*>(c.get());
        break;
      case UiKind::Clip:
        if (clipper && c->enabled()) clipper->area = true;
        break;
      case UiKind::Canvas:
        if (!c->enabled()) return false;
        break;
      default:
        break;
    }
  }
  return true;
}

// A scroll view (or a clip area) clips what lies below it as it is drawn: a point outside its viewport
// reaches none of it.
bool clippedAway(Node& node, const Clipper& clipper, const Placement& p, Canvas* root, Vec3 point) {
  if (!clipper.any()) return false;
  const ScrollView* view = clipper.view;
  const RectTransform* clip = view ? view->clipRect() : nullptr;
  if (clip && &clip->node() != &node)
    return !elementContains({nullptr, clip->node().worldMatrix(), clip->rect(), root}, point);
  return !elementContains({nullptr, p.world, p.rect, root}, point);
}

// Walks a canvas's hierarchy in drawing order, placing each rectangle from its parent's as it goes
// (one pass instead of a walk up the parents for every element).
void collect(Node& node, Vec2 parentSize, Canvas* root, bool isRoot, std::vector<UiElement>& out) {
  if (!node.activeSelf() || node.destroyed()) return;
  RectTransform* rt = nullptr;
  if (!scan(node, rt)) return;
  const Placement p = place(node, rt, parentSize, root, isRoot);
  for (auto& c : node.components())
    if (!c->destroyed() && kindOf(*c) == UiKind::Graphic && c->enabled())
      out.push_back({static_cast<Graphic*>(c.get()), p.world, p.rect, root});
  for (size_t i = 0; i < node.childCount(); ++i) collect(*node.child(i), p.size, root, false, out);
}

// The same walk backwards (topmost first), ending at the first element that takes the hit: no list is
// made, and what lies below the hit is never placed.
Graphic* hitIn(Node& node, Vec2 parentSize, Canvas* root, bool isRoot, Vec3 point) {
  if (!node.activeSelf() || node.destroyed()) return nullptr;
  RectTransform* rt = nullptr;
  Clipper clipper;
  if (!scan(node, rt, &clipper)) return nullptr;
  const Placement p = place(node, rt, parentSize, root, isRoot);
  if (!clippedAway(node, clipper, p, root, point))
    for (size_t i = node.childCount(); i-- > 0;)
      if (Graphic* g = hitIn(*node.child(i), p.size, root, false, point)) return g;
  const auto& components = node.components();
  for (size_t i = components.size(); i-- > 0;) {
    Component& c = *components[i];
    if (c.destroyed() || kindOf(c) != UiKind::Graphic || !c.enabled()) continue;
    auto& g = static_cast<Graphic&>(c);
    if (!g.raycastTarget) continue;
    const Vec3 local = p.world.inverse().transformPoint(point);
    if (g.takesHitAt({local.x, local.y}, elementContains({&g, p.world, p.rect, root}, point))) return &g;
  }
  return nullptr;
}

void findRootCanvases(Node& node, std::vector<Canvas*>& out) {
  if (auto* c = node.getComponent<Canvas>()) {
    out.push_back(c);
    return;
  }
  for (size_t i = 0; i < node.childCount(); ++i) findRootCanvases(*node.child(i), out);
}

std::vector<Canvas*> rootCanvasesInOrder(Scene& scene) {
  std::vector<Canvas*> roots;
  findRootCanvases(scene.root(), roots);
  std::stable_sort(roots.begin(), roots.end(),
                   [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  return roots;
}

void collectCanvas(Canvas* c, std::vector<UiElement>& out) {
  if (c->node().activeInHierarchy()) collect(c->node(), {}, c, true, out);
}

float cross2(Vec3 a, Vec3 b, Vec3 p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

}  // namespace

std::vector<UiElement> elementsInDrawOrder(Scene& scene) {
  std::vector<UiElement> out;
  for (Canvas* c : rootCanvasesInOrder(scene)) collectCanvas(c, out);
  return out;
}

std::vector<Graphic*> graphicsInDrawOrder(Scene& scene) {
  std::vector<Graphic*> out;
  for (const auto& e : elementsInDrawOrder(scene)) out.push_back(e.graphic);
  return out;
}

bool elementContains(const UiElement& e, Vec3 p) {
  const Rect& r = e.rect;
  Vec3 c[4] = {e.world.transformPoint({r.x, r.y, 0}), e.world.transformPoint({r.x, r.y + r.height, 0}),
               e.world.transformPoint({r.x + r.width, r.y + r.height, 0}),
               e.world.transformPoint({r.x + r.width, r.y, 0})};
  float d[4];
  for (int i = 0; i < 4; ++i) d[i] = cross2(c[i], c[(i + 1) % 4], p);
  // Same side of all four edges, in either winding (a negative scale mirrors the rectangle).
  bool allNeg = d[0] <= 0 && d[1] <= 0 && d[2] <= 0 && d[3] <= 0;
  bool allPos = d[0] >= 0 && d[1] >= 0 && d[2] >= 0 && d[3] >= 0;
  // A rectangle squashed to nothing (scale 0) takes no hits.
  return cross2(c[0], c[1], c[2]) != 0 && (allNeg || allPos);
}

Graphic* hitTest(Scene& scene, Vec2 px) {
  // Topmost canvas first; within one, the last drawn element first.
  static thread_local std::vector<Canvas*> roots;
  roots.clear();
  findRootCanvases(scene.root(), roots);
  std::stable_sort(roots.begin(), roots.end(),
                   [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  for (auto c = roots.rbegin(); c != roots.rend(); ++c) {
    if (!(*c)->node().activeInHierarchy()) continue;
    if (Graphic* g = hitIn((*c)->node(), {}, *c, true, (*c)->screenToWorld(px))) return g;
  }
  return nullptr;
}

std::optional<Vec2> screenPositionOf(const Node& node) {
  Canvas* canvas = Canvas::rootOf(node);
  if (!canvas) return std::nullopt;
  Vec3 world = node.worldPosition();
  if (auto* rt = node.getComponent<RectTransform>()) {
    Vec2 c = rt->rect().center();
    world = node.worldMatrix().transformPoint({c.x, c.y, 0});
  }
  return canvas->worldToScreen(world);
}

std::optional<Vec2> screenPositionOfPath(Engine& engine, std::string_view path) {
  Scene* scene = engine.activeScene();
  Node* node = scene ? scene->find(path) : nullptr;
  if (!node) return std::nullopt;
  return pressablePositionOf(*node);
}

std::optional<Vec2> pressablePositionOf(const Node& node) {
  if (node.destroyed() || !Canvas::visible(node)) return std::nullopt;
  auto p = screenPositionOf(node);
  auto* input = node.scene().engine().system<input::InputSystem>();
  if (!p || !input) return p;
  if (p->x < 0 || p->y < 0 || p->x > float(input->screenWidth()) || p->y > float(input->screenHeight()))
    return std::nullopt;
  // Scrolled out of a scroll view's viewport (or outside a clip area) is as hidden as off the screen.
  Canvas* canvas = Canvas::rootOf(node);
  const Vec3 world = canvas->screenToWorld(*p);
  for (const Node* n = node.parent(); n && !n->isSceneRoot(); n = n->parent()) {
    auto* view = n->getComponent<ScrollView>();
    auto* area = n->getComponent<ClipArea>();
    const bool clips = (view && view->enabled()) || (area && area->enabled());
    if (!clips) continue;
    const RectTransform* vp = view && view->enabled() ? view->clipRect() : n->getComponent<RectTransform>();
    if (vp && !elementContains({nullptr, vp->node().worldMatrix(), vp->rect(), canvas}, world))
      return std::nullopt;
  }
  return p;
}

}  // namespace sw::ui
