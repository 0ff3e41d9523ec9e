/*
 * Opens pictures, the video and fonts with the platform's own decoders and reports those that
 * fail, with the decoder's reason where there is one. A missing file is left to other checks, so
 * that one fault gives one problem. checkPictures also reads the report, so it has to run after
 * the checks whose findings it respects.
 */
#include "content/file_checks.h"

#include <algorithm>

#include "core/content_records.h"
#include "platform/engine/log.h"
#include "platform/image/image_codec.h"
#include "platform/text/font_file_check.h"
#include "platform/text/text_engine.h"
#include "platform/video/video_decoder.h"

namespace sw::content {

namespace {

// The decoder's own reason from the line it logged, without its level and the file's name.
std::string reasonIn(const std::string& logged, const std::string& path) {
  std::string line = logged.substr(0, logged.find('\n'));
  // From a line such as "E: a.png: bad header" with the path a.png, the erase leaves ": bad
  // header" and the loop "bad header". A line without the path is kept whole.
  if (size_t at = line.find(path); at != std::string::npos) line.erase(0, at + path.size());
  while (!line.empty() && (line.front() == ' ' || line.front() == ':')) line.erase(0, 1);
  return line;
}

}  // namespace

void checkPictures(const Pack& pack, Report& report) {
  std::vector<std::string> files;
  for (const char* folder : {"textures", "icons"})
    for (const char* suffix : {".png", ".jpg"})
      for (std::string& f : pack.list(folder, suffix)) files.push_back(std::move(f));
  for (int t = 0; t < 10; ++t) files.push_back(core::paths::targetPicture(t));
  for (const std::string& f : files) {
    // Every message contains the empty fragment, so has("", f) is true once f has any problem; a
    // picture listed twice is thus reported once.
    if (!pack.exists(f) || report.has("", f)) continue;
    auto bytes = pack.read(f);
    if (!bytes) {
      report.add(f, "cannot be read");
      continue;
    }
    log::Capture capture;
    auto image = image::decodeImage({reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()}, f);
    if (!image) report.add(f, "does not decode as a picture: " + reasonIn(capture.text(), f));
  }
}

void checkVideo(const Pack& pack, const std::string& relative, Report& report) {
  auto full = pack.path(relative);
  if (!full || !pack.exists(relative)) return;  // the fixed paths report it
  std::string error;
  auto decoder = video::VideoDecoder::open(*full, error);
  if (!decoder) {
    report.add(relative, "does not open as a video: " + error);
    return;
  }
  int frames = 0;
  double last = 0;
  while (decoder->decodeNext()) {
    ++frames;
    last = decoder->frameTime();
  }
  // One frame's length is added to the last frame's time to reach its end. At 25 frames a second
  // with the last at 9.96 s the end is 10 s: a duration of 10.4 s passes, 10.6 s is reported.
  const double frame = decoder->frameRate() > 0 ? 1 / decoder->frameRate() : 0;
  if (frames == 0) {
    report.add(relative, "holds no frame that decodes");
  } else if (last + frame < decoder->duration() - 0.5) {
    report.add(relative, "is damaged: its frames stop at " + std::to_string(last + frame) + " s of the " +
                             std::to_string(decoder->duration()) + " s it lasts");
  }
}

void checkFontFile(const Pack& pack, const std::string& relative, Report& report) {
  auto bytes = pack.exists(relative) ? pack.read(relative) : std::nullopt;
  if (!bytes) return;  // the font table's check reports it
  if (std::string problem = text::fontFileProblem(*bytes); !problem.empty()) {
    report.add(relative, "is a damaged font: " + problem);
    return;
  }
  // The bytes are moved into the engine, so the table check above has to come first.
  text::TextEngine engine;
  if (!engine.addFont("check", std::move(*bytes))) report.add(relative, "does not load as a scalable font");
}

}  // namespace sw::content
