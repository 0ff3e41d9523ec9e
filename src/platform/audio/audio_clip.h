// Audio clips: sound decoded from MP3 (or given as samples) with its exact length; short clips are held as
// 16-bit samples, long ones (story narrations) stay encoded and are decoded while they play.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sw::audio {

// Reads the interleaved 16-bit frames of one clip from any frame on; each playing source has its own.
class ClipReader {
 public:
  virtual ~ClipReader() = default;
  // Moves to a frame (clamped to the clip); false when the data can no longer be read there.
  virtual bool seek(int64_t frame) = 0;
  // Reads up to `frames` frames (channels() samples each) into out; returns the frames read, 0 at the end.
  virtual int read(int16_t* out, int frames) = 0;
};

class AudioClip;
using AudioClipPtr = std::shared_ptr<const AudioClip>;

struct ClipLoadOptions {
  // Clips longer than this (seconds) are streamed; shorter ones are decoded once. Negative: always decode.
  double streamLongerThan = 10.0;
};

class AudioClip {
 public:
  // The MP3 file at path. A missing or undecodable file gives a clip of length 0 and a log line.
  static AudioClipPtr load(const std::string& path, ClipLoadOptions options = {});
  // MP3 data in memory (a downloaded asset); name is shown in logs and snapshots.
  static AudioClipPtr decode(std::string bytes, std::string name, ClipLoadOptions options = {});
  // Interleaved samples given directly (generated sounds, tests).
  static AudioClipPtr fromSamples(std::vector<int16_t> samples, int sampleRate, int channels,
                                  std::string name);
  // A clip of length 0.
  static AudioClipPtr empty(std::string name);

  const std::string& name() const { return name_; }
  // Seconds, as the application reads it.
  float length() const { return float(exactLength()); }
  double exactLength() const { return sampleRate_ > 0 ? double(frames_) / sampleRate_ : 0.0; }
  // Frames per channel.
  int64_t frames() const { return frames_; }
  int sampleRate() const { return sampleRate_; }
  int channels() const { return channels_; }
  bool streamed() const { return encoded_ != nullptr || !path_.empty(); }
  // Bytes this clip holds (samples or encoded data); a file-backed stream holds none.
  size_t memoryBytes() const;
  // Decoded samples (empty for a streamed clip).
  const std::vector<int16_t>& samples() const { return samples_; }

  // A new reader at frame 0; never null (a reader of an empty clip reads nothing).
  std::unique_ptr<ClipReader> openReader() const;

  AudioClip(const AudioClip&) = delete;
  AudioClip& operator=(const AudioClip&) = delete;
  AudioClip() = default;

 private:
  static AudioClipPtr fromStream(std::shared_ptr<const std::string> bytes, std::string path, std::string name,
                                 ClipLoadOptions options);

  std::string name_;
  int64_t frames_ = 0;
  int sampleRate_ = 0;
  int channels_ = 0;
  std::vector<int16_t> samples_;
  // Streamed from memory: the MP3 data.
  std::shared_ptr<const std::string> encoded_;
  // Streamed from a file: its path and the size it had when the clip was measured.
  std::string path_;
  int64_t fileSize_ = 0;
};

}  // namespace sw::audio
