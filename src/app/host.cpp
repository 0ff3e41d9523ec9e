#include "app/host.h"

#include <algorithm>
#include <cctype>
#include <random>

#include "app/host_loop.h"
#include "app/qa_record.h"
#include "app/script_wiring.h"
#include "app/shared_values.h"
#include "app/snapshot.h"
#include "platform/analytics/analytics.h"
#include "platform/ar/image_tracker_system.h"
#include "platform/ar/virtual_camera.h"
#include "platform/audio/audio_mixer.h"
#include "platform/browser/browser.h"
#include "platform/engine/calendar.h"
#include "platform/engine/log.h"
#include "platform/image/image_codec.h"
#include "platform/input/input_system.h"
#include "platform/input/sdl_input_backend.h"
#include "platform/render/program_cache.h"
#include "platform/render/renderer.h"
#include "platform/render/window.h"
#include "platform/storage/preferences.h"
#include "platform/storage/storage.h"
#include "platform/ui/ui_event_router.h"
#include "platform/video/video_player.h"
#include "scenes/scenes.h"

namespace sw::app {

// Forwards what the user does in the window to the input system; F12 takes a screenshot.
class WindowInput : public render::WindowEvents {
 public:
  WindowInput(input::InputSystem& input, std::function<void()> screenshot, ar::ImageTrackerSystem& tracker)
      : input_(input), screenshot_(std::move(screenshot)), tracker_(tracker) {}
  void pointerDown(int id, float x, float y) override { input_.pointerDown(id, x, y); }
  void pointerMove(int id, float x, float y) override { input_.pointerMove(id, x, y); }
  void pointerUp(int id, float x, float y) override { input_.pointerUp(id, x, y); }
  void keyDown(std::string_view name) override {
    if (name == "F12") {
      screenshot_();
      return;
    }
    if (cameraKey(name)) return;
    input_.keyDown(lower(name));
  }
  void keyUp(std::string_view name) override { input_.keyUp(lower(name)); }
  void wheel(float dx, float dy) override { input_.wheel(dx, dy); }
  void resized(int width, int height) override { input_.setScreenSize(width, height); }

 private:
  static std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
  }
  // The virtual camera's controls. Before a page has opened the camera these keys do nothing (opening it
  // here would stall the window).
  bool cameraKey(std::string_view name) { return virtualCameraKey(tracker_.virtualCameraIfOpen(), name); }
  input::InputSystem& input_;
  std::function<void()> screenshot_;
  ar::ImageTrackerSystem& tracker_;
};

