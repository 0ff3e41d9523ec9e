// Cameras: where world-space sprites and meshes are seen from, and the fish-eye distortion of the
// post effect that the renderer applies to everything the camera draws (its canvases included).
#pragma once
#include <cstdint>

#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace sw::ui {

class Camera : public Behaviour<Camera> {
 public:
  SW_COMPONENT(Camera)
  // The resting amount of the fish-eye distortion of every page.
  static constexpr float kRestingDistortion = 0.5f;
  // The bulge of a press that leaves the page.
  static constexpr float kBulgedDistortion = 0.96f;

  bool orthographic = false;
  // Half the view's height in world units, when orthographic.
  float orthographicSize = 5;
  // Vertical field of view in degrees, when perspective.
  float fieldOfView = 60;
  float nearClip = 0.3f;
  float farClip = 1000;
  // Cameras draw in increasing depth.
  float depth = 0;
  Color clearColor{0, 0, 0, 1};
  bool clear = true;
  // Bits of the layers drawn.
  uint32_t cullingMask = 0xffffffffu;
  // The fish-eye post effect; its amount (0..1) is what transitions animate.
  bool distortionEnabled = true;
  float distortion() const { return distortion_; }
  // Clamped to 0..1.
  void setDistortion(float amount);

  bool drawsLayer(int layer) const { return layer >= 0 && layer < 32 && (cullingMask >> layer) & 1u; }
  // The camera looks along its node's +z (into the screen), y up; the view matrix maps that to -z
  // as the projection matrices (GL conventions) expect.
  Mat4 viewMatrix() const;
  Mat4 projectionMatrix(float aspect) const;
  // World point to screen pixels (origin top-left, y down) for a screen of that size.
  Vec2 worldToScreen(Vec3 world, Vec2 screen) const;

  void visitFields(FieldVisitor& v) override;
  // The distortion amount.
  void describe(FieldSink& out) const override;

 private:
  float distortion_ = kRestingDistortion;
};

}  // namespace sw::ui
