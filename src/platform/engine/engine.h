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

// The steps of a frame, in order, as benchmarks time them (each with the system phase that follows it).
enum class FrameStep {
  Events,       // platform events and pointer routing
  Fixed,        // fixed steps
  Starts,       // onStart of new components
  Frame,        // per-frame steps
  Routines,     // routines, delayed calls, asset deliveries
  Animations,   // value animations
  Render,       // drawing (nothing in headless runs)
  Destruction,  // end of frame: deferred destruction
  SceneSwitch,  // a requested scene switch (unloading, building the new scene)
  Done,         // the frame is over
};
inline constexpr int kFrameSteps = int(FrameStep::Done);

// Told as each step of a frame begins (and once when the frame is done); benchmarks time the steps with it.
class FrameStepObserver {
 public:
  virtual ~FrameStepObserver() = default;
  virtual void stepBegins(FrameStep step) = 0;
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
  // Whether a scene switch was asked for and has not happened yet.
  bool sceneSwitchPending() const { return pendingScene_ >= 0 || pendingAsync_ != nullptr; }

  // Runs one frame of dt seconds of game time.
  void frame(double dt);
  bool inFrame() const { return inFrame_; }

  double time() const { return time_; }
  float deltaTime() const { return float(dt_); }
  uint64_t frameCount() const { return frameCount_; }
  // The application asks to rest (the sleep timer's black screen): the host then draws nothing and waits for
  // input instead of pacing frames; the frame loop itself goes on, so that a touch is still taken.
  void setResting(bool resting) { resting_ = resting; }
  bool resting() const { return resting_; }
  float fixedStep() const { return config_.fixedStep; }
  Random& random() { return random_; }
  // Motion someone follows (the scan page's camera and loader, a scroll gliding on) asks, every frame it
  // lasts, for that frame to be drawn at the window's full rate; slow ambient motion alone may be drawn less
  // often once nobody has touched the screen for a while (see render::Renderer).
  void keepFullFrameRate() { fullRateFrame_ = frameCount_; }
  bool fullFrameRateWanted() const { return fullRateFrame_ == frameCount_; }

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
  // Borrowed; none stops the reports.
  void setStepObserver(FrameStepObserver* observer) { stepObserver_ = observer; }

 private:
  void runPhase(FramePhase phase, float dt);
  void step(FrameStep s) {
    if (stepObserver_) stepObserver_->stepBegins(s);
  }
  void switchScene(int buildIndex);

  EngineConfig config_;
  FrameStepObserver* stepObserver_ = nullptr;
  std::map<int, std::pair<std::string, SceneBuilder>> builders_;
  std::unique_ptr<Scene> scene_;
  std::vector<std::unique_ptr<System>> systems_;
  Random random_;
  double time_ = 0;
  double dt_ = 0;
  double fixedAccumulator_ = 0;
  uint64_t frameCount_ = 0;
  uint64_t fullRateFrame_ = ~uint64_t(0);
  bool resting_ = false;
  bool inFrame_ = false;
  int pendingScene_ = -1;
  std::shared_ptr<SceneLoad> pendingAsync_;
  uint64_t asyncRequestFrame_ = 0;
};

}  // namespace sw