namespace {

// In the content pack, made by the content pipeline with the desktop entry's icon.
constexpr const char* kWindowIcon = "icons/storywall-64.png";

bool scriptWantsScreenshots(const std::vector<ScriptCommand>& commands) {
  for (auto& c : commands)
    if (c.verb == "screenshot") return true;
  return false;
}

// The log, the content and data folders of the run; false when the log file cannot be opened.
bool prepareFolders(const Options& o) {
  if (o.verbose) log::setMinLevel(log::Level::Debug);
  if (!o.logFile.empty() && !log::setFile(o.logFile)) {
    log::error("cannot open the log file ", o.logFile);
    return false;
  }
  if (!o.assets.empty()) storage::setStreamingAssetsPath(o.assets);
  if (!o.dataDir.empty()) storage::setPersistentDataPath(o.dataDir);
  log::info(versionText(), ": content from ", storage::streamingAssetsPath(), ", data in ",
            storage::persistentDataPath());
  storage::makeDirectories(storage::persistentDataPath());
  storage::sweepStaleTemporaries(storage::persistentDataPath());
  return true;
}

// The script's commands (none without --script); none on an unreadable or malformed script (logged).
std::optional<std::vector<ScriptCommand>> readScript(const Options& o) {
  std::vector<ScriptCommand> commands;
  if (!o.script.empty()) {
    auto text = storage::readFile(o.script);
    if (!text) {
      log::error("cannot read the script ", o.script);
      return std::nullopt;
    }
    std::string error;
    auto parsed = parseScript(*text, error);
    if (!parsed) {
      log::error("script ", o.script, ": ", error);
      return std::nullopt;
    }
    commands = std::move(*parsed);
  }
  return commands;
}

// The run's calendar day (fixed for reproducible runs) and where its analytics hits go.
void fixCalendarAndAnalytics(const Options& o) {
  // A deterministic run records the same days every time.
  if (!o.date.empty())
    calendar::setFixedToday(calendar::parseIsoDate(o.date));
  else if (o.headless)
    calendar::setFixedToday(calendar::parseIsoDate(kHeadlessDate));

  analytics::Config ac;
  ac.logPath = storage::join(storage::persistentDataPath(), "analytics.jsonl");
  ac.collectorUrl = o.headless ? "" : scenes::analyticsCollectorAddress();
  if (!ac.collectorUrl.empty()) {
    // One random id per installation, made the first time hits are sent anywhere.
    if (!prefs::hasKey("analyticsInstallId"))
      prefs::setString("analyticsInstallId", analytics::makeInstallId());
    ac.installId = prefs::getString("analyticsInstallId");
  }
  analytics::configure(ac);
}

// The --set values; false (logged) at the first that does not exist or does not read.
bool applySharedValues(const Options& o) {
  for (const std::string& assignment : o.sets) {
    std::string error;
    if (!setSharedValue(assignment, error)) {
      log::error(error);
      return false;
    }
  }
  return true;
}

// The window, or the off-screen surface of a headless run that draws; none (logged) when it cannot open.
std::unique_ptr<render::Window> openSurface(const Options& o) {
  render::WindowOptions wo;
  wo.width = o.width;
  wo.height = o.height;
  wo.offscreen = o.headless && !pageHost();
  // A landscape window keeps the pages' portrait layouts, in a centred column.
  wo.portraitColumn = true;
  auto window = std::make_unique<render::Window>(wo);
  if (!window->ok()) {
    log::error("cannot open ", o.headless ? "an off-screen surface" : "a window", ": ", window->error(),
               o.headless ? "" : " (storywall --headless runs without a display)");
    return nullptr;
  }
  log::info("rendering with ", window->glDescription());
  if (!o.headless) {
    // The content pack's icon; a pack without one leaves the desktop's default picture.
    std::string iconPath = storage::join(storage::streamingAssetsPath(), kWindowIcon);
    if (storage::isRegularFile(iconPath)) {
      if (auto icon = image::readImageFile(iconPath)) window->setIcon(*icon);
    } else {
      log::info("no window icon at ", iconPath);
    }
  }
  return window;
}

// The camera and the image tracker of the run.
ar::ImageTrackerOptions trackerOptions(const Options& o) {
  ar::ImageTrackerOptions to;
  to.camera = o.camera;
  to.picturesFolder = storage::streamingAssetsPath();
  to.deterministic = o.headless;
  // The scan page measures one character at a time: once one is tracked, its neighbours on the wallpaper
  // are not looked for (the one nearest the picture's centre is found first).
  to.tracker.maxTracked = 1;
  if (o.camera.empty() || o.camera == "virtual") {
    // A phone held upright: portrait 9:16 frames, as the scan page frames its targets for them.
    to.width = to.virtualWidth;
    to.height = to.virtualHeight;
  }
  return to;
}

EngineConfig engineConfig(const Options& o) {
  EngineConfig config;
  config.seed = runSeed(o);
  return config;
}

}  // namespace

std::unique_ptr<Host> Host::start(const Options& o, int& status) {
  status = 2;
  if (!prepareFolders(o)) return nullptr;
  auto commands = readScript(o);
  if (!commands) return nullptr;
  fixCalendarAndAnalytics(o);
  // Checked before anything opens: a run asked for a scene or values that do not exist ends at once.
  if (!applySharedValues(o)) return nullptr;

  // In the browser a headless run draws on the page's canvas, as there is no off-screen surface.
  std::unique_ptr<render::Window> window;
  bool draws = !o.headless || pageHost() || o.drawFrames || !o.screenshots.empty() ||
               scriptWantsScreenshots(*commands);
  if (draws) {
    window = openSurface(o);
    if (!window) {
      status = 1;
      return nullptr;
    }
  }

  // Videos open beside the main thread (FFmpeg is loaded then, not before the first frame); a headless run
  // takes them at a fixed point of their own clock, so that its pictures stay reproducible.
  video::VideoPlayer::setOpening(o.headless ? video::VideoPlayer::Opening::BackgroundDeterministic
                                            : video::VideoPlayer::Opening::Background);
  scenes::decodePicturesInBackground(o.headless);
  std::unique_ptr<Host> host(new Host(o, std::move(window)));
  status = host->open(std::move(*commands));
  if (status != 0) return nullptr;
  return host;
}

