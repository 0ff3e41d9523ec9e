/*
 * Drives presses, moves and releases in screen pixels and checks which node's handlers run, and in
 * what order. A press goes to the topmost element under the point and then up its parents to the
 * nearest handler; that choice also decides who may receive the release, click or drag. Handlers
 * append to a shared log, which the tests compare whole, so an extra event fails as surely as a
 * missing one. The last tests check the draw order itself and require the hit test to agree with
 * it.
 */
#include "platform/ui/ui_event_router.h"

#include <string>
#include <vector>

#include "platform/ui/scroll_view.h"
#include "ui_fixture.h"

namespace sw::ui::testing {
namespace {

struct RouterTest : UiFixture {
  std::vector<std::string> log;
  // Records every pointer event of the node as "name:event".
  void record(Node* n, std::initializer_list<PointerEventKind> kinds) {
    // The name logged is that of the node passed to the handler, so an event that climbed to a
    // parent appears under the parent's name.
    for (auto k : kinds)
      bindingsOf(*n).bind(k, [this, k](Node& self, const PointerEventData&) {
        log.push_back(self.name() + ":" + pointerEventName(k));
      });
  }
  static constexpr std::initializer_list<PointerEventKind> kAll = {
      PointerEventKind::Down,      PointerEventKind::Up,   PointerEventKind::Click,
      PointerEventKind::BeginDrag, PointerEventKind::Drag, PointerEventKind::EndDrag};
  // Nodes recorded with this list have no drag handlers, which matters below: with nothing to
  // drag, a finger that wanders can still end in a click.
  static constexpr std::initializer_list<PointerEventKind> kTap = {
      PointerEventKind::Down, PointerEventKind::Up, PointerEventKind::Click};
  void tap(Vec2 p) {
    press(p);
    release(p);
  }
};

TEST_F(RouterTest, TopmostOverlappingElementTakesThePress) {
  // Below covers x from -200 to 200 and Above from -100 to 300. So 50 lies in both, -150 only in
  // Below, and 700 in neither.
  Node* below = image("Below", 0, 0, 400, 400);
  Node* above = image("Above", 100, 0, 400, 400);
  record(below, kTap);
  record(above, kTap);
  struct Case {
    const char* what;
    std::function<void()> arrange;
    Vec2 at;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"overlap goes to the later sibling", [] {}, px(50, 0), {"Above:down", "Above:up", "Above:click"}},
      {"outside the top one", [] {}, px(-150, 0), {"Below:down", "Below:up", "Below:click"}},
      {"sibling order changed",
       [&] { above->setSiblingIndex(0); },
       px(50, 0),
       {"Below:down", "Below:up", "Below:click"}},
      {"top one takes no hits",
       [&] { below->getComponent<Image>()->raycastTarget = false; },
       px(50, 0),
       {"Above:down", "Above:up", "Above:click"}},
      {"top one hidden",
       [&] { above->setActive(false); },
       px(50, 0),
       {"Below:down", "Below:up", "Below:click"}},
      {"nothing there", [] {}, px(700, 0), {}},
  };
  for (const auto& c : cases) {
    // Each case changes the shared nodes, so order, visibility and hit flag are put back first.
    // Index 1 places Above after Below, which draws it on top.
    above->setSiblingIndex(1);
    above->setActive(true);
    below->getComponent<Image>()->raycastTarget = true;
    c.arrange();
    log.clear();
    tap(c.at);
    EXPECT_EQ(log, c.expected) << c.what;
  }
}

TEST_F(RouterTest, HigherSortingCanvasIsOnTopAndADisabledCanvasTakesNothing) {
  Node* under = image("Under", 0, 0, 400, 400);
  Node* overlay = scene->createNode("Overlay");
  auto* oc = overlay->addComponent<Canvas>();
  overlay->addComponent<RectTransform>();
  oc->sortingOrder = 5;
  Node* cover = image("Cover", 0, 0, 400, 400, overlay);
  record(under, kTap);
  record(cover, kTap);
  tap(px(0, 0));
  EXPECT_EQ(log, (std::vector<std::string>{"Cover:down", "Cover:up", "Cover:click"}));
  log.clear();
  // Only the canvas component is switched off; the node stays active. Its elements must drop out
  // of the hit test all the same, so the tap reaches the canvas below.
  oc->setEnabled(false);
  tap(px(0, 0));
  EXPECT_EQ(log, (std::vector<std::string>{"Under:down", "Under:up", "Under:click"}));
}

TEST_F(RouterTest, EventsGoUpToTheNearestHandlerAndAnImageWithoutOneBlocks) {
  Node* button = image("Button", 0, 0, 300, 300);
  // The icon covers the tapped point but has no handlers, so the press climbs to the button.
  Node* icon = image("Icon", 0, 0, 100, 100, button);
  record(button, kTap);
  tap(px(0, 0));
  EXPECT_EQ(log, (std::vector<std::string>{"Button:down", "Button:up", "Button:click"}));
  // A full-screen layer over it swallows the press.
  log.clear();
  // The layer is a sibling of the button, not a child. It is hit first, finds no handler among its
  // own parents, and the search doesn't fall through to what lies behind.
  image("Layer", 0, 0, 1536, 2800);
  tap(px(0, 0));
  EXPECT_TRUE(log.empty());
  (void)icon;
}

TEST_F(RouterTest, ClickNeedsReleaseOnTheSameElementAndNoDrag) {
  Node* a = image("A", -300, 0, 200, 200);
  Node* b = image("B", 300, 0, 200, 200);
  record(a, kTap);
  record(b, kTap);
  // Released over another element: the pressed one gets its release, nobody a click.
  press(px(-300, 0));
  release(px(300, 0));
  EXPECT_EQ(log, (std::vector<std::string>{"A:down", "A:up"}));
  // Wandering off and back is still a click when nothing drags.
  log.clear();
  press(px(-300, 0));
  // This move is about 211 pixels, far past the drag threshold, but neither element handles drags,
  // so the press stays eligible for a click when it comes back.
  moveTo(px(300, 0));
  release(px(-300, 0));
  EXPECT_EQ(log, (std::vector<std::string>{"A:down", "A:up", "A:click"}));
}

TEST_F(RouterTest, DragBeginsPastTheThresholdAndCancelsTheClick) {
  Node* strip = image("Strip", 0, 0, 1000, 400);
  record(strip, kAll);
  Vec2 start = px(0, 0);
  press(start);
  // The distance must exceed the threshold. At exactly that distance the gesture is still a tap
  // and ends in a click.
  moveTo({start.x + UiEventRouter::kDragThreshold, start.y});  // exactly the threshold: no drag yet
  release({start.x + UiEventRouter::kDragThreshold, start.y});
  EXPECT_EQ(log, (std::vector<std::string>{"Strip:down", "Strip:up", "Strip:click"}));
  log.clear();
  press(start);
  // The move that crosses the threshold sends beginDrag and a first drag together, which is why
  // two moves give two drags. On release, up comes before endDrag and no click follows.
  moveTo({start.x + 11, start.y});
  moveTo({start.x + 40, start.y});
  release({start.x + 40, start.y});
  EXPECT_EQ(log, (std::vector<std::string>{"Strip:down", "Strip:beginDrag", "Strip:drag", "Strip:drag",
                                           "Strip:up", "Strip:endDrag"}));
}

TEST_F(RouterTest, ButtonInsideAScrollViewIsReleasedWhenTheListDrags) {
  Node* view = image("View", 0, 0, 800, 800);
  Node* content = image("Content", 0, 0, 800, 2000, view);
  auto* sv = view->addComponent<ScrollView>();
  sv->content = content->getComponent<RectTransform>();
  Node* button = image("Word", 0, 0, 200, 100, content);
  record(button, kTap);
  tap(px(0, 0));
  EXPECT_EQ(log, (std::vector<std::string>{"Word:down", "Word:up", "Word:click"}));
  log.clear();
  press(px(0, 0));
  // 40 units are about 14 pixels, enough for the scroll view to take over the gesture. The button
  // gets its up at that moment, not at the release, so it doesn't stay pressed while the list
  // moves, and nothing more reaches it afterwards.
  moveTo(px(0, 40));
  EXPECT_EQ(log, (std::vector<std::string>{"Word:down", "Word:up"}));
  moveTo(px(0, 100));
  release(px(0, 100));
  EXPECT_EQ(log, (std::vector<std::string>{"Word:down", "Word:up"}));
  EXPECT_GT(content->localPosition().y, 50);
}

// The content of a scroll view is drawn within its viewport only: scrolled outside it, a row takes no tap
// there and a script cannot press it; what lies under it takes the tap instead.
TEST_F(RouterTest, ContentScrolledOutOfItsViewportTakesNoTap) {
  // The header covers y from 400 to 600, just above the view, which ends at 400. It is created
  // before the view, so only the clipping of the rows lets it take taps in that band.
  Node* header = image("Header", 0, 500, 800, 200);
  record(header, kTap);
  Node* view = image("View", 0, 0, 800, 800);
  Node* content = image("Content", 0, 0, 800, 2000, view);
  view->addComponent<ScrollView>()->content = content->getComponent<RectTransform>();
  // A row half in the view (y 250..450) and one wholly above it, over the header.
  Node* edge = image("Edge", 0, 350, 600, 200, content);
  Node* above = image("Above", 0, 550, 600, 100, content);
  record(edge, kTap);
  record(above, kTap);
  tap(px(0, 300));
  // At 430 the point is inside the edge row but outside the view, so the tap falls to the header.
  // At 300 the same row was inside the view and took it.
  tap(px(0, 430));
  tap(px(0, 550));
  EXPECT_EQ(log, (std::vector<std::string>{"Edge:down", "Edge:up", "Edge:click", "Header:down", "Header:up",
                                           "Header:click", "Header:down", "Header:up", "Header:click"}));
  EXPECT_TRUE(pressablePositionOf(*edge).has_value());
  EXPECT_FALSE(pressablePositionOf(*above).has_value());
  // Moving the content down by 300 brings the upper row's centre from 550 to 250, inside the view,
  // so it can be pressed again.
  content->getComponent<RectTransform>()->setAnchoredPosition({0, -300});
  EXPECT_TRUE(pressablePositionOf(*above).has_value());
}

TEST_F(RouterTest, ElementDestroyedBetweenPressAndReleaseIsLeftAlone) {
  Node* a = image("A", 0, 0, 200, 200);
  record(a, kTap);
  press(px(0, 0));
  a->destroy();
  // Running a frame lets the destruction take full effect while the press is still held. The
  // release must then neither call into the destroyed node nor pass the click to something else.
  frame();
  release(px(0, 0));
  EXPECT_EQ(log, (std::vector<std::string>{"A:down"}));
}

TEST_F(RouterTest, BoundOperationsResolveOnTheCopyOfATemplate) {
  struct Counter : Behaviour<Counter> {
    SW_COMPONENT(Counter)
    int clicks = 0;
    void onClick() { ++clicks; }
  };
  Node* tpl = image("Tpl", -300, 0, 200, 200);
  tpl->addComponent<Counter>();
  // The binding names a member function, not an object. It is resolved on the node that receives
  // the event, so a copy calls its own counter and not the template's.
  bindingsOf(*tpl).bind(PointerEventKind::Click, &Counter::onClick);
  Node* copy = scene->instantiate(*tpl, canvas);
  copy->getComponent<RectTransform>()->setAnchoredPosition({300, 0});
  tap(px(300, 0));
  EXPECT_EQ(copy->getComponent<Counter>()->clicks, 1);
  EXPECT_EQ(tpl->getComponent<Counter>()->clicks, 0);
}

TEST_F(RouterTest, ScreenPositionOfANodeIsTheCentreOfItsRectangle) {
  Node* n = image("Target", 384, -200, 100, 100);
  auto p = screenPositionOf(*n);
  ASSERT_TRUE(p.has_value());
  EXPECT_NEAR(p->x, px(384, -200).x, 1e-3);
  EXPECT_NEAR(p->y, px(384, -200).y, 1e-3);
  auto* rt = n->getComponent<RectTransform>();
  // Moving the pivot to the lower left corner leaves the node where it is but shifts the rectangle
  // by half its size, so the centre goes from (384, -200) to (434, -150). The result follows the
  // rectangle, not the node's origin.
  rt->setPivot({0, 0});
  p = screenPositionOf(*n);
  EXPECT_NEAR(p->x, px(434, -150).x, 1e-3);
  // Without a rectangle there is no centre to report, so the result is empty.
  EXPECT_FALSE(screenPositionOf(*scene->createNode("Loose")).has_value());
}

}  // namespace
}  // namespace sw::ui::testing

