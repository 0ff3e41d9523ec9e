// FFmpeg's functions, loaded the first time a video is opened rather than when the process starts: its
// libraries bring about 85 more shared libraries (codecs, network protocols, disc readers) that a run
// without video never needs. Backend-private (includes FFmpeg's headers).
#pragma once
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <string>

namespace sw::video {

// Each function FFmpeg gives the decoder, from the library that holds it.
#define SW_FFMPEG_FUNCTIONS(X)              \
  X(avutil, av_log_set_level)               \
  X(avutil, av_dict_set)                    \
  X(avutil, av_dict_free)                   \
  X(avutil, av_strerror)                    \
  X(avutil, av_frame_alloc)                 \
  X(avutil, av_frame_free)                  \
  X(avutil, av_frame_unref)                 \
  X(avutil, av_frame_move_ref)              \
  X(avutil, av_malloc)                      \
  X(avutil, av_free)                        \
  X(avcodec, av_packet_alloc)               \
  X(avcodec, av_packet_free)                \
  X(avcodec, av_packet_unref)               \
  X(avcodec, avcodec_alloc_context3)        \
  X(avcodec, avcodec_free_context)          \
  X(avcodec, avcodec_parameters_to_context) \
  X(avcodec, avcodec_open2)                 \
  X(avcodec, avcodec_send_packet)           \
  X(avcodec, avcodec_receive_frame)         \
  X(avcodec, avcodec_flush_buffers)         \
  X(avformat, avformat_open_input)          \
  X(avformat, avformat_close_input)         \
  X(avformat, avformat_find_stream_info)    \
  X(avformat, av_find_best_stream)          \
  X(avformat, av_guess_frame_rate)          \
  X(avformat, av_read_frame)                \
  X(avformat, av_seek_frame)                \
  X(swscale, sws_getCachedContext)          \
  X(swscale, sws_scale)                     \
  X(swscale, sws_freeContext)

struct FfmpegLibrary {
// NOLINTNEXTLINE(bugprone-macro-parentheses): name is a declarator, not an expression
#define SW_FFMPEG_POINTER(lib, name) decltype(&::name) name = nullptr;
  SW_FFMPEG_FUNCTIONS(SW_FFMPEG_POINTER)
#undef SW_FFMPEG_POINTER
};

// The loaded functions (loaded once, by the first caller; thread-safe), or none with error set when the
// libraries or one of the functions cannot be found.
const FfmpegLibrary* ffmpeg(std::string& error);

}  // namespace sw::video
