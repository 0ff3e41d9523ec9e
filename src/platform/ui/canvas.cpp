/*
 * Converts between screen pixels and canvas units, and finds the canvases that govern a node. Each
 * conversion reads the screen size afresh, so a resize needs no notification here. The hierarchy
 * queries walk the parent links upward from the given node.
 */
#include "platform/ui/canvas.h"

#include "platform/engine/engine.h"
#include "platform/engine/node.h"
#include "platform/input/input_system.h"
#include "platform/ui/camera.h"

namespace sw::ui {

Vec2 Canvas::screenSize() const {
  if (auto* input = engine().system<input::InputSystem>())
    return {float(input->screenWidth()), float(input->screenHeight())};
  return {540, 960};
}

Vec2 Canvas::size() const {
  Vec2 s = screenSize();
  // A 540 x 960 screen gives a height of 1536 * 960 / 540, about 2730.7 units.
  return {kReferenceWidth, kReferenceWidth * s.y / s.x};
}

float Canvas::scaleFactor() const { return screenSize().x / kReferenceWidth; }

Vec3 Canvas::screenToWorld(Vec2 px) const {
  Vec2 s = screenSize();
  float k = scaleFactor();
  // Pixel y grows downward but canvas y upward, hence the reversed subtraction: at 540 x 960,
  // pixel (540, 0) becomes (768, 1365.3).
  Vec3 local{(px.x - s.x / 2) / k, (s.y / 2 - px.y) / k, 0};
  return node().worldMatrix().transformPoint(local);
}

Vec2 Canvas::worldToScreen(Vec3 world) const {
  Vec2 s = screenSize();
  float k = scaleFactor();
  Vec3 local = node().worldMatrix().inverse().transformPoint(world);
  return {s.x / 2 + local.x * k, s.y / 2 - local.y * k};
}

bool Canvas::isRoot() const { return isRootCanvas(node()); }

bool Canvas::isRootCanvas(const Node& node) { return rootCanvasOn(node) != nullptr; }

Canvas* Canvas::rootCanvasOn(const Node& node) {
  auto* c = node.getComponent<Canvas>();
  if (!c) return nullptr;
  // Even a disabled canvas higher up makes this one nested.
  for (Node* p = node.parent(); p; p = p->parent())
    if (p->getComponent<Canvas>()) return nullptr;
  return c;
}

Canvas* Canvas::of(const Node& node) {
  for (const Node* n = &node; n; n = n->parent())
    if (auto* c = n->getComponent<Canvas>()) return c;
  return nullptr;
}

Canvas* Canvas::rootOf(const Node& node) {
  Canvas* found = nullptr;
  // Each hit replaces the last, so the topmost canvas remains.
  for (const Node* n = &node; n; n = n->parent())
    if (auto* c = n->getComponent<Canvas>()) found = c;
  return found;
}

bool Canvas::visible(const Node& node) {
  if (!node.activeInHierarchy() || node.destroyed()) return false;
  // The walk starts at the node itself, so its own disabled canvas hides it too.
  for (const Node* n = &node; n; n = n->parent())
    if (auto* c = n->getComponent<Canvas>())
      if (!c->enabled()) return false;
  return true;
}

void Canvas::visitFields(FieldVisitor& v) {
  v.field("sortingOrder", sortingOrder);
  v.field("camera", camera);
}

void Canvas::describe(FieldSink& out) const {
  Vec2 s = size();
  out.field("size", Vec3{s.x, s.y, 0});
}

}  // namespace sw::ui
