// The sound blob of the story text: a soft shape in the theme's third colour that breathes while it is free
// and plays or fades out its effect when the story layout tells it to.
#pragma once
#include "platform/audio/audio_source.h"
#include "platform/engine/component.h"
#include "platform/ui/image.h"

namespace sw::reading {

class bigMetaScript : public Behaviour<bigMetaScript> {
 public:
  SW_COMPONENT(bigMetaScript)
  void visitFields(FieldVisitor& v) override;

  // Scene reference of the template: the blob's shape.
  Watch<ui::Image> bg;
  // Breathing speed, radians per second.
  float speed = 1.5f;

  // Run-time state.
  Color color = Color::white();
  float scale = 0;
  float scaleX = 1;
  float scaleY = 1;
  bool _pause = false;
  int actionId = 0;
  Watch<audio::AudioSource> audioSource;

  float initScale() const { return initScale_; }
  void setInitScale(float v) { initScale_ = v; }
  Vec3 beginPos() const { return beginPos_; }
  void setBeginPos(Vec3 v) { beginPos_ = v; }
  Vec3 endPos() const { return endPos_; }
  void setEndPos(Vec3 v) { endPos_ = v; }

  void setActionId(int id) { actionId = id; }
  void pause() { _pause = true; }
  void resume() { _pause = false; }
  // Loads "sounds/fx/<actionId>.mp3" and plays it once.
  void action();
  // Fades the effect out over 3 s.
  void soundFadeOut();
  // The shape takes the theme's third colour (over 1 s) at 0.7 alpha.
  void initColor();

  void describe(FieldSink& out) const override;

 protected:
  void onStart() override;
  void onFrame(float dt) override;

 private:
  float initScale_ = 1;
  Vec3 beginPos_{};
  Vec3 endPos_{};
};

}  // namespace sw::reading
