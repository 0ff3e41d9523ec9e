// Costs of pointer routing on a page shaped like the reading page: a scroll view whose content holds many
// word bubbles (an image and a ring each), under a canvas with a few controls on top.
#include <benchmark/benchmark.h>

#include "platform/engine/engine.h"
#include "platform/input/input_system.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/pointer_events.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/ui_event_router.h"

namespace {

// The engine owns the scene that the raw pointers lead into, so they are valid only as long as
// this Page. Each benchmark builds its Page before its loop, which keeps the set-up out of the
// timings.
struct Page {
  sw::Engine engine;
  sw::Scene* scene = nullptr;
  sw::ui::RectTransform* content = nullptr;

  explicit Page(int bubbles) {
    sw::ui::UiEventRouter::install(engine);
    engine.registerScene(0, "page", [](sw::Scene&) {});
    engine.loadScene(0);
    scene = engine.activeScene();
    sw::Node* canvas = scene->createNode("Canvas");
    canvas->addComponent<sw::ui::RectTransform>();
    canvas->addComponent<sw::ui::Canvas>();
    sw::Node* view = image("View", canvas, 1536, 2700, 0, 0);
    sw::Node* c = scene->createNode("Content", view);
    content = c->addComponent<sw::ui::RectTransform>();
    content->setAnchors({0, 1}, {1, 1});
    content->setPivot({0.5f, 1});
    // The height allows 120 per bubble: 200 bubbles make 24000, far more than the view's 2700.
    content->setSizeDelta({0, float(bubbles) * 120});
    content->setAnchoredPosition({0, 0});
    auto* sv = view->addComponent<sw::ui::ScrollView>();
    sv->content = content;
    for (int i = 0; i < bubbles; ++i) {
      // Bubbles take one row each and cycle through x = -400, 0 and 400. The last term centres the
      // rows on zero: with 50 bubbles, y runs from 2940 down to -2940.
      sw::Node* b =
          image("Bubble", c, 300, 100, float((i % 3) - 1) * 400, -60 - float(i) * 120 + float(bubbles) * 60);
      image("circle", b, 300, 100, 0, 0);
      // The click is bound to the bubble, not to the circle covering it, and the handler is empty
      // so that it adds no work of its own.
      sw::ui::bindingsOf(*b).bind(sw::ui::PointerEventKind::Click,
                                  [](sw::Node&, const sw::ui::PointerEventData&) {});
    }
    // The controls stand at x = -600 to 600 in steps of 240, which leaves 40 between neighbours
    // 200 wide.
    for (int i = 0; i < 6; ++i) image("Control", canvas, 200, 200, -600 + float(i) * 240, 1200);
    engine.frame(1.0 / 60);
  }
  // Needs scene to be set, so the constructor may call it only after loading the scene.
  sw::Node* image(const char* name, sw::Node* parent, float w, float h, float x, float y) {
    sw::Node* n = scene->createNode(name, parent);
    auto* rt = n->addComponent<sw::ui::RectTransform>();
    rt->setSizeDelta({w, h});
    rt->setAnchoredPosition({x, y});
    n->addComponent<sw::ui::Image>();
    return n;
  }
};

void BM_HitTest(benchmark::State& state) {
  // The argument counts bubbles, not images: a page has 2n + 7 of them (the view, two per bubble,
  // six controls), so 800 bubbles mean 1607 images. The complexity fit is against n.
  Page page(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(sw::ui::hitTest(*page.scene, {270, 480}));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_HitTest)->Arg(50)->Arg(200)->Arg(800)->Complexity();

void BM_DrawOrder(benchmark::State& state) {
  Page page(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(sw::ui::graphicsInDrawOrder(*page.scene).size());
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DrawOrder)->Arg(50)->Arg(200)->Arg(800)->Complexity();

// One frame of a finger dragging the list: a move routed to the scroll view and the view's step.
void BM_DragFrame(benchmark::State& state) {
  Page page(int(state.range(0)));
  auto& input = sw::input::InputSystem::of(page.engine);
  // The finger goes down once and is never lifted, so every timed move belongs to the same press;
  // the frame that follows lets the press be handled before the first move.
  input.pointerDown(0, 270, 480);
  page.engine.frame(1.0 / 60);
  float y = 480;
  for (auto _ : state) {
    // The finger goes from 480 to 99 in 127 moves of 3, then jumps back to 480 in a single move,
    // so one frame in 128 carries a large step the other way.
    y = y < 100 ? 480 : y - 3;
    input.pointerMove(0, 270, y);
    page.engine.frame(1.0 / 60);
  }
}
BENCHMARK(BM_DragFrame)->Arg(200);

}  // namespace
