// CPU cost and draw calls of a busy page: 300 images from three textures and 50 labels, on a canvas the
// main camera carries (so the lens pass runs), drawn off-screen on Mesa's software GL.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/engine/engine.h"
#include "platform/input/input_system.h"
#include "platform/render/renderer.h"
#include "platform/render/scene_collector.h"
#include "platform/text/text_engine.h"
#include "platform/ui/blob_layer.h"
#include "platform/ui/camera.h"
#include "platform/ui/canvas.h"
#include "platform/ui/gradient_image.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"

namespace {

using namespace sw;

std::shared_ptr<Texture> solid(int size, uint8_t shade) {
  auto t = std::make_shared<Texture>(size, size);
  auto& px = t->editPixels();
  for (size_t i = 0; i < px.size(); ++i) px[i] = (i % 4 == 3) ? 255 : shade;
  return t;
}

// Rows of a panel, four word bubbles, an icon (6 images) and a label, like a page of story text: 50 rows fill
// the screen, more run on below it (a long story). Fitted, the page is scaled down so that every row is on
// the screen (the cost of the batching itself as rows grow).
struct Page {
  Engine engine;
  std::shared_ptr<Texture> panel = solid(64, 240), bubble = solid(64, 200), icon = solid(32, 60);
  int rows;
  bool fitted;

  explicit Page(int rowCount = 50, bool fitAll = false) : rows(rowCount), fitted(fitAll) {
    text::TextEngine::shared().addFontFile("Quicksand",
                                           "/usr/share/fonts/truetype/quicksand/Quicksand-Regular.ttf");
    input::InputSystem::of(engine).setScreenSize(540, 960);
    engine.registerScene(0, "page", [this](Scene& s) { build(s); });
    engine.loadScene(0);
  }
  void build(Scene& s) {
    Node* camNode = s.createNode("Main Camera");
    camNode->setLocalPosition({0, 0, -10});
    auto* cam = camNode->addComponent<ui::Camera>();
    Node* canvas = s.createNode("Canvas");
    canvas->addComponent<ui::Canvas>()->camera = cam;
    canvas->addComponent<ui::RectTransform>();
    auto add = [&](Node* parent, float x, float y, float w, float h) {
      Node* n = s.createNode("e", parent);
      auto* rt = n->addComponent<ui::RectTransform>();
      rt->setSizeDelta({w, h});
      rt->setAnchoredPosition({x, y});
      return n;
    };
    Node* content = s.createNode("content", canvas);
    if (fitted && rows > 50) {
      const float k = 50.0f / float(rows);
      content->setLocalScale({k, k, 1});
      content->setLocalPosition({0, 1300 * (1 - k), 0});
    }
    for (int row = 0; row < rows; ++row) {
      const float y = 1300 - row * 53.0f;
      Node* panelNode = add(content, 0, y, 1500, 50);
      panelNode->addComponent<ui::Image>()->sprite = ui::Sprite::fromTexture(panel);
      for (int b = 0; b < 4; ++b) {
        auto* img = add(panelNode, -600 + b * 300.0f, 0, 120, 40)->addComponent<ui::Image>();
        img->sprite = ui::Sprite::fromTexture(bubble);
        img->color = {0.9f, 0.6f, 0.3f, 1};
      }
      add(panelNode, 700, 0, 40, 40)->addComponent<ui::Image>()->sprite = ui::Sprite::fromTexture(icon);
      auto* label = add(panelNode, -200, 0, 900, 50)->addComponent<ui::Text>();
      label->font = "Quicksand";
      label->fontSize = 36;
      label->setText("Il était une fois un petit loup");
    }
  }
};

void BM_CollectPage(benchmark::State& state) {
  Page page(int(state.range(0)), state.range(1) != 0);
  render::SceneCollector collector;
  render::DrawList list;
  for (auto _ : state) {
    list.clear();
    collector.collect(*page.engine.activeScene(), list, 540, 960);
    benchmark::DoNotOptimize(list.vertices().data());
  }
  state.counters["quads"] = double(list.vertices().size() / 4);
  state.counters["batches"] = double(list.batches().size());
}
// Rows (50 and 400, so growth reads as a ratio), running on below the screen (0) or all on it (1).
BENCHMARK(BM_CollectPage)->Args({50, 0})->Args({400, 0})->Args({400, 1})->Unit(benchmark::kMicrosecond);

// Collecting and submitting a frame, then presenting it (on the software rasteriser, presenting waits for
// its threads to finish the frame: that wait is in the CPU time of this one).
void renderPage(benchmark::State& state, bool present) {
  render::Window window({.width = 540, .height = 960, .offscreen = true});
  if (!window.ok()) {
    state.SkipWithError(window.error().c_str());
    return;
  }
  Page page;
  auto* renderer = page.engine.addSystem(std::make_unique<render::Renderer>(window));
  page.engine.frame(1.0 / 60);
  for (auto _ : state) {
    renderer->onPhase(FramePhase::Render, 1.0f / 60);
    if (present) window.present();
  }
  state.counters["drawCalls"] = renderer->lastFrame().drawCalls;
  state.counters["triangles"] = double(renderer->lastFrame().triangles);
}
void BM_RenderPage(benchmark::State& state) { renderPage(state, true); }
BENCHMARK(BM_RenderPage)->Unit(benchmark::kMicrosecond);
// The renderer's own work: collecting, building the vertices and issuing the GL calls.
void BM_SubmitPage(benchmark::State& state) { renderPage(state, false); }
BENCHMARK(BM_SubmitPage)->Unit(benchmark::kMicrosecond);

// A video frame or camera picture (opaque) that changes every frame: uploaded again each time.
void BM_UploadChangingTexture(benchmark::State& state) {
  render::Window window({.width = 64, .height = 64, .offscreen = true});
  if (!window.ok()) {
    state.SkipWithError(window.error().c_str());
    return;
  }
  render::Renderer renderer(window);
  Texture frame(int(state.range(0)), int(state.range(1)));
  auto& px = frame.editPixels();
  for (size_t i = 0; i < px.size(); ++i) px[i] = i % 4 == 3 ? 255 : 200;
  render::DrawList list;
  list.beginPass(render::canvasProjection(64, 64));
  render::Quad q = render::Quad::rect(-768, -768, 768, 768);
  q.texture = &frame;
  list.addQuad(q);
  for (auto _ : state) {
    frame.editPixels()[0]++;
    renderer.render(list, 64, 64);
  }
  state.counters["uploads"] = renderer.lastFrame().textureUploads;
}
BENCHMARK(BM_UploadChangingTexture)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMicrosecond);

}  // namespace

