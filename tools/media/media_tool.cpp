/*
 * Probes one media file, trying the video decoder first and the audio loader only when that fails,
 * then prints what it found as "key: value" lines on stdout. Usage and decoding errors go to
 * stderr with a nonzero status, so stdout holds results only.
 */
#include "media/media_tool.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/audio/audio_clip.h"
#include "platform/video/video_decoder.h"

namespace sw::tool {

namespace {
int usage() {
  std::fprintf(stderr, "usage: storywall-tool media probe FILE\n");
  return 2;
}
}  // namespace

int mediaToolMain(int argc, char** argv) {
  // argv[0] is the subcommand's own name, so argc is 3 for "probe" and one FILE.
  if (argc != 3 || std::strcmp(argv[1], "probe") != 0) return usage();
  std::string path = argv[2];
  std::string videoError;
  // MP3 files hold no video stream, so a file that opens as video is one.
  if (auto video = video::VideoDecoder::open(path, videoError)) {
    std::printf("file: %s\nkind: video\nwidth: %d\nheight: %d\nframe rate: %.3f\nlength: %.6f s\n",
                path.c_str(), video->width(), video->height(), video->frameRate(), video->duration());
    return 0;
  }
  auto clip = audio::AudioClip::load(path);
  // A clip without frames counts as undecodable.
  if (clip->frames() == 0) {
    std::fprintf(stderr, "media probe: %s decodes neither as MP3 audio nor as video\n", path.c_str());
    return 1;
  }
  std::printf("file: %s\nkind: audio\nlength: %.6f s\nrate: %d Hz\nchannels: %d\nframes: %lld\nstorage: %s\n",
              path.c_str(), clip->exactLength(), clip->sampleRate(), clip->channels(),
              static_cast<long long>(clip->frames()), clip->streamed() ? "streamed" : "decoded");
  return 0;
}

}  // namespace sw::tool
