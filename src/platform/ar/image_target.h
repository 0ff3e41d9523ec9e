// Image targets: a picture the tracker recognises, with its name, runtime id, scale and prepared features.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ar/image.h"

namespace sw::ar {

// What a target is built from.
struct TargetParameters {
  Image image;
  std::string name;
  // The target's width in pose units (a target of scale s is s units wide).
  float scale = 1;
  std::string uid;
  std::string meta;
};

// Size of one of a target's pictures, in pixels.
struct TargetImageInfo {
  int width = 0;
  int height = 0;
};

struct TargetModel;

class ImageTarget {
 public:
  ~ImageTarget();
  ImageTarget(const ImageTarget&) = delete;
  ImageTarget& operator=(const ImageTarget&) = delete;

  // Keeps the picture; the features are prepared later (prepare()), off the main thread. None when the
  // picture is empty or the scale is not a positive number.
  static std::shared_ptr<ImageTarget> create(const TargetParameters& params);
  // From target data written by targetData() (storywall-tool targets prepare); none when the data is damaged.
  static std::shared_ptr<ImageTarget> fromTargetData(std::string_view bytes);

  const std::string& name() const { return name_; }
  // Unique within the process, from 1.
  int runtimeId() const { return runtimeId_; }
  float scale() const { return scale_; }
  const std::string& uid() const { return uid_; }
  const std::string& meta() const { return meta_; }
  // The target's pictures; the first is the one it was made from.
  const std::vector<TargetImageInfo>& images() const { return images_; }
  // Height over width of the picture; the target is scale() wide and scale() * aspect() high.
  float aspect() const;

  // Builds the features once; safe to call from several threads. False when the picture yields no features.
  bool prepare();
  bool prepared() const;
  // Features of the prepared target (0 before preparation).
  int featureCount() const;
  // Our target data: name, scale, uid, meta, reference picture and features (prepares first); empty on
  // failure.
  std::string targetData();

  // The prepared model, for the tracker (valid after prepare() returned true).
  const TargetModel& model() const { return *model_; }

 private:
  ImageTarget() = default;

  std::string name_;
  int runtimeId_ = 0;
  float scale_ = 1;
  std::string uid_;
  std::string meta_;
  std::vector<TargetImageInfo> images_;
  Image source_;
  std::unique_ptr<TargetModel> model_;
  std::once_flag once_;
  std::atomic<bool> ok_{false};
};

using ImageTargetPtr = std::shared_ptr<ImageTarget>;

}  // namespace sw::ar