Host::Host(const Options& options, std::unique_ptr<render::Window> window)
    : options_(options),
      window_(std::move(window)),
      engine_(engineConfig(options)),
      input_(input::InputSystem::of(engine_)),
      step_(1.0 / options.fps) {}

Host::~Host() = default;

int Host::open(std::vector<ScriptCommand> commands) {
  const Options& o = options_;
  ui::UiEventRouter::install(engine_);
  audio::MixerConfig mc;
  mc.mode = o.headless ? audio::AudioOutputMode::Offline : audio::AudioOutputMode::Device;
  audio::installAudioMixer(engine_, mc);
  if (window_) {
    input_.setScreenSize(window_->width(), window_->height());
    // Shader programs linked by an earlier run are taken from the data folder's cache.
    render::ProgramCache::setFolder(storage::join(storage::persistentDataPath(), "cache"));
    renderer_ = engine_.addSystem(std::make_unique<render::Renderer>(*window_));
    if (!renderer_->ok()) {
      log::error("the renderer could not start");
      return 1;
    }
    renderer_->setCountPixels(o.frameStats);
    renderer_->setRegionRedraw(!o.wholeFrames);
    if (o.wholeFrames) renderer_->setAmbientRate({.rate = 0});
  } else {
    // The screen a window of this size would give the pages.
    const render::PixelRect screen = render::portraitColumnOf(o.width, o.height);
    input_.setScreenSize(screen.width, screen.height);
  }
  tracker_ = engine_.addSystem(std::make_unique<ar::ImageTrackerSystem>(trackerOptions(o)));
  scenes::registerAll(engine_);
  if (!engine_.hasScene(o.scene)) {
    log::error("--scene ", o.scene, ": there is no scene ", o.scene, " (0 to ", engine_.sceneCount() - 1,
               ")");
    return 2;
  }
  engine_.setStepObserver(o.stepObserver);
  QaRecord& record = QaRecord::of(engine_);
  if (o.headless) {
    // A QA run never starts a browser: the address is in the log and in snapshots.
    browser::setOpener([&record](const std::string& url) {
      record.addOpened(url);
      return true;
    });
  }

  ScriptActions actions =
      scriptActions(input_, tracker_, [this](const std::string& file) { return screenshot(file); });
  runner_.emplace(std::move(commands), engine_, actions, step_);

  engine_.loadScene(o.scene);
  snapshots_ = o.snapshots;
  screenshots_ = o.screenshots;
  runner_->runDue();
  until_ = o.until.value_or(o.script.empty() ? 10.0 : runner_->lastCommandTime() + 1.0);
  if (o.headless) {
    // Off-screen, only the frames that take a screenshot are drawn.
    if (renderer_) renderer_->setOnDemand(!o.drawFrames);
  } else {
    events_ = std::make_unique<WindowInput>(
        input_,
        [this] {
          std::string file = "storywall-" + std::to_string(engine_.frameCount()) + ".png";
          if (screenshot(file)) log::info("screenshot ", file);
        },
        *tracker_);
    // A phone's sensor where SDL has one; on a desktop the arrow and shake keys stand in for it.
    sensor_ = std::make_unique<input::SdlInputBackend>(input_);
    hasSensor_ = sensor_->openAccelerometer();
  }
  return 0;
}

bool Host::frame() { return options_.headless ? headlessFrame() : windowFrame(); }

