// The home screen and its panels laid out at the four screen shapes a family meets (9:16, 9:21, 3:4 and a
// large 9:16): nothing crowds or covers another control, the close buttons sit inside the picture mat's
// window, the settings pop-up stays clear of the play buttons, and the print button's label inside its pill.
#include <algorithm>
#include <string>

#include "home/aide_panel_controller.h"
#include "home/deja_vu_panel_controller.h"
#include "home/home_control.h"
#include "home/setting_panel_controller.h"
#include "home_scene_fixture.h"
#include "platform/ui/canvas.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"

namespace sw::home::testing {
namespace {

// A rectangle in canvas units (origin at the screen's centre, y up).
struct Box {
  float x0, y0, x1, y1;
  bool inside(const Box& o) const { return x0 >= o.x0 && y0 >= o.y0 && x1 <= o.x1 && y1 <= o.y1; }
  // How far apart two boxes are (negative: they overlap by that much on the axis where they overlap least).
  float gapTo(const Box& o) const {
    float dx = std::max(o.x0 - x1, x0 - o.x1), dy = std::max(o.y0 - y1, y0 - o.y1);
    return std::max(dx, dy);
  }
};

std::ostream& operator<<(std::ostream& out, const Box& b) {
  return out << "(" << b.x0 << ", " << b.y0 << ")-(" << b.x1 << ", " << b.y1 << ")";
}

Box boxOf(const Node& n) {
  const ui::Rect r = n.getComponent<ui::RectTransform>()->rect();
  const Mat4 m = n.worldMatrix();
  Box b{1e30f, 1e30f, -1e30f, -1e30f};
  for (Vec2 c : {Vec2{r.x, r.y}, Vec2{r.x + r.width, r.y}, Vec2{r.x, r.y + r.height},
                 Vec2{r.x + r.width, r.y + r.height}}) {
    Vec3 p = m.transformPoint({c.x, c.y, 0});
    b.x0 = std::min(b.x0, p.x), b.x1 = std::max(b.x1, p.x);
    b.y0 = std::min(b.y0, p.y), b.y1 = std::max(b.y1, p.y);
  }
  return b;
}

struct Size {
  int width, height;
};
std::string sizeName(const ::testing::TestParamInfo<Size>& info) {
  return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

struct HomeLayoutTest : HomeSceneFixture, ::testing::WithParamInterface<Size> {
  Box screen{};
  void SetUp() override {
    HomeSceneFixture::SetUp();
    tutorialSeen();
    input.setScreenSize(GetParam().width, GetParam().height);
    start();
    const Vec2 size = ui::Canvas::rootOf(*find<HomeControl>()->play1Btn->node().parent())->size();
    screen = {-size.x / 2, -size.y / 2, size.x / 2, size.y / 2};
    // The intro has moved every button to its place.
    run(4.5);
  }
  // The window of the picture mat (its picture has a border of 69 of 900 by 1200 pixels).
  static Box matWindow(const Node& mat) {
    Box b = boxOf(mat);
    const float sx = (b.x1 - b.x0) * 69 / 900, sy = (b.y1 - b.y0) * 69 / 1200;
    return {b.x0 + sx, b.y0 + sy, b.x1 - sx, b.y1 - sy};
  }
};

TEST_P(HomeLayoutTest, TheHomeButtonsKeepClearOfEachOtherAndOfTheScreenEdges) {
  auto* home = find<HomeControl>();
  auto* settings = find<SettingPanelController>();
  const Node* buttons[] = {&home->play1Btn->node(), &home->play2Btn->node(), &home->dejaVuBtn->node(),
                           &home->helpBtn->node(), &settings->open->node()};
  for (size_t i = 0; i < std::size(buttons); ++i) {
    const Box a = boxOf(*buttons[i]);
    EXPECT_TRUE(a.inside(screen)) << buttons[i]->name() << " " << a;
    // The shapes breathe by up to a tenth of their size: more room than that between any two.
    for (size_t j = i + 1; j < std::size(buttons); ++j)
      EXPECT_GT(a.gapTo(boxOf(*buttons[j])), 0.1f * (a.x1 - a.x0))
          << buttons[i]->name() << " and " << buttons[j]->name();
  }

  settings->onOpen();
  run(1);
  const Box card = boxOf(settings->node());
  EXPECT_TRUE(card.inside(screen)) << card;
  EXPECT_TRUE(boxOf(settings->close->node()).inside(screen));
  for (const Node* play : {buttons[0], buttons[1]})
    EXPECT_GT(card.gapTo(boxOf(*play)), 30) << "settings card " << card << " and " << play->name();
}

TEST_P(HomeLayoutTest, FullScreenPanelsKeepTheirCloseButtonAndHeaderInsideTheMat) {
  auto* help = find<AIdePanelController>();
  auto* read = find<DejaVuPanelController>();
  help->onOpen();
  run(1);
  read->onOpen();
  run(1);
  struct Panel {
    const char* name;
    const Node* close;
    const Node* header;
    const Node* mat;
    const Node* content;
  } panels[] = {
      {"help", &help->close->node(), &help->title->node(), help->marieLouise.get(),
       help->container->parent()},
      {"already read", &read->close->node(), &read->title->node(), read->marieLouise.get(),
       read->container->parent()},
  };
  for (const Panel& p : panels) {
    const Box window = matWindow(*p.mat), close = boxOf(*p.close), header = boxOf(*p.header);
    EXPECT_TRUE(close.inside(window)) << p.name << ": close " << close << ", mat window " << window;
    EXPECT_TRUE(header.inside(window)) << p.name << ": header " << header;
    EXPECT_GT(close.gapTo(header), 0) << p.name;
    // The content (the help's steps, the list's window) lies below the header, inside the mat.
    const Box content = boxOf(*p.content);
    EXPECT_GT(header.y0 - content.y1, 20) << p.name << ": content " << content << ", header " << header;
    EXPECT_TRUE(content.inside(window)) << p.name << ": content " << content << ", mat window " << window;
  }
}

// The resting lens bends the screen's sides outward: the help's step icons keep well inside the mat.
TEST_P(HomeLayoutTest, HelpStepIconsKeepClearOfTheMatsSides) {
  auto* help = find<AIdePanelController>();
  help->onOpen();
  run(1);
  const Box window = matWindow(*help->marieLouise.get());
  ASSERT_FALSE(help->elements.empty());
  for (const auto& icon : help->elements) {
    const Box b = boxOf(icon->node());
    EXPECT_GE(b.x0 - window.x0, 40) << "icon " << b << ", mat window " << window;
    EXPECT_GE(window.x1 - b.x1, 40) << "icon " << b << ", mat window " << window;
  }
}

TEST_P(HomeLayoutTest, ThePrintButtonSaysImprimeOnTwoLinesInsideItsPill) {
  auto* help = find<AIdePanelController>();
  help->onOpen();
  run(1);
  ui::Text* label = help->loadBtn->text.get();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "IMPRIME\nLES PERSONNAGES");
  EXPECT_EQ(label->layout()->lines.size(), 2u);
  // The label's ink within the pill, clear of its rounded ends (half its height from each end).
  const Box pill = boxOf(help->loadBtn->bg->node());
  const ui::Rect ink = label->textBounds();
  const Mat4 m = label->node().worldMatrix();
  const Vec3 lo = m.transformPoint({ink.x, ink.y, 0}),
             hi = m.transformPoint({ink.x + ink.width, ink.y + ink.height, 0});
  const float end = (pill.y1 - pill.y0) / 2;
  const Box inner{pill.x0 + end * 0.6f, pill.y0, pill.x1 - end * 0.6f, pill.y1};
  EXPECT_TRUE((Box{lo.x, lo.y, hi.x, hi.y}.inside(inner))) << Box{lo.x, lo.y, hi.x, hi.y} << " in " << inner;
}

INSTANTIATE_TEST_SUITE_P(ScreenShapes, HomeLayoutTest,
                         ::testing::Values(Size{540, 960}, Size{540, 1260}, Size{768, 1024},
                                           Size{1080, 1920}),
                         sizeName);

}  // namespace
}  // namespace sw::home::testing
