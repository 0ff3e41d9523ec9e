// Routes pointer events to UI elements: the topmost drawn element under the pointer that takes hits,
// then up its parents to the nearest one handling each event.
#pragma once
#include <map>
#include <optional>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/input/input_system.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/pointer_events.h"
#include "platform/ui/rect_transform.h"

namespace sw::ui {

// A drawn UI element with its placement, worked out in one walk down from its root canvas.
struct UiElement {
  Graphic* graphic = nullptr;
  // The element's node's world matrix, and its rectangle in that node's local units.
  Mat4 world;
  Rect rect;
  // The root canvas it is drawn on.
  Canvas* canvas = nullptr;
};

// Every drawn UI element of the scene, bottom first: root canvases by sorting order, then the hierarchy
// depth first in sibling order. Hidden elements and those under a disabled canvas are left out.
std::vector<UiElement> elementsInDrawOrder(Scene& scene);
std::vector<Graphic*> graphicsInDrawOrder(Scene& scene);
// Whether a world point lies in an element's rectangle as placed (rotation and scale included).
bool elementContains(const UiElement& element, Vec3 world);

// The topmost element that takes hits at that screen position, or none.
Graphic* hitTest(Scene& scene, Vec2 pixels);

// The centre of a UI element's rectangle in screen pixels (for scripts pressing on a node by path),
// or none when the node is not under a canvas.
std::optional<Vec2> screenPositionOf(const Node& node);
// The same when the node is shown (active, under enabled canvases) and its centre is on the screen: what
// a script's "click @NAME" presses, in the application and in tests alike.
std::optional<Vec2> pressablePositionOf(const Node& node);
// pressablePositionOf for a node of the active scene by its path.
std::optional<Vec2> screenPositionOfPath(Engine& engine, std::string_view path);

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
