// From the UI model to a draw list: what is drawn, in which pass and order, with which texture, colour and
// coordinates; hidden things stay out.
#include "platform/render/scene_collector.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/engine/engine.h"
#include "platform/input/input_system.h"
#include "platform/text/text_engine.h"
#include "platform/ui/blob_layer.h"
#include "platform/ui/camera.h"
#include "platform/ui/canvas.h"
#include "platform/ui/clip_area.h"
#include "platform/ui/gradient_image.h"
#include "platform/ui/image.h"
#include "platform/ui/mesh_renderer.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/sprite_renderer.h"
#include "platform/ui/text.h"

namespace sw::render {
namespace {

struct CollectorTest : ::testing::Test {
  Engine engine;
  Scene* scene = nullptr;
  SceneCollector collector;
  DrawList list;

  void SetUp() override {
    input::InputSystem::of(engine);
    engine.registerScene(0, "test", [](Scene&) {});
    engine.loadScene(0);
    scene = engine.activeScene();
  }
  Node* canvas(const char* name, int sortingOrder = 0) {
    Node* n = scene->createNode(name);
    n->addComponent<ui::Canvas>()->sortingOrder = sortingOrder;
    n->addComponent<ui::RectTransform>();
    return n;
  }
  // A plain image of w x h units at (x, y), tinted with a red that tells images apart.
  ui::Image* image(Node* parent, const char* name, int red, float x = 0, float y = 0, float w = 100,
                   float h = 100) {
    Node* n = scene->createNode(name, parent);
    auto* rt = n->addComponent<ui::RectTransform>();
    rt->setSizeDelta({w, h});
    rt->setAnchoredPosition({x, y});
    auto* img = n->addComponent<ui::Image>();
    img->color = {red / 255.0f, 0, 0, 1};
    return img;
  }
  ui::Camera* camera(const char* name, float depth) {
    Node* n = scene->createNode(name);
    n->setLocalPosition({0, 0, -10});
    auto* cam = n->addComponent<ui::Camera>();
    cam->depth = depth;
    return cam;
  }
  void collect() {
    list.clear();
    collector.collect(*scene, list, 540, 960);
  }
  // The red of every quad, in drawing order (pass by pass).
  std::vector<int> reds() const {
    std::vector<int> out;
    for (size_t i = 0; i < list.vertices().size(); i += 4) out.push_back(list.vertices()[i].rgba[0]);
    return out;
  }
};

TEST_F(CollectorTest, CanvasContentIsDrawnInHierarchyOrderWithoutHiddenElements) {
  Node* c = canvas("Canvas");
  image(c, "a", 10);
  image(c, "inactive", 20)->node().setActive(false);
  image(c, "transparent", 30)->color.a = 0;
  image(c, "disabled", 40)->setEnabled(false);
  Node* panel = &image(c, "panel", 50)->node();
  image(panel, "child", 60);
  Node* nested = scene->createNode("nested", c);
  nested->addComponent<ui::Canvas>()->setEnabled(false);
  image(nested, "under a disabled canvas", 70);
  ui::Image* empty = image(c, "empty fill", 80);
  empty->fillMethod = ui::FillMethod::Radial360;
  empty->setFillAmount(0);
  image(c, "last", 90);
  collect();
  EXPECT_EQ(reds(), (std::vector<int>{10, 50, 60, 90}));
  EXPECT_EQ(list.distortion, 0);  // no camera, no lens
}

TEST_F(CollectorTest, ElementsJoinAnEarlierBatchOnlyWhenNothingBetweenOverlapsThem) {
  auto t1 = std::make_shared<Texture>(1, 1), t2 = std::make_shared<Texture>(1, 1);
  struct Case {
    const char* name;
    float thirdX;  // where the third element (texture 1) sits; the second (texture 2) covers x -550..-450
    std::vector<int> order;
    size_t batches;
  } cases[] = {
      {"apart from the second: joins the first", 500, {1, 3, 2}, 2},
      {"on the second: stays above it", -450, {1, 2, 3}, 3},
      {"touching edges do not overlap", -400, {1, 3, 2}, 2},
  };
  for (const auto& c : cases) {
    for (size_t i = 0; i < scene->root().childCount(); ++i) scene->root().child(i)->destroy();
    engine.frame(0);
    Node* canvasNode = canvas("Canvas");
    image(canvasNode, "first", 1, -500, 0)->sprite = ui::Sprite::fromTexture(t1);
    image(canvasNode, "second", 2, -500, 0)->sprite = ui::Sprite::fromTexture(t2);
    image(canvasNode, "third", 3, c.thirdX, 0)->sprite = ui::Sprite::fromTexture(t1);
    collect();
    EXPECT_EQ(reds(), c.order) << c.name;
    EXPECT_EQ(list.batches().size(), c.batches) << c.name;
  }
}

TEST_F(CollectorTest, ElementsOffTheScreenAreLeftOutAndHoldNoBatchBack) {
  // 540x960 pixels: the canvas shows x -768..768 and y -1365..1365.
  auto t1 = std::make_shared<Texture>(1, 1), t2 = std::make_shared<Texture>(1, 1);
  Node* c = canvas("Canvas");
  image(c, "on screen", 1, 0, 0)->sprite = ui::Sprite::fromTexture(t1);
  image(c, "far below, on the first", 2, 0, -5000, 100, 6000 - 1500)->sprite = ui::Sprite::fromTexture(t2);
  image(c, "straddling the top edge", 3, 0, 1400)->sprite = ui::Sprite::fromTexture(t2);
  image(c, "past the right edge", 4, 900, 0)->sprite = ui::Sprite::fromTexture(t2);
  image(c, "on the first again", 5, 0, 0)->sprite = ui::Sprite::fromTexture(t1);
  // A moved parent carries its children off the screen.
  Node* away = &image(c, "moved away", 6, 3000, 0)->node();
  image(away, "child of the moved", 7, 0, 0);
  collect();
  EXPECT_EQ(reds(), (std::vector<int>{1, 5, 3}));
  EXPECT_EQ(list.batches().size(), 2u);
  // Scrolled back into view, the parent and its child are drawn again.
  away->setLocalPosition({0, 0, 0});
  collect();
  EXPECT_EQ(reds(), (std::vector<int>{1, 5, 3, 6, 7}));

  auto& fonts = text::TextEngine::shared();
  ASSERT_TRUE(fonts.addFontFile("Quicksand", "/usr/share/fonts/truetype/quicksand/Quicksand-Regular.ttf"));
  Node* n = scene->createNode("label far above", c);
  n->addComponent<ui::RectTransform>()->setSizeDelta({600, 200});
  n->setLocalPosition({0, 4000, 0});
  auto* label = n->addComponent<ui::Text>();
  label->font = "Quicksand";
  label->fontSize = 80;
  label->setText("Abc");
  collect();
  EXPECT_EQ(reds().size(), 5u) << "no glyph of the label";
  n->setLocalPosition({0, 1300, 0});
  collect();
  EXPECT_EQ(reds().size(), 8u) << "partly on the screen: all three glyphs";
}

// The batching rule on a busy page, against the rule written out pair by pair.
TEST_F(CollectorTest, BatchingOfManyElementsFollowsThePairwiseRule) {
  std::shared_ptr<Texture> textures[3] = {std::make_shared<Texture>(1, 1), std::make_shared<Texture>(1, 1),
                                          std::make_shared<Texture>(1, 1)};
  struct Box {
    float x, y, w, h;
    int texture;
  };
  std::vector<Box> boxes;
  uint32_t seed = 12345;
  auto next = [&](int n) {
    seed = seed * 1664525u + 1013904223u;
    return int((seed >> 8) % uint32_t(n));
  };
  for (int i = 0; i < 600; ++i)
    boxes.push_back({float(next(1500) - 750), float(next(2600) - 1300), float(20 + next(300)),
                     float(20 + next(i % 50 == 0 ? 2000 : 200)), next(3)});
  Node* c = canvas("Canvas");
  for (size_t i = 0; i < boxes.size(); ++i) {
    const Box& b = boxes[i];
    ui::Image* img = image(c, "box", int(i % 256), b.x, b.y, b.w, b.h);
    img->color.g = float(i / 256) / 255.0f;
    img->sprite = ui::Sprite::fromTexture(textures[b.texture]);
  }
  collect();
  std::vector<int> drawn;
  for (size_t i = 0; i < list.vertices().size(); i += 4)
    drawn.push_back(list.vertices()[i].rgba[0] + 256 * list.vertices()[i].rgba[1]);

  std::vector<int> depth(boxes.size(), 0);
  auto overlap = [](const Box& a, const Box& b) {
    return a.x - a.w / 2 < b.x + b.w / 2 && b.x - b.w / 2 < a.x + a.w / 2 && a.y - a.h / 2 < b.y + b.h / 2 &&
           b.y - b.h / 2 < a.y + a.h / 2;
  };
  for (size_t i = 0; i < boxes.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (overlap(boxes[i], boxes[j]))
        depth[i] = std::max(depth[i], depth[j] + (boxes[i].texture == boxes[j].texture ? 0 : 1));
  std::vector<int> rankOf(3, -1);
  int ranks = 0;
  for (const Box& b : boxes)
    if (rankOf[size_t(b.texture)] < 0) rankOf[size_t(b.texture)] = ranks++;
  std::vector<int> expected(boxes.size());
  for (size_t i = 0; i < boxes.size(); ++i) expected[i] = int(i);
  std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
    if (depth[size_t(a)] != depth[size_t(b)]) return depth[size_t(a)] < depth[size_t(b)];
    return rankOf[size_t(boxes[size_t(a)].texture)] < rankOf[size_t(boxes[size_t(b)].texture)];
  });
  EXPECT_EQ(drawn, expected);
}

TEST_F(CollectorTest, CanvasesCarriedByACameraGoThroughTheLensOthersOnTop) {
  ui::Camera* main = camera("Main Camera", 0);
  main->setDistortion(0.96f);
  ui::Camera* other = camera("Other", -1);
  other->setDistortion(0.2f);
  Node* top = canvas("Overlay", 5);
  Node* low = canvas("Page", 1);
  Node* lowest = canvas("Back", 0);
  low->getComponent<ui::Canvas>()->camera = main;
  lowest->getComponent<ui::Canvas>()->camera = main;
  image(top, "overlay", 1);
  image(low, "page", 2);
  image(lowest, "back", 3);
  collect();
  EXPECT_FLOAT_EQ(list.distortion, 0.96f);
  // Other camera, main camera, its two canvases by sorting order, then the overlay.
  ASSERT_EQ(list.passes().size(), 5u);
  EXPECT_EQ(reds(), (std::vector<int>{3, 2, 1}));
  EXPECT_FALSE(list.passes()[3].overlay);
  EXPECT_TRUE(list.passes()[4].overlay);
  // A camera switched off leaves its canvases on top, undistorted, and the lens to the cameras left.
  main->setEnabled(false);
  collect();
  EXPECT_FLOAT_EQ(list.distortion, 0.2f);
  for (size_t i = 1; i < list.passes().size(); ++i) EXPECT_TRUE(list.passes()[i].overlay) << i;
}

TEST_F(CollectorTest, WorldSpritesBySortingOrderAndCullingMask) {
  auto tex = std::make_shared<Texture>(200, 100);
  auto sprite = ui::Sprite::fromTexture(tex, 100);
  ui::Camera* cam = camera("Camera", 0);
  cam->orthographic = true;
  cam->cullingMask = 1u << 3;
  auto addSprite = [&](const char* name, int order, int layer, int red) {
    Node* n = scene->createNode(name);
    auto* s = n->addComponent<ui::SpriteRenderer>();
    s->sprite = sprite;
    s->sortingOrder = order;
    s->layer = layer;
    s->color = {red / 255.0f, 1, 1, 1};
    return s;
  };
  addSprite("front", 2, 3, 1);
  addSprite("back", -1, 3, 2);
  addSprite("other layer", 0, 4, 3);
  ui::SpriteRenderer* flipped = addSprite("flipped", 0, 3, 4);
  flipped->flipX = true;
  flipped->node().setLocalPosition({5, 0, 0});
  collect();
  EXPECT_EQ(reds(), (std::vector<int>{2, 4, 1}));
  // 200 x 100 pixels at 100 per unit, pivot in the centre: 2 x 1 units around the node.
  const DrawVertex& bl = list.vertices()[4];
  const DrawVertex& tr = list.vertices()[6];
  EXPECT_FLOAT_EQ(bl.x, 4);
  EXPECT_FLOAT_EQ(bl.y, -0.5f);
  EXPECT_FLOAT_EQ(tr.x, 6);
  EXPECT_FLOAT_EQ(bl.u, 1);
  EXPECT_FLOAT_EQ(tr.u, 0);
  EXPECT_EQ(list.batches().size(), 1u);
  EXPECT_EQ(list.batches()[0].texture, tex.get());
}

TEST_F(CollectorTest, ImageSpriteRectanglesMeshesAndFills) {
  auto atlas = std::make_shared<Texture>(100, 50);
  auto frame = std::make_shared<ui::Sprite>();
  frame->texture = atlas;
  frame->x = 10;
  frame->y = 5;
  frame->width = 40;
  frame->height = 20;
  Node* c = canvas("Canvas");
  ui::Image* img = image(c, "framed", 255, 300, 0, 200, 100);
  img->sprite = frame;
  img->fillMethod = ui::FillMethod::Radial360;
  img->setFillAmount(0.3f);
  img->renewMaterial().color = {1, 0.5f, 1, 1};
  camera("Camera", 0);
  Node* meshNode = scene->createNode("mesh");
  meshNode->setLocalScale({2, 2, 2});
  auto* mr = meshNode->addComponent<ui::MeshRenderer>();
  mr->mesh = std::make_shared<ui::Mesh>();
  mr->mesh->vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  mr->mesh->uv = {{0, 0}, {1, 0}, {1, 1}};
  mr->mesh->triangles = {0, 1, 2};
  mr->material = ui::Material::create(nullptr);
  mr->material->mainTexture = atlas;
  collect();
  ASSERT_EQ(list.batches().size(), 2u);
  // The mesh in the camera's pass first: world coordinates, the material's texture.
  EXPECT_EQ(list.batches()[0].texture, atlas.get());
  EXPECT_EQ(list.batches()[0].indexCount, 3u);
  EXPECT_FLOAT_EQ(list.vertices()[2].y, 2);
  // The image: its rectangle, the sprite's part of the atlas (row 0 on top), both colours, the fill.
  const DrawVertex& bl = list.vertices()[3];
  const DrawVertex& tr = list.vertices()[5];
  EXPECT_FLOAT_EQ(bl.x, 200);
  EXPECT_FLOAT_EQ(tr.y, 50);
  EXPECT_FLOAT_EQ(bl.u, 0.1f);
  EXPECT_FLOAT_EQ(tr.u, 0.5f);
  EXPECT_FLOAT_EQ(bl.v, 0.5f);
  EXPECT_FLOAT_EQ(tr.v, 0.1f);
  EXPECT_EQ(bl.rgba[1], 0);
  EXPECT_EQ(bl.rgba[0], 255);
  EXPECT_FLOAT_EQ(bl.fill, 0.3f);
  EXPECT_FLOAT_EQ(bl.mode, 1 + int(FillOrigin::Top));
}

TEST_F(CollectorTest, LabelsDrawDistanceFieldGlyphsTintedByTheirColour) {
  auto& engine = text::TextEngine::shared();
  ASSERT_TRUE(engine.addFontFile("Quicksand", "/usr/share/fonts/truetype/quicksand/Quicksand-Regular.ttf"));
  Node* c = canvas("Canvas");
  Node* n = scene->createNode("label", c);
  n->addComponent<ui::RectTransform>()->setSizeDelta({600, 200});
  auto* label = n->addComponent<ui::Text>();
  label->font = "Quicksand";
  label->fontSize = 80;
  label->color = {0.2f, 0.2f, 0.2f, 1};
  label->renewMaterial().color = {1, 1, 1, 0.5f};
  label->setText("Abc <color=#ff0000>d</color>");
  collect();
  ASSERT_EQ(list.vertices().size(), 16u);
  EXPECT_EQ(list.vertices()[0].mode, 16);
  EXPECT_EQ(list.batches().size(), 1u);
  EXPECT_EQ(list.batches()[0].texture, engine.atlas("Quicksand").get());
  // Label colour times material colour, times the glyph's own (white, or red from the tag).
  EXPECT_EQ(list.vertices()[0].rgba[0], 51);
  EXPECT_EQ(list.vertices()[0].rgba[3], 128);
  EXPECT_EQ(list.vertices()[12].rgba[0], 51);
  EXPECT_EQ(list.vertices()[12].rgba[1], 0);
  // Left-aligned in the 600-unit rectangle centred on the node; quads carry a little distance-field margin.
  for (const auto& v : list.vertices()) {
    EXPECT_GE(v.x, -330);
    EXPECT_LE(v.x, 300);
  }
  label->setText("Abcd");
  collect();
  EXPECT_EQ(list.vertices().size(), 16u);
  label->color.a = 0;
  collect();
  EXPECT_TRUE(list.vertices().empty());
}

TEST_F(CollectorTest, ALabelsHaloIsDrawnUnderAllItsGlyphsWithTheirShapesDilated) {
  auto& engine = text::TextEngine::shared();
  ASSERT_TRUE(engine.addFontFile("Quicksand", "/usr/share/fonts/truetype/quicksand/Quicksand-Regular.ttf"));
  Node* c = canvas("Canvas");
  Node* n = scene->createNode("label", c);
  n->addComponent<ui::RectTransform>()->setSizeDelta({600, 200});
  auto* label = n->addComponent<ui::Text>();
  label->font = "Quicksand";
  label->fontSize = 80;
  label->color = {0.2f, 0.2f, 0.2f, 0.5f};
  label->halo = 0.05f;
  label->haloColor = {0, 0, 1, 1};
  label->setText("Abc");
  collect();
  // Three halo quads, then the three glyphs at the same places.
  ASSERT_EQ(list.vertices().size(), 24u);
  for (size_t q = 0; q < 3; ++q) {
    const DrawVertex& halo = list.vertices()[4 * q];
    const DrawVertex& glyph = list.vertices()[4 * (q + 3)];
    EXPECT_FLOAT_EQ(halo.x, glyph.x);
    EXPECT_EQ(halo.rgba[2], 255);
    EXPECT_EQ(halo.rgba[3], 128);  // the label's alpha
    EXPECT_EQ(glyph.rgba[0], 51);
    // 0.05 em is 2.4 field texels outward: 0.2 of the field's 12-texel ramp.
    EXPECT_NEAR(halo.fill, 0.2f, 1e-5);
    EXPECT_FLOAT_EQ(glyph.fill, 0);
  }
  // Past its widest the halo stops where the field ends.
  label->halo = 1;
  collect();
  EXPECT_NEAR(list.vertices()[0].fill, ui::Text::kMaxHalo * 4, 1e-5);
  // A soft halo: its glyphs carry the fade's width in the field (in the slot radial fills use across the
  // quad), never past the field's reach; the glyphs themselves stay sharp.
  label->halo = 0.05f;
  label->haloSoftness = 0.04f;
  collect();
  EXPECT_NEAR(list.vertices()[0].localX, 0.16f, 1e-5);
  EXPECT_FLOAT_EQ(list.vertices()[12].localX, 0);
  label->haloSoftness = 1;
  collect();
  EXPECT_NEAR(list.vertices()[0].localX, (ui::Text::kMaxHaloReach - 0.05f) * 4, 1e-5);
}

// A blob layer's images are its shapes: summed into its field (shape batches), never drawn as plain
// quads, also while the layer is off; the layer itself is one surface batch in its hierarchy place.
TEST_F(CollectorTest, BlobLayerShapesGoToItsFieldAndItsSurfaceKeepsItsPlace) {
  Node* c = canvas("Canvas");
  image(c, "before", 10);
  Node* layerNode = scene->createNode("layer", c);
  layerNode->addComponent<ui::RectTransform>()->setSizeDelta({800, 600});
  auto* layer = layerNode->addComponent<ui::BlobLayer>();
  layer->color = {0, 1, 0, 1};
  layer->threshold = 0.4f;
  layer->outlineWidth = 12;
  auto mask = std::make_shared<Texture>(4, 4);
  layer->mask = ui::Sprite::fromTexture(mask);
  image(layerNode, "a", 20, -100);
  ui::Image* hidden = image(layerNode, "b", 30, 100);
  image(c, "after", 40);
  collect();
  ASSERT_EQ(list.surfaces().size(), 1u);
  const auto& surface = list.surfaces()[0];
  EXPECT_EQ(surface.shapeBatchCount, 1u);
  EXPECT_EQ(list.shapeBatches()[surface.firstShapeBatch].indexCount, 12u);
  EXPECT_FLOAT_EQ(surface.style.threshold, 0.4f);
  EXPECT_FLOAT_EQ(surface.style.outlineWidth, 12);
  // Before, the surface (its mask as texture, the layer's colour), after: three batches, never merged.
  ASSERT_EQ(list.batches().size(), 3u);
  EXPECT_EQ(list.batches()[1].surface, 0);
  EXPECT_EQ(list.batches()[1].texture, mask.get());
  EXPECT_EQ(list.batches()[0].surface, -1);
  EXPECT_EQ(list.batches()[2].surface, -1);
  const DrawVertex& corner = list.vertices()[list.indices()[list.batches()[1].firstIndex]];
  EXPECT_EQ(corner.rgba[1], 255);
  EXPECT_FLOAT_EQ(corner.x, -400);
  // A hidden shape leaves the field; a layer turned off draws neither surface nor shapes.
  hidden->node().setActive(false);
  collect();
  EXPECT_EQ(list.shapeBatches()[0].indexCount, 6u);
  layer->setEnabled(false);
  collect();
  EXPECT_TRUE(list.surfaces().empty());
  EXPECT_EQ(list.batches().size(), 1u);
  EXPECT_EQ(list.indices().size(), 12u);
}

// A gradient's corners take the colours its angle gives: from behind the direction to ahead of it.
TEST_F(CollectorTest, GradientCornersFollowItsAngle) {
  Node* c = canvas("Canvas");
  Node* n = scene->createNode("gradient", c);
  n->addComponent<ui::RectTransform>()->setSizeDelta({400, 200});
  auto* g = n->addComponent<ui::GradientImage>();
  g->from = {1, 0, 0, 1};
  g->to = {0, 0, 1, 1};
  struct Case {
    float angle;
    // Red of the bottom-left, bottom-right, top-right, top-left corners.
    int red[4];
  } cases[] = {
      {0, {255, 255, 0, 0}}, {180, {0, 0, 255, 255}}, {90, {0, 255, 255, 0}}, {-90, {255, 0, 0, 255}}};
  for (const auto& k : cases) {
    g->angle = k.angle;
    collect();
    ASSERT_EQ(list.vertices().size(), 4u);
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(list.vertices()[size_t(i)].rgba[0], k.red[i], 1) << k.angle << " corner " << i;
  }
  // At 45 degrees (counter-clockwise: towards the top left) on a wide rectangle, the bottom-right corner is
  // furthest behind, the top-left furthest ahead, the other two a third and two thirds of the way.
  g->angle = 45;
  collect();
  const int expected[4] = {85, 255, 170, 0};
  for (int i = 0; i < 4; ++i)
    EXPECT_NEAR(list.vertices()[size_t(i)].rgba[0], expected[i], 1) << "corner " << i;
}

// A scroll view's content is drawn within its viewport: clipped there, left out when scrolled out of it,
// and never batched with what lies outside it.
TEST_F(CollectorTest, ScrollViewContentIsClippedToItsViewport) {
  auto tex = std::make_shared<Texture>(1, 1);
  Node* c = canvas("Canvas");
  image(c, "header", 1, 0, 800)->sprite = ui::Sprite::fromTexture(tex);
  // The viewport spans x -500..500, y -400..400.
  ui::Image* viewport = image(c, "list", 2, 0, 0, 1000, 800);
  auto* view = viewport->node().addComponent<ui::ScrollView>();
  Node* content = scene->createNode("Content", &viewport->node());
  content->addComponent<ui::RectTransform>()->setSizeDelta({1000, 3000});
  view->content = content->getComponent<ui::RectTransform>();
  image(content, "row in view", 3, 0, 0)->sprite = ui::Sprite::fromTexture(tex);
  image(content, "row over the edge", 4, 0, 420)->sprite = ui::Sprite::fromTexture(tex);
  image(content, "row scrolled away", 5, 0, 1200)->sprite = ui::Sprite::fromTexture(tex);
  // A nested view clips to the part of it inside the outer one.
  ui::Image* inner = image(content, "inner", 6, 400, 0, 400, 200);
  inner->node().addComponent<ui::ScrollView>();
  image(&inner->node(), "inner row", 7, 0, 0, 100, 100)->sprite = ui::Sprite::fromTexture(tex);
  image(c, "footer", 8, 0, -800)->sprite = ui::Sprite::fromTexture(tex);
  collect();

  EXPECT_EQ(reds(), (std::vector<int>{1, 8, 2, 3, 4, 6, 7}));
  ASSERT_EQ(list.clips().size(), 2u);
  EXPECT_EQ(list.clips()[0], (ClipRect{-500, -400, 500, 400}));
  EXPECT_EQ(list.clips()[1], (ClipRect{200, -100, 500, 100}));
  // The header and footer share a batch, unclipped; the rows of one texture share theirs, clipped; the
  // viewport's own image is not clipped by itself.
  std::vector<std::pair<const Texture*, int32_t>> batches;
  for (const auto& b : list.batches()) batches.push_back({b.texture, b.clip});
  EXPECT_EQ(batches, (std::vector<std::pair<const Texture*, int32_t>>{
                         {tex.get(), -1}, {nullptr, -1}, {tex.get(), 0}, {nullptr, 0}, {tex.get(), 1}}));

  // Scrolled so that the far row comes into view, the near one leaves.
  content->setLocalPosition({0, -1200, 0});
  collect();
  EXPECT_EQ(reds(), (std::vector<int>{1, 8, 2, 5}));
  // A disabled scroll view clips nothing: the inner one clips to its own rectangle only.
  view->setEnabled(false);
  collect();
  ASSERT_EQ(list.clips().size(), 1u);
  EXPECT_EQ(list.clips()[0], (ClipRect{200, -1300, 600, -1100}));
}

// A clip area clips what lies below it to its own rectangle, as a scroll view does (the scan page's fill).
TEST_F(CollectorTest, AClipAreaClipsItsSubtreeToItsRectangle) {
  Node* c = canvas("Canvas");
  ui::Image* level = image(c, "level", 1, 0, -200, 600, 400);
  level->node().addComponent<ui::ClipArea>();
  image(&level->node(), "fill", 2, 0, 200, 600, 800);
  image(&level->node(), "drop above the level", 3, 0, 400, 50, 50);
  collect();
  EXPECT_EQ(reds(), (std::vector<int>{1, 2}));
  ASSERT_EQ(list.clips().size(), 1u);
  EXPECT_EQ(list.clips()[0], (ClipRect{-300, -400, 300, 0}));
  EXPECT_EQ(list.batches().back().clip, 0);
}

// A scroll view may clip to a larger area than its window (a title above the window scrolling away under a
// top band): what lies in that area but outside the window is drawn, clipped to the area.
TEST_F(CollectorTest, AScrollViewClipsToItsClipAreaWhenItHasOne) {
  Node* c = canvas("Canvas");
  // The sheet spans y -600..600; the window is its lower part, y -600..200.
  ui::Image* sheet = image(c, "sheet", 1, 0, 0, 1000, 1200);
  auto* view = sheet->node().addComponent<ui::ScrollView>();
  ui::Image* window = image(&sheet->node(), "window", 2, 0, -200, 1000, 800);
  view->viewport = window->node().getComponent<ui::RectTransform>();
  Node* content = scene->createNode("Content", &window->node());
  content->addComponent<ui::RectTransform>()->setSizeDelta({1000, 3000});
  view->content = content->getComponent<ui::RectTransform>();
  image(content, "title above the window", 3, 0, 500);
  image(content, "row in the window", 4, 0, 0);
  collect();
  EXPECT_EQ(reds(), (std::vector<int>{1, 2, 4}));
  view->clipArea = sheet->node().getComponent<ui::RectTransform>();
  collect();
  EXPECT_EQ(reds(), (std::vector<int>{1, 2, 3, 4}));
  ASSERT_EQ(list.clips().size(), 1u);
  EXPECT_EQ(list.clips()[0], (ClipRect{-500, -600, 500, 600}));
}

// With a fade at an edge, what the scroll view clips fades out as it nears that edge of the clip: a picture
// by its own top (at the top) or bottom (at the bottom), a line of text as one, by its highest or lowest
// glyph (the accent of "É", the descender of "g"); what reaches the edge is left out.
TEST_F(CollectorTest, AScrollViewFadesItsContentNearTheEdgesOfItsClip) {
  auto& fonts = text::TextEngine::shared();
  ASSERT_TRUE(fonts.addFontFile("Quicksand", "/usr/share/fonts/truetype/quicksand/Quicksand-Regular.ttf"));
  // The window spans y -600..200 and fades over 100 units at one edge. Pictures 100 tall are placed from its
  // centre: one crossing the edge, one 50 inside it, one 150 inside; the label starts whole and is moved out.
  struct Case {
    const char* edge;
    bool top;
    float crossing, halfIn, wholeIn;
    float labelAt, moveFrom, moveStep;
  };
  const Case cases[] = {
      {"top", true, 450, 300, 200, -200, 200, 10},
      {"bottom", false, -400, -300, -200, 200, -200, -10},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.edge);
    // Each case on a scene of its own.
    engine.loadScene(0);
    scene = engine.activeScene();
    Node* c = canvas("Canvas");
    ui::Image* window = image(c, "window", 1, 0, -200, 1000, 800);
    auto* view = window->node().addComponent<ui::ScrollView>();
    (k.top ? view->topFade : view->bottomFade) = 100;
    Node* w = &window->node();
    image(w, "crossing", 2, 0, k.crossing);
    image(w, "50 in", 3, 0, k.halfIn);
    image(w, "150 in", 4, 0, k.wholeIn);
    Node* n = scene->createNode("label", w);
    n->addComponent<ui::RectTransform>()->setSizeDelta({900, 100});
    auto* label = n->addComponent<ui::Text>();
    label->font = "Quicksand";
    label->fontSize = 60;
    label->setText("Élan agile");
    auto alphas = [&] {
      std::vector<int> out;
      for (size_t i = 0; i < list.vertices().size(); i += 4) out.push_back(list.vertices()[i].rgba[3]);
      return out;
    };
    n->getComponent<ui::RectTransform>()->setAnchoredPosition({0, k.labelAt});
    collect();
    // The window, the picture 50 in at half (smoothstep of 0.5), the one 150 in whole, the line whole; the
    // picture crossing the edge is left out.
    std::vector<int> a = alphas();
    ASSERT_EQ(a.size(), 3u + 9);
    EXPECT_EQ(a[0], 255);
    EXPECT_EQ(a[1], 128);
    EXPECT_EQ(a[2], 255);
    EXPECT_EQ(a[3], 255);
    // Moved out through the fade, the line fades as one, and then leaves.
    int faded = 0, gone = 0;
    for (int step = 0; step <= 24; ++step) {
      const float y = k.moveFrom + float(step) * k.moveStep;
      n->getComponent<ui::RectTransform>()->setAnchoredPosition({0, y});
      collect();
      a = alphas();
      const std::vector<int> glyphs(a.begin() + 3, a.end());
      if (glyphs.empty()) {
        ++gone;
        continue;
      }
      EXPECT_EQ(glyphs.size(), 9u) << "at " << y;
      for (int g : glyphs) EXPECT_EQ(g, glyphs[0]) << "at " << y;
      faded += glyphs[0] > 0 && glyphs[0] < 255;
    }
    EXPECT_GE(faded, 5);
    EXPECT_GE(gone, 1);
  }
}