// A night light: a full-screen blob layer of twelve soft shapes over a gradient, through the lens; against
// the same shapes drawn as plain images (range 1 = 0), at the review sizes.
void BM_RenderBlobLayer(benchmark::State& state) {
  const int w = int(state.range(0)), h = w * 16 / 9;
  const bool layered = state.range(1) != 0;
  render::Window window({.width = w, .height = h, .offscreen = true});
  if (!window.ok()) {
    state.SkipWithError(window.error().c_str());
    return;
  }
  Engine engine;
  input::InputSystem::of(engine).setScreenSize(w, h);
  auto soft = std::make_shared<Texture>(128, 128);
  auto& px = soft->editPixels();
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      const float d2 =
          std::min(1.0f, (std::pow(x - 63.5f, 2.0f) + std::pow(y - 63.5f, 2.0f)) / (64.0f * 64.0f));
      uint8_t* p = &px[(size_t(y) * 128 + x) * 4];
      p[0] = p[1] = p[2] = 255;
      p[3] = uint8_t((1 - d2) * (1 - d2) * 255);
    }
  auto sprite = ui::Sprite::fromTexture(soft);
  engine.registerScene(0, "night", [&](Scene& s) {
    Node* camNode = s.createNode("Main Camera");
    auto* cam = camNode->addComponent<ui::Camera>();
    Node* canvas = s.createNode("Canvas");
    canvas->addComponent<ui::Canvas>()->camera = cam;
    canvas->addComponent<ui::RectTransform>();
    Node* bg = s.createNode("gradient", canvas);
    ui::rectOf(*bg).setSizeDelta({3600, 3600});
    bg->addComponent<ui::GradientImage>();
    Node* layer = s.createNode("metaballsContent", canvas);
    ui::rectOf(*layer).setSizeDelta({1536, 2730});
    if (layered) layer->addComponent<ui::BlobLayer>()->outlineWidth = 14;
    for (int i = 0; i < 12; ++i) {
      Node* n = s.createNode("blob", layer);
      ui::rectOf(*n).setSizeDelta({500, 500});
      n->setLocalPosition({float(i % 3 - 1) * 450, float(i / 3) * 500 - 750, 0});
      auto* img = n->addComponent<ui::Image>();
      img->sprite = sprite;
      img->color = {0.5f + 0.04f * float(i), 0.6f, 0.9f - 0.05f * float(i), 1};
    }
  });
  engine.loadScene(0);
  auto* renderer = engine.addSystem(std::make_unique<render::Renderer>(window));
  engine.frame(1.0 / 60);
  for (auto _ : state) {
    renderer->onPhase(FramePhase::Render, 1.0f / 60);
    window.present();
  }
  state.counters["drawCalls"] = renderer->lastFrame().drawCalls;
}
BENCHMARK(BM_RenderBlobLayer)
    ->Args({540, 1})
    ->Args({540, 0})
    ->Args({1080, 1})
    ->Args({1080, 0})
    ->Unit(benchmark::kMicrosecond);
