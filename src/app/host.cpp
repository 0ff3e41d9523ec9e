#include "app/host.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

#include "app/qa_record.h"
#include "app/script.h"
#include "app/script_wiring.h"
#include "app/shared_values.h"
#include "app/snapshot.h"
#include "platform/analytics/analytics.h"
#include "platform/ar/image_tracker_system.h"
#include "platform/ar/virtual_camera.h"
#include "platform/audio/audio_mixer.h"
#include "platform/browser/browser.h"
#include "platform/engine/calendar.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/image/image_codec.h"
#include "platform/input/input_system.h"
#include "platform/input/sdl_input_backend.h"
#include "platform/render/host_loop.h"
#include "platform/render/program_cache.h"
#include "platform/render/renderer.h"
#include "platform/render/window.h"
#include "platform/storage/preferences.h"
#include "platform/storage/storage.h"
#include "platform/ui/ui_event_router.h"
#include "platform/video/video_player.h"
#include "scenes/scenes.h"

namespace sw::app {
namespace {

// In the content pack, made by the content pipeline with the desktop entry's icon.
constexpr const char* kWindowIcon = "icons/storywall-64.png";

std::optional<double> toNumber(const std::string& s) { return parseNumber(s); }

// "T=FILE"
bool timedFile(const std::string& arg, std::vector<std::pair<double, std::string>>& out) {
  size_t eq = arg.find('=');
  if (eq == std::string::npos || eq + 1 >= arg.size()) return false;
  auto t = toNumber(arg.substr(0, eq));
  if (!t || *t < 0) return false;
  out.emplace_back(*t, arg.substr(eq + 1));
  return true;
}

}  // namespace

const char* usage() {
  return "usage: storywall [--help] [--version] [--headless] [--fps N] [--until SECONDS] [--seed N]\n"
         "                 [--script FILE] [--snapshot-at T=FILE]... [--screenshot-at T=FILE.png]...\n"
         "                 [--size WxH]"
         " [--log FILE] [--assets DIR] [--data-dir DIR] [--camera virtual|DEVICE|FILE|DIR]\n"
         "                 [--scene N] [--set NAME=VALUE]... [--date YYYY-MM-DD] [--verbose]\n"
         "                 [--draw-frames] [--frame-stats] [--whole-frames]\n";
}

std::string versionText() { return std::string("storywall ") + STORYWALL_VERSION; }

std::string helpText() {
  std::string text =
      "storywall: a picture-book companion. Hold a character of the storywall wallpaper up to the camera,\n"
      "and storywall finds its story, to read or to listen to.\n\n";
  text += usage();
  text +=
      "\n"
      "  --help, --version      this text; the version\n"
      "  --camera SOURCE        virtual (the default without a webcam), a device such as /dev/video0,\n"
      "                         a video file or a folder of pictures\n"
      "  --assets DIR           the content pack (default: the installed share/storywall/streaming)\n"
      "  --data-dir DIR         the data folder (default: $XDG_DATA_HOME/storywall,\n"
      "                         or ~/.local/share/storywall): stories read, tutorial seen, target pictures\n"
      "  --size WxH             the window's size in pixels (default 540x960)\n"
      "  --log FILE             also write the log to FILE; --verbose adds debug lines\n"
      "\n"
      "QA and tests (docs/headless.md):\n"
      "  --headless             no window, on the deterministic clock of --fps N frames a second\n"
      "  --until SECONDS        stop at this game time\n"
      "  --script FILE          drive the run by a script; --seed N for the random numbers\n"
      "  --snapshot-at T=FILE, --screenshot-at T=FILE.png   a snapshot or a screenshot at game time T\n"
      "  --scene N, --set NAME=VALUE                         start on scene N with shared values set\n"
      "  --draw-frames          headless: draw off-screen every frame whose picture changed, as a window\n"
      "                         does (benchmarks)\n"
      "  --frame-stats          count the pixels each drawn frame shades; the totals are logged at the end\n"
      "  --whole-frames         draw every changed frame, whole (no regions, no lower rate for ambient "
      "motion)\n"
      "  --date YYYY-MM-DD      the day of the run (headless default: " +
      std::string(kHeadlessDate) +
      ")\n"
      "\n"
      "In the window the mouse is the child's finger; F12 writes a screenshot; the arrow keys tilt the\n"
      "phone and S shakes it. The virtual camera: 0 to 9 hold that character up to it, at the distance the\n"
      "scan page accepts; I/K tilt, J/L turn, U/O roll, = and - come nearer or go farther (the scan page\n"
      "then says which way to move), H goes back home.\n";
  return text;
}

std::optional<Options> parseOptions(int argc, char** argv, std::string& error) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) {
        error = a + " needs a value";
        return std::nullopt;
      }
      return std::string(argv[++i]);
    };
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--verbose") {
      o.verbose = true;
    } else if (a == "--draw-frames") {
      o.drawFrames = true;
    } else if (a == "--frame-stats") {
      o.frameStats = true;
    } else if (a == "--whole-frames") {
      o.wholeFrames = true;
    } else if (a == "--fps" || a == "--until" || a == "--seed") {
      auto v = value();
      if (!v) return std::nullopt;
      auto n = toNumber(*v);
      if (a == "--seed") {
        // A whole number a double holds exactly.
        if (!n || *n < 0 || *n > 9007199254740992.0 || *n != std::floor(*n)) {
          error = "--seed takes a whole number from 0 to 2^53";
          return std::nullopt;
        }
        o.seed = uint64_t(*n);
      } else if (a == "--fps") {
        if (!n || *n < 1 || *n > 1000) {
          error = "--fps takes a number from 1 to 1000";
          return std::nullopt;
        }
        o.fps = *n;
      } else {
        if (!n || *n < 0 || *n > kMaxScriptSeconds) {
          error = "--until takes seconds, 0 to " + std::to_string(int(kMaxScriptSeconds));
          return std::nullopt;
        }
        o.until = *n;
      }
    } else if (a == "--date") {
      auto v = value();
      if (!v) return std::nullopt;
      if (!calendar::parseIsoDate(*v)) {
        error = "--date takes a day as YYYY-MM-DD";
        return std::nullopt;
      }
      o.date = *v;
    } else if (a == "--scene") {
      auto v = value();
      if (!v) return std::nullopt;
      auto n = toNumber(*v);
      if (!n || *n < 0 || *n != std::floor(*n) || *n > 1000) {
        error = "--scene takes a scene index";
        return std::nullopt;
      }
      o.scene = int(*n);
    } else if (a == "--set") {
      auto v = value();
      if (!v) return std::nullopt;
      if (v->find('=') == std::string::npos || v->front() == '=') {
        error = "--set takes NAME=VALUE";
        return std::nullopt;
      }
      o.sets.push_back(*v);
    } else if (a == "--snapshot-at" || a == "--screenshot-at") {
      auto v = value();
      if (!v) return std::nullopt;
      if (!timedFile(*v, a == "--snapshot-at" ? o.snapshots : o.screenshots)) {
        error = a + " takes T=FILE";
        return std::nullopt;
      }
    } else if (a == "--size") {
      auto v = value();
      if (!v) return std::nullopt;
      size_t x = v->find('x');
      auto w = x == std::string::npos ? std::nullopt : toNumber(v->substr(0, x));
      auto h = x == std::string::npos ? std::nullopt : toNumber(v->substr(x + 1));
      if (!w || !h || *w < 16 || *h < 16 || *w > 8192 || *h > 8192) {
        error = "--size takes WxH";
        return std::nullopt;
      }
      o.width = int(*w);
      o.height = int(*h);
    } else if (a == "--script" || a == "--log" || a == "--assets" || a == "--data-dir" || a == "--camera") {
      auto v = value();
      if (!v) return std::nullopt;
      if (v->empty()) {
        // An empty folder or file name would silently mean the default one.
        error = a + " takes a non-empty value";
        return std::nullopt;
      }
      if (a == "--script") o.script = *v;
      if (a == "--log") o.logFile = *v;
      if (a == "--assets") o.assets = *v;
      if (a == "--data-dir") o.dataDir = *v;
      if (a == "--camera") {
        if (!ar::cameraSettingExists(*v, error)) return std::nullopt;
        o.camera = *v;
      }
    } else {
      error = "unknown option " + a;
      return std::nullopt;
    }
  }
  return o;
}

