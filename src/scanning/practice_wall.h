// The practice wall by touch: when the page has no working camera (refused, absent, or one that does not
// open), the virtual camera stands in for it and this panel shows the ten characters of the wallpaper; a tap
// on one holds that character up to the virtual camera, at the distance the page accepts, so that the child
// goes on to the story without a camera. Hidden while a real camera works.
#pragma once
#include <vector>

#include "navigation/btn_script.h"
#include "platform/ar/image_tracker_system.h"
#include "platform/engine/component.h"

namespace sw::scanning {

class PracticeWall : public Behaviour<PracticeWall> {
 public:
  SW_COMPONENT(PracticeWall)

  // Scene references: the panel (its caption and the characters), and one button per character, by
  // target id.
  Watch<Node> panel;
  std::vector<Watch<navigation::btnScript>> heads;
  ar::ImageTrackerSystem* tracker = nullptr;
  // Target widths between the virtual camera and the character a tap holds up.
  float holdDistance = 1.2f;

  // The character last held up by a tap (-1: none yet).
  int heldUp = -1;

  // Holds character `target` up to the standing-in camera; false without one.
  bool holdUp(int target);
  // Whether the panel is offered: the virtual camera stands in for a camera that does not work.
  bool offered() const;
  void visitFields(FieldVisitor& v) override;

 protected:
  void onStart() override;
  void onFrame(float dt) override;
};

}  // namespace sw::scanning
