// The host of the application: one run, with a window or headless on the deterministic clock, as an object
// the host loop (app/host_loop.h) drives and closes.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/options.h"
#include "app/script.h"
#include "platform/engine/engine.h"

namespace sw::render {
class Window;
class Renderer;
}  // namespace sw::render
namespace sw::input {
class InputSystem;
class SdlInputBackend;
}  // namespace sw::input
namespace sw::ar {
class ImageTrackerSystem;
}

namespace sw::app {

class WindowInput;

// One run of the application. start() opens everything it needs; the loop calls frame() until it returns
// false, then finish() once, then destroys the host: the engine (its systems and scenes) first, then the
// window, so that GPU objects are released while the context still exists. It stays where it was made (the
// frames and the engine's systems hold on to its parts), so it is neither copied nor moved.
class Host {
 public:
  // The log, the folders, the script, the calendar, the shared values, the window or off-screen surface, the
  // engine and the first scene, in that order; none when one of them fails (logged), with the run's exit
  // status in status.
  static std::unique_ptr<Host> start(const Options& options, int& status);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // One frame of the run; false once it is over (the script or --until ended it, the window was closed).
  bool frame();
  // Ends the run (analytics, the log's last lines) and returns its exit status.
  int finish();

 private:
  Host(const Options& options, std::unique_ptr<render::Window> window);
  // The engine's systems, the scenes and the script; 0, or the exit status of a run that cannot start.
  int open(std::vector<ScriptCommand> commands);
  bool headlessFrame();
  bool windowFrame();
  // The snapshots, screenshots and script commands due after a frame.
  void afterFrame();
  void logFirstFrame();
  bool screenshot(const std::string& file);

  const Options options_;
  // The window (or the off-screen surface of a headless run that takes screenshots) comes before the engine.
  std::unique_ptr<render::Window> window_;
  Engine engine_;
  input::InputSystem& input_;
  render::Renderer* renderer_ = nullptr;
  // The camera and the image tracker: idle until the scan page starts tracking.
  ar::ImageTrackerSystem* tracker_ = nullptr;
  const double step_;
  std::optional<ScriptRunner> runner_;
  // The snapshots and screenshots still to take.
  std::vector<std::pair<double, std::string>> snapshots_;
  std::vector<std::pair<double, std::string>> screenshots_;
  int status_ = 0;
  // Game time at which a headless run ends.
  double until_ = 0;
  uint64_t headlessFrames_ = 0;
  bool firstFrameLogged_ = false;
  // The window's events, and a phone's motion sensor where SDL has one.
  std::unique_ptr<WindowInput> events_;
  std::unique_ptr<input::SdlInputBackend> sensor_;
  bool hasSensor_ = false;
};

// The seed of a run: --seed when given; else 1 for a headless run (reproducible), and for a window or the
// browser a fresh one from the system's entropy at every start (a parental gate asks new questions).
uint64_t runSeed(const Options& o);

// Runs the application: starts the host and hands it to the host loop. Returns the process exit status (in
// the browser at once, the status going to the page when the run ends).
int run(const Options& options);

}  // namespace sw::app
