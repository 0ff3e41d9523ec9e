/*
 * Captures frames from a Video4Linux2 device and turns them into packed 8-bit RGB. open() takes
 * the device through a fixed sequence: capabilities, format, buffers mapped and queued, stream on.
 * grab() then waits for a filled buffer, takes it from the driver, converts or decodes it and
 * queues it again. Errors from the device during capture go through fail(), which sets ended_ so
 * that later calls return false at once.
 */
#include "platform/ar/v4l2_camera.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>

#include "platform/engine/log.h"
#include "platform/image/image_codec.h"

namespace sw::ar {

namespace {

// A signal can interrupt the call; repeating it on EINTR keeps that from looking like a device
// error.
int xioctl(int fd, unsigned long request, void* arg) {
  int r;
  do {
    r = ioctl(fd, request, arg);
  } while (r == -1 && errno == EINTR);
  return r;
}

uint8_t clampByte(int v) { return uint8_t(std::clamp(v, 0, 255)); }

// A frame that does not arrive within this time is reported as missing (the device may be busy).
constexpr int kFrameTimeoutMs = 2000;

}  // namespace

// Four bytes Y0 U Y1 V hold two pixels that share one colour pair; with an odd width the last
// group gives one pixel. Rows start at multiples of bytesPerLine because the driver may pad them.
void yuyvToRgb(const uint8_t* yuyv, size_t bytesPerLine, int width, int height, Image& rgb) {
  if (rgb.width != width || rgb.height != height || rgb.channels != 3) rgb = Image(width, height, 3);
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = yuyv + size_t(y) * bytesPerLine;
    uint8_t* out = rgb.row(y);
    for (int x = 0; x < width; x += 2) {
      // BT.601, studio range, in fixed point (x 256).
      const int u = in[1] - 128, v = in[3] - 128;
      const int dr = 409 * v, dg = -100 * u - 208 * v, db = 516 * u;
      for (int k = 0; k < 2 && x + k < width; ++k) {
        // Adding 128 rounds before the shift. For Y = 235 with neutral colour, 219 * 298 = 65262,
        // plus 128, shifted, gives 255; Y = 16 gives 0.
        const int l = (in[k * 2] - 16) * 298;
        *out++ = clampByte((l + dr + 128) >> 8);
        *out++ = clampByte((l + dg + 128) >> 8);
        *out++ = clampByte((l + db + 128) >> 8);
      }
      in += 4;
    }
  }
}

std::unique_ptr<V4l2Camera> V4l2Camera::open(const std::string& path, int width, int height,
                                             std::string& error) {
  // Owned from here on, so each early return runs the destructor, which releases what the members
  // have recorded so far.
  std::unique_ptr<V4l2Camera> cam(new V4l2Camera());
  cam->path_ = path;
  // Non-blocking, so that taking a frame can answer EAGAIN instead of hanging; the waiting is done
  // by poll() in grab().
  cam->fd_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (cam->fd_ < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  v4l2_capability cap{};
  if (xioctl(cam->fd_, VIDIOC_QUERYCAP, &cap) < 0) {
    error = "not a video device";
    return nullptr;
  }
  // capabilities covers the whole physical device, device_caps just the node that was opened.
  const uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
  if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING)) {
    error = "not a streaming capture device";
    return nullptr;
  }
  // YUYV first (no decoding); Motion-JPEG for cameras that offer nothing else at this size.
  v4l2_format fmt{};
  bool formatSet = false;
  for (uint32_t pixelFormat : {uint32_t(V4L2_PIX_FMT_YUYV), uint32_t(V4L2_PIX_FMT_MJPEG)}) {
    // The driver writes its own choice into fmt, so each try starts again from the requested size.
    fmt = {};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = uint32_t(std::max(1, width));
    fmt.fmt.pix.height = uint32_t(std::max(1, height));
    fmt.fmt.pix.pixelformat = pixelFormat;
    fmt.fmt.pix.field = V4L2_FIELD_NONE;
    // The call can succeed with another pixel format put in place of the requested one, hence the
    // comparison.
    if (xioctl(cam->fd_, VIDIOC_S_FMT, &fmt) == 0 && fmt.fmt.pix.pixelformat == pixelFormat) {
      formatSet = true;
      break;
    }
  }
  if (!formatSet) {
    error = "offers neither YUYV nor Motion-JPEG frames";
    return nullptr;
  }
  cam->width_ = int(fmt.fmt.pix.width);
  cam->height_ = int(fmt.fmt.pix.height);
  cam->format_ = fmt.fmt.pix.pixelformat;
  // At least two bytes per pixel, also when the driver reports 0, as it may for compressed
  // formats.
  cam->bytesPerLine_ = std::max<size_t>(fmt.fmt.pix.bytesperline, size_t(cam->width_) * 2);

  v4l2_requestbuffers req{};
  req.count = 4;
  req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  req.memory = V4L2_MEMORY_MMAP;
  if (xioctl(cam->fd_, VIDIOC_REQBUFS, &req) < 0 || req.count < 2) {
    error = "cannot get frame buffers";
    return nullptr;
  }
  // The driver may grant more buffers than requested; buffers_ has room for four.
  cam->bufferCount_ = int(std::min<uint32_t>(req.count, 4));
  for (int i = 0; i < cam->bufferCount_; ++i) {
    v4l2_buffer buf{};
    buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buf.memory = V4L2_MEMORY_MMAP;
    buf.index = uint32_t(i);
    if (xioctl(cam->fd_, VIDIOC_QUERYBUF, &buf) < 0) {
      error = "cannot map frame buffers";
      return nullptr;
    }
    void* p = mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, cam->fd_, buf.m.offset);
    if (p == MAP_FAILED) {
      error = "cannot map frame buffers";
      return nullptr;
    }
    // Recorded before queueing, so that the destructor unmaps it if that fails.
    cam->buffers_[i] = {p, buf.length};
    if (xioctl(cam->fd_, VIDIOC_QBUF, &buf) < 0) {
      error = "cannot queue frame buffers";
      return nullptr;
    }
  }
  v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (xioctl(cam->fd_, VIDIOC_STREAMON, &type) < 0) {
    error = std::string("cannot start streaming: ") + std::strerror(errno);
    return nullptr;
  }
  cam->streaming_ = true;
  return cam;
}

