/*
 * Renders a still view of one wallpaper picture through the virtual camera and writes it as an
 * uncompressed Y4M video. Arguments are checked first, then the target's picture, and the output
 * file is opened only once the camera has found the target. After the stream header, each turn of
 * the loop grabs an RGB frame into one reused image and hands it to the converter, which appends
 * the frame to the file. The exit status is 2 for bad arguments and 1 for a failure while working.
 */
#include "ar/camera_clip_tool.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ar/image.h"
#include "platform/ar/virtual_camera.h"

namespace sw::tool {
namespace {

const char* kUsage =
    "usage: storywall-tool camera-clip --pictures DIR --target T --out FILE.y4m [--distance D] [--frames N]\n"
    "                                  [--size WxH] [--fps N]\n"
    "The virtual camera looking squarely at target T (0 to 9) of the pictures in DIR (0.jpg ... 9.jpg) from "
    "D\n"
    "target widths (default 1.2), N frames (default 60) of W x H (default 360x640) as a YUV 4:2:0 Y4M "
    "clip.\n";

uint8_t clamp255(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// BT.601 limited range, as the capture pipelines that read Y4M expect it.
void writeFrame(std::FILE* f, const ar::Image& rgb) {
  int w = rgb.width, h = rgb.height;
  std::vector<uint8_t> y(size_t(w) * h), u(size_t(w / 2) * (h / 2)), v(size_t(w / 2) * (h / 2));
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const uint8_t* p = rgb.row(j) + i * 3;
      // Integer weights over 256, with 128 added to round: white gives (220 * 255 + 128) >> 8 =
      // 219, plus 16 is 235, and black gives 16.
      y[size_t(j) * w + i] = clamp255(((66 * p[0] + 129 * p[1] + 25 * p[2] + 128) >> 8) + 16);
    }
  for (int j = 0; j < h / 2; ++j)
    for (int i = 0; i < w / 2; ++i) {
      int r = 0, g = 0, b = 0;
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          const uint8_t* p = rgb.row(j * 2 + dy) + (i * 2 + dx) * 3;
          r += p[0];
          g += p[1];
          b += p[2];
        }
      r /= 4, g /= 4, b /= 4;
      // The weights of each chroma formula add up to 0, so any grey gives exactly 128 in both
      // planes.
      u[size_t(j) * (w / 2) + i] = clamp255(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
      v[size_t(j) * (w / 2) + i] = clamp255(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
    }
  // Each frame is its marker, then the full Y plane, then the quarter-size U and V planes: 230400
  // + 57600 + 57600 bytes at 360x640. Readers find the next frame by these sizes alone, so neither
  // order nor length may change.
  std::fputs("FRAME\n", f);
  std::fwrite(y.data(), 1, y.size(), f);
  std::fwrite(u.data(), 1, u.size(), f);
  std::fwrite(v.data(), 1, v.size(), f);
}

}  // namespace

int cameraClipToolMain(int argc, char** argv) {
  std::string pictures, out;
  int target = -1, frames = 60, width = 360, height = 640, fps = 30;
  float distance = 1.2f;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool more = i + 1 < argc;
    if (a == "--pictures" && more) {
      pictures = argv[++i];
    } else if (a == "--out" && more) {
      out = argv[++i];
    } else if (a == "--target" && more) {
      target = std::atoi(argv[++i]);
    } else if (a == "--distance" && more) {
      distance = float(std::atof(argv[++i]));
    } else if (a == "--frames" && more) {
      frames = std::atoi(argv[++i]);
    } else if (a == "--fps" && more) {
      // The size is parsed inside the condition, so that a malformed one falls through to the
      // usage text.
      fps = std::atoi(argv[++i]);
    } else if (a == "--size" && more && std::sscanf(argv[i + 1], "%dx%d", &width, &height) == 2) {
      ++i;
    } else {
      std::fputs(kUsage, a == "--help" ? stdout : stderr);
      return a == "--help" ? 0 : 2;
    }
  }
  // Odd sizes are refused because the chroma planes halve both sides. Writing the distance test as
  // a negation also refuses NaN, which atof can return.
  if (pictures.empty() || out.empty() || target < 0 || target > 9 || frames < 1 || frames > 10000 ||
      fps < 1 || width < 16 || height < 16 || width % 2 || height % 2 || width > 4096 || height > 4096 ||
      !(distance > 0)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // Without the character's picture the camera would film a blank wall: a clip no tracker finds anything in.
  std::string picture = pictures + "/" + std::to_string(target) + ".jpg";
  auto image = ar::readImageFile(picture);
  std::string why;
  if (!image || !ar::isUsableTargetPicture(*image, &why)) {
    std::fprintf(stderr, "camera-clip: no usable picture %s%s%s\n", picture.c_str(), why.empty() ? "" : ": ",
                 why.c_str());
    return 1;
  }
  auto camera = ar::VirtualCamera::fromFolder(pictures, width, height);
  if (!camera->lookAtTarget(target, distance)) {
    std::fprintf(stderr, "camera-clip: no target %d\n", target);
    return 1;
  }
  // Opening with "wb" empties an existing file, so this waits until the picture and the target
  // have passed.
  std::FILE* f = std::fopen(out.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "camera-clip: cannot write %s\n", out.c_str());
    return 1;
  }
  std::fprintf(f, "YUV4MPEG2 W%d H%d F%d:1 Ip A1:1 C420jpeg\n", width, height, fps);
  ar::Image rgb;
  for (int n = 0; n < frames; ++n) {
    if (!camera->grab(rgb)) {
      std::fprintf(stderr, "camera-clip: the virtual camera gave no frame\n");
      std::fclose(f);
      return 1;
    }
    writeFrame(f, rgb);
  }
  // Closing flushes what is still buffered, so a failed last write shows here.
  bool ok = std::fclose(f) == 0;
  if (!ok) std::fprintf(stderr, "camera-clip: cannot write %s\n", out.c_str());
  return ok ? 0 : 1;
}

}  // namespace sw::tool
