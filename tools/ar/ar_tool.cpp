/*
 * Runs two subcommands on image targets: one feeds the frames of a camera source to a tracker and
 * prints a JSON line for each frame, the other turns pictures into target data files. Both load
 * their targets through the same helper, so target data written by the second can be read back by
 * the first. Faults go to stderr, which leaves stdout to the results. Wrong arguments end with
 * exit code 2, and a fault in the work itself with 1.
 */
#include "ar/ar_tool.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ar/camera_source.h"
#include "platform/ar/target_tracker.h"
#include "platform/storage/storage.h"

namespace sw::tool {

using namespace sw::ar;

namespace {

namespace fs = std::filesystem;

// Compared with lower-cased extensions, so it must stay in lower case itself.
constexpr const char* kTargetDataExtension = ".swtd";

// The cast matters: std::tolower is undefined for a negative value, which a byte of an accented
// letter has where char is signed.
std::string lower(std::string s) {
  for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool isPictureFile(const fs::path& p) {
  auto e = lower(p.extension().string());
  return e == ".jpg" || e == ".jpeg" || e == ".png";
}

std::string jsonText(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20) {
      char b[8];
      std::snprintf(b, sizeof b, "\\u%04x", c);
      out += b;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

// JSON has no NaN or infinity, so these are written as 0. Other values keep six significant
// digits: 1234.5678 gives 1234.57.
std::string jsonNumber(double v) {
  if (!std::isfinite(v)) return "0";
  char b[32];
  std::snprintf(b, sizeof b, "%.6g", v);
  return b;
}

// A target from a picture or from target data; the name is the file's stem.
ImageTargetPtr loadTargetFile(const fs::path& path, float scale) {
  auto bytes = storage::readFile(path.string());
  if (!bytes) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return nullptr;
  }
  // The scale applies to pictures only; target data is handed over as it was read.
  if (lower(path.extension().string()) == kTargetDataExtension) {
    auto t = ImageTarget::fromTargetData(*bytes);
    if (!t) std::fprintf(stderr, "%s: damaged target data\n", path.c_str());
    return t;
  }
  auto img = decodeImage(*bytes, false, path.string());
  if (!img) {
    std::fprintf(stderr, "%s: not a picture\n", path.c_str());
    return nullptr;
  }
  TargetParameters p;
  p.image = std::move(*img);
  p.name = path.stem().string();
  p.scale = scale;
  return ImageTarget::create(p);
}

const char* kTrackUsage =
    "usage: storywall-tool track --targets DIR --input SOURCE [--frames N] [--fov DEG] [--calibration FILE]\n"
    "DIR holds target pictures (.jpg, .png) or target data (.swtd), named by their stem. SOURCE is a folder "
    "of\n"
    "pictures (read in name order), a video file, a device (/dev/video0) or 'virtual'. One JSON line per "
    "frame.\n";

}  // namespace

int trackToolMain(int argc, char** argv) {
  std::string targetsDir, input, calibration;
  double fov = 60;
  long frames = -1;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // An option given last, without its value, falls through to the usage error instead of reading
    // past argv.
    bool more = i + 1 < argc;
    if (a == "--targets" && more)
      targetsDir = argv[++i];
    else if (a == "--input" && more)
      input = argv[++i];
    else if (a == "--frames" && more)
      frames = std::atol(argv[++i]);
    else if (a == "--fov" && more)
      fov = std::atof(argv[++i]);
    else if (a == "--calibration" && more)
      calibration = argv[++i];
    else if (a == "--help") {
      std::fputs(kTrackUsage, stdout);
      return 0;
    } else {
      std::fputs(kTrackUsage, stderr);
      return 2;
    }
  }
  if (targetsDir.empty() || input.empty()) {
    std::fputs(kTrackUsage, stderr);
    return 2;
  }
  // With an error code, opening a missing folder does not throw: the loop runs zero times and the
  // test after it reports the folder.
  std::error_code ec;
  std::vector<fs::path> files;
  for (auto& e : fs::directory_iterator(targetsDir, ec))
    if (e.is_regular_file() &&
        (isPictureFile(e.path()) || lower(e.path().extension().string()) == kTargetDataExtension))
      files.push_back(e.path());
  if (ec) {
    std::fprintf(stderr, "cannot list %s\n", targetsDir.c_str());
    return 1;
  }
  // A folder is listed in no fixed order; sorting adds the targets to the tracker in the same
  // order on every run.
  std::sort(files.begin(), files.end());
  CameraSourceOptions co;
  co.picturesFolder = targetsDir;
  auto source = openCameraSource(input, co);
  if (!source) return 1;
  // Devices and the virtual camera never end by themselves.
  bool endless = input == "virtual" || input.rfind("/dev/", 0) == 0;
  // A negative count means until the source ends, so it is replaced only for sources that have no
  // end.
  if (frames < 0 && endless) frames = 100;
  TargetTracker tracker;
  int loaded = 0;
  // A file that cannot be used does not stop the run. loadTargetFile has already told its own
  // faults, so only a target the tracker refuses needs a message here.
  for (auto& f : files) {
    auto t = loadTargetFile(f, 1.0f);
    if (t && tracker.addTarget(t))
      ++loaded;
    else if (t)
      std::fprintf(stderr, "%s: too few features to track\n", f.c_str());
  }
  if (loaded == 0) {
    std::fprintf(stderr, "no targets in %s\n", targetsDir.c_str());
    return 1;
  }
  bool calibrated = false;
  for (long index = 0; frames < 0 || index < frames; ++index) {
    Image frame;
    if (!source->grab(frame)) break;
    // The camera is set from the first frame, because its intrinsics need the frame's width and
    // height; later frames keep them. A calibration file takes precedence over --fov.
    if (!calibrated) {
      std::optional<CameraIntrinsics> k;
      if (!calibration.empty()) k = CameraIntrinsics::fromCalibrationFile(calibration);
      if (!calibration.empty() && !k) {
        std::fprintf(stderr, "cannot read calibration %s\n", calibration.c_str());
        return 1;
      }
      tracker.setCamera(k ? k->resized(frame.width, frame.height)
                          : CameraIntrinsics::fromHorizontalFov(frame.width, frame.height, fov));
      calibrated = true;
    }
    auto result = tracker.process(frame);
    std::string line = "{\"frame\":" + std::to_string(index) + ",\"targets\":[";
    bool first = true;
    for (auto& o : result.targets) {
      // Lost targets are left out, but the frame still gets its line, with an empty array when
      // nothing is tracked.
      if (o.lost) continue;
      if (!first) line += ",";
      first = false;
      line += "{\"name\":" + jsonText(o.target->name()) + ",\"corners\":[";
      for (int c = 0; c < 4; ++c)
        line += std::string(c ? "," : "") + "[" + jsonNumber(o.corners[size_t(c)].x) + "," +
                jsonNumber(o.corners[size_t(c)].y) + "]";
      line += "],\"pose\":[";
      for (int m = 0; m < 16; ++m) line += std::string(m ? "," : "") + jsonNumber(o.pose.m[m]);
      line += "]}";
    }
    line += "]}\n";
    std::fputs(line.c_str(), stdout);
  }
  return 0;
}

int targetsToolMain(int argc, char** argv) {
  const char* usage =
      "usage: storywall-tool targets prepare IN OUT [--scale S]\n"
      "IN is a picture or a folder of pictures; OUT the target data file, or a folder that receives "
      "NAME.swtd\n"
      "for each picture (NAME: the picture's stem).\n";
  // The count is tested first, so argv[1] is read only when it exists.
  if (argc < 4 || std::strcmp(argv[1], "prepare") != 0) {
    std::fputs(usage, argc >= 2 && !std::strcmp(argv[1], "--help") ? stdout : stderr);
    return 2;
  }
  fs::path in = argv[2], out = argv[3];
  float scale = 1;
  for (int i = 4; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--scale") && i + 1 < argc) {
      scale = float(std::atof(argv[++i]));
    } else {
      std::fputs(usage, stderr);
      return 2;
    }
  }
  // Written as a negation so that NaN is refused too. Text that is no number becomes 0 in atof and
  // also ends here.
  if (!(scale > 0)) {
    std::fprintf(stderr, "targets prepare: the scale must be positive\n");
    return 2;
  }
  std::error_code ec;
  std::vector<std::pair<fs::path, fs::path>> work;
  if (fs::is_directory(in, ec)) {
    fs::create_directories(out, ec);
    for (auto& e : fs::directory_iterator(in, ec))
      if (e.is_regular_file() && isPictureFile(e.path()))
        work.push_back({e.path(), out / (e.path().stem().string() + kTargetDataExtension)});
    std::sort(work.begin(), work.end());
  } else {
    // With a single picture, an existing folder as OUT receives the stem's name: cat.png into out
    // gives out/cat.swtd. Any other OUT is taken as the file itself.
    if (fs::is_directory(out, ec)) out /= in.stem().string() + kTargetDataExtension;
    work.push_back({in, out});
  }
  if (work.empty()) {
    std::fprintf(stderr, "targets prepare: no pictures in %s\n", in.c_str());
    return 1;
  }
  int failed = 0;
  // One failure does not stop the other pictures; it only turns the exit code into 1. A target
  // that did not load gives empty data, so past the test below t is not null.
  for (auto& [src, dst] : work) {
    auto t = loadTargetFile(src, scale);
    std::string data = t ? t->targetData() : std::string();
    if (data.empty() || !storage::writeFileAtomic(dst.string(), data)) {
      std::fprintf(stderr, "targets prepare: %s failed\n", src.c_str());
      ++failed;
      continue;
    }
    std::printf("%s -> %s (%d features)\n", src.c_str(), dst.c_str(), t->featureCount());
  }
  return failed ? 1 : 0;
}

}  // namespace sw::tool
