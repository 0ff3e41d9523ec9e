/*
 * Checks the row of points a Line builds in its container: its shape for a given screen, the point
 * in focus, the wave, the spring back and the colours. Each test calls makeLine, which wires a
 * hidden template and an empty container and runs a frame, then reads the points. Focus and
 * release play out over time, so those tests run the clock past the end of the motion, or stop
 * part way to catch it unfinished. The wave and the colours are compared right after the call,
 * with no frame between.
 */
#include "decorations/line.h"

#include <cmath>

#include "navigation/page_fixture.h"
#include "platform/tween/tween.h"

namespace sw::decorations::testing {
namespace {

struct LineTest : navigation::testing::PageFixture {
  // Holds the container of the latest makeLine; a test that builds several rows destroys each one
  // before the next overwrites this pointer.
  Node* container = nullptr;

  // A row as the pages make it: an inactive point template with an image, an empty container.
  Line* makeLine(int width, int height, bool dynamic = false, float rowHalfWidth = 0) {
    // The row's shape depends on the screen ratio, so the size is set before the line exists.
    input.setScreenSize(width, height);
    Node* canvas = scene().find("Canvas");
    Node* point = scene().createNode("Point", canvas);
    point->addComponent<ui::RectTransform>()->setSizeDelta({2.5f, 2.5f});
    point->addComponent<ui::Image>();
    point->setActive(false);
    container = scene().createNode("container", canvas);
    Line* line = scene().createNode("line", canvas)->addComponent<Line>();
    line->Point = point;
    line->container = container;
    line->dynamicLinePosition = dynamic;
    line->rowHalfWidth = rowHalfWidth;
    // The fields must be set by now: the points are built from them, and the tests read those
    // points as soon as this returns.
    frame();
    return line;
  }
  static Color colorOf(const Watch<Node>& p) { return p->getComponent<ui::Image>()->color; }
};

TEST_F(LineTest, RowShapeFollowsTheScreenRatio) {
  struct Case {
    int w, h;
    bool dynamic;
    size_t count;
    float pointsNb, firstX, y;
  };
  // The ratio 0.63 still gives the narrow row of 30 points and 0.631 the wide one of 33. The
  // dynamic position lowers the narrow row to -90 and leaves the wide one at 0.
  for (Case c : {Case{630, 1000, false, 30, 30.72f, -730, 0}, Case{631, 1000, false, 33, 33.72f, -806, 0},
                 Case{540, 960, true, 30, 30.72f, -730, -90}, Case{720, 960, true, 33, 33.72f, -806, 0}}) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
    Line* line = makeLine(c.w, c.h, c.dynamic);
    ASSERT_EQ(line->points.size(), c.count);
    EXPECT_FLOAT_EQ(line->pointsNb, c.pointsNb);
    EXPECT_EQ(container->childCount(), c.count);
    for (size_t i = 0; i < c.count; ++i) {
      // Points stand 50 apart: the narrow row runs from -730 to -730 + 29 x 50 = 720, the wide one
      // from -806 to 794.
      EXPECT_EQ(line->points[i]->localPosition(), (Vec3{c.firstX + 50 * float(i), c.y, 0}));
      EXPECT_EQ(line->points[i]->localScale(), (Vec3{7, 7, 1}));
      EXPECT_TRUE(line->points[i]->activeSelf());
      EXPECT_FLOAT_EQ(line->initX[i], c.firstX + 50 * float(i));
    }
    EXPECT_EQ(line->currentId, -1);
    line->node().destroy();
    container->destroy();
    frame();
  }
}

TEST_F(LineTest, RowIsScaledDownToItsHalfWidthAndNeverUp) {
  struct Case {
    int w, h;
    float halfWidth, scale;
  };
  // Narrow rows reach 730 from the middle, wide ones 806.
  for (Case c : {Case{540, 960, 650, 650.0f / 730}, Case{768, 1024, 650, 650.0f / 806},
                 Case{768, 1024, 900, 1}, Case{540, 960, 0, 1}}) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " within " << c.halfWidth);
    Line* line = makeLine(c.w, c.h, false, c.halfWidth);
    // The scale is the half width over the row's reach, at most 1: 650 / 730 is about 0.89, while
    // 900 / 806 would enlarge the row and gives 1. A half width of 0 means no limit.
    EXPECT_FLOAT_EQ(container->localScale().x, c.scale);
    EXPECT_FLOAT_EQ(container->localScale().y, c.scale);
    if (c.halfWidth > 0) {
      // World positions include the container's scale; the local ones do not.
      for (auto& p : line->points) EXPECT_LE(std::abs(p->worldPosition().x), c.halfWidth + 1e-3f);
    }
    // The points keep their places in the row: the wave and the release work on them unchanged.
    EXPECT_FLOAT_EQ(line->points.front()->localPosition().x, line->initX.front());
    line->node().destroy();
    container->destroy();
    frame();
  }
}

TEST_F(LineTest, FocusGrowsThePointAndColoursTheRowUpToIt) {
  core::SharedObject::setThemeColorId(3);
  Line* line = makeLine(540, 960);
  Color theme = core::SharedObject::Instance()->themeColor();
  Color dark = core::SharedObject::hexToRgb("333333ff");
  line->focusPoint(0, 60);
  EXPECT_EQ(line->currentId, 0);
  for (size_t i = 0; i < line->points.size(); ++i)
    expectColorNear(colorOf(line->points[i]), i == 0 ? theme : dark);
  // The colours change at once, but currentPoint stays empty until the growth has completed.
  EXPECT_FALSE(line->currentPoint);
  run(0.6);
  EXPECT_EQ(line->currentPoint.get(), line->points[0].get());
  EXPECT_NEAR(line->points[0]->localScale().x, 40, 1e-4);

  // The end of the clip focuses the last point of either row.
  line->focusPoint(60, 60);
  // Position 60 of 60 must give the last index, 29, and not run past the 30 points although
  // pointsNb is 30.72.
  EXPECT_EQ(line->currentId, 29);
  run(0.6);
  EXPECT_NEAR(line->points[0]->localScale().x, 7, 1e-3);
  EXPECT_NEAR(line->points[29]->localScale().x, 40, 1e-3);
  for (auto& p : line->points) expectColorNear(colorOf(p), theme);
}