namespace {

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
  wo.offscreen = o.headless && !render::pageHost();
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

}  // namespace

int run(const Options& o) {
  if (!prepareFolders(o)) return 2;

  auto commands = readScript(o);
  if (!commands) return 2;

  fixCalendarAndAnalytics(o);
  // Checked before anything opens: a run asked for a scene or values that do not exist ends at once.
  if (!applySharedValues(o)) return 2;

  // The window (or the off-screen surface of a headless run that takes screenshots) comes before the engine,
  // so that GPU objects are released while the context still exists.
  std::unique_ptr<render::Window> window;
  // In the browser a headless run draws on the page's canvas, as there is no off-screen surface.
  bool draws = !o.headless || render::pageHost() || o.drawFrames || !o.screenshots.empty() ||
               scriptWantsScreenshots(*commands);
  if (draws) {
    window = openSurface(o);
    if (!window) return 1;
  }

  // Videos open beside the main thread (FFmpeg is loaded then, not before the first frame); a headless run
  // takes them at a fixed point of their own clock, so that its pictures stay reproducible.
  video::VideoPlayer::setOpening(o.headless ? video::VideoPlayer::Opening::BackgroundDeterministic
                                            : video::VideoPlayer::Opening::Background);
  scenes::decodePicturesInBackground(o.headless);
  EngineConfig config;
  config.seed = runSeed(o);
  Engine engine(config);
  auto& input = input::InputSystem::of(engine);
  ui::UiEventRouter::install(engine);
  audio::MixerConfig mc;
  mc.mode = o.headless ? audio::AudioOutputMode::Offline : audio::AudioOutputMode::Device;
  audio::installAudioMixer(engine, mc);
  render::Renderer* renderer = nullptr;
  if (window) {
    input.setScreenSize(window->width(), window->height());
    // Shader programs linked by an earlier run are taken from the data folder's cache.
    render::ProgramCache::setFolder(storage::join(storage::persistentDataPath(), "cache"));
    renderer = engine.addSystem(std::make_unique<render::Renderer>(*window));
    if (!renderer->ok()) {
      log::error("the renderer could not start");
      return 1;
    }
    renderer->setCountPixels(o.frameStats);
    renderer->setRegionRedraw(!o.wholeFrames);
    if (o.wholeFrames) renderer->setAmbientRate({.rate = 0});
  } else {
    // The screen a window of this size would give the pages.
    const render::PixelRect screen = render::portraitColumnOf(o.width, o.height);
    input.setScreenSize(screen.width, screen.height);
  }
  // The camera and the image tracker: idle until the scan page starts tracking.
  auto* tracker = engine.addSystem(std::make_unique<ar::ImageTrackerSystem>(trackerOptions(o)));
  scenes::registerAll(engine);
  if (!engine.hasScene(o.scene)) {
    log::error("--scene ", o.scene, ": there is no scene ", o.scene, " (0 to ", engine.sceneCount() - 1, ")");
    return 2;
  }
  engine.setStepObserver(o.stepObserver);
  QaRecord& record = QaRecord::of(engine);
  if (o.headless) {
    // A QA run never starts a browser: the address is in the log and in snapshots.
    browser::setOpener([&record](const std::string& url) {
      record.addOpened(url);
      return true;
    });
  }

  auto screenshot = [&](const std::string& file) { return renderer && renderer->screenshot(file); };
  ScriptActions actions = scriptActions(input, tracker, screenshot);
  double step = 1.0 / o.fps;
  ScriptRunner runner(std::move(*commands), engine, actions, step);

  engine.loadScene(o.scene);
  auto snapshots = o.snapshots;
  auto screenshots = o.screenshots;
  int status = 0;
  auto afterFrame = [&] {
    auto due = [&](auto& list, auto write) {
      for (auto it = list.begin(); it != list.end();) {
        if (engine.time() + 1e-9 >= it->first) {
          if (!write(it->second)) status = 1;
          it = list.erase(it);
        } else {
          ++it;
        }
      }
    };
    due(snapshots, [&](const std::string& f) { return writeSnapshot(engine, f); });
    due(screenshots, screenshot);
    runner.runDue();
  };
  runner.runDue();
  // One frame of the run; false once it is over. The host loop calls it until then (in the browser, once per
  // animation frame), so everything it uses lives until the end of run().
  std::function<bool()> frame;
  double until = o.until.value_or(o.script.empty() ? 10.0 : runner.lastCommandTime() + 1.0);
  uint64_t headlessFrame = 0;
  bool firstFrameLogged = false;
  std::unique_ptr<WindowInput> events;
  std::unique_ptr<input::SdlInputBackend> sensor;
  bool hasSensor = false;
  if (o.headless) {
    // Off-screen, only the frames that take a screenshot are drawn.
    if (renderer) renderer->setOnDemand(!o.drawFrames);
    frame = [&] {
      if (runner.failed() || runner.quitRequested()) return false;
      ++headlessFrame;
      if (window) window->setResting(engine.resting());
      const double next = double(headlessFrame) * step;
      if (renderer && (runner.dueBy(next, "screenshot") ||
                       std::any_of(screenshots.begin(), screenshots.end(),
                                   [&](const auto& s) { return next + 1e-9 >= s.first; })))
        renderer->requestFrame();
      engine.frame(next - engine.time());
      // bench/startup measures the time from the process's start to this line: the first drawn frame,
      // finished by the GPU.
      if (renderer && renderer->frameDrawn() && !firstFrameLogged) {
        renderer->finishFrame();
        log::debug("first frame rendered");
        firstFrameLogged = true;
      }
      afterFrame();
      // The browser shows the page's canvas only after the frame has handed control back.
      if (window && render::pageHost() && renderer->frameDrawn()) window->present();
      // The kept shader programs have drawn a frame: the next start may take them again.
      if (renderer && renderer->frameDrawn()) render::ProgramCache::startCompleted();
      return engine.time() + 1e-9 < until;
    };
  } else {
    events = std::make_unique<WindowInput>(
        input,
        [&] {
          std::string file = "storywall-" + std::to_string(engine.frameCount()) + ".png";
          if (screenshot(file)) log::info("screenshot ", file);
        },
        *tracker);
    // A phone's sensor where SDL has one; on a desktop the arrow and shake keys stand in for it.
    sensor = std::make_unique<input::SdlInputBackend>(input);
    hasSensor = sensor->openAccelerometer();
    frame = [&] {
      if (runner.failed() || runner.quitRequested() || !window->pollEvents(*events)) return false;
      if (hasSensor) sensor->pollAccelerometer();
      window->setResting(engine.resting());
      engine.frame(window->frameSeconds());
      afterFrame();
      // A frame that changed nothing was not drawn: the window keeps showing the last one.
      if (renderer->frameDrawn()) {
        window->present();
        if (!firstFrameLogged) {
          // After the first present: what the user sees (bench/startup times it).
          renderer->finishFrame();
          log::debug("first frame rendered");
          firstFrameLogged = true;
        }
        // The kept shader programs have drawn a frame: the next start may take them again.
        render::ProgramCache::startCompleted();
      }
      if (!render::pageHost()) window->waitForNextFrame();
      return !(o.until && engine.time() >= *o.until);
    };
  }
  auto finish = [&] {
    if (runner.failed()) status = runner.scriptError() ? 2 : 1;
    if (o.headless) browser::setOpener(nullptr);
    analytics::shutdown();
    // A run that ends of itself did not die loading kept programs.
    render::ProgramCache::startCompleted();
    log::info("run ended at ", engine.time(), " s after ", engine.frameCount(), " frames with status ",
              status);
    if (renderer) log::info("frames drawn: ", renderer->framesDrawn());
    if (renderer && o.frameStats && window) {
      const double screen = double(window->width()) * double(window->height());
      log::info("frame stats: ", renderer->framesDrawn(), " frames drawn of ", engine.frameCount(),
                "; screens shaded ", renderer->pixelsShaded() / screen, ", copied ",
                renderer->pixelsCopied() / screen, " (", window->width(), "x", window->height(), ")");
    }
    return status;
  };
  return render::runHostLoop(frame, finish);
}

uint64_t runSeed(const Options& o) {
  if (o.seed) return *o.seed;
  if (o.headless) return 1;
  std::random_device entropy;
  return (uint64_t(entropy()) << 32) ^ uint64_t(entropy());
}

}  // namespace sw::app