bool Host::headlessFrame() {
  if (runner_->failed() || runner_->quitRequested()) return false;
  ++headlessFrames_;
  if (window_) window_->setResting(engine_.resting());
  const double next = double(headlessFrames_) * step_;
  if (renderer_ && (runner_->dueBy(next, "screenshot") ||
                    std::any_of(screenshots_.begin(), screenshots_.end(),
                                [&](const auto& s) { return next + 1e-9 >= s.first; })))
    renderer_->requestFrame();
  engine_.frame(next - engine_.time());
  // bench/startup measures the time from the process's start to this line: the first drawn frame, finished by
  // the GPU.
  if (renderer_ && renderer_->frameDrawn()) logFirstFrame();
  afterFrame();
  // The browser shows the page's canvas only after the frame has handed control back.
  if (window_ && pageHost() && renderer_->frameDrawn()) window_->present();
  // The kept shader programs have drawn a frame: the next start may take them again.
  if (renderer_ && renderer_->frameDrawn()) render::ProgramCache::startCompleted();
  return engine_.time() + 1e-9 < until_;
}

bool Host::windowFrame() {
  if (runner_->failed() || runner_->quitRequested() || !window_->pollEvents(*events_)) return false;
  if (hasSensor_) sensor_->pollAccelerometer();
  window_->setResting(engine_.resting());
  engine_.frame(window_->frameSeconds());
  afterFrame();
  // A frame that changed nothing was not drawn: the window keeps showing the last one.
  if (renderer_->frameDrawn()) {
    window_->present();
    // After the first present: what the user sees (bench/startup times it).
    logFirstFrame();
    // The kept shader programs have drawn a frame: the next start may take them again.
    render::ProgramCache::startCompleted();
  }
  if (!pageHost()) window_->waitForNextFrame();
  return !(options_.until && engine_.time() >= *options_.until);
}

void Host::logFirstFrame() {
  if (firstFrameLogged_) return;
  renderer_->finishFrame();
  // The kept programs drew a finished frame: the next start may take them again, even if this process is
  // stopped at the line below (bench/startup stops it there).
  render::ProgramCache::startCompleted();
  log::debug("first frame rendered");
  firstFrameLogged_ = true;
}

void Host::afterFrame() {
  auto due = [&](auto& list, auto write) {
    for (auto it = list.begin(); it != list.end();) {
      if (engine_.time() + 1e-9 >= it->first) {
        if (!write(it->second)) status_ = 1;
        it = list.erase(it);
      } else {
        ++it;
      }
    }
  };
  due(snapshots_, [&](const std::string& f) { return writeSnapshot(engine_, f); });
  due(screenshots_, [&](const std::string& f) { return screenshot(f); });
  runner_->runDue();
}

bool Host::screenshot(const std::string& file) { return renderer_ && renderer_->screenshot(file); }

int Host::finish() {
  const Options& o = options_;
  if (runner_->failed()) status_ = runner_->scriptError() ? 2 : 1;
  if (o.headless) browser::setOpener(nullptr);
  analytics::shutdown();
  // A run that ends of itself did not die loading kept programs.
  render::ProgramCache::startCompleted();
  log::info("run ended at ", engine_.time(), " s after ", engine_.frameCount(), " frames with status ",
            status_);
  if (renderer_) log::info("frames drawn: ", renderer_->framesDrawn());
  if (renderer_ && o.frameStats && window_) {
    const double screen = double(window_->width()) * double(window_->height());
    log::info("frame stats: ", renderer_->framesDrawn(), " frames drawn of ", engine_.frameCount(),
              "; screens shaded ", renderer_->pixelsShaded() / screen, ", copied ",
              renderer_->pixelsCopied() / screen, " (", window_->width(), "x", window_->height(), ")");
  }
  return status_;
}

int run(const Options& options) {
  int status = 0;
  auto host = Host::start(options, status);
  return host ? runHostLoop(std::move(host)) : status;
}

uint64_t runSeed(const Options& o) {
  if (o.seed) return *o.seed;
  if (o.headless) return 1;
  std::random_device entropy;
  return (uint64_t(entropy()) << 32) ^ uint64_t(entropy());
}

}  // namespace sw::app