namespace sw::ui::testing {
namespace {

using DrawOrderTest = UiFixture;

TEST_F(DrawOrderTest, PlacementOfTheDrawWalkMatchesEachRectangle) {
  Node* panel = image("Panel", 100, -50, 600, 400);
  // The turn and the uneven scale, combined with the leaf's own turn, shear the leaf. Adding up
  // positions and angles would fail here; only full matrices give the right corners.
  panel->setLocalEulerZ(30);
  panel->setLocalScale({1.5f, 0.5f, 1});
  Node* stretched = image("Stretched", 0, 0, 0, 0, panel);
  auto* srt = stretched->getComponent<RectTransform>();
  srt->setAnchors({0, 0}, {1, 0.5f});
  srt->setSizeDelta({-20, -10});
  srt->setPivot({0, 1});
  // The group draws nothing and so is no element of its own, but the walk must still carry its
  // placement down to the leaf.
  Node* group = scene->createNode("Group", stretched);
  group->addComponent<RectTransform>()->setAnchors({0, 0}, {1, 1});
  group->getComponent<RectTransform>()->setSizeDelta({0, 0});
  Node* leaf = image("Leaf", 30, 10, 50, 60, group);
  leaf->setLocalEulerZ(-45);

  auto elements = elementsInDrawOrder(*scene);
  ASSERT_EQ(elements.size(), 3u);
  EXPECT_EQ(elements[0].graphic->node().name(), "Panel");
  EXPECT_EQ(elements[2].graphic->node().name(), "Leaf");
  for (const auto& e : elements) {
    auto expected = e.graphic->node().getComponent<RectTransform>()->worldCorners();
    const Rect& r = e.rect;
    // The order is bottom left, top left, top right, bottom right, matching worldCorners() so that
    // corners compare index by index.
    Vec3 got[4] = {e.world.transformPoint({r.x, r.y, 0}), e.world.transformPoint({r.x, r.y + r.height, 0}),
                   e.world.transformPoint({r.x + r.width, r.y + r.height, 0}),
                   e.world.transformPoint({r.x + r.width, r.y, 0})};
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(got[i].x, expected[size_t(i)].x, 1e-3) << e.graphic->node().name() << " corner " << i;
      EXPECT_NEAR(got[i].y, expected[size_t(i)].y, 1e-3) << e.graphic->node().name() << " corner " << i;
    }
    EXPECT_EQ(e.canvas, canvas->getComponent<Canvas>());
  }
}

// The hit test walks the canvases backwards and stops at the first hit: on a busy page it must pick what
// the draw order says is topmost, everywhere.
TEST_F(DrawOrderTest, HitTestPicksTheTopmostElementOfTheDrawOrderEverywhere) {
  // A fixed seed keeps the generated page repeatable. The arithmetic wraps at 32 bits, and the
  // shift drops the low bits, which repeat with short periods in this kind of generator.
  uint32_t seed = 777;
  auto next = [&](int n) {
    seed = seed * 1664525u + 1013904223u;
    return int((seed >> 8) % uint32_t(n));
  };
  std::vector<Node*> nodes{canvas};
  for (int i = 0; i < 120; ++i) {
    // Any earlier node, the canvas included, may become the parent, so the page turns into a deep,
    // uneven tree in which rotations add up and an inactive node hides its whole branch.
    Node* parent = nodes[size_t(next(int(nodes.size())))];
    Node* n = image("e", float(next(1200) - 600), float(next(2000) - 1000), float(40 + next(500)),
                    float(40 + next(500)), parent);
    n->setLocalEulerZ(float(next(4) * 15));
    if (next(6) == 0) n->getComponent<Image>()->raycastTarget = false;
    if (next(15) == 0) n->setActive(false);
    nodes.push_back(n);
  }
  // A nested canvas switched off hides its part of the page; another on top with a higher order.
  nodes[7]->addComponent<Canvas>()->setEnabled(false);
  Node* top = scenes::PageBuilder(*scene).canvas("Top").sortingOrder(3);
  image("topmost", 0, 0, 300, 300, top);
  auto elements = elementsInDrawOrder(*scene);
  int hits = 0;
  // One point every 24 pixels in both directions gives 41 rows of 23 columns, 943 points.
  for (int y = 0; y <= 960; y += 24)
    for (int x = 0; x <= 540; x += 24) {
      // This is the slow but plain reference answer: walk the draw order from last to first and
      // take the first element that accepts hits and contains the point. The point is converted
      // through the element's own canvas, since the elements belong to more than one.
      Graphic* expected = nullptr;
      for (auto it = elements.rbegin(); it != elements.rend() && !expected; ++it)
        if (it->graphic->raycastTarget &&
            elementContains(*it, it->canvas->screenToWorld({float(x), float(y)})))
          expected = it->graphic;
      ASSERT_EQ(hitTest(*scene, {float(x), float(y)}), expected) << x << "," << y;
      hits += expected ? 1 : 0;
    }
  // Guards against an empty success: if both sides found nothing everywhere, the comparisons above
  // would still agree.
  EXPECT_GT(hits, 100);
}

}  // namespace
}  // namespace sw::ui::testing
