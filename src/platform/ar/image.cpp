/*
 * Converts between encoded picture bytes, the plain Image struct and OpenCV matrices. Decoding
 * goes through RGBA and is then reduced to RGB or gray; encoding widens the picture to RGBA first.
 * The matrices made here are mostly views on an Image's or vector's own bytes, so OpenCV writes
 * its result straight into the buffer that is returned.
 */
#include "platform/ar/image.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <opencv2/imgproc.hpp>

#include "platform/ar/cv_image.h"
#include "platform/engine/log.h"
#include "platform/image/image_codec.h"
#include "platform/storage/storage.h"

namespace sw::ar {

// The result owns its pixels even for one channel, where a plain return would share memory with
// the caller's view.
cv::Mat grayOf(const cv::Mat& m) {
  if (m.channels() == 1) return m.clone();
  cv::Mat g;
  cv::cvtColor(m, g, m.channels() == 3 ? cv::COLOR_RGB2GRAY : cv::COLOR_RGBA2GRAY);
  return g;
}

std::optional<Image> decodeImage(std::string_view bytes, bool gray, const std::string& what) {
  if (bytes.empty()) return std::nullopt;
  auto rgba = image::decodeImage(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                                 what, kPictureLimits);
  if (!rgba) return std::nullopt;
  Image out(rgba->width, rgba->height, gray ? 1 : 3);
  cv::Mat src(rgba->height, rgba->width, CV_8UC4, rgba->rgba.data());
  // dst already has the size and type that cvtColor will produce, so OpenCV writes into
  // out.pixels; a mismatch would make it allocate its own buffer and leave out black.
  cv::Mat dst(out.height, out.width, gray ? CV_8UC1 : CV_8UC3, out.pixels.data());
  cv::cvtColor(src, dst, gray ? cv::COLOR_RGBA2GRAY : cv::COLOR_RGBA2RGB);
  return out;
}

std::optional<Image> readImageFile(const std::string& path, bool gray) {
  auto bytes = storage::readFile(path);
  if (!bytes) {
    log::warn("image: cannot open ", path);
    return std::nullopt;
  }
  return decodeImage(*bytes, gray, path);
}

bool isUsableTargetPicture(const Image& image, std::string* why) {
  // Stores the reason only if the caller passed a place for it, and gives false so that each check
  // can return it directly.
  auto refuse = [&](std::string reason) {
    if (why) *why = std::move(reason);
    return false;
  };
  if (image.empty()) return refuse("no picture");
  int shortSide = std::min(image.width, image.height), longSide = std::max(image.width, image.height);
  if (shortSide < kMinTargetSide)
    return refuse(std::to_string(image.width) + "x" + std::to_string(image.height) + " is smaller than " +
                  std::to_string(kMinTargetSide) + " px on a side");
  // Compared without division, so no rounding comes in: with a limit of 4, 400x100 passes and
  // 401x100 is refused.
  if (longSide > kMaxTargetAspect * shortSide)
    return refuse(std::to_string(image.width) + "x" + std::to_string(image.height) + " is longer than " +
                  std::to_string(kMaxTargetAspect) + ":1");
  return true;
}

std::string encodeJpeg(const Image& image, int quality) {
  if (image.empty()) return {};
  auto rgba = toRgba(image);
  auto out = image::encodeJpeg(image.width, image.height, rgba, quality);
  return std::string(out.begin(), out.end());
}

std::string encodePng(const Image& image) {
  if (image.empty()) return {};
  auto rgba = toRgba(image);
  auto out = image::encodePng(image.width, image.height, rgba);
  return std::string(out.begin(), out.end());
}

bool writeImageFile(const std::string& path, const Image& image) {
  auto dot = path.find_last_of('.');
  std::string ext = dot == std::string::npos ? "" : path.substr(dot);
  for (auto& ch : ext) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  // Only .png selects PNG; a missing or different extension gives JPEG.
  std::string bytes = (ext == ".png") ? encodePng(image) : encodeJpeg(image, 92);
  // The encoders answer with an empty string for an empty picture, so no empty file is written
  // over an existing one.
  if (bytes.empty()) return false;
  return storage::writeFileAtomic(path, bytes);
}

Image toGray(const Image& image) {
  if (image.channels == 1) return image;
  return fromMat(grayOf(asMat(image)));
}

// Expects 1, 3 or 4 channels, with pixels filled to match the size.
std::vector<uint8_t> toRgba(const Image& image) {
  std::vector<uint8_t> out(size_t(image.width) * size_t(image.height) * 4);
  cv::Mat dst(image.height, image.width, CV_8UC4, out.data());
  cv::Mat src = asMat(image);
  if (image.channels == 1)
    cv::cvtColor(src, dst, cv::COLOR_GRAY2RGBA);
  else if (image.channels == 3)
    cv::cvtColor(src, dst, cv::COLOR_RGB2RGBA);
  else
    src.copyTo(dst);
  return out;
}

}  // namespace sw::ar