TEST_F(LineTest, SameIndexChangesNothingEvenWithANewThemeColour) {
  Line* line = makeLine(540, 960);
  line->focusPoint(10, 60);
  int32_t id = line->currentId;
  Color before = colorOf(line->points[0]);
  run(0.6);
  core::SharedObject::setThemeColorId(7);
  // Counted just before the call with no frame between, so an equal count afterwards shows that no
  // tween was started. Positions 10 and 10.01 of 60 fall on the same point.
  size_t tweensBefore = sw::tweens(scene()).activeCount();
  line->focusPoint(10.01f, 60);
  EXPECT_EQ(line->currentId, id);
  EXPECT_EQ(sw::tweens(scene()).activeCount(), tweensBefore);
  expectColorNear(colorOf(line->points[0]), before);
}

TEST_F(LineTest, QuickMovesLeaveOnlyTheFocusedPointGrown) {
  // A drag along the row moves the focus every few frames; the end of a story jumps back to the start.
  Line* line = makeLine(540, 960);
  // The later calls use a length of 29.72, one less than pointsNb, which makes the position read
  // as a point number: 15 lands on point 15.
  line->focusPoint(0, 29);  // point 0
  run(0.6);
  line->focusPoint(5, 29.72f);  // point 5; shrinks point 0
  // Six frames are too few for point 5 to finish growing, so currentPoint is still point 0.
  // Shrinking currentPoint alone would leave points 5, 10 and 20 enlarged.
  run(0.1);
  line->focusPoint(10, 29.72f);  // point 10 within 0.5 s: shrinks point 0 and point 5, still growing
  run(0.1);
  line->focusPoint(20, 29.72f);
  run(0.1);
  line->focusPoint(0, 29.72f);  // back at the start
  run(0.7);
  for (size_t i = 0; i < line->points.size(); ++i)
    EXPECT_NEAR(line->points[i]->localScale().x, i == 0 ? 40 : 7, 1e-3) << "point " << i;
  EXPECT_EQ(line->currentPoint.get(), line->points[0].get());
  // The point that became current by a completed growth shrinks when it is left, as before.
  line->focusPoint(15, 29.72f);
  run(0.7);
  EXPECT_NEAR(line->points[0]->localScale().x, 7, 1e-3);
  EXPECT_NEAR(line->points[15]->localScale().x, 40, 1e-3);
  EXPECT_EQ(line->currentPoint.get(), line->points[15].get());
}

TEST_F(LineTest, WaveIsACosineThatOnlyGoesUpUnlessRewound) {
  Line* line = makeLine(540, 960);
  line->setLateralPosition(0.3f);
  struct Case {
    float amp;
    bool rewind;
  };
  // The sign of the amplitude and the rewind flag together choose the side that is cut off. At x =
  // 20 the cosine of 0.3 + 0.05 is about 0.94: amplitude 50 lifts the point to 47, and -50 gives
  // 0, or -47 when rewound.
  for (Case c : {Case{50, false}, Case{-50, false}, Case{-50, true}, Case{50, true}}) {
    line->drawCurve(c.amp, c.rewind);
    EXPECT_FLOAT_EQ(line->amplitude(), c.amp);
    for (auto& p : line->points) {
      float x = p->localPosition().x;
      float wave = std::cos(0.3f + x / 400) * c.amp;
      float expected = c.rewind && c.amp < 0 ? std::min(wave, 0.0f) : std::max(wave, 0.0f);
      EXPECT_FLOAT_EQ(p->localPosition().y, expected) << "x " << x;
    }
  }
}

TEST_F(LineTest, ReleaseSpringsBackAndKeepsScales) {
  Line* line = makeLine(540, 960);
  line->focusPoint(0, 60);
  run(0.6);
  line->drawCurve(80, false);
  // Point 3 belongs at x = -580. Moving it 80 sideways and setting it 40 up gives the release both
  // axes to bring back.
  line->points[3]->setLocalPosition({-500, 40, 0});
  line->release();
  run(0.3);
  // Still on its way after 0.3 s: the release is a motion, not a jump.
  EXPECT_NE(line->points[3]->localPosition().y, 0);
  run(1.3);
  for (size_t i = 0; i < line->points.size(); ++i) {
    EXPECT_NEAR(line->points[i]->localPosition().x, line->initX[i], 1e-3);
    EXPECT_NEAR(line->points[i]->localPosition().y, 0, 1e-3);
  }
  // The release must restore places without resetting the focused point's size.
  EXPECT_NEAR(line->points[0]->localScale().x, 40, 1e-3);
}

TEST_F(LineTest, ChangeColorPaintsEveryPoint) {
  Line* line = makeLine(720, 960);
  Color pink{1, 0.5f, 0.7f, 1};
  line->changeColor(pink);
  for (auto& p : line->points) expectColorNear(colorOf(p), pink);
}

}  // namespace
}  // namespace sw::decorations::testing
