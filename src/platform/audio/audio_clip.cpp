/*
 * Turns MP3 data or raw samples into clips and opens readers that deliver their frames. Loading
 * from a path and decoding from memory meet in fromStream, which opens and measures the stream,
 * has its frame chain checked, and then either keeps the encoded source or decodes it at once.
 * openReader later picks a reader by what the clip kept. A source that cannot be opened or
 * measured ends in a log line and an empty clip or silent reader, so callers need no null check.
 */
#include "platform/audio/audio_clip.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/audio/mp3_frames.h"
#include "platform/audio/mp3_stream.h"
#include "platform/engine/log.h"
#include "platform/storage/storage.h"

namespace sw::audio {

namespace {

using detail::Mp3Stream;

class EmptyReader final : public ClipReader {
 public:
  bool seek(int64_t) override { return true; }
  int read(int16_t*, int) override { return 0; }
};

// Keeps a reference, not a share of ownership, so the clip must outlive the reader.
class SampleReader final : public ClipReader {
 public:
  explicit SampleReader(const AudioClip& clip) : clip_(clip) {}
  bool seek(int64_t frame) override {
    pos_ = std::clamp<int64_t>(frame, 0, clip_.frames());
    return true;
  }
  int read(int16_t* out, int frames) override {
    // Near the end the count shrinks: at frame 9000 of 10000 a request for 4096 copies 1000, and
    // the next one copies 0.
    int64_t n = std::clamp<int64_t>(clip_.frames() - pos_, 0, frames);
    size_t ch = size_t(clip_.channels());
    std::memcpy(out, clip_.samples().data() + size_t(pos_) * ch, size_t(n) * ch * sizeof(int16_t));
    pos_ += n;
    return int(n);
  }

 private:
  const AudioClip& clip_;
  int64_t pos_ = 0;
};

// Decodes a streamed clip as it plays; keeps to the length measured when the clip was made.
class StreamReader final : public ClipReader {
 public:
  StreamReader(std::unique_ptr<Mp3Stream> stream, int64_t frames, std::string name)
      : stream_(std::move(stream)), frames_(frames), name_(std::move(name)) {}
  bool seek(int64_t frame) override {
    pos_ = std::clamp<int64_t>(frame, 0, frames_);
    // A failed seek drops the stream for good: later reads give 0 frames, later seeks return
    // false, and the warning is not repeated.
    if (stream_ && !stream_->seek(pos_)) {
      log::warn("audio: cannot seek ", name_, " to frame ", pos_);
      stream_.reset();
    }
    return stream_ != nullptr;
  }
  int read(int16_t* out, int frames) override {
    if (!stream_) return 0;
    int want = int(std::min<int64_t>(frames, frames_ - pos_));
    int got = stream_->read(out, want);
    // A short read without damage is just the end. With damage the frames decoded before it are
    // still returned, and dropping the stream keeps the warning to one.
    if (got < want && stream_->damaged()) {
      log::warn("audio: ", name_, " is damaged at ", double(pos_ + got) / std::max(1, stream_->sampleRate()),
                " s: ", stream_->error());
      stream_.reset();
    }
    pos_ += got;
    return got;
  }

