#include "platform/ui/scroll_view.h"

#include <cmath>

#include "ui_fixture.h"

namespace sw::ui::testing {
namespace {

// A 1000-unit view with 3000 units of content hanging from its top edge.
struct ScrollViewTest : UiFixture {
  Node* view = nullptr;
  Node* content = nullptr;
  ScrollView* sv = nullptr;
  RectTransform* crt = nullptr;
  void SetUp() override {
    UiFixture::SetUp();
    view = image("View", 0, 0, 1000, 1000);
    content = scene->createNode("Content", view);
    crt = content->addComponent<RectTransform>();
    crt->setAnchors({0, 1}, {1, 1});
    crt->setPivot({0.5f, 1});
    crt->setSizeDelta({0, 3000});
    crt->setAnchoredPosition({0, 0});
    sv = view->addComponent<ScrollView>();
    sv->content = crt;
    frame();
  }
  float top() const { return crt->anchoredPosition().y; }
  // Drags by dy canvas units (up is positive) in steps of 20 units, one frame each.
  void drag(float dy, bool lift = true) {
    press(px(0, 0));
    int steps = int(std::fabs(dy) / 20);
    for (int i = 1; i <= steps; ++i) moveTo(px(0, dy * float(i) / float(steps)));
    if (lift) release(px(0, dy));
  }
  void settle(int frames) {
    for (int i = 0; i < frames; ++i) frame();
  }
};

TEST_F(ScrollViewTest, ContentFollowsTheFingerOneToOneInsideTheLimits) {
  drag(400, false);
  // The drag starts 10 px in; from there on the content follows exactly.
  EXPECT_NEAR(top(), 400 - UiEventRouter::kDragThreshold * 1536 / 540 - 1, 30);
  EXPECT_TRUE(sv->dragging());
  release(px(0, 400));
  EXPECT_FALSE(sv->dragging());
}

TEST_F(ScrollViewTest, ReleasedContentGlidesThenStops) {
  drag(600);
  float atRelease = top();
  EXPECT_GT(sv->velocity().y, 100);
  settle(30);
  float later = top();
  EXPECT_GT(later, atRelease + 50);
  settle(600);
  EXPECT_EQ(sv->velocity().y, 0);
  float rest = top();
  settle(10);
  EXPECT_EQ(top(), rest);
  // Never further than the end of the content.
  EXPECT_LE(rest, 2000 + 1e-3);
}

TEST_F(ScrollViewTest, WithoutInertiaReleasedContentStopsAtOnce) {
  sv->inertia = false;
  drag(600);
  float atRelease = top();
  settle(30);
  EXPECT_FLOAT_EQ(top(), atRelease);
}

TEST_F(ScrollViewTest, DraggingPastTheTopEndResistsAndSpringsBack) {
  // Pulling the content down past its top: it follows less than the finger.
  drag(-600, false);
  float pulled = top();
  EXPECT_LT(pulled, -50);
  EXPECT_GT(pulled, -600 + 100);
  release(px(0, -600));
  settle(120);
  EXPECT_NEAR(top(), 0, 0.5);
  EXPECT_EQ(sv->velocity().y, 0);
}

TEST_F(ScrollViewTest, SpringsBackToTheBottomEndAndFollowsAContentHeightChange) {
  sv->setVerticalNormalizedPosition(0);
  EXPECT_NEAR(top(), 2000, 1e-3);
  drag(500);
  settle(180);
  EXPECT_NEAR(top(), 2000, 0.5);
  // The content shrinks at run time: the view pulls it back to the new end.
  crt->setSizeWithCurrentAnchors(Axis::Vertical, 1500);
  settle(180);
  EXPECT_NEAR(top(), 500, 0.5);
  // Content shorter than the view rests against its top.
  crt->setSizeWithCurrentAnchors(Axis::Vertical, 400);
  settle(180);
  EXPECT_NEAR(top(), 0, 0.5);
}

TEST_F(ScrollViewTest, ClampedContentNeverLeavesItsLimits) {
  sv->movementType = ScrollView::Movement::Clamped;
  drag(-600);
  EXPECT_NEAR(top(), 0, 1e-3);
  sv->setVelocity({0, 100000});
  settle(60);
  EXPECT_NEAR(top(), 2000, 1e-3);
}

TEST_F(ScrollViewTest, APressStopsAGlide) {
  drag(600);
  settle(2);
  ASSERT_NE(sv->velocity().y, 0);
  press(px(0, 0));
  EXPECT_EQ(sv->velocity().y, 0);
  float held = top();
  settle(10);
  EXPECT_FLOAT_EQ(top(), held);
}

TEST_F(ScrollViewTest, ContentWorldPositionIsWhatAReaderSees) {
  EXPECT_FLOAT_EQ(content->worldPosition().y, 500);
  drag(400);
  settle(600);
  EXPECT_FLOAT_EQ(content->worldPosition().y, 500 + top());
}

}  // namespace
}  // namespace sw::ui::testing
