#include "platform/ui/ui_event_router.h"

#include <algorithm>
#include <typeinfo>

#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/ui/canvas.h"
#include "platform/ui/clip_area.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_view.h"

namespace sw::ui {

namespace {

// What a component is to the UI walks, learned once per concrete type: a dynamic cast per component and
// walk costs more than the rest of the walk.
enum class UiKind : uint8_t { Other, Graphic, Rect, Canvas, Scroll, Clip };

UiKind kindOf(Component& c) {
  // The name's address identifies the concrete type within this program; an unknown one is cast once.
  static thread_local std::vector<std::pair<const char*, UiKind>> kinds;
  const char* type = typeid(c).name();
  for (const auto& [name, kind] : kinds)
    if (name == type) return kind;
  UiKind kind = UiKind::Other;
  if (dynamic_cast<Graphic*>(&c))
    kind = UiKind::Graphic;
  else if (dynamic_cast<RectTransform*>(&c))
    kind = UiKind::Rect;
  else if (dynamic_cast<Canvas*>(&c))
    kind = UiKind::Canvas;
  else if (dynamic_cast<ScrollView*>(&c))
    kind = UiKind::Scroll;
  else if (dynamic_cast<ClipArea*>(&c))
    kind = UiKind::Clip;
  kinds.emplace_back(type, kind);
  return kind;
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
    if (g.raycastTarget && elementContains({&g, p.world, p.rect, root}, point)) return &g;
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

std::vector<PointerHandler*> handlersOn(Node& node, PointerEventKind kind) {
  std::vector<PointerHandler*> out;
  for (auto& c : node.components()) {
    if (c->destroyed() || !c->isActiveAndEnabled()) continue;
    if (auto* h = dynamic_cast<PointerHandler*>(c.get()))
      if (h->acceptsPointer(kind)) out.push_back(h);
  }
  return out;
}

bool isDragKind(PointerEventKind k) {
  return k == PointerEventKind::BeginDrag || k == PointerEventKind::Drag || k == PointerEventKind::EndDrag;
}

Node* findDragHandler(Node* from) {
  for (Node* n = from; n && !n->isSceneRoot(); n = n->parent())
    for (auto k : {PointerEventKind::BeginDrag, PointerEventKind::Drag, PointerEventKind::EndDrag})
      if (!handlersOn(*n, k).empty()) return n;
  return nullptr;
}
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

Node* findHandler(Node* from, PointerEventKind kind) {
  if (isDragKind(kind)) return findDragHandler(from);
  for (Node* n = from; n && !n->isSceneRoot(); n = n->parent())
    if (!handlersOn(*n, kind).empty()) return n;
  return nullptr;
}

void sendPointer(Node* target, PointerEventKind kind, const PointerEventData& data) {
  if (!target || target->destroyed()) return;
  Watch<Node> alive(target);
  for (PointerHandler* h : handlersOn(*target, kind)) {
    if (!alive) return;
    try {
      h->onPointer(kind, data);
    } catch (const std::exception& e) {
      log::error("pointer ", pointerEventName(kind), " on ", target->path(), " failed: ", e.what());
    }
  }
}

UiEventRouter::UiEventRouter(Engine& engine, input::InputSystem& input)
    : engine_(engine), input_(input), inputLife_(input.lifetime()) {
  input_.addListener(this);
}

// The engine frees its systems in order; the input system may already be gone.
UiEventRouter::~UiEventRouter() {
  if (!inputLife_.expired()) input_.removeListener(this);
}

UiEventRouter& UiEventRouter::install(Engine& engine) {
  if (auto* r = engine.system<UiEventRouter>()) return *r;
  auto& input = input::InputSystem::of(engine);
  return *engine.addSystem(std::make_unique<UiEventRouter>(engine, input));
}

void UiEventRouter::onPointerEvent(const input::PointerEvent& e) {
  switch (e.action) {
    case input::PointerAction::Down:
      down(e);
      break;
    case input::PointerAction::Move:
      move(e);
      break;
    case input::PointerAction::Up:
      up(e);
      break;
  }
}

void UiEventRouter::down(const input::PointerEvent& e) {
  Scene* scene = engine_.activeScene();
  PointerState st;
  st.data.pointerId = e.id;
  st.data.position = st.data.pressPosition = st.last = e.position;
  if (scene) {
    Graphic* hit = hitTest(*scene, e.position);
    Node* at = hit ? &hit->node() : nullptr;
    st.pressed = at;
    st.data.pressed = at;
    Node* downTarget = findHandler(at, PointerEventKind::Down);
    st.clickTarget = findHandler(at, PointerEventKind::Click);
    st.pressTarget = downTarget ? downTarget : st.clickTarget.get();
    st.dragTarget = findDragHandler(at);
    if (downTarget) sendPointer(downTarget, PointerEventKind::Down, st.data);
  }
  pointers_[e.id] = st;
}

void UiEventRouter::move(const input::PointerEvent& e) {
  auto it = pointers_.find(e.id);
  if (it == pointers_.end()) return;  // hovering: nothing to route
  PointerState& st = it->second;
  st.data.pressed = st.pressed.get();
  st.data.position = e.position;
  st.data.delta = e.position - st.last;
  st.last = e.position;
  if (!st.data.dragging && st.dragTarget && (e.position - st.data.pressPosition).length() > kDragThreshold) {
    st.data.dragging = true;
    // A drag taken by another element releases the press (a button inside a scroll view).
    if (st.pressTarget && st.pressTarget.get() != st.dragTarget.get()) {
      sendPointer(st.pressTarget.get(), PointerEventKind::Up, st.data);
      st.pressTarget.reset();
    }
    st.clickTarget.reset();
    sendPointer(st.dragTarget.get(), PointerEventKind::BeginDrag, st.data);
  }
  if (st.data.dragging && st.dragTarget) sendPointer(st.dragTarget.get(), PointerEventKind::Drag, st.data);
}

void UiEventRouter::up(const input::PointerEvent& e) {
  auto it = pointers_.find(e.id);
  if (it == pointers_.end()) return;
  PointerState st = it->second;
  pointers_.erase(it);
  st.data.pressed = st.pressed.get();
  st.data.delta = e.position - st.last;
  st.data.position = e.position;
  if (st.pressTarget) sendPointer(st.pressTarget.get(), PointerEventKind::Up, st.data);
  if (!st.data.dragging && st.clickTarget) {
    Scene* scene = engine_.activeScene();
    Graphic* hit = scene ? hitTest(*scene, e.position) : nullptr;
    Node* releaseClick = findHandler(hit ? &hit->node() : nullptr, PointerEventKind::Click);
    if (releaseClick == st.clickTarget.get()) sendPointer(releaseClick, PointerEventKind::Click, st.data);
  }
  if (st.data.dragging && st.dragTarget) sendPointer(st.dragTarget.get(), PointerEventKind::EndDrag, st.data);
}

}  // namespace sw::ui
