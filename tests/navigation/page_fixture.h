// Five test scenes shaped like the pages: shared state, services, a main camera, a canvas with the
// transition objects, on the deterministic 60 Hz clock.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/shared_object.h"
#include "core/tools.h"
#include "navigation/scene_transitions.h"
#include "platform/engine/engine.h"
#include "platform/input/input_system.h"
#include "platform/ui/camera.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_event_router.h"
#include "scenes/kit/page_builder.h"

namespace sw::navigation::testing {

// Base of the navigation tests: it owns an engine with five registered scenes that are built
// alike, so a test picks a page by its index alone. Time moves when a test calls frame(), directly
// or through run() and runUntilSceneChanges().
struct PageFixture : ::testing::Test {
  static constexpr double kFrame = 1.0 / 60;
  Engine engine;
  // This reference and the router below are initialised from engine, so engine must stay declared
  // before them.
  input::InputSystem& input = input::InputSystem::of(engine);
  ui::UiEventRouter& router = ui::UiEventRouter::install(engine);
  std::vector<std::string> sounds;
  double clock = 0;

  void SetUp() override {
    // The shared object's state is static and outlives the engine. It is reset before and after a
    // test so that a theme colour or tracking flag set by one does not reach the next.
    core::SharedObject::resetClassState();
    for (int i = 0; i < 5; ++i)
      engine.registerScene(i, "page" + std::to_string(i), [](Scene& s) { buildPage(s); });
    engine.loadScene(0);
  }
  void TearDown() override { core::SharedObject::resetClassState(); }

  static void buildPage(Scene& s) {
    scenes::PageBuilder b(s);
    b.coreObjects();
    ui::Camera* cam = b.mainCamera();
    auto canvas = b.canvas("Canvas").camera(cam);
    auto background = b.image("background", canvas).size(300, 300);
    auto controls = b.canvas("Controls", canvas);
    b.transitionObjects(canvas, {.mainCamera = cam,
                                 .background = background.get(),
                                 .canvasParent = controls.get(),
                                 .whiteLayerShown = true,
                                 .colorLayerShown = true});
  }

  Scene& scene() { return *engine.activeScene(); }
  int sceneIndex() { return scene().buildIndex(); }
  // The name must exist directly under Canvas and carry an Image, since the lookup is used without
  // a null check.
  ui::Image* img(const char* name) {
    return scene().find(std::string("Canvas/") + name)->getComponent<ui::Image>();
  }
  ui::Camera* camera() { return scene().find("Main Camera")->getComponent<ui::Camera>(); }
  ui::Canvas* controls() { return scene().find("Canvas/Controls")->getComponent<ui::Canvas>(); }

  // Collects pointers into the active scene, so it has to be called again after a scene change.
  TransitionObjects objects() {
    TransitionObjects o;
    o.mainCamera = camera();
    o.transitionArtefact = img("transitionArtefact");
    o.transitionCircle = img("transitionCircle");
    o.whiteLayer = img("whiteLayer");
    o.background = img("background");
    o.canvasParent = controls();
    o.transitionColor = img("transitionColor");
    return o;
  }
  PlaySound recorder() {
    return [this](const std::string& path, bool loop) { sounds.push_back(path + (loop ? " loop" : "")); };
  }

  static void expectColorNear(Color a, Color b) {
    EXPECT_NEAR(a.r, b.r, 1e-5);
    EXPECT_NEAR(a.g, b.g, 1e-5);
    EXPECT_NEAR(a.b, b.b, 1e-5);
    EXPECT_NEAR(a.a, b.a, 1e-5);
  }

  void frame() {
    engine.frame(kFrame);
    // The clock moves after the engine's frame, so a callback inside the frame reads the time at
    // which that frame began.
    clock += kFrame;
  }
  void run(double seconds) {
    // Rounds to the nearest frame: 0.25 s gives 15 frames and 0.25 + kFrame gives 16. Plain
    // truncation could lose a frame when the division lands just below a whole number.
    int n = int(seconds / kFrame + 0.5);
    for (int i = 0; i < n; ++i) frame();
  }
  // Runs frames until the scene changes (or the limit passes); returns the seconds it took.
  double runUntilSceneChanges(double limit = 10) {
    int from = sceneIndex();
    double start = clock;
    while (sceneIndex() == from && clock - start < limit) frame();
    // Reaching the limit returns normally as well, so callers check sceneIndex() to know that the
    // change happened.
    return clock - start;
  }
};

}  // namespace sw::navigation::testing
