/*
 * Turns elapsed time into a frame number and, when that number changes, into a frame name for the
 * node's TexturePackerSprite; time stands still until that sprite is ready.
 */
#include "choice/texture_packer_movie_clip.h"

#include <cmath>

#include "platform/engine/node.h"

namespace sw::choice {

int TexturePackerMovieClip::frameAt(float timer, int start, int end, int fps) {
  if (start >= end) return start;
  const float frames = timer / (1.0f / float(fps));
  // With start 1, end 25 and fps 24, 1.52 seconds are about 36.5 frames; modulo 24 leaves 12.5, so
  // frame 13 shows.
  return start + int(std::fmod(frames, float(end - start)));
}

void TexturePackerMovieClip::onStart() { texturePacker = node().getComponent<TexturePackerSprite>(); }

void TexturePackerMovieClip::onFrame(float dt) {
  TexturePackerSprite* sprite = texturePacker.get();
  if (!sprite || !sprite->isReady || !playing) return;
  // An empty or reversed range holds the start frame and counts no time.
  if (start < end) timer += dt;
  const int n = frameAt(timer, start, end, fps);
  if (n != id) {
    const char digits[] = "{n}";
    name_.assign(imageName);
    const size_t at = name_.find(digits);
    if (at != std::string::npos) {
      char number[16];
      const int length = std::snprintf(number, sizeof number, "%d", n);
      // The search resumes behind the digits just written, so a pattern may hold several {n}.
      for (size_t p = at; p != std::string::npos; p = name_.find(digits, p + size_t(length)))
        name_.replace(p, 3, number, size_t(length));
    }
    sprite->setImage(name_);
  }
  id = n;
}

void TexturePackerMovieClip::visitFields(FieldVisitor& v) {
  v.field("imageName", imageName);
  v.field("start", start);
  v.field("end", end);
  v.field("fps", fps);
  v.field("playing", playing);
  v.field("id", id);
  v.field("timer", timer);
  v.field("texturePacker", texturePacker);
}

}  // namespace sw::choice
