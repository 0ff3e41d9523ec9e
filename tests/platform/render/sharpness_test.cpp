// Screenshots are how pages are reviewed: at 540 x 960 and at 1080 x 1920 a page drawn through the resting
// lens keeps its edges and its letters sharp. Measures the width of edges across the frame and the contrast
// of small text, and writes the frames to build/render-shots/ for a look.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/engine/engine.h"
#include "platform/input/input_system.h"
#include "platform/render/renderer.h"
#include "platform/text/text_engine.h"
#include "platform/ui/blob_layer.h"
#include "platform/ui/camera.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "render_fixture.h"

namespace sw::render {
namespace {

struct Size {
  int w, h;
};

// A page of the usual elements: a pale background, dark bars at the centre and near a corner, round
// buttons, a blob layer, a title and a line of small text.
struct Page {
  Engine engine;
  ui::Camera* camera = nullptr;

  explicit Page(Size size) {
    text::TextEngine::shared().addFontFile("Comfortaa Bold",
                                           "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf");
    input::InputSystem::of(engine).setScreenSize(size.w, size.h);
    auto disk = ui::Sprite::fromTexture(testing::diskTexture(256));
    auto soft = ui::Sprite::fromTexture(testing::softDiskTexture(128));
    engine.registerScene(0, "page", [&, disk, soft](Scene& s) {
      Node* camNode = s.createNode("Main Camera");
      camNode->setLocalPosition({0, 0, -10});
      camera = camNode->addComponent<ui::Camera>();
      camera->orthographic = true;
      camera->clearColor = {0.98f, 0.94f, 0.88f, 1};
      Node* canvasNode = s.createNode("Canvas");
      canvasNode->addComponent<ui::Canvas>()->camera = camera;
      canvasNode->addComponent<ui::RectTransform>();
      auto add = [&](Node* parent, const char* name, float x, float y, float w, float h) {
        Node* n = s.createNode(name, parent);
        ui::rectOf(*n).setSizeDelta({w, h});
        ui::rectOf(*n).setAnchoredPosition({x, y});
        return n;
      };
      const Color ink{0.2f, 0.2f, 0.2f, 1};
      // Vertical bars: their left edges are measured at the centre and near the left border.
      add(canvasNode, "barCentre", 100, 0, 200, 300)->addComponent<ui::Image>()->color = ink;
      add(canvasNode, "barEdge", -600, 0, 200, 300)->addComponent<ui::Image>()->color = ink;
      for (float x : {-450.0f, 0.0f, 450.0f}) {
        auto* b = add(canvasNode, "button", x, -700, 360, 360)->addComponent<ui::Image>();
        b->sprite = disk;
        b->color = {0.95f, 0.61f, 0.22f, 1};
      }
      Node* layer = add(canvasNode, "blobs", 0, 600, 1536, 700);
      auto* bl = layer->addComponent<ui::BlobLayer>();
      bl->color = {0.16f, 0.62f, 0.56f, 1};
      bl->outlineWidth = 14;
      for (float x : {-260.0f, 0.0f, 260.0f})
        add(layer, "shape", x, x * 0.2f, 420, 420)->addComponent<ui::Image>()->sprite = soft;
      auto* title = add(canvasNode, "title", 0, 1050, 1400, 200)->addComponent<ui::Text>();
      title->font = "Comfortaa Bold";
      title->fontSize = 110;
      title->alignment = ui::TextAlignment::Center;
      title->color = ink;
      title->setText("Il était une fois");
      auto* small = add(canvasNode, "small", 0, -1100, 1400, 100)->addComponent<ui::Text>();
      small->font = "Comfortaa Bold";
      small->fontSize = 44;
      small->alignment = ui::TextAlignment::Center;
      small->color = ink;
      small->setText("Léon et Zoé partent en voyage");
    });
    engine.loadScene(0);
  }
};

// Pixels of row y between x0 (on the page) and x1 (on the bar) that are neither within 10 % of the page's
// grey nor of the bar's: 0 for a perfect step.
int edgeWidth(const Image& f, int y, int x0, int x1) {
  const int page = testing::pixel(f, x0, y)[1], bar = testing::pixel(f, x1, y)[1];
  int between = 0;
  for (int x = x0; x <= x1; ++x) {
    const float t = float(page - testing::pixel(f, x, y)[1]) / float(page - bar);
    between += t > 0.1f && t < 0.9f;
  }
  return between;
}

// Pixels of the small label's box (canvas units) at least as dark as mid-way between ink and page.
int darkPixels(const Image& f, Size size, float left, float bottom, float right, float top) {
  const float k = float(size.w) / 1536;
  int n = 0;
  for (int y = int(size.h / 2 - top * k); y < int(size.h / 2 - bottom * k); ++y)
    for (int x = int(size.w / 2 + left * k); x < int(size.w / 2 + right * k); ++x)
      n += testing::pixel(f, x, y)[1] < 140;
  return n;
}

class Sharpness : public ::testing::TestWithParam<Size> {};

TEST_P(Sharpness, EdgesAndLettersStaySharpThroughTheRestingLens) {
  const Size size = GetParam();
  Window window({.width = size.w, .height = size.h, .offscreen = true});
  ASSERT_TRUE(window.ok()) << window.error();
  Page page(size);
  auto* renderer = page.engine.addSystem(std::make_unique<Renderer>(window));
  ASSERT_TRUE(renderer->ok());
  page.engine.frame(1.0 / 60);
  const Image frame = renderer->readFrame();
  ASSERT_EQ(frame.width, size.w);
  const std::string dir = std::string(STORYWALL_BINARY_DIR) + "/render-shots";
  std::filesystem::create_directories(dir);
  renderer->screenshot(dir + "/sharpness_" + std::to_string(size.w) + "x" + std::to_string(size.h) + ".png");

  const float k = float(size.w) / 1536;  // pixels per canvas unit
  const int cy = size.h / 2;
  // The left edges of the bars (canvas x 0 and -700), measured from 40 units outside to 40 inside.
  const int cx = size.w / 2;
  const int centre = edgeWidth(frame, cy, cx - int(40 * k), cx + int(40 * k));
  const int ex = cx + int(-700 * k);
  const int border = edgeWidth(frame, cy, ex - int(60 * k), ex + int(40 * k));
  EXPECT_LE(centre, 1) << "at the centre";
  EXPECT_LE(border, 2) << "near the border";
  // Small letters keep their ink through the lens: compared with the same frame without it.
  const int inked = darkPixels(frame, size, -700, -1150, 700, -1050);
  page.camera->setDistortion(0);
  page.engine.frame(1.0 / 60);
  const int flat = darkPixels(renderer->readFrame(), size, -700, -1150, 700, -1050);
  EXPECT_GE(inked * 10, flat * 9) << inked << " dark pixels through the lens, " << flat << " without";
  RecordProperty("edgeCentre", centre);
  RecordProperty("edgeBorder", border);
  RecordProperty("smallTextInk", std::to_string(inked) + "/" + std::to_string(flat));
}

INSTANTIATE_TEST_SUITE_P(ReviewSizes, Sharpness, ::testing::Values(Size{540, 960}, Size{1080, 1920}),
                         [](const auto& info) {
                           return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
                         });

}  // namespace
}  // namespace sw::render