 private:
  std::unique_ptr<Mp3Stream> stream_;
  int64_t frames_;
  std::string name_;
  int64_t pos_ = 0;
};

// Decodes the rest of an open stream into samples; a damaged tail is cut off with a log line.
std::vector<int16_t> decodeAll(Mp3Stream& stream, int64_t expectedFrames, const std::string& name) {
  std::vector<int16_t> out;
  size_t ch = size_t(stream.channels());
  if (expectedFrames > 0) out.reserve(size_t(expectedFrames) * ch);
  std::vector<int16_t> block(4096 * ch);
  for (;;) {
    int got = stream.read(block.data(), 4096);
    out.insert(out.end(), block.begin(), block.begin() + long(size_t(got) * ch));
    // A block is short only when the stream ended or failed: 10000 frames arrive as 4096, 4096 and
    // 1808.
    if (got < 4096) break;
  }
  if (stream.damaged()) {
    // Whole frames decoded (samples over channels), then seconds.
    const size_t decodedFrames = out.size() / ch;
    log::warn("audio: ", name, " is damaged after ", double(decodedFrames) / stream.sampleRate(),
              " s: ", stream.error());
  }
  out.shrink_to_fit();
  return out;
}

// The decoder steps over a broken frame without a word: the damage gets one line when the clip is made.
void reportBrokenFrames(const std::shared_ptr<const std::string>& bytes, const std::string& path,
                        const std::string& name) {
  // The frames are checked in memory: a file of a size no sound of the pack comes near is left unchecked.
  constexpr uint64_t kMaxChecked = 256ull << 20;
  // Owns the file's bytes while data points into them; a clip from memory is checked in place.
  // With no bytes to look at, the check is skipped silently.
  std::optional<std::string> read;
  if (!bytes) read = storage::readFileUpTo(path, kMaxChecked).bytes;
  const std::string* data = bytes ? bytes.get() : read ? &*read : nullptr;
  if (!data) return;
  if (std::string problem = mp3FrameProblem(*data); !problem.empty())
    log::warn("audio: ", name, " is damaged (", problem, "); it plays with a gap or noise there");
}

}  // namespace

AudioClipPtr AudioClip::empty(std::string name) {
  auto clip = std::make_shared<AudioClip>();
  clip->name_ = std::move(name);
  return clip;
}

AudioClipPtr AudioClip::fromSamples(std::vector<int16_t> samples, int sampleRate, int channels,
                                    std::string name) {
  auto clip = std::make_shared<AudioClip>();
  clip->name_ = std::move(name);
  // Rate and channels stay 0 here, so length() is 0 and openReader gives an EmptyReader.
  if (sampleRate <= 0 || channels <= 0) {
    log::warn("audio: ", clip->name_, ": invalid format (", sampleRate, " Hz, ", channels, " channels)");
    return clip;
  }
  clip->sampleRate_ = sampleRate;
  clip->channels_ = channels;
  clip->frames_ = int64_t(samples.size() / size_t(channels));
  // Cuts a trailing partial frame: 7 stereo samples make 3 frames, and the seventh goes.
  // SampleReader relies on exactly frames times channels samples being there.
  samples.resize(size_t(clip->frames_) * size_t(channels));
  clip->samples_ = std::move(samples);
  return clip;
}

AudioClipPtr AudioClip::load(const std::string& path, ClipLoadOptions options) {
  return fromStream(nullptr, path, path, options);
}

AudioClipPtr AudioClip::decode(std::string bytes, std::string name, ClipLoadOptions options) {
  // A streamed clip keeps the data: not the spare room of the buffer it was read into.
  bytes.shrink_to_fit();
  return fromStream(std::make_shared<const std::string>(std::move(bytes)), "", std::move(name), options);
}

AudioClipPtr AudioClip::fromStream(std::shared_ptr<const std::string> bytes, std::string path,
                                   std::string name, ClipLoadOptions options) {
  std::string error;
  auto stream = bytes ? Mp3Stream::openMemory(bytes, error) : Mp3Stream::openFile(path, error);
  int64_t frames = stream ? stream->measure() : -1;
  if (stream && frames <= 0) error = frames == 0 ? "no audio in the stream" : "the stream cannot be measured";
  if (!stream || frames <= 0) {
    log::warn("audio: cannot decode ", name, ": ", error, "; the clip is empty");
    return empty(std::move(name));
  }
  // Has to come before the moves below, which empty bytes, path and name.
  reportBrokenFrames(bytes, path, name);
  auto clip = std::make_shared<AudioClip>();
  clip->name_ = std::move(name);
  clip->sampleRate_ = stream->sampleRate();
  clip->channels_ = stream->channels();
  double seconds = double(frames) / stream->sampleRate();
  // A clip exactly at the limit is still decoded: with the default, 10 s is held as samples and
  // 10.5 s is streamed. A limit of 0 streams every clip that gets here.
  if (options.streamLongerThan >= 0 && seconds > options.streamLongerThan) {
    clip->frames_ = frames;
    // Setting encoded_ or path_ is what makes streamed() true. The stream used for measuring ends
    // here; each reader opens its own.
    if (bytes) {
      clip->encoded_ = std::move(bytes);
    } else {
      clip->path_ = std::move(path);
      clip->fileSize_ = stream->inputSize();
    }
    return clip;
  }
  clip->samples_ = decodeAll(*stream, frames, clip->name_);
  // Counted again from the samples, since a damaged stream can decode to fewer frames than were
  // measured.
  clip->frames_ = int64_t(clip->samples_.size() / size_t(clip->channels_));
  if (clip->frames_ == 0) log::warn("audio: ", clip->name_, " decodes to no samples; the clip is empty");
  return clip;
}

size_t AudioClip::memoryBytes() const {
  return samples_.capacity() * sizeof(int16_t) + (encoded_ ? encoded_->size() : 0);
}

std::unique_ptr<ClipReader> AudioClip::openReader() const {
  if (frames_ == 0) return std::make_unique<EmptyReader>();
  if (!streamed()) return std::make_unique<SampleReader>(*this);
  std::string error;
  std::unique_ptr<Mp3Stream> stream;
  if (encoded_) {
    stream = Mp3Stream::openMemory(encoded_, error);
  } else {
    std::error_code ec;
    // frames_ was measured on the file as it was, so a file of another size is refused instead of
    // being played against a wrong length.
    auto size = std::filesystem::file_size(path_, ec);
    if (ec || int64_t(size) != fileSize_)
      error = "the file changed or went away since it was loaded";
    else
      stream = Mp3Stream::openFile(path_, error);
  }
  // The index of every frame makes seeking exact and quick.
  if (stream && stream->measure() < 0) {
    error = "the stream cannot be measured";
    stream.reset();
  }
  if (!stream) {
    log::warn("audio: cannot stream ", name_, ": ", error, "; it plays silence");
    return std::make_unique<EmptyReader>();
  }
  return std::make_unique<StreamReader>(std::move(stream), frames_, name_);
}

}  // namespace sw::audio
