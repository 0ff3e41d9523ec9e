// Pages laid out again when the screen changes shape (a window resized, a tablet turned, a browser window
// made narrower): the page's builder sizes and places much of it from the screen's height, and animations
// keep the places they were given, so the page is built again for the new shape once the screen has kept it
// for a moment. Only pages whose whole state outlives them are built again (home, scan, choice); a page that
// is telling a story (reading, listening) keeps its layout, scaled to the new screen, until the next page, so
// that the child never loses their place in the story.
#pragma once
#include "platform/engine/engine.h"

namespace sw::scenes {

class PageShapeWatch : public System {
 public:
  // How long the screen keeps its new shape before the page is built again (a window dragged to a new size
  // passes through many).
  static constexpr float kSettleSeconds = 0.3f;
  // Shapes this close (height over width, relative) are the same page.
  static constexpr float kSameShape = 0.01f;

  explicit PageShapeWatch(Engine& engine) : engine_(engine) {}
  // The engine's watch, made and added on first use.
  static PageShapeWatch& of(Engine& engine);

  // Pages built again so far.
  int rebuilds() const { return rebuilds_; }
  void onPhase(FramePhase phase, float dt) override;

 private:
  Engine& engine_;
  const Scene* scene_ = nullptr;
  float builtFor_ = 0;
  float settle_ = 0;
  bool keptLogged_ = false;
  int rebuilds_ = 0;
};

}  // namespace sw::scenes
