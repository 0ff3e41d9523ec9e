// The row of points across a page: the progress bar of the listening page (one point grows at the playback
// position) and the wave of the reading page (points lifted on a cosine while a blob pushes the line).
#pragma once
#include <cstdint>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/tween/tween.h"

namespace sw::decorations {

class Line : public Behaviour<Line> {
 public:
  SW_COMPONENT(Line)
  void visitFields(FieldVisitor& v) override;

  // Scene-editor fields. A point carries a UI image or a sprite renderer; its colour is what the line sets.
  Watch<Node> Point;
  Watch<Node> container;
  // Lowers the row on narrow screens.
  bool dynamicLinePosition = false;
  // When above 0: the row is scaled about the container's origin so that no point's centre lies farther
  // than this from it, whatever the screen's ratio (the reading page keeps its wave on the sheet).
  float rowHalfWidth = 0;

  // Set by the line.
  std::vector<Watch<Node>> points;
  std::vector<float> initX;
  Watch<Node> currentPoint;
  int32_t currentId = -1;
  float pointsNb = 30.72f;

  float amplitude() const { return _amplitude; }
  void setAmplitude(float v) { _amplitude = v; }
  float lateralPosition() const { return _lateralPosition; }
  void setLateralPosition(float v) { _lateralPosition = v; }

  // Grows the point matching time out of total seconds and colours the row up to it.
  void focusPoint(float time, float total);
  // Lifts the points on a cosine wave of amplitude amp (radians of x / 400 plus the lateral phase).
  void drawCurve(float amp, bool rewind);
  // Springs every point back to its rest place.
  void release();
  void changeColor(Color color);

  // Rest scale and grown scale of a point, and the spacing of the row.
  static constexpr float kPointScale = 7;
  static constexpr float kFocusScale = 40;
  static constexpr float kSpacing = 50;

  void describe(FieldSink& out) const override;

 protected:
  void onStart() override;

 private:
  void build();
  void fitRow();
  // The running release of each point (x and y): a new release replaces it, the newer one writing what is
  // shown anyway, so the animations stay two per point however many blobs burst.
  std::vector<TweenHandle> releaseX_, releaseY_;
  // The focused point's growth while it runs.
  TweenHandle growth_;
  Watch<Node> growing_;
  float _amplitude = 0;
  float _lateralPosition = 0;
};

}  // namespace sw::decorations
