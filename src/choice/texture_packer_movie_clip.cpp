#include "choice/texture_packer_movie_clip.h"

#include <cmath>

#include "platform/engine/node.h"

namespace sw::app {

int TexturePackerMovieClip::frameAt(float timer, int start, int end, int fps) {
  if (start >= end) return start;
  const float frames = timer / (1.0f / float(fps));
  return start + int(std::fmod(frames, float(end - start)));
}

void TexturePackerMovieClip::onStart() { texturePacker = node().getComponent<TexturePackerSprite>(); }

void TexturePackerMovieClip::onFrame(float dt) {
  TexturePackerSprite* sprite = texturePacker.get();
  if (!sprite || !sprite->isReady || !playing) return;
  if (start < end) timer += dt;
  const int n = frameAt(timer, start, end, fps);
  if (n != id) {
    const char digits[] = "{n}";
    name_.assign(imageName);
    const size_t at = name_.find(digits);
    if (at != std::string::npos) {
      char number[16];
      const int length = std::snprintf(number, sizeof number, "%d", n);
      for (size_t p = at; p != std::string::npos; p = name_.find(digits, p + size_t(length)))
        name_.replace(p, 3, number, size_t(length));
    }
    sprite->setImage(name_);
  }
  id = n;
}

void TexturePackerMovieClip::describe(FieldSink& out) const {
  out.field("imageName", imageName);
  out.field("start", start);
  out.field("end", end);
  out.field("fps", fps);
  out.field("playing", playing);
  out.field("id", id);
  out.field("timer", timer);
}

}  // namespace sw::app