V4l2Camera::~V4l2Camera() {
  // Streaming stops before the buffers the device writes to are unmapped.
  if (streaming_) {
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    xioctl(fd_, VIDIOC_STREAMOFF, &type);
  }
  for (int i = 0; i < bufferCount_; ++i)
    if (buffers_[i].start) munmap(buffers_[i].start, buffers_[i].length);
  if (fd_ >= 0) ::close(fd_);
}

bool V4l2Camera::fail(const std::string& what) {
  ended_ = true;
  log::info("camera: ", describe(), " stopped delivering frames (", what, ")");
  return false;
}

// A timeout, EAGAIN or a damaged frame costs one call and the next one tries again; other device
// errors end the camera.
bool V4l2Camera::grab(Image& rgb) {
  if (ended_) return false;
  pollfd p{fd_, POLLIN, 0};
  int r;
  do {
    r = poll(&p, 1, kFrameTimeoutMs);
  } while (r == -1 && errno == EINTR);
  if (r == 0) {
    log::debug("camera: ", describe(), ": no frame within ", kFrameTimeoutMs, " ms");
    return false;
  }
  if (r < 0) return fail(std::strerror(errno));
  v4l2_buffer buf{};
  buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  buf.memory = V4L2_MEMORY_MMAP;
  if (xioctl(fd_, VIDIOC_DQBUF, &buf) < 0) {
    if (errno == EAGAIN) return false;
    return fail(std::strerror(errno));
  }
  bool ok = false;
  if (buf.index < uint32_t(bufferCount_) && !(buf.flags & V4L2_BUF_FLAG_ERROR)) {
    const auto* data = static_cast<const uint8_t*>(buffers_[buf.index].start);
    const size_t used = std::min<size_t>(buf.bytesused, buffers_[buf.index].length);
    // The last row may come without padding. At 640 x 480 with 1280 bytes per line, 1280 * 479 +
    // 1280 = 614400 bytes are needed; a shorter frame is dropped.
    if (format_ == V4L2_PIX_FMT_YUYV && used >= bytesPerLine_ * size_t(height_ - 1) + size_t(width_) * 2) {
      yuyvToRgb(data, bytesPerLine_, width_, height_, rgb);
      ok = true;
    } else if (format_ == V4L2_PIX_FMT_MJPEG && used > 0) {
      // The JPEG library fills in the standard Huffman tables that Motion-JPEG frames leave out.
      if (auto img = image::decodeImage(std::span(data, used), describe())) {
        if (rgb.width != img->width || rgb.height != img->height || rgb.channels != 3)
          rgb = Image(img->width, img->height, 3);
        const size_t n = size_t(img->width) * size_t(img->height);
        for (size_t i = 0; i < n; ++i) std::memcpy(&rgb.pixels[i * 3], &img->rgba[i * 4], 3);
        ok = true;
      }
    }
  }
  // The buffer goes back to the device whatever became of its frame.
  if (xioctl(fd_, VIDIOC_QBUF, &buf) < 0) return fail(std::strerror(errno));
  return ok;
}

}  // namespace sw::ar
