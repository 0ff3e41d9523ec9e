// The parents' corner of the home scene (its panel, lists and choices) and its way in from the settings
// pop-up.
#pragma once
#include <vector>

#include "home/captcha_screen.h"
#include "home/deja_vu_panel_controller.h"
#include "home/parents_corner.h"
#include "home/sound_switch.h"
#include "scenes/kit/page_builder.h"

namespace sw::scenes {

// The settings pop-up's button that leads to the corner (through the gate); the pop-up places it.
ButtonHandle buildParentsCornerButton(PageBuilder& b, Node* panel);

struct ParentsCornerLinks {
  navigation::btnScript* open = nullptr;
  ui::Camera* mainCamera = nullptr;
  home::CaptchaScreen* gate = nullptr;
  home::DejaVuPanelController* dejaVu = nullptr;
  // The settings pop-up's switches, shown again when the corner's change.
  std::vector<home::SoundSwitch*> otherSwitches;
};

home::ParentsCorner* buildParentsCorner(PageBuilder& b, Node* canvas, const ParentsCornerLinks& links);

// A music or effects switch (the settings pop-up's and the corner's): a track with its knob.
home::SoundSwitch* buildSoundSwitch(PageBuilder& b, Node* parent, audio::AudioBus bus, float x, float y);

}  // namespace sw::scenes
