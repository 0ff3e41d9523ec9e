// The back key of a page (Escape on a desktop, the phone's or the browser's back): it does what the page's
// own close or back button does, the topmost first, so an open panel closes before the page goes back.
#pragma once
#include <vector>

#include "navigation/btn_script.h"
#include "platform/engine/component.h"

namespace sw::navigation {

class BackKey : public Behaviour<BackKey> {
 public:
  SW_COMPONENT(BackKey)

  // Topmost first: the close buttons of the panels that can lie over the page, then the page's back button.
  // A press goes to the first one shown now (active and not shrunk away).
  std::vector<Watch<btnScript>> buttons;
  // Whether a back press would press a button now (the browser page keeps its back button for the
  // application only while one would); back presses handled, and the button the last one pressed.
  bool goesSomewhere = false;
  int presses = 0;
  Watch<btnScript> lastPressed;

  // The button a back press goes to now, or none.
  btnScript* target() const;
  void visitFields(FieldVisitor& v) override;

 protected:
  void onFrame(float dt) override;
};

}  // namespace sw::navigation