// A label laid out later in the frame may grow its font's atlas (doubling it): the glyphs of the labels
// before it still sample their own texels.
TEST_F(CollectorTest, GlyphsOfEveryLabelMatchTheAtlasAsTheFrameLeavesIt) {
  auto& fonts = text::TextEngine::shared();
  // A font of its own, so that its atlas starts small.
  ASSERT_TRUE(fonts.addFontFile("Quicksand atlas growth",
                                "/usr/share/fonts/truetype/quicksand/Quicksand-Regular.ttf"));
  Node* c = canvas("Canvas");
  auto label = [&](const char* name, float y, float size, const char* text) {
    Node* n = scene->createNode(name, c);
    n->addComponent<ui::RectTransform>()->setSizeDelta({1500, 600});
    n->setLocalPosition({0, y, 0});
    auto* t = n->addComponent<ui::Text>();
    t->font = "Quicksand atlas growth";
    t->fontSize = size;
    t->setText(text);
    return t;
  };
  ui::Text* first = label("first", 800, 60, "A");
  label("second", -400, 240, "BCDEFGHIJKLMNOPQRSTUVWXYZ");
  collect();
  const Texture* atlas = fonts.atlas("Quicksand atlas growth").get();
  ASSERT_GT(atlas->width() * atlas->height(), 256 * 256) << "the second label grows the atlas";
  ASSERT_FALSE(first->layout()->quads.empty());
  const auto& glyph = first->layout()->quads[0];
  const DrawVertex& v = list.vertices()[0];  // the first quad's bottom-left corner: (texelMin.x, texelMax.y)
  EXPECT_NEAR(v.u * float(atlas->width()), glyph.texelMin.x, 0.01f);
  EXPECT_NEAR(v.v * float(atlas->height()), glyph.texelMax.y, 0.01f);
}

}  // namespace
}  // namespace sw::render
