/*
 * Animates a tinted shape and plays a sound effect on demand. Start-up finds or adds the audio
 * source that action() and soundFadeOut() share, then tints the shape; from then on each frame
 * advances one phase that drives its width and height. The effect is loaded by callback, so it
 * starts some time after action() asks for it.
 */
#include "reading/big_meta_script.h"

#include <cmath>
#include <stdexcept>

#include "core/content_records.h"
#include "core/page_sound.h"
#include "core/shared_object.h"
#include "core/tools.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/tween/node_tweens.h"
#include "platform/ui/ui_tweens.h"

namespace sw::reading {

void bigMetaScript::onStart() {
  audioSource = node().getComponent<audio::AudioSource>();
  if (!audioSource) audioSource = core::addAudioSource(node());
  audioSource->setPlayOnStart(false);
  initColor();
}

void bigMetaScript::initColor() {
  // Without the shared object, or with an unknown colour id, color keeps the value it had and the
  // shape is tinted with that.
  if (auto* shared = core::SharedObject::Instance()) {
    try {
      color = shared->themeThirdColor();
    } catch (const std::out_of_range&) {
      log::warn("bigMetaScript ", node().path(), ": theme colour ", core::SharedObject::themeColorId(),
                " is not in the table");
    }
  }
  if (!bg) return;
  bg->renewMaterial();
  ui::materialColorTo(bg.get(), color.withAlpha(1), 1);
  ui::fadeTo(bg.get(), 0.7f, 0);
}

void bigMetaScript::onFrame(float dt) {
  if (_pause || !bg) return;
  // scale is a phase in radians, not a size. Sine and cosine put width and height a quarter turn
  // apart: with scaleX and scaleY at 1, phase 0 gives 1 by 1.05. Pausing freezes the phase, so
  // resuming goes on without a jump.
  scale += speed * dt;
  bg->node().setLocalScale({std::sin(scale) * 0.05f + scaleX, std::cos(scale) * 0.05f + scaleY, 1});
}

void bigMetaScript::action() {
  core::Tools* tools = core::Tools::Instance();
  if (!tools) return;
  tools->loadResourceAudio(core::paths::effect(actionId),
                           whileAlive([](bigMetaScript* self, const audio::AudioClipPtr& clip, bool loop) {
                             core::playOn(self->audioSource.get(), clip, loop, 1);
                             log::info("clip:", clip ? clip->name() : std::string());
                           }),
                           false);
}

void bigMetaScript::soundFadeOut() {
  audio::AudioSource* source = audioSource.get();
  if (!source) return;
  // The source may go away during the 3 s fade; the tween then reads 0 and writes nothing.
  Watch<audio::AudioSource> w(source);
  anim::floatTo(
      &node(), [w] { return w ? w->volume() : 0.0f; },
      [w](float v) {
        if (w) w->setVolume(v);
      },
      0, 3);
}

void bigMetaScript::visitFields(FieldVisitor& v) {
  v.field("bg", bg);
  v.field("speed", speed);
  v.field("color", color);
  v.field("scale", scale);
  v.field("scaleX", scaleX);
  v.field("scaleY", scaleY);
  v.field("_pause", _pause);
  v.field("actionId", actionId);
  v.field("audioSource", audioSource);
}

void bigMetaScript::describe(FieldSink& out) const {
  out.field("initScale", initScale_);
  out.field("beginPos", beginPos_);
  out.field("endPos", endPos_);
}

}  // namespace sw::reading
