// What a QA run remembers for snapshots beyond the scene itself: the web addresses the browser was asked
// to open, in order, and each scene load with its game time.
#pragma once
#include <string>
#include <vector>

#include "platform/engine/engine.h"

namespace sw::app {

class QaRecord : public System {
 public:
  struct SceneLoad {
    int index = 0;
    double time = 0;
  };
  explicit QaRecord(Engine& engine) : engine_(engine) {}
  // The record of this engine, made on first use.
  static QaRecord& of(Engine& engine);

  void addOpened(std::string url) { opened_.push_back(std::move(url)); }
  const std::vector<std::string>& opened() const { return opened_; }
  const std::vector<SceneLoad>& sceneLoads() const { return loads_; }

  void onSceneLoaded(Scene& scene) override { loads_.push_back({scene.buildIndex(), engine_.time()}); }

 private:
  Engine& engine_;
  std::vector<std::string> opened_;
  std::vector<SceneLoad> loads_;
};

}  // namespace sw::app
