// The decoder behind the video player: the first video stream of a file, frame after frame, as RGBA.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sw::video {

class VideoDecoder {
 public:
  // Null, with error set, when the file cannot be opened or holds no decodable video.
  static std::unique_ptr<VideoDecoder> open(const std::string& path, std::string& error);
  ~VideoDecoder();
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  // Seconds from the first frame to the end of the last one.
  double duration() const { return duration_; }
  double frameRate() const { return frameRate_; }

  // Decodes the next frame; false at the end of the stream (or when it is damaged beyond that point).
  bool decodeNext();
  // Time of the frame decodeNext() produced, in seconds from the start of the video.
  double frameTime() const { return frameTime_; }
  // Keeps the frame decodeNext() produced as the one to show, so that decoding can go on past it.
  void holdFrame();
  // Converts the held frame into RGBA rows, top row first (width × height × 4 bytes); false without one.
  bool heldRgba(std::vector<uint8_t>& out);
  // Back to the first frame; the next decodeNext() gives it.
  bool rewind();

 private:
  struct State;
  VideoDecoder();
  std::unique_ptr<State> s_;
  int width_ = 0;
  int height_ = 0;
  double duration_ = 0;
  double frameRate_ = 0;
  double frameTime_ = 0;
};

}  // namespace sw::video
