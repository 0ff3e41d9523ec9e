// An on/off switch of the settings panel for one mixer bus: a track that takes the colour when on and a knob
// that slides to the side of the state.
#pragma once
#include <functional>

#include "platform/audio/audio_bus.h"
#include "platform/engine/component.h"
#include "platform/ui/image.h"

namespace sw::home {

class SoundSwitch : public Behaviour<SoundSwitch> {
 public:
  SW_COMPONENT(SoundSwitch)

  Watch<ui::Image> track;
  Watch<Node> knob;
  audio::AudioBus bus = audio::AudioBus::Music;
  bool isOn = true;
  // Knob's x on either side, canvas units.
  float knobTravel = 64;
  Color onColor{0.21f, 0.66f, 0.88f, 1};
  Color offColor{0.85f, 0.85f, 0.85f, 1};

  void onClick();
  // Shows the stored setting again (another switch of the same bus changed it).
  void refresh();
  // Told after every tap (the parents' corner shows the other switch of the bus again).
  void onChange(std::function<void()> cb) { onChange_ = std::move(cb); }
  void visitFields(FieldVisitor& v) override;

 protected:
  void onStart() override;

 private:
  void show(float time);
  std::function<void()> onChange_;
};

}  // namespace sw::home
