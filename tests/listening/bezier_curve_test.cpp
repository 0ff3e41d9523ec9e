/*
 * Checks a cubic curve twice: as a plain function of four points and a parameter, and as a
 * component that places a node on that curve in a frame. Both tests use the same corners of a
 * 100-unit square.
 */
#include "listening/bezier_curve.h"

#include <string>

#include "navigation/page_fixture.h"

namespace sw::listening::testing {
namespace {

using BezierCurveTest = navigation::testing::PageFixture;

TEST(BezierCurveMath, EndsMiddleAndClampedParameters) {
  Vec3 p0{0, 0, 0}, p1{0, 100, 0}, p2{100, 100, 0}, p3{100, 0, 0};
  struct Case {
    float x;
    Vec3 expected;
  };
  // At 0.5 the four points weigh 1/8, 3/8, 3/8 and 1/8, so x is (300 + 100) / 8 = 50 and y is (300
  // + 300) / 8 = 75. Parameters -2 and 3 must stop at the ends.
  for (Case c : {Case{0, p0}, Case{1, p3}, Case{-2, p0}, Case{3, p3}, Case{0.5f, {50, 75, 0}}}) {
    Vec3 r = bezierCurve::drawCurve(p0, p1, p2, p3, c.x);
    EXPECT_NEAR(r.x, c.expected.x, 1e-4) << c.x;
    EXPECT_NEAR(r.y, c.expected.y, 1e-4) << c.x;
  }
}

TEST_F(BezierCurveTest, ComponentMovesItsImageEachFrame) {
  Node* canvas = scene().find("Canvas");
  auto* curve = scene().createNode("curve", canvas)->addComponent<bezierCurve>();
  Node* pts[4];
  Vec3 at[4] = {{0, 0, 0}, {0, 100, 0}, {100, 100, 0}, {100, 0, 0}};
  for (int i = 0; i < 4; ++i) {
    pts[i] = scene().createNode("p" + std::to_string(i), canvas);
    pts[i]->setLocalPosition(at[i]);
  }
  curve->p0 = pts[0];
  curve->p1 = pts[1];
  curve->p2 = pts[2];
  curve->p3 = pts[3];
  curve->point = scene().createNode("point", canvas);
  curve->x = 0.5f;
  frame();
  EXPECT_NEAR(curve->point->localPosition().x, 50, 1e-4);
  EXPECT_NEAR(curve->point->localPosition().y, 75, 1e-4);
}

}  // namespace
}  // namespace sw::listening::testing
