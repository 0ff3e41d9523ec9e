/*
 * Keeps a switch's drawing in step with the stored setting of its bus: a tap stores the new state
 * and slides to it, while start and refresh read the store and jump.
 */
#include "home/sound_switch.h"

#include "home/sound_settings.h"
#include "platform/engine/node.h"
#include "platform/tween/node_tweens.h"
#include "platform/ui/ui_tweens.h"

namespace sw::home {

void SoundSwitch::onStart() {
  isOn = soundSetting(bus);
  show(0);
}

void SoundSwitch::refresh() {
  // The switch that was just tapped already shows the setting: its slide goes on.
  bool stored = soundSetting(bus);
  if (stored == isOn) return;
  isOn = stored;
  show(0);
}

void SoundSwitch::onClick() {
  isOn = !isOn;
  setSoundSetting(bus, isOn);
  show(0.25f);
  // Called last, so a listener that refreshes this switch finds it equal to the store and its
  // slide goes on.
  if (onChange_) onChange_();
}

void SoundSwitch::show(float time) {
  if (knob)
    anim::moveLocalAxis(knob.get(), anim::Axis::X, isOn ? knobTravel : -knobTravel, time)
        .setEase(Ease::OutBack);
  if (track) ui::materialColorTo(track.get(), isOn ? onColor : offColor, time);
}

void SoundSwitch::visitFields(FieldVisitor& v) {
  v.field("track", track);
  v.field("knob", knob);
  v.field("bus", bus);
  v.field("isOn", isOn);
  v.field("knobTravel", knobTravel);
  v.field("onColor", onColor);
  v.field("offColor", offColor);
}

}  // namespace sw::home
