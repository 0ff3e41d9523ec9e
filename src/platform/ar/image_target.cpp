/*
 * Makes image targets from a picture or from stored target data, and writes that data. A target
 * made from a picture keeps only a gray copy until prepare() scales it to the reference size,
 * builds the levels and features and drops the copy. A target read from data arrives with its
 * points and descriptors, so only the levels are rebuilt and prepare() merely confirms the result.
 * targetData() and fromTargetData() must agree field by field on the order and width of what they
 * write and read.
 */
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

// Atomic, so targets created on different threads still get different ids.
std::atomic<int> nextRuntimeId{1};

constexpr char kMagic[4] = {'S', 'W', 'T', 'D'};
// fromTargetData accepts exactly this number, so a change to the layout needs a new one.
constexpr uint32_t kDataVersion = 1;

// Appends values as they lie in memory, in the byte order of the machine; Reader copies them back
// the same way. Text is a 32-bit length followed by its bytes, with no terminator.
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
    // The length comes from the data, so it is held against both the caller's limit and the bytes
    // left before anything is copied.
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
  // Does not check n: substr would clip the view, but pos_ would still pass the end and left()
  // would wrap around. The caller compares n with left() first.
  std::string_view take(size_t n) {
    auto v = bytes_.substr(pos_, n);
    pos_ += n;
    return v;
  }

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
};

// Scales so that the longer side becomes kReferenceSide and the shape is kept. Shrinking averages
// over areas, which avoids aliasing that would disturb the features.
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

// Defined here because the header only declares TargetModel, and unique_ptr needs the complete
// type to delete it.
ImageTarget::~ImageTarget() = default;

std::shared_ptr<ImageTarget> ImageTarget::create(const TargetParameters& params) {
  // Written as a negated comparison so that NaN is refused as well; infinity falls to the second
  // test.
  if (!(params.scale > 0) || !std::isfinite(params.scale)) return nullptr;
  std::string why;
  if (!isUsableTargetPicture(params.image, &why)) {
    log::warn("image target ", params.name, ": ", why);
    return nullptr;
  }
  // The constructor is private, which rules out make_shared.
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

// A 640x480 picture gives 0.75. Without a usable size the answer is 1, which avoids a division by
// zero.
float ImageTarget::aspect() const {
  return images_.empty() || images_[0].width == 0 ? 1.0f : float(images_[0].height) / float(images_[0].width);
}

bool ImageTarget::prepare() {
  // Callers that arrive while the first is still building wait here and then read the same result;
  // a failed preparation is not repeated.
  std::call_once(once_, [this] {
    if (model_) {
      ok_ = !model_->descriptors.empty();
      return;
    }
    try {
      auto m = std::make_unique<TargetModel>();
      buildLevels(*m, referenceOf(asMat(source_)));
      buildFeatures(*m);
      // At least 8 descriptors are needed, the same minimum that fromTargetData sets for its
      // count.
      ok_ = m->descriptors.rows >= 8;
      model_ = std::move(m);
    } catch (const cv::Exception& e) {
      log::warn("image target ", name_, ": ", e.what());
      ok_ = false;
    }
    // Prepared once: the model keeps its own reference picture, the source was only needed to make it.
    source_ = Image{};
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
  // Only the first level is stored, since fromTargetData rebuilds the levels from it. PNG is
  // lossless, so the pixels come back unchanged.
  std::string png = encodePng(fromMat(model_->levels[0]));
  w.u32(uint32_t(png.size()));
  w.raw(png.data(), png.size());
  w.u32(uint32_t(model_->points.size()));
  for (auto& p : model_->points) {
    w.f32(p.x);
    w.f32(p.y);
  }
  // The descriptors are written as one block, which is right only if the rows lie next to each
  // other.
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
  // The stored points belong to a picture of the reference size, so one of another size is
  // refused.
  if (!decoded || std::max(decoded->width, decoded->height) != kReferenceSide) return nullptr;
  // asMat only views the decoded picture; the clone gives the model pixels of its own.
  cv::Mat ref = asMat(*decoded).clone();
  // The rest must fit exactly: each feature takes 8 bytes for its point and 32 for its descriptor,
  // so 500 features need 20000 bytes. Checking this before the resize keeps a wrong count from
  // causing a large allocation, and trailing bytes are refused too.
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
  // With model_ already set this extracts nothing; it marks the target as prepared.
  t->prepare();
  return t;
}

}  // namespace sw::ar
