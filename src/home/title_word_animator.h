// The animator of a title word: plays a short clip of scale and turn keys on its node at a playback speed.
#pragma once
#include <memory>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace sw::app {

// An animation controller: keys of scale and z rotation (degrees) at times in seconds, played once.
struct TitleWordClip {
  struct Key {
    float time = 0;
    Vec3 scale{1, 1, 1};
    float rotationZ = 0;
  };
  std::vector<Key> keys;
  float length() const { return keys.empty() ? 0 : keys.back().time; }
  // The pose at time t, linear between keys, held after the last one.
  Key sample(float t) const;
};

class TitleWordAnimator : public Behaviour<TitleWordAnimator> {
 public:
  SW_COMPONENT(TitleWordAnimator)

  // None until the page gives it; the node holds its pose until then.
  std::shared_ptr<const TitleWordClip> controller;
  float speed = 1;
  float time = 0;

  void setController(std::shared_ptr<const TitleWordClip> clip);
  bool finished() const { return controller && time >= controller->length(); }

  void visitFields(FieldVisitor& v) override;
  void describe(FieldSink& out) const override;

 protected:
  void onFrame(float dt) override;

 private:
  void apply();
};

}  // namespace sw::app
