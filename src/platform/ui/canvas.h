// Canvases: the roots of UI drawing. A root canvas covers the screen with a reference width of 1536
// units, origin at the screen's centre, y up; a disabled canvas hides and silences everything below it.
#pragma once
#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace sw::ui {

class Camera;

class Canvas : public Behaviour<Canvas> {
 public:
  SW_COMPONENT(Canvas)
  static constexpr float kReferenceWidth = 1536;

  // Root canvases draw in this order (higher on top); nested canvases keep their place in the hierarchy.
  int sortingOrder = 0;
  // The camera whose post effects (the fish-eye distortion) apply to this canvas; none draws it on top.
  Watch<Camera> camera;

  // Size in canvas units: 1536 wide, high as the screen's aspect gives.
  Vec2 size() const;
  // Screen pixels per canvas unit.
  float scaleFactor() const;
  // Screen pixels (origin top-left, y down) to a world point on this canvas's plane, and back.
  Vec3 screenToWorld(Vec2 pixels) const;
  Vec2 worldToScreen(Vec3 world) const;

  // Whether this is the top canvas of its hierarchy (no canvas above it).
  bool isRoot() const;
  static bool isRootCanvas(const Node& node);
  static Canvas* rootCanvasOn(const Node& node);
  // The nearest canvas on the node or above it, and the root canvas above that.
  static Canvas* of(const Node& node);
  static Canvas* rootOf(const Node& node);
  // Whether the node is drawn: active in the hierarchy and every canvas above it enabled.
  static bool visible(const Node& node);

  void visitFields(FieldVisitor& v) override;
  // The size.
  void describe(FieldSink& out) const override;

 private:
  Vec2 screenSize() const;
};

}  // namespace sw::ui
