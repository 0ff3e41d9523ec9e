// The night-mode switch: a tap or a sideways drag toggles it, runs the action registered for the new
// state at once, and plays a choreography of fifteen animations during which further toggles are refused.
#pragma once
#include <functional>
#include <vector>

#include "platform/engine/component.h"
#include "platform/ui/image.h"

namespace sw::reading {

class CheckBox : public Behaviour<CheckBox> {
 public:
  SW_COMPONENT(CheckBox)
  void visitFields(FieldVisitor& v) override;

  // Parts of the switch.
  Watch<ui::Image> ico;
  Watch<ui::Image> btnOn;
  Watch<Node> btnOff;
  Watch<ui::Image> offContent;
  Watch<ui::Image> bg;
  Watch<ui::Image> bg_transition;
  // Faces of the knob shown in the starting state and in the toggled one (a sun and a moon on the reading
  // page); each toggle crossfades them while the knob turns.
  std::vector<Watch<ui::Image>> startFaces;
  std::vector<Watch<ui::Image>> toggledFaces;
  // The crossfade's duration and delay, in multiples of the toggle's time unit (the knob's turn).
  static constexpr float kFaceFade = 0.3f;
  static constexpr float kFaceDelay = 0.15f;

  // Settings.
  Color color = Color::white();
  bool useThemeColor = false;

  // State: false is the state the switch starts in.
  bool selected = false;
  bool access = true;
  Vec2 beginMousePosition;
  Vec2 mousePosition;

  // Pixels the finger must move sideways (more than this) for a drag to toggle.
  static constexpr float kDragToggle = 90;

  void stateOn(std::function<void()> callBack) {
    if (callBack) stateOncallBack = std::move(callBack);
  }
  void stateOff(std::function<void()> callBack) {
    if (callBack) stateOffcallBack = std::move(callBack);
  }
  void changeColor(Color c);
  void onClick() { onAction(); }
  void startDrag();
  void onDrag();
  void onAction();

 protected:
  void onStart() override;

 private:
  std::function<void()> stateOncallBack;
  std::function<void()> stateOffcallBack;
};

}  // namespace sw::reading
