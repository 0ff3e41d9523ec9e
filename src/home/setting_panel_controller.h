// The settings pop-up: grows out of nothing when its open button is pressed, shrinks away with its close
// button. What it holds is placed in it by the scene.
#pragma once
#include <vector>

#include "navigation/btn_script.h"
#include "platform/engine/component.h"
#include "platform/ui/modal_layer.h"

namespace sw::home {

class SettingPanelController : public Behaviour<SettingPanelController> {
 public:
  SW_COMPONENT(SettingPanelController)

  Watch<navigation::btnScript> open;
  Watch<navigation::btnScript> close;
  // Dims the page behind the open panel and takes the taps outside it (none: the panel is not modal).
  Watch<ui::ModalLayer> modal;
  // Panels that open over this one (the gate, the parents' corner): while one is shown, only its own close
  // cross shows.
  std::vector<Watch<Node>> coveredBy;

  void onOpen();
  void onClose();
  void visitFields(FieldVisitor& v) override;

 protected:
  void onStart() override;
  void onFrame(float dt) override;
};

}  // namespace sw::home
