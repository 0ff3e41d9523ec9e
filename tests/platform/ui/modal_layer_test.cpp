// The layer under an open panel: it takes every tap outside the panel while shown, dims in and out on the
// deterministic clock, and lets the taps through again once it has faded out.
#include "platform/ui/modal_layer.h"

#include <string>
#include <vector>

#include "ui_fixture.h"

namespace sw::ui::testing {
namespace {

struct ModalLayerTest : UiFixture {
  std::vector<std::string> log;
  ModalLayer* modal = nullptr;
  Node* behind = nullptr;
  Node* panel = nullptr;

  void SetUp() override {
    UiFixture::SetUp();
    scenes::PageBuilder b(*scene);
    behind = image("Play", 0, -600, 300, 300);
    auto layer = b.modalLayer("modal", canvas).dim("20204080").fadeTime(0.25f);
    modal = layer.get();
    panel = image("Panel", 0, 0, 800, 600);
    for (Node* n : {behind, panel})
      for (auto k : {PointerEventKind::Click, PointerEventKind::BeginDrag})
        bindingsOf(*n).bind(k, [this, k](Node& self, const PointerEventData&) {
          log.push_back(self.name() + ":" + pointerEventName(k));
        });
    frame();
  }
  void tap(Vec2 p) {
    press(p);
    release(p);
  }
  void drag(Vec2 from, Vec2 to) {
    press(from);
    moveTo(to);
    release(to);
  }
  float alpha() const { return modal->veil->color.a; }
};

TEST_F(ModalLayerTest, TakesEveryTapOutsideThePanelUntilItHasFadedOut) {
  tap(px(0, -600));
  EXPECT_EQ(log, (std::vector<std::string>{"Play:click"}));
  log.clear();

  modal->show();
  // From the very next tap, before the dim has come in.
  tap(px(0, -600));
  drag(px(0, -600), px(0, -300));
  tap(px(0, 0));
  EXPECT_EQ(log, (std::vector<std::string>{"Panel:click"}));
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_NEAR(alpha(), 0.5f, 0.01f);
  EXPECT_TRUE(modal->shown());

  log.clear();
  modal->hide();
  frame();
  tap(px(0, -600));
  EXPECT_TRUE(log.empty());
  for (int i = 0; i < 15; ++i) frame();
  EXPECT_FALSE(modal->node().activeSelf());
  tap(px(0, -600));
  EXPECT_EQ(log, (std::vector<std::string>{"Play:click"}));
}

TEST_F(ModalLayerTest, AShowDuringTheFadeOutKeepsItAndAnOutsideTapCallsItsCallback) {
  int outside = 0;
  modal->onOutsideTap = [&] { ++outside; };
  modal->show();
  for (int i = 0; i < 20; ++i) frame();
  modal->hide();
  for (int i = 0; i < 5; ++i) frame();
  modal->show();
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_TRUE(modal->node().activeSelf());
  EXPECT_NEAR(alpha(), 0.5f, 0.01f);
  tap(px(0, -600));
  EXPECT_EQ(outside, 1);
  EXPECT_TRUE(log.empty());
  // Hiding a layer never shown does nothing.
  modal->hide();
  modal->hide();
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_FALSE(modal->node().activeSelf());
}

}  // namespace
}  // namespace sw::ui::testing
