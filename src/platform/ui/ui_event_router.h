// Routes pointer events to UI elements: the topmost drawn element under the pointer that takes hits,
// then up its parents to the nearest one handling each event.
#pragma once
#include <map>
#include <optional>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/input/input_system.h"
#include "platform/ui/pointer_events.h"
#include "platform/ui/ui_layout.h"

namespace sw::ui {

class UiEventRouter : public System, public input::PointerListener {
 public:
  // Movement in pixels after which a press becomes a drag.
  static constexpr float kDragThreshold = 10;

  UiEventRouter(Engine& engine, input::InputSystem& input);
  ~UiEventRouter() override;
  // The engine's router (and input system), made on first use.
  static UiEventRouter& install(Engine& engine);

  void onPointerEvent(const input::PointerEvent& event) override;
  void onSceneUnloading(Scene&) override { pointers_.clear(); }

 private:
  struct PointerState {
    PointerEventData data;
    Watch<Node> pressed;
    Watch<Node> pressTarget;
    Watch<Node> clickTarget;
    Watch<Node> dragTarget;
    Vec2 last;
  };
  void down(const input::PointerEvent& e);
  void move(const input::PointerEvent& e);
  void up(const input::PointerEvent& e);

  Engine& engine_;
  input::InputSystem& input_;
  std::weak_ptr<void> inputLife_;
  std::map<int, PointerState> pointers_;
};

// The nearest node from this one upwards with an active handler for that event, or none.
Node* findHandler(Node* from, PointerEventKind kind);
// Sends the event to every active handler of that node.
void sendPointer(Node* target, PointerEventKind kind, const PointerEventData& data);

}  // namespace sw::ui
