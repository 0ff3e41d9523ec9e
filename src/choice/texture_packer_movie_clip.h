// Steps the sprite-sheet quad of its node through numbered frames at a fixed frame rate, looping.
#pragma once
#include <string>

#include "choice/texture_packer_sprite.h"
#include "platform/engine/component.h"

namespace sw::choice {

class TexturePackerMovieClip : public Behaviour<TexturePackerMovieClip> {
 public:
  SW_COMPONENT(TexturePackerMovieClip)

  // Frame name pattern; "{n}" stands for the frame number.
  std::string imageName;
  int start = 1;
  // The frame number after the last one.
  int end = 0;
  int fps = 24;
  bool playing = true;
  // The frame number shown last.
  int id = -1;
  // Seconds played.
  float timer = 0;
  Watch<TexturePackerSprite> texturePacker;

  // The frame number shown after timer seconds.
  static int frameAt(float timer, int start, int end, int fps);

  void visitFields(FieldVisitor& v) override;

 protected:
  void onStart() override;
  void onFrame(float dt) override;

 private:
  // The frame's name, rebuilt in place.
  std::string name_;
};

}  // namespace sw::choice
