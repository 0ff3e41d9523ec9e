// Shared fixtures of the tracking tests: the ten generated pictures and targets made from them, built once.
#pragma once
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/ar/image_target.h"
#include "platform/ar/synthetic/target_pictures.h"

namespace sw::ar::testing {

inline const std::vector<Image>& pictures() {
  static const std::vector<Image> p = makeTargetPictures(10);
  return p;
}

inline ImageTargetPtr makeTarget(int index, float scale = 1) {
  TargetParameters p;
  p.image = pictures()[size_t(index)];
  p.name = std::to_string(index);
  p.scale = scale;
  return ImageTarget::create(p);
}

// Ten prepared targets named "0" ... "9", shared by the tests of one binary.
inline const std::vector<ImageTargetPtr>& preparedTargets() {
  static const std::vector<ImageTargetPtr> t = [] {
    std::vector<ImageTargetPtr> out;
    std::vector<std::thread> workers;
    for (int i = 0; i < 10; ++i) {
      out.push_back(makeTarget(i));
      workers.emplace_back([t = out.back()] { t->prepare(); });
    }
    for (auto& w : workers) w.join();
    return out;
  }();
  return t;
}

}  // namespace sw::ar::testing
