#include "platform/ar/image_target.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <opencv2/imgproc.hpp>

#include "platform/ar/cv_image.h"
#include "platform/ar/target_model.h"
#include "platform/engine/log.h"

namespace sw::ar {

namespace {

std::atomic<int> nextRuntimeId{1};

// Feature scales, relative to the reference picture, and the feature budget of each.
struct ScaleBudget {
  double scale;
  int features;
};
constexpr ScaleBudget kScales[] = {{1.0, 260},  {0.75, 220}, {0.56, 180}, {0.42, 140},
                                   {0.32, 110}, {0.24, 80},  {0.18, 60}};

constexpr double kBlurredBelow = 0.45;

struct TiltView {
  double scale;
  double squeeze;
  int features;
};
constexpr TiltView kTiltViews[] = {
    {0.6, 0.55, 90}, {0.33, 0.55, 60}, {0.8, 0.7, 70}, {0.45, 0.7, 50}, {0.28, 0.75, 40}, {0.22, 0.55, 40}};

constexpr char kMagic[4] = {'S', 'W', 'T', 'D'};
constexpr uint32_t kDataVersion = 1;

class Writer {
 public:
  void u32(uint32_t v) { raw(&v, 4); }
  void f32(float v) { raw(&v, 4); }
  void text(const std::string& s) {
    u32(uint32_t(s.size()));
    raw(s.data(), s.size());
  }
  void raw(const void* p, size_t n) { out.append(static_cast<const char*>(p), n); }
  std::string out;
};

class Reader {
 public:
  explicit Reader(std::string_view b) : bytes_(b) {}
  bool u32(uint32_t& v) { return raw(&v, 4); }
  bool f32(float& v) { return raw(&v, 4); }
  bool text(std::string& s, size_t limit) {
    uint32_t n = 0;
    if (!u32(n) || n > limit || n > left()) return false;
    s.assign(bytes_.data() + pos_, n);
    pos_ += n;
    return true;
  }
  bool raw(void* p, size_t n) {
    if (n > left()) return false;
    std::memcpy(p, bytes_.data() + pos_, n);
    pos_ += n;
    return true;
  }
  size_t left() const { return bytes_.size() - pos_; }
  std::string_view take(size_t n) {
    auto v = bytes_.substr(pos_, n);
    pos_ += n;
    return v;
  }

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
};

cv::Mat referenceOf(const cv::Mat& gray) {
  double s = double(kReferenceSide) / std::max(gray.cols, gray.rows);
  cv::Mat ref;
  if (std::abs(s - 1.0) < 1e-6)
    ref = gray.clone();
  else
    cv::resize(gray, ref, cv::Size(), s, s, s < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
  return ref;
}

}  // namespace

std::vector<cv::KeyPoint> spreadKeypoints(std::vector<cv::KeyPoint> keypoints, cv::Size size, int cell,
                                          int perCell, int maxTotal) {
  std::sort(keypoints.begin(), keypoints.end(),
            [](const cv::KeyPoint& a, const cv::KeyPoint& b) { return a.response > b.response; });
  int cols = std::max(1, (size.width + cell - 1) / cell), rows = std::max(1, (size.height + cell - 1) / cell);
  std::vector<int> used(size_t(cols) * size_t(rows), 0);
  std::vector<cv::KeyPoint> kept, spare;
  kept.reserve(size_t(maxTotal));
  for (auto& k : keypoints) {
    int cx = std::clamp(int(k.pt.x) / cell, 0, cols - 1), cy = std::clamp(int(k.pt.y) / cell, 0, rows - 1);
    int& n = used[size_t(cy) * size_t(cols) + size_t(cx)];
    if (n < perCell) {
      ++n;
      kept.push_back(k);
      if (int(kept.size()) >= maxTotal) break;
    }
  }
  return kept;
}

void buildLevels(TargetModel& model, const cv::Mat& reference) {
  model.levels.clear();
  model.levelScale.clear();
  model.flowPoints.clear();
  cv::Mat level = reference;
  double scale = 1.0;
  while (true) {
    model.levels.push_back(level);
    model.levelScale.push_back(scale);
    std::vector<cv::Point2f> corners;
    cv::goodFeaturesToTrack(level, corners, 60, 0.01, std::max(4.0, std::min(level.cols, level.rows) / 14.0),
                            cv::noArray(), 5);
    for (auto& c : corners) c *= float(1.0 / scale);
    model.flowPoints.push_back(std::move(corners));
    if (std::min(level.cols, level.rows) < 48) break;
    scale /= std::sqrt(2.0);
    cv::Mat next;
    cv::resize(reference, next,
               cv::Size(std::max(1, int(std::lround(reference.cols * scale))),
                        std::max(1, int(std::lround(reference.rows * scale)))),
               0, 0, cv::INTER_AREA);
    level = next;
  }
}

void buildFeatures(TargetModel& model) {
  const cv::Mat& ref = model.levels[0];
  auto orb = cv::ORB::create(1, 1.2f, 1, 15, 0, 2, cv::ORB::HARRIS_SCORE, 31, 12);
  model.points.clear();
  std::vector<cv::Mat> rows;
  for (const auto& sb : kScales) {
    cv::Mat img;
    if (sb.scale == 1.0)
      img = ref;
    else
      cv::resize(ref, img, cv::Size(), sb.scale, sb.scale, cv::INTER_AREA);
    if (std::min(img.cols, img.rows) < 40) continue;
    orb->setMaxFeatures(sb.features * 4);
    std::vector<cv::KeyPoint> kps;
    orb->detect(img, kps);
    int cell = std::max(12, int(std::sqrt(double(img.cols) * img.rows / sb.features) * 1.4));
    kps = spreadKeypoints(std::move(kps), img.size(), cell, 3, sb.features);
    cv::Mat desc;
    orb->compute(img, kps, desc);
    for (int i = 0; i < int(kps.size()); ++i) {
      model.points.push_back(kps[size_t(i)].pt * float(1.0 / sb.scale));
      rows.push_back(desc.row(i));
    }
    // Small pictures in a camera frame are soft: describe the small scales once more as a blurred camera sees
    // them.
    if (sb.scale <= kBlurredBelow) {
      cv::Mat soft;
      cv::GaussianBlur(img, soft, cv::Size(0, 0), 1.2);
      std::vector<cv::KeyPoint> skps;
      orb->setMaxFeatures(sb.features * 3);
      orb->detect(soft, skps);
      skps = spreadKeypoints(std::move(skps), soft.size(), cell, 2, sb.features / 2);
      cv::Mat sdesc;
      orb->compute(soft, skps, sdesc);
      for (int i = 0; i < int(skps.size()); ++i) {
        model.points.push_back(skps[size_t(i)].pt * float(1.0 / sb.scale));
        rows.push_back(sdesc.row(i));
      }
    }
  }
  // Foreshortened views, as the picture looks when tilted by about 55 degrees in four directions: ORB is not
  // invariant to tilt, so these features carry recognition at steep angles.
  for (const auto& tv : kTiltViews) {
    for (double dirDeg : {0.0, 45.0, 90.0, 135.0}) {
      double th = dirDeg * CV_PI / 180.0, c = std::cos(th), sn = std::sin(th);
      cv::Matx22d rot(c, -sn, sn, c), squeeze(tv.squeeze, 0, 0, 1);
      cv::Matx22d a = rot * squeeze * rot.t() * tv.scale;
      // Place the warped picture with a margin so that nothing falls outside.
      std::vector<cv::Point2d> box = {
          {0, 0}, {double(ref.cols), 0}, {double(ref.cols), double(ref.rows)}, {0, double(ref.rows)}};
      double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
      for (auto& b : box) {
        cv::Vec2d q = a * cv::Vec2d(b.x, b.y);
        minX = std::min(minX, q[0]);
        minY = std::min(minY, q[1]);
        maxX = std::max(maxX, q[0]);
        maxY = std::max(maxY, q[1]);
      }
      cv::Mat m = (cv::Mat_<double>(2, 3) << a(0, 0), a(0, 1), -minX, a(1, 0), a(1, 1), -minY);
      cv::Size sz(int(std::ceil(maxX - minX)), int(std::ceil(maxY - minY)));
      cv::Mat img, mask;
      cv::Mat blurred;
      cv::GaussianBlur(ref, blurred, cv::Size(0, 0), 0.6 / tv.scale / tv.squeeze);
      cv::warpAffine(blurred, img, m, sz, cv::INTER_AREA, cv::BORDER_CONSTANT, 0);
      cv::warpAffine(cv::Mat(ref.size(), CV_8U, cv::Scalar(255)), mask, m, sz, cv::INTER_NEAREST,
                     cv::BORDER_CONSTANT, 0);
      cv::erode(mask, mask, cv::Mat(), cv::Point(-1, -1), 3);
      cv::Mat inv;
      cv::invertAffineTransform(m, inv);
      auto describe = [&](const cv::Mat& view, int budget) {
        orb->setMaxFeatures(budget * 4);
        std::vector<cv::KeyPoint> kps;
        orb->detect(view, kps, mask);
        int cell = std::max(12, int(std::sqrt(double(sz.width) * sz.height / budget) * 1.2));
        kps = spreadKeypoints(std::move(kps), sz, cell, 3, budget);
        cv::Mat desc;
        orb->compute(view, kps, desc);
        for (int i = 0; i < int(kps.size()); ++i) {
          cv::Point2f p = kps[size_t(i)].pt;
          model.points.push_back(cv::Point2f(
              float(inv.at<double>(0, 0) * p.x + inv.at<double>(0, 1) * p.y + inv.at<double>(0, 2)),
              float(inv.at<double>(1, 0) * p.x + inv.at<double>(1, 1) * p.y + inv.at<double>(1, 2))));
          rows.push_back(desc.row(i));
        }
      };
      describe(img, tv.features);
      if (tv.scale <= kBlurredBelow) {
        cv::Mat soft;
        cv::GaussianBlur(img, soft, cv::Size(0, 0), 1.2);
        describe(soft, tv.features / 2);
      }
    }
  }
  if (!rows.empty()) cv::vconcat(rows, model.descriptors);
}

ImageTarget::~ImageTarget() = default;

std::shared_ptr<ImageTarget> ImageTarget::create(const TargetParameters& params) {
  if (!(params.scale > 0) || !std::isfinite(params.scale)) return nullptr;
  std::string why;
  if (!isUsableTargetPicture(params.image, &why)) {
    log::warn("image target ", params.name, ": ", why);
    return nullptr;
  }
  std::shared_ptr<ImageTarget> t(new ImageTarget());
  t->name_ = params.name;
  t->scale_ = params.scale;
  t->uid_ = params.uid;
  t->meta_ = params.meta;
  t->runtimeId_ = nextRuntimeId++;
  t->images_.push_back({params.image.width, params.image.height});
  t->source_ = toGray(params.image);
  return t;
}

float ImageTarget::aspect() const {
  return images_.empty() || images_[0].width == 0 ? 1.0f : float(images_[0].height) / float(images_[0].width);
}

bool ImageTarget::prepare() {
  std::call_once(once_, [this] {
    if (model_) {
      ok_ = !model_->descriptors.empty();
      return;
    }
    try {
      auto m = std::make_unique<TargetModel>();
      buildLevels(*m, referenceOf(asMat(source_)));
      buildFeatures(*m);
      ok_ = m->descriptors.rows >= 8;
      model_ = std::move(m);
    } catch (const cv::Exception& e) {
      log::warn("image target ", name_, ": ", e.what());
      ok_ = false;
    }
    if (!ok_) log::warn("image target ", name_, ": the picture has too few features to be tracked");
  });
  return ok_;
}

bool ImageTarget::prepared() const { return ok_; }

int ImageTarget::featureCount() const { return ok_ && model_ ? model_->descriptors.rows : 0; }

std::string ImageTarget::targetData() {
  if (!prepare()) return {};
  Writer w;
  w.raw(kMagic, 4);
  w.u32(kDataVersion);
  w.text(name_);
  w.text(uid_);
  w.text(meta_);
  w.f32(scale_);
  w.u32(uint32_t(images_[0].width));
  w.u32(uint32_t(images_[0].height));
  std::string png = encodePng(fromMat(model_->levels[0]));
  w.u32(uint32_t(png.size()));
  w.raw(png.data(), png.size());
  w.u32(uint32_t(model_->points.size()));
  for (auto& p : model_->points) {
    w.f32(p.x);
    w.f32(p.y);
  }
  cv::Mat d = model_->descriptors.isContinuous() ? model_->descriptors : model_->descriptors.clone();
  w.raw(d.data, d.total() * d.elemSize());
  return std::move(w.out);
}

std::shared_ptr<ImageTarget> ImageTarget::fromTargetData(std::string_view bytes) {
  Reader r(bytes);
  char magic[4];
  uint32_t version = 0, width = 0, height = 0, pngSize = 0, count = 0;
  std::shared_ptr<ImageTarget> t(new ImageTarget());
  if (!r.raw(magic, 4) || std::memcmp(magic, kMagic, 4) != 0 || !r.u32(version) || version != kDataVersion)
    return nullptr;
  if (!r.text(t->name_, 4096) || !r.text(t->uid_, 4096) || !r.text(t->meta_, 1 << 20) || !r.f32(t->scale_) ||
      !r.u32(width) || !r.u32(height) || !r.u32(pngSize) || pngSize > r.left())
    return nullptr;
  if (!(t->scale_ > 0) || !std::isfinite(t->scale_) || width == 0 || height == 0 || width > 1 << 16 ||
      height > 1 << 16)
    return nullptr;
  auto png = r.take(pngSize);
  auto decoded = decodeImage(std::string_view(reinterpret_cast<const char*>(png.data()), png.size()), true,
                             "target data");
  if (!decoded || std::max(decoded->width, decoded->height) != kReferenceSide) return nullptr;
  cv::Mat ref = asMat(*decoded).clone();
  if (!r.u32(count) || count < 8 || count > 100000 || r.left() != size_t(count) * (8 + 32)) return nullptr;
  auto m = std::make_unique<TargetModel>();
  m->points.resize(count);
  for (auto& p : m->points) {
    if (!r.f32(p.x) || !r.f32(p.y) || !std::isfinite(p.x) || !std::isfinite(p.y)) return nullptr;
  }
  m->descriptors.create(int(count), 32, CV_8U);
  if (!r.raw(m->descriptors.data, size_t(count) * 32)) return nullptr;
  buildLevels(*m, ref);
  t->model_ = std::move(m);
  t->runtimeId_ = nextRuntimeId++;
  t->images_.push_back({int(width), int(height)});
  t->prepare();
  return t;
}

}  // namespace sw::ar
