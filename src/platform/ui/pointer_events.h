// Pointer events of UI elements (press, release, click, drag begin, drag, drag end) and the bindings
// that connect them to public operations of components, as a scene wires its controls.
#pragma once
#include <functional>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/node.h"

namespace sw::ui {

enum class PointerEventKind { Down, Up, Click, BeginDrag, Drag, EndDrag };
constexpr int kPointerEventKinds = 6;
const char* pointerEventName(PointerEventKind kind);

struct PointerEventData {
  int pointerId = 0;
  // Screen pixels, origin top-left, y down.
  Vec2 position;
  Vec2 pressPosition;
  // Movement since the previous event of this pointer, in pixels.
  Vec2 delta;
  bool dragging = false;
  // The element that took the press hit.
  Node* pressed = nullptr;
};

// Implemented by components that take pointer events themselves (scroll views); the router asks
// each component of the nodes from the hit element upwards.
class PointerHandler {
 public:
  virtual ~PointerHandler() = default;
  virtual bool acceptsPointer(PointerEventKind kind) const = 0;
  virtual void onPointer(PointerEventKind kind, const PointerEventData& event) = 0;
};

// The input wiring of a scene: pointer events of this element call bound operations. A binding gets
// the node that carries it, so copies of a template call the components of the copy.
class PointerBindings : public Behaviour<PointerBindings>, public PointerHandler {
 public:
  SW_COMPONENT(PointerBindings)
  using Callback = std::function<void(Node& self, const PointerEventData&)>;

  void bind(PointerEventKind kind, Callback callback);
  // Binds an operation without arguments of the nearest T on this node or above it.
  template <class T>
  void bind(PointerEventKind kind, void (T::*operation)()) {
    bind(kind, [operation](Node& self, const PointerEventData&) {
      for (Node* n = &self; n; n = n->parent())
        if (auto* t = n->getComponent<T>()) {
          (t->*operation)();
          return;
        }
    });
  }
  void clear(PointerEventKind kind) { callbacks_[int(kind)].clear(); }

  bool acceptsPointer(PointerEventKind kind) const override { return !callbacks_[int(kind)].empty(); }
  void onPointer(PointerEventKind kind, const PointerEventData& event) override;

 private:
  std::vector<Callback> callbacks_[kPointerEventKinds];
};

// The binding component of a node, added when it has none.
PointerBindings& bindingsOf(Node& node);

}  // namespace sw::ui
