/*
 * Drives the frame loop and owns the active scene and the systems. frame runs the scene's steps in
 * a fixed order and calls runPhase between them, which reaches the systems first and the scene's
 * services after. Scene requests made during a frame are only recorded; frame carries them out
 * through switchScene once its steps are over, so a scene is not freed while its own code is
 * running.
 */
#include "platform/engine/engine.h"

#include <algorithm>
#include <typeinfo>

#include "platform/engine/log.h"

namespace sw {

namespace {
Engine* gCurrent = nullptr;
}

Engine::Engine(EngineConfig config) : config_(config), random_(config.seed) { gCurrent = this; }

Engine::~Engine() {
  if (scene_) {
    // Systems are told while the scene still exists, so they can let go of its objects before it
    // is unloaded and freed.
    for (auto& s : systems_) s->onSceneUnloading(*scene_);
    scene_->unload();
    scene_.reset();
  }
  // Last added first: a system may hold on to one added before it (the pointer router to the input).
  while (!systems_.empty()) systems_.pop_back();
  if (gCurrent == this) gCurrent = nullptr;
}

Engine* Engine::current() { return gCurrent; }

void Engine::registerScene(int buildIndex, std::string name, SceneBuilder builder) {
  builders_[buildIndex] = {std::move(name), std::move(builder)};
}

void Engine::loadScene(int buildIndex) {
  if (!hasScene(buildIndex)) {
    log::error("loadScene: no scene with build index ", buildIndex);
    return;
  }
  if (inFrame_) {
    pendingScene_ = buildIndex;
    return;
  }
  switchScene(buildIndex);
}

std::shared_ptr<SceneLoad> Engine::loadSceneAsync(int buildIndex) {
  auto load = std::make_shared<SceneLoad>();
  load->buildIndex = buildIndex;
  if (!hasScene(buildIndex)) {
    log::error("loadSceneAsync: no scene with build index ", buildIndex);
    load->done = true;
    return load;
  }
  pendingAsync_ = load;
  // The frame number delays the switch: a request made in frame 10 fails the test at the end of
  // frame 10 and passes at the end of 11.
  asyncRequestFrame_ = frameCount_;
  load->progress = 0.5f;
  return load;
}

void Engine::removeSystem(System* system) {
  systems_.erase(
      std::remove_if(systems_.begin(), systems_.end(), [system](auto& s) { return s.get() == system; }),
      systems_.end());
}

void Engine::switchScene(int buildIndex) {
  if (scene_) {
    for (auto& s : systems_) s->onSceneUnloading(*scene_);
    scene_->unload();
    scene_.reset();
  }
  // at() throws for an unknown index, so callers check hasScene first.
  auto& [name, builder] = builders_.at(buildIndex);
  scene_ = std::make_unique<Scene>(*this, buildIndex, name);
  log::info("scene ", buildIndex, " (", name, ") loaded");
  // A builder that throws leaves its partly built scene active, and the systems are still told
  // that it loaded.
  try {
    builder(*scene_);
  } catch (const std::exception& e) {
    log::error("building scene ", buildIndex, " failed: ", e.what());
  }
  for (auto& s : systems_) s->onSceneLoaded(*scene_);
}

// A platform module that throws ends its own step only, like a component: the frame goes on.
void Engine::runPhase(FramePhase phase, float dt) {
  // Indexing with a fresh size each round keeps the loop valid when a system adds another during
  // its phase; the new one is reached in the same phase.
  for (size_t i = 0; i < systems_.size(); ++i) {
    try {
      systems_[i]->onPhase(phase, dt);
    } catch (const std::exception& e) {
      const auto& system = *systems_[i];
      log::error("system ", typeid(system).name(), " failed in phase ", int(phase), ": ", e.what());
    }
  }
  if (!scene_) return;
  try {
    scene_->runServices(phase, dt);
  } catch (const std::exception& e) {
    log::error("a scene service failed in phase ", int(phase), ": ", e.what());
  }
}

void Engine::frame(double dt) {
  if (dt < 0) dt = 0;
  inFrame_ = true;
  ++frameCount_;
  time_ += dt;
  dt_ = dt;
  float fdt = float(dt);

  step(FrameStep::Events);
  runPhase(FramePhase::Events, fdt);
  step(FrameStep::Fixed);
  if (scene_) {
    fixedAccumulator_ += dt;
    int steps = 0;
    // The small tolerance keeps rounding from delaying a step that is due. With a step of 0.02 and
    // dt 0.05, two steps run and about 0.01 carries over to the next frame.
    while (fixedAccumulator_ + 1e-9 >= config_.fixedStep && steps < config_.maxFixedStepsPerFrame) {
      scene_->runFixedStep(config_.fixedStep);
      fixedAccumulator_ -= config_.fixedStep;
      ++steps;
    }
    // A long stall drops the steps beyond the limit rather than catching up for ever.
    if (steps == config_.maxFixedStepsPerFrame && fixedAccumulator_ > config_.fixedStep)
      fixedAccumulator_ = 0;
  }
  runPhase(FramePhase::AfterFixed, fdt);
  step(FrameStep::Starts);
  if (scene_) scene_->runStarts();
  runPhase(FramePhase::AfterStarts, fdt);
  step(FrameStep::Frame);
  if (scene_) scene_->runFrame(fdt);
  runPhase(FramePhase::AfterFrame, fdt);
  step(FrameStep::Routines);
  if (scene_) scene_->runRoutines();
  runPhase(FramePhase::Routines, fdt);
  step(FrameStep::Animations);
  runPhase(FramePhase::Animations, fdt);
  runPhase(FramePhase::BeforeRender, fdt);
  step(FrameStep::Render);
  runPhase(FramePhase::Render, fdt);
  step(FrameStep::Destruction);
  runPhase(FramePhase::EndOfFrame, fdt);
  if (scene_) scene_->runDestruction();
  inFrame_ = false;
  step(FrameStep::SceneSwitch);

  // A direct request takes precedence over an asynchronous one and drops it.
  if (pendingScene_ >= 0) {
    int index = pendingScene_;
    pendingScene_ = -1;
    pendingAsync_.reset();
    switchScene(index);
  } else if (pendingAsync_ && frameCount_ > asyncRequestFrame_) {
    auto load = pendingAsync_;
    // Cleared before the switch, so an asynchronous request made while the new scene is being
    // built is kept for a later frame.
    pendingAsync_.reset();
    switchScene(load->buildIndex);
    load->progress = 1;
    load->done = true;
  }
  step(FrameStep::Done);
}

}  // namespace sw
