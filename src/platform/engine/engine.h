// The engine: scenes by build index, the frame loop of the frame contract, game time, the random
// generator, and the platform systems (input, audio, rendering, tracking) that plug into the frame.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/random.h"
#include "platform/engine/scene.h"

namespace sw {

// A platform module that lives for the process (or the engine) and is called at points of each frame.
class System {
 public:
  virtual ~System() = default;
  virtual void onPhase(FramePhase /*phase*/, float /*dt*/) {}
  virtual void onSceneUnloading(Scene&) {}
  virtual void onSceneLoaded(Scene&) {}
};

struct EngineConfig {
  uint64_t seed = 1;
  float fixedStep = 0.02f;
  int maxFixedStepsPerFrame = 8;
};

// Progress of an asynchronous scene load.
struct SceneLoad {
  int buildIndex = -1;
  bool done = false;
  float progress = 0;
};

class Engine {
 public:
  using SceneBuilder = std::function<void(Scene&)>;

  explicit Engine(EngineConfig config = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The engine made last in this process (there is one in the application).
  static Engine* current();

  void registerScene(int buildIndex, std::string name, SceneBuilder builder);
  bool hasScene(int buildIndex) const { return builders_.count(buildIndex) != 0; }
  int sceneCount() const { return int(builders_.size()); }
  // Switches scene at the end of the current frame (at once when called outside a frame).
  void loadScene(int buildIndex);
  // Switches scene at the end of the next frame; the old scene runs one more frame meanwhile.
  std::shared_ptr<SceneLoad> loadSceneAsync(int buildIndex);
  Scene* activeScene() const { return scene_.get(); }

  // Runs one frame of dt seconds of game time.
  void frame(double dt);
  bool inFrame() const { return inFrame_; }

  double time() const { return time_; }
  float deltaTime() const { return float(dt_); }
  uint64_t frameCount() const { return frameCount_; }
  float fixedStep() const { return config_.fixedStep; }
  Random& random() { return random_; }

  template <class T>
  T* addSystem(std::unique_ptr<T> system) {
    T* raw = system.get();
    systems_.push_back(std::move(system));
    return raw;
  }
  template <class T>
  T* system() const {
    for (auto& s : systems_)
      if (auto* t = dynamic_cast<T*>(s.get())) return t;
    return nullptr;
  }
  void removeSystem(System* system);

 private:
  void runPhase(FramePhase phase, float dt);
  void switchScene(int buildIndex);

  EngineConfig config_;
  std::map<int, std::pair<std::string, SceneBuilder>> builders_;
  std::unique_ptr<Scene> scene_;
  std::vector<std::unique_ptr<System>> systems_;
  Random random_;
  double time_ = 0;
  double dt_ = 0;
  double fixedAccumulator_ = 0;
  uint64_t frameCount_ = 0;
  bool inFrame_ = false;
  int pendingScene_ = -1;
  std::shared_ptr<SceneLoad> pendingAsync_;
  uint64_t asyncRequestFrame_ = 0;
};

}  // namespace sw
