// The MP3 decoder behind audio clips: one mpg123 handle reading MP3 data from memory or from a file.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace sw::audio::detail {

class Mp3Stream {
 public:
  // Opens MP3 data and reads its first frame; null, with error set, when it holds no MP3 audio.
  static std::unique_ptr<Mp3Stream> openMemory(std::shared_ptr<const std::string> bytes, std::string& error);
  static std::unique_ptr<Mp3Stream> openFile(const std::string& path, std::string& error);
  ~Mp3Stream();
  Mp3Stream(const Mp3Stream&) = delete;
  Mp3Stream& operator=(const Mp3Stream&) = delete;

  int sampleRate() const { return sampleRate_; }
  int channels() const { return channels_; }
  // Exact frames per channel, encoder delay and padding removed; scans the whole stream (headers only)
  // and leaves the stream at frame 0. Negative when the length cannot be found.
  int64_t measure();
  // Decodes up to `frames` frames into out; returns the frames decoded, 0 at the end or on damage
  // (then damaged() is true and error() tells why).
  int read(int16_t* out, int frames);
  bool seek(int64_t frame);
  bool damaged() const { return damaged_; }
  const std::string& error() const { return error_; }
  // Total size of the encoded data in bytes.
  int64_t inputSize() const;

  struct Io;

 private:
  Mp3Stream() = default;
  static std::unique_ptr<Mp3Stream> open(std::unique_ptr<Io> io, std::string& error);

  void* handle_ = nullptr;
  std::unique_ptr<Io> io_;
  int sampleRate_ = 0;
  int channels_ = 0;
  bool damaged_ = false;
  std::string error_;
};

}  // namespace sw::audio::detail
