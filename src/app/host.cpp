#include "app/host.h"

#include <cmath>
#include <cstdlib>

#include "app/script.h"
#include "app/snapshot.h"
#include "platform/analytics/analytics.h"
#include "platform/browser/browser.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/storage/storage.h"
#include "scenes/scenes.h"

namespace sw::host {
namespace {

std::optional<double> toNumber(const std::string& s) {
  try {
    size_t used = 0;
    double v = std::stod(s, &used);
    if (used != s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
  } catch (...) {
    return std::nullopt;
  }
}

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
  return "usage: storywall [--headless] [--fps N] [--until SECONDS] [--seed N] [--script FILE]\n"
         "                 [--snapshot-at T=FILE]... [--screenshot-at T=FILE.png]... [--size WxH]\n"
         "                 [--log FILE] [--assets DIR] [--data-dir DIR] [--camera virtual|DEVICE|FILE|DIR]\n"
         "                 [--verbose]\n";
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
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--verbose") {
      o.verbose = true;
    } else if (a == "--fps" || a == "--until" || a == "--seed") {
      auto v = value();
      if (!v) return std::nullopt;
      auto n = toNumber(*v);
      if (!n || *n < 0 || (a == "--fps" && *n < 1)) {
        error = a + " takes a positive number";
        return std::nullopt;
      }
      if (a == "--fps") o.fps = *n;
      if (a == "--until") o.until = *n;
      if (a == "--seed") o.seed = uint64_t(*n);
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
      if (a == "--script") o.script = *v;
      if (a == "--log") o.logFile = *v;
      if (a == "--assets") o.assets = *v;
      if (a == "--data-dir") o.dataDir = *v;
      if (a == "--camera") o.camera = *v;
    } else {
      error = "unknown option " + a;
      return std::nullopt;
    }
  }
  return o;
}

int run(const Options& o) {
  if (o.verbose) log::setMinLevel(log::Level::Debug);
  if (!o.logFile.empty() && !log::setFile(o.logFile)) {
    log::error("cannot open the log file ", o.logFile);
    return 2;
  }
  if (!o.assets.empty()) storage::setStreamingAssetsPath(o.assets);
  if (!o.dataDir.empty()) storage::setPersistentDataPath(o.dataDir);
  storage::makeDirectories(storage::persistentDataPath());

  std::vector<ScriptCommand> commands;
  if (!o.script.empty()) {
    auto text = storage::readFile(o.script);
    if (!text) {
      log::error("cannot read the script ", o.script);
      return 2;
    }
    std::string error;
    auto parsed = parseScript(*text, error);
    if (!parsed) {
      log::error("script ", o.script, ": ", error);
      return 2;
    }
    commands = std::move(*parsed);
  }

  analytics::Config ac;
  ac.logPath = storage::join(storage::persistentDataPath(), "analytics.jsonl");
  analytics::configure(ac);
  if (o.headless) {
    // A QA run never starts a browser; the address is in the log.
    browser::setOpener([](const std::string&) { return true; });
  }

  EngineConfig config;
  config.seed = o.seed;
  Engine engine(config);
  scenes::registerAll(engine);

  ScriptActions actions;
  double step = 1.0 / o.fps;
  ScriptRunner runner(std::move(commands), engine, actions, step);

  engine.loadScene(scenes::kHome);
  auto snapshots = o.snapshots;
  int status = 0;
  runner.runDue();
  double until = o.until.value_or(o.script.empty() ? 10.0 : runner.lastCommandTime() + 1.0);
  for (uint64_t frame = 1; !runner.failed() && !runner.quitRequested(); ++frame) {
    double target = double(frame) * step;
    engine.frame(target - engine.time());
    for (auto it = snapshots.begin(); it != snapshots.end();) {
      if (engine.time() + 1e-9 >= it->first) {
        if (!writeSnapshot(engine, it->second)) status = 1;
        it = snapshots.erase(it);
      } else {
        ++it;
      }
    }
    runner.runDue();
    if (engine.time() + 1e-9 >= until) break;
  }
  if (runner.failed()) status = 1;
  analytics::shutdown();
  log::info("run ended at ", engine.time(), " s with status ", status);
  return status;
}

}  // namespace sw::host
