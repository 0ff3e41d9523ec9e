/*
 * Turns raw pointer events into Down, Up, Click and drag events for nodes, keeping one record per
 * pressed pointer id from press to release. The press runs a hit test and fixes the targets by
 * walking up from the node hit; moves and the release use those stored targets, so a drag keeps
 * its node wherever the pointer goes. Targets are held as Watch and tested before use, since
 * handlers may destroy nodes between events.
 */
#include "platform/ui/ui_event_router.h"

#include "platform/engine/log.h"
#include "platform/engine/scene.h"

namespace sw::ui {

namespace {
// Each handler is asked per kind, so a node can take one event and let another pass on to its
// parents.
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

// A node taking any one of the three drag kinds is found, so the whole drag goes to one node even
// if it handles only Drag.
Node* findDragHandler(Node* from) {
  for (Node* n = from; n && !n->isSceneRoot(); n = n->parent())
    for (auto k : {PointerEventKind::BeginDrag, PointerEventKind::Drag, PointerEventKind::EndDrag})
      if (!handlersOn(*n, k).empty()) return n;
  return nullptr;
}
}  // namespace

Node* findHandler(Node* from, PointerEventKind kind) {
  if (isDragKind(kind)) return findDragHandler(from);
  for (Node* n = from; n && !n->isSceneRoot(); n = n->parent())
    if (!handlersOn(*n, kind).empty()) return n;
  return nullptr;
}

void sendPointer(Node* target, PointerEventKind kind, const PointerEventData& data) {
  if (!target || target->destroyed()) return;
  // A handler may destroy the target; the watch then ends the loop before the next handler is
  // called.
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
    // Without a Down handler the click target stands in, so it still gets the Up, though no Down
    // was sent.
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
  // Measured from the press, not from the last move: pressed at (100, 100), a move to (106, 108)
  // is exactly 10 away and starts nothing, while (107, 108) does.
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
  // Erased before any event goes out, so handlers run with this pointer already released; st is a
  // copy and outlives the record.
  pointers_.erase(it);
  st.data.pressed = st.pressed.get();
  st.data.delta = e.position - st.last;
  st.data.position = e.position;
  if (st.pressTarget) sendPointer(st.pressTarget.get(), PointerEventKind::Up, st.data);
  // A click needs the release to resolve to the same handler as the press, not to the same
  // element: pressing a button's label and releasing on its background still clicks. The hit test
  // runs after Up, so it sees what the Up handlers changed.
  if (!st.data.dragging && st.clickTarget) {
    Scene* scene = engine_.activeScene();
    Graphic* hit = scene ? hitTest(*scene, e.position) : nullptr;
    Node* releaseClick = findHandler(hit ? &hit->node() : nullptr, PointerEventKind::Click);
    if (releaseClick == st.clickTarget.get()) sendPointer(releaseClick, PointerEventKind::Click, st.data);
  }
  if (st.data.dragging && st.dragTarget) sendPointer(st.dragTarget.get(), PointerEventKind::EndDrag, st.data);
}

}  // namespace sw::ui
