/*
 * Checks how a rectangle gets its size and place from its parent's rectangle, its anchors, pivot
 * and size delta, and how the canvas ties those units to screen pixels. Sizes are read straight
 * after a change, mostly without running a frame, so they must be brought up to date on demand.
 * World corners, hit areas and screen mapping are tested on top of that. Expected values assume a
 * canvas 1536 units wide on a screen of 540 by 960 pixels unless a test resizes it.
 */
#include "platform/ui/rect_transform.h"

#include <functional>

#include "ui_fixture.h"

namespace sw::ui::testing {
namespace {

using RectTransformTest = UiFixture;

TEST_F(RectTransformTest, RootCanvasIsReferenceWidthAndFollowsTheScreenAspect) {
  auto& rt = *canvas->getComponent<RectTransform>();
  EXPECT_FLOAT_EQ(rt.size().x, 1536);
  EXPECT_FLOAT_EQ(rt.size().y, 1536 * 960.0f / 540.0f);
  // The width stays at 1536 and the height follows the aspect: 1536 * 500 / 1000 = 768. The scale
  // factor is pixels per canvas unit.
  input.setScreenSize(1000, 500);
  EXPECT_FLOAT_EQ(rt.size().y, 768);
  EXPECT_FLOAT_EQ(canvas->getComponent<Canvas>()->scaleFactor(), 1000.0f / 1536.0f);
}

// Size is the parent's size times the anchor span, plus the delta. With a full span in a 400 by
// 200 parent, a delta of (-20, -10) gives 380 by 190; anchors that coincide leave the delta alone.
TEST_F(RectTransformTest, StretchedAnchorsTakeTheParentSizePlusDelta) {
  struct Case {
    Vec2 min, max, delta;
    Vec2 expected;
  };
  Node* parent = image("Parent", 0, 0, 400, 200);
  const Case cases[] = {
      {{0.5f, 0.5f}, {0.5f, 0.5f}, {30, 40}, {30, 40}},
      {{0, 0}, {1, 1}, {0, 0}, {400, 200}},
      {{0, 0}, {1, 1}, {-20, -10}, {380, 190}},
      {{0, 0}, {0.5f, 1}, {0, 0}, {200, 200}},
  };
  for (const auto& c : cases) {
    Node* n = scene->createNode("Child", parent);
    auto* rt = n->addComponent<RectTransform>();
    rt->setAnchors(c.min, c.max);
    rt->setSizeDelta(c.delta);
    EXPECT_FLOAT_EQ(rt->size().x, c.expected.x);
    EXPECT_FLOAT_EQ(rt->size().y, c.expected.y);
  }
}

// Sizes are kept between calls: every change they depend on must reach the rectangles below.
TEST_F(RectTransformTest, KeptSizesFollowEveryChangeTheyDependOn) {
  // The chain is panel, stretched holder, then a leaf taking half the holder's width and its full
  // height. The leaf starts at 200 by 200, and a change two levels up has to reach it.
  Node* panel = image("Panel", 0, 0, 400, 200);
  Node* holder = scene->createNode("Holder", panel);
  auto* stretched = holder->addComponent<RectTransform>();
  stretched->setAnchors({0, 0}, {1, 1});
  stretched->setSizeDelta({0, 0});
  Node* leaf = scene->createNode("Leaf", holder);
  auto* rt = leaf->addComponent<RectTransform>();
  rt->setAnchors({0, 0}, {0.5f, 1});
  rt->setSizeDelta({0, 0});
  Node* wide = image("Wide", 0, 0, 1000, 50);
  Node* full = scene->createNode("Full", canvas);
  auto* fullRect = full->addComponent<RectTransform>();
  fullRect->setAnchors({0, 0}, {1, 1});
  fullRect->setSizeDelta({0, 0});
  // The cases build on one another and nothing is reset between them, so their order is part of
  // the expected sizes.
  struct Case {
    const char* change;
    std::function<void()> apply;
    Vec2 expected;  // the leaf's size afterwards
  } cases[] = {
      {"panel resized",
       [&] {
         rectOf(*panel).setSizeDelta({600, 300});
       },
       {300, 300}},
      {"holder's anchors changed",
       [&] {
         // The holder now takes half of the panel's 300 units of height, so the leaf keeps its
         // width and drops to 150.
         stretched->setAnchors({0, 0}, {1, 0.5f});
       },
       {300, 150}},
      {"holder moved under another rectangle", [&] { holder->setParent(wide); }, {500, 25}},
      {"holder under a stretched one, then the screen turned",
       [&] {
         // The turned screen makes the canvas 1536 by 864. The holder still spans half the height,
         // 432, and the leaf half the width, 768.
         holder->setParent(full);
         input.setScreenSize(960, 540);
       },
       {768, 432}},
      {"a canvas of its own on the holder", [&] { holder->addComponent<Canvas>(); }, {768, 432}},
      {"the leaf's own anchors",
       [&] {
         rt->setAnchors({0, 0}, {1, 1});
       },
       {1536, 432}},
      {"the leaf's own size",
       [&] {
         // The leaf fills the 1536 by 432 holder by now, so the delta leaves 1500 by 368.
         rt->setSizeDelta({-36, -64});
       },
       {1500, 368}},
  };
  // Both sizes are read before each change so that there is a kept value to go stale; without
  // those reads a missed update could pass unnoticed.
  for (auto& k : cases) {
    (void)rt->size();
    (void)stretched->size();
    k.apply();
    EXPECT_FLOAT_EQ(rt->size().x, k.expected.x) << k.change;
    EXPECT_FLOAT_EQ(rt->size().y, k.expected.y) << k.change;
  }
  // Taking the holder's rectangle away leaves the leaf without one to anchor in.
  holder->destroyComponent(stretched);
  EXPECT_EQ(rt->parentRect(), nullptr);
  // With no parent rectangle the anchors contribute nothing and the bare delta is left, even when
  // it is negative.
  EXPECT_FLOAT_EQ(rt->size().x, -36);
}

TEST_F(RectTransformTest, ResizingVerticallyKeepsAnchorsAndTheTopEdgeOfATopPivot) {
  Node* view = image("View", 0, 0, 800, 1000);
  Node* content = scene->createNode("Content", view);
  auto* rt = content->addComponent<RectTransform>();
  // The anchors span the view's width along its top edge, and the pivot sits on the content's own
  // top edge. Anchored position 0 therefore means the two edges meet, 500 units above the view's
  // centre.
  rt->setAnchors({0, 1}, {1, 1});
  rt->setPivot({0.5f, 1});
  rt->setSizeDelta({0, 300});
  rt->setAnchoredPosition({0, 0});
  EXPECT_FLOAT_EQ(content->localPosition().y, 500);

  rt->setSizeWithCurrentAnchors(Axis::Vertical, 2500);
  EXPECT_EQ(rt->anchorMin(), (Vec2{0, 1}));
  EXPECT_EQ(rt->anchorMax(), (Vec2{1, 1}));
  EXPECT_FLOAT_EQ(rt->size().x, 800);
  EXPECT_FLOAT_EQ(rt->size().y, 2500);
  // The top edge stays at the top of the view; the content grows downwards.
  auto corners = rt->worldCorners();
  // Corner 0 is the bottom left and corner 1 the top left. All of the growth goes downwards: 500 -
  // 2500 = -2000.
  EXPECT_FLOAT_EQ(corners[1].y, 500);
  EXPECT_FLOAT_EQ(corners[0].y, -2000);
}

TEST_F(RectTransformTest, ChildrenKeepTheirAnchoredPlaceWhenTheParentResizes) {
  Node* panel = image("Panel", 0, 0, 400, 400);
  // A badge anchored to the panel's top-right corner, 10 units in.
  Node* badge = image("Badge", 0, 0, 20, 20, panel);
  auto* brt = badge->getComponent<RectTransform>();
  brt->setAnchors({1, 1}, {1, 1});
  brt->setAnchoredPosition({-10, -10});
  EXPECT_FLOAT_EQ(badge->worldPosition().x, 190);

  // The anchored offset is stored and the world position derived from it: 1000 / 2 - 10 = 490 and
  // 600 / 2 - 10 = 290.
  panel->getComponent<RectTransform>()->setSize({1000, 600});
  EXPECT_EQ(brt->anchoredPosition(), (Vec2{-10, -10}));
  EXPECT_FLOAT_EQ(badge->worldPosition().x, 490);
  EXPECT_FLOAT_EQ(badge->worldPosition().y, 290);
}

TEST_F(RectTransformTest, HitAreaFollowsRotationScaleAndIgnoresSquashedRects) {
  Node* n = image("Bar", 0, 0, 200, 20);
  auto* rt = n->getComponent<RectTransform>();
  EXPECT_TRUE(rt->containsWorldPoint({90, 0, 0}));
  EXPECT_FALSE(rt->containsWorldPoint({0, 50, 0}));
  // A quarter turn stands the 200 by 20 bar upright, so the point that hit along x now misses and
  // its counterpart along y hits.
  n->setLocalEulerZ(90);
  EXPECT_FALSE(rt->containsWorldPoint({90, 0, 0}));
  EXPECT_TRUE(rt->containsWorldPoint({0, 90, 0}));
  // A mirrored rectangle must still take hits, so the test can't rely on the corners keeping their
  // winding.
  n->setLocalScale({-1, 1, 1});
  EXPECT_TRUE(rt->containsWorldPoint({0, 90, 0}));
  // A zero scale has no inverse to bring the point back into the rectangle, so even the centre
  // must count as a miss.
  n->setLocalScale({0, 0, 1});
  EXPECT_FALSE(rt->containsWorldPoint({0, 0, 0}));
}

TEST_F(RectTransformTest, CanvasMapsScreenPixelsBothWays) {
  auto* c = canvas->getComponent<Canvas>();
  Vec3 centre = c->screenToWorld({270, 480});
  EXPECT_NEAR(centre.x, 0, 1e-3);
  EXPECT_NEAR(centre.y, 0, 1e-3);
  Vec3 topLeft = c->screenToWorld({0, 0});
  // Screen y grows downwards and canvas y upwards, so pixel (0, 0) maps to half the width on the
  // negative side and half the height on the positive side.
  EXPECT_NEAR(topLeft.x, -768, 1e-3);
  EXPECT_NEAR(topLeft.y, 1536 * 960.0f / 540.0f / 2, 1e-2);
  Vec2 back = c->worldToScreen({384, -200, 0});
  EXPECT_NEAR(back.x, px(384, -200).x, 1e-3);
  EXPECT_NEAR(back.y, px(384, -200).y, 1e-3);
}

}  // namespace
}  // namespace sw::ui::testing
