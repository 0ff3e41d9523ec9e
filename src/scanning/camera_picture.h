// The live camera picture behind the scan page: the tracker's newest frame, cropped to fill the canvas
// (never stretched; on very tall screens drawn smaller, see maxFrameShare, over a copy that fills the
// screen), and the frame area sized to where a target held at the accepted distance appears.
#pragma once
#include <vector>

#include "platform/ar/image_tracker_system.h"
#include "platform/engine/component.h"
#include "platform/ui/image.h"

namespace sw::scanning {

class CameraPicture : public Behaviour<CameraPicture> {
 public:
  SW_COMPONENT(CameraPicture)

  ar::ImageTrackerSystem* tracker = nullptr;
  // The image that shows the picture (on this node).
  Watch<ui::Image> picture;
  // Behind it, the same picture covering the whole screen and past its edges (the lens pulls them in):
  // where the picture is drawn smaller than the screen (very tall screens), the camera still fills it.
  Watch<ui::Image> backdrop;
  float backdropOverscan = 1.3f;
  // A little softer than the picture, so that the picture the frame measures stands out.
  Color backdropColor{0.82f, 0.82f, 0.82f, 1};
  // Sized to a target's width on screen at frameDistance, with the margin (its children stretch over it).
  Watch<Node> frameArea;
  // Sized to the frame area divided by frameScale (the frame image, drawn at that scale).
  Watch<Node> frame;
  // The blob cameras' worlds: scaled so that frameWorldUnits of them span the frame area.
  std::vector<Watch<Node>> frameWorlds;
  float frameWorldUnits = 120;
  // Target widths from the camera at which the frame is drawn; the frame's resting scale.
  float frameDistance = 1.2f;
  float frameScale = 14;
  // The frame's corners stand this much outside the target (a fraction of its width).
  float frameMargin = 0.08f;
  // The frame never grows wider than this share of the canvas: on very tall screens, which the covering
  // picture would enlarge most, the picture is drawn smaller to keep the frame on its target.
  float maxFrameShare = 0.94f;

  // Canvas units of one picture pixel (0 before the first picture).
  float pixelScale() const { return pixelScale_; }
  // A target's width on the canvas at frameDistance.
  float frameWidth() const { return frameWidth_; }

  void visitFields(FieldVisitor& v) override;

 protected:
  void onFrame(float dt) override;

 private:
  float pixelScale_ = 0;
  float frameWidth_ = 0;
};

}  // namespace sw::scanning
