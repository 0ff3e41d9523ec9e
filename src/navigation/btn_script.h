// The living round button of every page: a background shape that turns and breathes, an optional icon
// and ring, a press animation, and either a plain click or a transition click that first bulges the
// main camera's fish-eye distortion.
#pragma once
#include <functional>
#include <vector>

#include "platform/engine/component.h"
#include "platform/ui/camera.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"

namespace sw::navigation {

class btnScript : public Behaviour<btnScript> {
 public:
  SW_COMPONENT(btnScript)
  void visitFields(FieldVisitor& v) override;

  // Scene-editor fields.
  Watch<ui::Image> bg;
  Watch<ui::Image> icon;
  Watch<ui::Image> circle;
  // Breathing phase speed in radians per second; set to 0.5 when the button starts.
  float backgroundSpeed = 2.5f;
  float rotateSpeed = 2.5f;
  Color color = Color::white();
  bool useThemeColor = false;
  bool useCurrentColor = false;
  // Set on buttons that lead to another scene: makes the click a transition click.
  Watch<ui::Camera> mainCamera;
  Watch<ui::Canvas> canvasParent;
  std::vector<Watch<Node>> tmp;
  bool isText = false;
  bool disableAnimate = false;

  // Run-time fields.
  float angle = 0;
  float scale = 0;
  int direction = 1;
  Vec3 initScale{1, 1, 1};
  float randomInstance = 1;
  float randomVal = 1;
  ui::ShaderPtr shader;

  void onClickCallBack(std::function<void()> callBack) { _callBack = std::move(callBack); }
  void onTransition(std::function<void()> callBack) { _transitionCallBack = std::move(callBack); }
  void initColor(Color color);
  // Animates the icon's own material to color over time seconds (0.5 s for -1); nothing without an icon.
  void initIcoColor(Color color, float time);
  void fade(float value, float time, float delay);
  void onDown();
  void onUp();
  void onClick();

  // Distortion of the bulged camera, and how long the bulge of a transition click takes.
  static constexpr float kBulgedDistortion = ui::Camera::kBulgedDistortion;
  static constexpr float kBulgeTime = 0.4f;
  // One press, one action: a click this soon after the button's last one is a bounce of the same tap.
  static constexpr double kRepeatGuard = 0.35;
  // A transition click of this scene is under way: no other transition click starts (one page leaves once).
  static bool leaving();

  // Whether the button's click is a transition click.
  void describe(FieldSink& out) const override;

 protected:
  void onStart() override;
  void onFrame(float dt) override;

 private:
  std::function<void()> _callBack;
  std::function<void()> _transitionCallBack;
  double lastClick_ = -1e9;
  static Watch<btnScript> leaving_;
};

}  // namespace sw::navigation
