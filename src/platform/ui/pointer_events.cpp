/*
 * Keeps one list of callbacks per event kind and runs a list in the order of binding.
 */
#include "platform/ui/pointer_events.h"

namespace sw::ui {

const char* pointerEventName(PointerEventKind kind) {
  switch (kind) {
    case PointerEventKind::Down:
      return "down";
    case PointerEventKind::Up:
      return "up";
    case PointerEventKind::Click:
      return "click";
    case PointerEventKind::BeginDrag:
      return "beginDrag";
    case PointerEventKind::Drag:
      return "drag";
    case PointerEventKind::EndDrag:
      return "endDrag";
  }
  return "?";
}

void PointerBindings::bind(PointerEventKind kind, Callback callback) {
  // An empty callback is dropped: calling it would throw, and its entry would make
  // acceptsPointer() claim the kind.
  if (callback) callbacks_[int(kind)].push_back(std::move(callback));
}

void PointerBindings::onPointer(PointerEventKind kind, const PointerEventData& event) {
  // A callback may rebind or destroy things; run the list as it was.
  auto list = callbacks_[int(kind)];
  // Looked at before each call, since the previous callback may have destroyed this node; the
  // remaining callbacks are then skipped.
  Watch<Node> self(&node());
  for (auto& cb : list) {
    if (!self || self->destroyed()) return;
    cb(*self.get(), event);
  }
}

PointerBindings& bindingsOf(Node& node) {
  if (auto* b = node.getComponent<PointerBindings>()) return *b;
  return *node.addComponent<PointerBindings>();
}

}  // namespace sw::ui
