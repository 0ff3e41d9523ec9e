#include "platform/video/video_decoder.h"

#include <cstring>
#include <mutex>

#include "platform/storage/storage.h"
#include "platform/video/ffmpeg_library.h"

namespace sw::video {

namespace {
// The library's functions; loaded by VideoDecoder::open before any decoder exists.
const FfmpegLibrary& ff() {
  std::string unused;
  return *ffmpeg(unused);
}
}  // namespace

struct VideoDecoder::State {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVFrame* frame = nullptr;
  AVFrame* held = nullptr;
  bool hasHeld = false;
  AVPacket* packet = nullptr;
  SwsContext* scaler = nullptr;
  // The converter's own output: its vector code writes whole blocks of pixels, past the end of short rows,
  // so it gets aligned rows and a spare one, and the picture is copied out of it.
  uint8_t* scaled = nullptr;
  int scaledStride = 0;
  int stream = -1;
  double timeBase = 0;
  int64_t startPts = 0;
  bool inputDone = false;
  ~State() {
    ff().av_free(scaled);
    ff().sws_freeContext(scaler);
    ff().av_packet_free(&packet);
    ff().av_frame_free(&frame);
    ff().av_frame_free(&held);
    ff().avcodec_free_context(&codec);
    ff().avformat_close_input(&format);
  }
};

namespace {
std::string avError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  ff().av_strerror(code, text, sizeof text);
  return text;
}
}  // namespace

VideoDecoder::VideoDecoder() : s_(std::make_unique<State>()) {}
VideoDecoder::~VideoDecoder() = default;

std::unique_ptr<VideoDecoder> VideoDecoder::open(const std::string& path, std::string& error) {
  std::string loadError;
  if (!ffmpeg(loadError)) {
    error = loadError;
    return nullptr;
  }
  static std::once_flag quiet;
  std::call_once(quiet, [] { ff().av_log_set_level(AV_LOG_ERROR); });
  if (!storage::isRegularFile(path)) {
    error = "not a regular file";
    return nullptr;
  }
  std::unique_ptr<VideoDecoder> d(new VideoDecoder());
  State& s = *d->s_;
  // Videos are files of the application: no network or other protocols, whatever the path looks like.
  AVDictionary* options = nullptr;
  ff().av_dict_set(&options, "protocol_whitelist", "file", 0);
  // Video containers and streams only: FFmpeg would also take text or a picture for a video.
  ff().av_dict_set(&options, "format_whitelist", "mov,mp4,matroska,webm,avi,mpeg,mpegts,ogg,h264,hevc,m4v",
                   0);
  int rc = ff().avformat_open_input(&s.format, path.c_str(), nullptr, &options);
  ff().av_dict_free(&options);
  if (rc < 0) {
    error = avError(rc);
    return nullptr;
  }
  if ((rc = ff().avformat_find_stream_info(s.format, nullptr)) < 0) {
    error = avError(rc);
    return nullptr;
  }
  const AVCodec* codec = nullptr;
  s.stream = ff().av_find_best_stream(s.format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  // The cover picture of a sound file is no video.
  if (s.stream < 0 || !codec || (s.format->streams[s.stream]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
    error = "no video stream";
    return nullptr;
  }
  AVStream* st = s.format->streams[s.stream];
  s.codec = ff().avcodec_alloc_context3(codec);
  if (!s.codec || ff().avcodec_parameters_to_context(s.codec, st->codecpar) < 0) {
    error = "cannot set up the decoder";
    return nullptr;
  }
  // One thread: frames come out as soon as their packet is in, the same way on every run.
  s.codec->thread_count = 1;
  if ((rc = ff().avcodec_open2(s.codec, codec, nullptr)) < 0) {
    error = avError(rc);
    return nullptr;
  }
  if (s.codec->width <= 0 || s.codec->height <= 0) {
    error = "the video has no picture size";
    return nullptr;
  }
  s.frame = ff().av_frame_alloc();
  s.held = ff().av_frame_alloc();
  s.packet = ff().av_packet_alloc();
  s.timeBase = av_q2d(st->time_base);
  s.startPts = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
  d->width_ = s.codec->width;
  d->height_ = s.codec->height;
  AVRational rate = ff().av_guess_frame_rate(s.format, st, nullptr);
  d->frameRate_ = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 25.0;
  if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
    d->duration_ = double(st->duration) * s.timeBase;
  else if (s.format->duration > 0)
    d->duration_ = double(s.format->duration) / AV_TIME_BASE;
  return d;
}

bool VideoDecoder::decodeNext() {
  State& s = *s_;
  for (;;) {
    int rc = ff().avcodec_receive_frame(s.codec, s.frame);
    if (rc == 0) {
      int64_t pts = s.frame->best_effort_timestamp;
      frameTime_ =
          pts == AV_NOPTS_VALUE ? frameTime_ + 1.0 / frameRate_ : double(pts - s.startPts) * s.timeBase;
      return true;
    }
    if (rc == AVERROR_EOF) return false;
    if (rc != AVERROR(EAGAIN)) return false;
    if (s.inputDone) return false;
    // Feed the next packet of our stream; at the end, drain the decoder.
    for (;;) {
      rc = ff().av_read_frame(s.format, s.packet);
      if (rc < 0) {
        s.inputDone = true;
        ff().avcodec_send_packet(s.codec, nullptr);
        break;
      }
      bool ours = s.packet->stream_index == s.stream;
      if (ours) rc = ff().avcodec_send_packet(s.codec, s.packet);
      ff().av_packet_unref(s.packet);
      // A damaged packet is skipped; the decoder picks up at the next good one.
      if (ours) break;
    }
  }
}

void VideoDecoder::holdFrame() {
  State& s = *s_;
  ff().av_frame_unref(s.held);
  ff().av_frame_move_ref(s.held, s.frame);
  s.hasHeld = true;
}

bool VideoDecoder::heldRgba(std::vector<uint8_t>& out) {
  State& s = *s_;
  if (!s.hasHeld) return false;
  AVFrame* f = s.held;
  s.scaler = ff().sws_getCachedContext(s.scaler, f->width, f->height, AVPixelFormat(f->format), width_,
                                       height_, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!s.scaler) return false;
  const size_t row = size_t(width_) * 4;
  if (!s.scaled) {
    s.scaledStride = int((row + 63) / 64 * 64);
    s.scaled = static_cast<uint8_t*>(ff().av_malloc(size_t(s.scaledStride) * size_t(height_ + 1)));
    if (!s.scaled) return false;
  }
  uint8_t* dst[4] = {s.scaled, nullptr, nullptr, nullptr};
  int dstStride[4] = {s.scaledStride, 0, 0, 0};
  ff().sws_scale(s.scaler, f->data, f->linesize, 0, f->height, dst, dstStride);
  out.resize(row * size_t(height_));
  for (int y = 0; y < height_; ++y)
    std::memcpy(out.data() + row * size_t(y), s.scaled + size_t(s.scaledStride) * size_t(y), row);
  return true;
}

bool VideoDecoder::rewind() {
  State& s = *s_;
  int rc = ff().av_seek_frame(s.format, s.stream, s.startPts, AVSEEK_FLAG_BACKWARD);
  ff().avcodec_flush_buffers(s.codec);
  ff().av_frame_unref(s.held);
  s.hasHeld = false;
  s.inputDone = false;
  frameTime_ = 0;
  return rc >= 0;
}

}  // namespace sw::video
