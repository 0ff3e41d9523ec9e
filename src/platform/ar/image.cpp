#include "platform/ar/image.h"

#include <cctype>
#include <cstring>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/ar/ar_files.h"
#include "platform/ar/cv_image.h"
#include "platform/engine/log.h"

namespace sw::ar {

cv::Mat grayOf(const cv::Mat& m) {
  if (m.channels() == 1) return m.clone();
  cv::Mat g;
  cv::cvtColor(m, g, m.channels() == 3 ? cv::COLOR_RGB2GRAY : cv::COLOR_RGBA2GRAY);
  return g;
}

std::optional<Image> decodeImage(std::string_view bytes, bool gray) {
  if (bytes.empty()) return std::nullopt;
  cv::Mat buf(1, int(bytes.size()), CV_8UC1, const_cast<char*>(bytes.data()));
  cv::Mat decoded;
  try {
    decoded = cv::imdecode(buf, gray ? cv::IMREAD_GRAYSCALE : cv::IMREAD_COLOR);
  } catch (const cv::Exception& e) {
    log::debug("decodeImage: ", e.what());
    return std::nullopt;
  }
  if (decoded.empty()) return std::nullopt;
  if (!gray) cv::cvtColor(decoded, decoded, cv::COLOR_BGR2RGB);
  return fromMat(decoded);
}

std::optional<Image> readImageFile(const std::string& path, bool gray) {
  auto bytes = readWholeFile(path);
  if (!bytes) return std::nullopt;
  return decodeImage(*bytes, gray);
}

static std::string encodeAs(const Image& image, const char* ext, std::vector<int> params) {
  if (image.empty()) return {};
  cv::Mat m = asMat(image), bgr;
  if (image.channels == 3)
    cv::cvtColor(m, bgr, cv::COLOR_RGB2BGR);
  else if (image.channels == 4)
    cv::cvtColor(m, bgr, cv::COLOR_RGBA2BGR);
  else
    bgr = m;
  std::vector<uint8_t> out;
  try {
    if (!cv::imencode(ext, bgr, out, params)) return {};
  } catch (const cv::Exception& e) {
    log::warn("encode ", ext, ": ", e.what());
    return {};
  }
  return std::string(out.begin(), out.end());
}

std::string encodeJpeg(const Image& image, int quality) {
  return encodeAs(image, ".jpg", {cv::IMWRITE_JPEG_QUALITY, quality < 1 ? 1 : quality > 100 ? 100 : quality});
}

std::string encodePng(const Image& image) { return encodeAs(image, ".png", {}); }

bool writeImageFile(const std::string& path, const Image& image) {
  auto dot = path.find_last_of('.');
  std::string ext = dot == std::string::npos ? "" : path.substr(dot);
  for (auto& ch : ext) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  std::string bytes = (ext == ".png") ? encodePng(image) : encodeJpeg(image, 92);
  if (bytes.empty()) return false;
  return writeWholeFile(path, bytes);
}

Image toGray(const Image& image) {
  if (image.channels == 1) return image;
  return fromMat(grayOf(asMat(image)));
}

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
