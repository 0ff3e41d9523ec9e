#include "platform/video/video_player.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/engine/field_sink.h"
#include "platform/engine/log.h"
#include "platform/engine/worker_pool.h"
#include "platform/video/video_decoder.h"

namespace sw::video {

VideoPlayer::VideoPlayer() : texture_(std::make_shared<Texture>()) { showBlack(2, 2); }

VideoPlayer::VideoPlayer(const VideoPlayer& other)
    : Behaviour<VideoPlayer>(other),
      looping_(other.looping_),
      playOnStart_(other.playOnStart_),
      texture_(std::make_shared<Texture>()) {
  showBlack(2, 2);
  if (!other.file_.empty()) setFile(other.file_);
}

VideoPlayer::~VideoPlayer() = default;

void VideoPlayer::showBlack(int width, int height) {
  std::vector<uint8_t> px(size_t(width) * size_t(height) * 4, 0);
  for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
  texture_->setPixels(width, height, std::move(px));
}

namespace {
VideoPlayer::Opening opening = VideoPlayer::Opening::Synchronous;
}  // namespace

void VideoPlayer::setOpening(Opening how) { opening = how; }

void VideoPlayer::setFile(std::string path) {
  file_ = std::move(path);
  playing_ = false;
  time_ = 0;
  ahead_ = false;
  ended_ = false;
  texture_->name = file_;
  decoder_.reset();
  deferred_ = false;
  // A file still opening is dropped: its worker closes it when done.
  opening_ = {};
  if (opening != Opening::Synchronous) {
    showBlack(2, 2);
    // Opened once the page's first frame is done (or when something needs the video sooner): loading FFmpeg
    // beside the main thread would slow that frame.
    deferred_ = true;
    framesBeforeOpening_ = 1;
    return;
  }
  std::string error;
  auto decoder = VideoDecoder::open(file_, error);
  finishOpening(std::move(decoder), error);
}

void VideoPlayer::finishOpening(std::unique_ptr<VideoDecoder> decoder, const std::string& error) {
  decoder_ = std::move(decoder);
  if (!decoder_) {
    log::warn("video: cannot open ", file_, ": ", error, "; the player stays black");
    showBlack(2, 2);
    return;
  }
  showBlack(decoder_->width(), decoder_->height());
  // The first picture is ready before playing starts.
  present(0);
}

void VideoPlayer::beginOpening() {
  if (!deferred_) return;
  deferred_ = false;
  // On the shared worker threads, ahead of their waiting decodes: the page may wait for it.
  opening_ = WorkerPool::shared().run(
      [file = file_] {
        Opened o;
        o.decoder = VideoDecoder::open(file, o.error);
        return o;
      },
      WorkerPool::Priority::Urgent);
}

bool VideoPlayer::adopt(bool wait) {
  if (deferred_) {
    if (!wait) return false;
    beginOpening();
  }
  if (!opening_.valid()) return true;
  if (!wait && opening_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
  Opened o = opening_.get();
  finishOpening(std::move(o.decoder), o.error);
  return true;
}

bool VideoPlayer::isOpen() const {
  const_cast<VideoPlayer*>(this)->adopt(true);
  return decoder_ != nullptr;
}

double VideoPlayer::length() const {
  const_cast<VideoPlayer*>(this)->adopt(true);
  return decoder_ ? decoder_->duration() : 0.0;
}

void VideoPlayer::play() {
  if (!decoder_ && !opening_.valid() && !deferred_) return;
  if (decoder_ && ended_ && time_ >= length()) rewind();
  playing_ = true;
}

void VideoPlayer::pause() { playing_ = false; }

void VideoPlayer::stop() {
  playing_ = false;
  adopt(true);
  if (!decoder_) return;
  rewind();
  present(0);
}

void VideoPlayer::rewind() {
  time_ = 0;
  ended_ = false;
  ahead_ = false;
  if (!decoder_->rewind()) {
    // Some streams do not seek back; opening the file again always does.
    std::string error;
    decoder_ = VideoDecoder::open(file_, error);
    if (!decoder_) log::warn("video: cannot reopen ", file_, ": ", error);
  }
}

void VideoPlayer::onStart() {
  if (playOnStart_) play();
}

void VideoPlayer::onFrame(float dt) {
  if (deferred_ && framesBeforeOpening_-- <= 0) beginOpening();
  if (!playing_) return;
  if (opening_.valid() || deferred_) {
    // The video's clock runs while it opens, so that it shows the picture due when it is taken.
    time_ += dt;
    dt = 0;
    const bool deterministic = opening == Opening::BackgroundDeterministic;
    if (deterministic && time_ < kOpenWait) return;
    if (!adopt(deterministic)) return;
  }
  if (!decoder_) {
    // A video that could not be opened does not play.
    playing_ = false;
    return;
  }
  time_ += dt;
  double len = length();
  if (len > 0 && time_ >= len) {
    if (looping_) {
      double over = std::fmod(time_, len);
      rewind();
      time_ = over;
    } else {
      time_ = len;
      playing_ = false;
    }
  }
  if (!decoder_) return;
  present(time_);
  // A stream that gives no length ends when its pictures run out.
  if (len <= 0 && ended_ && !ahead_) {
    if (looping_) {
      rewind();
      if (decoder_) present(0);
    } else {
      playing_ = false;
    }
  }
}

void VideoPlayer::reportCutShort() {
  // A file cut short keeps its container's length: its pictures stop well before it. Said once a player.
  const double frame = decoder_->frameRate() > 0 ? 1 / decoder_->frameRate() : 0;
  const double last = framesDecoded_ ? decoder_->frameTime() + frame : 0;
  if (reportedCutShort_ || last >= decoder_->duration() - 0.5) return;
  reportedCutShort_ = true;
  log::warn("video: ", file_, " is damaged: its pictures stop at ", last, " s of the ", decoder_->duration(),
            " s it lasts");
}

void VideoPlayer::present(double at) {
  if (!decoder_) return;
  bool show = false;
  for (;;) {
    if (!ahead_) {
      if (ended_ || !decoder_->decodeNext()) {
        if (!ended_) reportCutShort();
        ended_ = true;
        break;
      }
      ahead_ = true;
      framesDecoded_ = true;
    }
    // A little slack so that a frame due exactly now is not put off by rounding.
    if (decoder_->frameTime() > at + 1e-6) break;
    // This frame is due; it is shown unless a later one is due too.
    decoder_->holdFrame();
    show = true;
    ahead_ = false;
  }
  if (show && decoder_->heldRgba(rgba_)) {
    texture_->setPixels(decoder_->width(), decoder_->height(), rgba_);
    ++framesShown_;
  }
  if (ended_ && !looping_ && playing_ && at >= length()) playing_ = false;
}

void VideoPlayer::describe(FieldSink& sink) const {
  sink.field("file", file_);
  sink.field("isPlaying", playing_);
  sink.field("isLooping", looping_);
  sink.field("time", time_);
  sink.field("length", length());
  sink.field("width", texture_->width());
  sink.field("height", texture_->height());
  sink.field("framesShown", framesShown_);
}

}  // namespace sw::video
