// The browser build's decoder: FFmpeg is too heavy for a page, so a video of the content pack is served as
// the sequence of its pictures (scripts/web/pack.py writes NAME.frames/ beside NAME: index.json
// and 1.jpg, 2.jpg
// ...), decoded one by one as the player asks for them.
#include <cmath>

#include "platform/engine/log.h"
#include "platform/image/image_codec.h"
#include "platform/json/json.h"
#include "platform/storage/storage.h"
#include "platform/video/video_decoder.h"

namespace sw::video {

// Two images, so that decoding can run one picture ahead of the one shown. next counts from 0, the
// files from 1.
struct VideoDecoder::State {
  std::string folder;
  int frames = 0;
  int next = 0;
  image::Image decoded;
  image::Image held;
};

VideoDecoder::VideoDecoder() : s_(std::make_unique<State>()) {}
VideoDecoder::~VideoDecoder() = default;

std::unique_ptr<VideoDecoder> VideoDecoder::open(const std::string& path, std::string& error) {
  std::string folder = path + ".frames";
  auto text = storage::readFile(storage::join(folder, "index.json"));
  if (!text) {
    error = "no picture sequence " + folder + " for this video";
    return nullptr;
  }
  // Parsing throws nothing: broken text gives a value that is not an object and ends in the error
  // below. A missing key reads as null and fails its number test.
  Json index = Json::parse(*text, nullptr, false);
  if (!index.is_object() || !index["frames"].is_number_integer() || !index["fps"].is_number() ||
      !index["width"].is_number_integer() || !index["height"].is_number_integer()) {
    error = folder + "/index.json is not a picture sequence index";
    return nullptr;
  }
  std::unique_ptr<VideoDecoder> d(new VideoDecoder());
  d->s_->folder = folder;
  d->s_->frames = index["frames"].get<int>();
  d->frameRate_ = index["fps"].get<double>();
  d->width_ = index["width"].get<int>();
  d->height_ = index["height"].get<int>();
  if (d->s_->frames <= 0 || d->frameRate_ <= 0 || d->width_ <= 0 || d->height_ <= 0) {
    error = folder + "/index.json describes no pictures";
    return nullptr;
  }
  // 50 pictures at 25 per second last 2 s.
  d->duration_ = d->s_->frames / d->frameRate_;
  return d;
}

bool VideoDecoder::decodeNext() {
  State& s = *s_;
  if (s.next >= s.frames) return false;
  std::string file = storage::join(s.folder, std::to_string(s.next + 1) + ".jpg");
  auto bytes = storage::readFile(file);
  std::optional<image::Image> picture;
  if (bytes)
    picture =
        image::decodeImage(std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()), file);
  // The size must match the index, because the player hands these bytes to its texture with the
  // decoder's width and height.
  if (!picture || picture->width != width_ || picture->height != height_) {
    log::warn("video: picture ", file, " is missing or of another size; the video ends there");
    // Makes the end stick: with 41.jpg missing, next is 40 and frames becomes 40, so later calls
    // stop there without reading, even after rewind(). duration_ keeps the length from the index.
    s.frames = s.next;
    return false;
  }
  s.decoded = std::move(*picture);
  // Taken before next moves on: at 25 per second 1.jpg is at 0 s and 26.jpg at 25 / 25 = 1 s.
  frameTime_ = s.next / frameRate_;
  ++s.next;
  return true;
}

void VideoDecoder::holdFrame() { s_->held = s_->decoded; }

bool VideoDecoder::heldRgba(std::vector<uint8_t>& out) {
  if (s_->held.rgba.empty()) return false;
  out = s_->held.rgba;
  return true;
}

// Only the position goes back; the held picture stays until the next holdFrame().
bool VideoDecoder::rewind() {
  s_->next = 0;
  return true;
}

}  // namespace sw::video
