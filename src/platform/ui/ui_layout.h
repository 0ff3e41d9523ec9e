// The layout walk of the UI: every drawn element placed from its root canvas down, in drawing order, and
// the hit test and screen positions that follow from it. The pointer router and the renderer's scene
// collector read the same placement.
#pragma once
#include <optional>
#include <string_view>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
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

}  // namespace sw::ui
