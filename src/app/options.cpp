/*
 * Turns the command line into an Options value and holds the usage, help and version texts.
 * parseOptions walks the arguments once and looks each up by its exact name in two tables: flags,
 * which set a bool through a member pointer, and valued options, whose reader checks the next
 * argument and stores it. A reader that returns false ends the parse, so the caller gets either
 * complete options or an error text. A new option needs a table entry and a place in both usage
 * and helpText.
 */
#include "app/options.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string_view>

#include "app/script.h"
#include "platform/ar/camera_source.h"
#include "platform/engine/calendar.h"

namespace sw::app {
namespace {

// "T=FILE"
bool timedFile(const std::string& arg, std::vector<std::pair<double, std::string>>& out) {
  // The split is at the first '=', so "2.5=a=b.png" gives the time 2.5 and the file "a=b.png". A
  // text without '=' or with nothing after it is refused, and "=a.png" fails as well because the
  // empty time is not a number.
  size_t eq = arg.find('=');
  if (eq == std::string::npos || eq + 1 >= arg.size()) return false;
  auto t = parseNumber(arg.substr(0, eq));
  if (!t || *t < 0) return false;
  out.emplace_back(*t, arg.substr(eq + 1));
  return true;
}

// An option without a value sets one flag.
struct Flag {
  std::string_view name;
  bool Options::*field;
};

const Flag kFlags[] = {
    {"--help", &Options::help},
    {"-h", &Options::help},
    {"--version", &Options::version},
    {"--headless", &Options::headless},
    {"--verbose", &Options::verbose},
    {"--draw-frames", &Options::drawFrames},
    {"--frame-stats", &Options::frameStats},
    {"--whole-frames", &Options::wholeFrames},
};

// An option with a value: read reads it into the options, or returns false; the error is then "NAME takes
// TAKES", unless read has said more.
struct Valued {
  std::string_view name;
  std::string takes;
  bool (*read)(Options& o, const std::string& value, std::string& error);
};

// A whole number a double holds exactly.
bool readSeed(Options& o, const std::string& v, std::string&) {
  // The limit is 2^53, up to which a double has every whole number; above it 2^53 + 1 would be
  // read as 2^53 and the run would get another seed than the one asked for. The checks come before
  // the cast, which is undefined for a value out of range.
  auto n = parseNumber(v);
  if (!n || *n < 0 || *n > 9007199254740992.0 || *n != std::floor(*n)) return false;
  o.seed = uint64_t(*n);
  return true;
}

bool readFps(Options& o, const std::string& v, std::string&) {
  auto n = parseNumber(v);
  if (!n || *n < 1 || *n > 1000) return false;
  o.fps = *n;
  return true;
}

bool readUntil(Options& o, const std::string& v, std::string&) {
  // The limit is the one that at and wait have in a script, so a run can last as long as the
  // longest script.
  auto n = parseNumber(v);
  if (!n || *n < 0 || *n > kMaxScriptSeconds) return false;
  o.until = *n;
  return true;
}

bool readDate(Options& o, const std::string& v, std::string&) {
  // The parse serves as a check only: the option keeps the text.
  if (!calendar::parseIsoDate(v)) return false;
  o.date = v;
  return true;
}

bool readScene(Options& o, const std::string& v, std::string&) {
  // The bound keeps the cast to int in range. Whether the application has a scene of that index is
  // not checked here.
  auto n = parseNumber(v);
  if (!n || *n < 0 || *n != std::floor(*n) || *n > 1000) return false;
  o.scene = int(*n);
  return true;
}

bool readSet(Options& o, const std::string& v, std::string&) {
  // find comes first so that front() is not called on an empty value. "lives=" passes with an
  // empty value, "=3" does not; the name itself is not looked up here.
  if (v.find('=') == std::string::npos || v.front() == '=') return false;
  o.sets.push_back(v);
  return true;
}

bool readSnapshot(Options& o, const std::string& v, std::string&) { return timedFile(v, o.snapshots); }
bool readScreenshot(Options& o, const std::string& v, std::string&) { return timedFile(v, o.screenshots); }

bool readSize(Options& o, const std::string& v, std::string&) {
  size_t x = v.find('x');
  // Without an 'x' both parts stay empty and the one test below refuses the value. Fractions are
  // cut off after the range check: "540.9x960" gives 540 by 960.
  auto w = x == std::string::npos ? std::nullopt : parseNumber(v.substr(0, x));
  auto h = x == std::string::npos ? std::nullopt : parseNumber(v.substr(x + 1));
  if (!w || !h || *w < 16 || *h < 16 || *w > 8192 || *h > 8192) return false;
  o.width = int(*w);
  o.height = int(*h);
  return true;
}

// A file or folder name: an empty one would silently mean the default one.
template <std::string Options::*field>
bool readName(Options& o, const std::string& v, std::string&) {
  if (v.empty()) return false;
  o.*field = v;
  return true;
}

bool readCamera(Options& o, const std::string& v, std::string& error) {
  if (v.empty() || !ar::cameraSettingExists(v, error)) return false;
  o.camera = v;
  return true;
}

const std::vector<Valued>& valuedOptions() {
  // Built once, on the first call, because some entries hold text put together at run time.
  static const std::vector<Valued> table = {
      {"--fps", "a number from 1 to 1000", readFps},
      {"--until", "seconds, 0 to " + std::to_string(int(kMaxScriptSeconds)), readUntil},
      {"--seed", "a whole number from 0 to 2^53", readSeed},
      {"--date", "a day as YYYY-MM-DD", readDate},
      {"--scene", "a scene index", readScene},
      {"--set", "NAME=VALUE", readSet},
      {"--snapshot-at", "T=FILE", readSnapshot},
      {"--screenshot-at", "T=FILE", readScreenshot},
      {"--size", "WxH", readSize},
      {"--script", "a non-empty value", readName<&Options::script>},
      {"--log", "a non-empty value", readName<&Options::logFile>},
      {"--assets", "a non-empty value", readName<&Options::assets>},
      {"--data-dir", "a non-empty value", readName<&Options::dataDir>},
      {"--camera", "a non-empty value", readCamera},
  };
  return table;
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
  // Adjacent literals join before any + is applied. The std::string around kHeadlessDate makes
  // each + join text; with the bare pointer it would add two pointers, which does not compile.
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
  // argv[0] is the program's name. --help does not end the loop, so a wrong option after it is
  // still an error.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto flag =
        std::find_if(std::begin(kFlags), std::end(kFlags), [&](const Flag& f) { return f.name == a; });
    if (flag != std::end(kFlags)) {
      o.*(flag->field) = true;
      continue;
    }
    const auto& table = valuedOptions();
    auto valued = std::find_if(table.begin(), table.end(), [&](const Valued& v) { return v.name == a; });
    if (valued == table.end()) {
      error = "unknown option " + a;
      return std::nullopt;
    }
    if (i + 1 >= argc) {
      error = a + " needs a value";
      return std::nullopt;
    }
    // An empty error after a failed read means that the general text is wanted, so any text left
    // by the caller must go first.
    error.clear();
    // The next argument is the value whatever it looks like: "--script --headless" reads a script
    // named "--headless". A repeated option overwrites its earlier value, except --set,
    // --snapshot-at and --screenshot-at, which add to a list.
    if (!valued->read(o, argv[++i], error)) {
      if (error.empty()) error = a + " takes " + valued->takes;
      return std::nullopt;
    }
  }
  return o;
}

}  // namespace sw::app
