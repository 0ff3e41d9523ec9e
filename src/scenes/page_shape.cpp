/*
 * Compares the screen's height over width, once a frame, with the shape the active scene was built
 * for. A new scene sets that reference afresh. A difference that lasts reloads the same scene,
 * except on the reading and listening pages, which only log it.
 */
#include "scenes/page_shape.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/scene_ids.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/input/input_system.h"

namespace sw::scenes {

PageShapeWatch& PageShapeWatch::of(Engine& engine) {
  if (auto* w = engine.system<PageShapeWatch>()) return *w;
  return *engine.addSystem(std::make_unique<PageShapeWatch>(engine));
}

void PageShapeWatch::onPhase(FramePhase phase, float dt) {
  if (phase != FramePhase::AfterFrame) return;
  const Scene* scene = engine_.activeScene();
  const auto& input = input::InputSystem::of(engine_);
  const float shape = float(input.screenHeight()) / float(std::max(1, input.screenWidth()));
  if (!scene) return;
  if (scene != scene_) {
    scene_ = scene;
    builtFor_ = shape;
    settle_ = 0;
    keptLogged_ = false;
    return;
  }
  // The tolerance is relative: for a page built at 2.0, a shape of 1.99 changes nothing and clears
  // the wait.
  if (std::fabs(shape - builtFor_) <= kSameShape * builtFor_) {
    settle_ = 0;
    return;
  }
  settle_ += dt;
  // While a scene switch is pending the count is kept, so the test is simply made again next
  // frame.
  if (settle_ < kSettleSeconds || engine_.sceneSwitchPending()) return;
  const int page = scene->buildIndex();
  if (page == core::scene::kReading || page == core::scene::kListening) {
    if (!keptLogged_)
      log::info("page ", page, ": keeps its layout on the ", input.screenWidth(), "x", input.screenHeight(),
                " screen until the next page (the story goes on)");
    keptLogged_ = true;
    return;
  }
  log::info("page ", page, ": laid out again for a ", input.screenWidth(), "x", input.screenHeight(),
            " screen");
  // The page built again may sit where this one was: it is known by its shape from now on.
  builtFor_ = shape;
  settle_ = 0;
  ++rebuilds_;
  engine_.loadScene(page);
}

}  // namespace sw::scenes
