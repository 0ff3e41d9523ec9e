/*
 * Checks a content pack against what the application's pages need and gathers the faults in a
 * Report, each under the path it concerns, rather than stopping at the first. The title list
 * drives the checks of stories, their words and their timings, so these are left out when it
 * cannot be used. Stories are laid out with the pack's own fonts, then tested on that layout, once
 * for the normal text and again for the parents' reading modes. Pictures, atlases, sounds, fonts
 * and settings are checked independently of the titles. A check usually leaves a missing file to
 * the one that requires it, so that a fault is told once.
 */
#include "content/content_checks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <set>

#include "content/app_icon_checks.h"
#include "content/choice_art_checks.h"
#include "content/file_checks.h"
#include "content/shared_art_checks.h"
#include "content/story_text_checks.h"
#include "content/timing_checks.h"
#include "core/bubble_layout.h"
#include "core/french_typography.h"
#include "core/narration_length.h"
#include "core/parent_settings.h"
#include "core/story_geometry.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/mp3_frames.h"
#include "platform/browser/browser.h"
#include "platform/image/image_codec.h"
#include "platform/json/json.h"
#include "platform/text/rich_text.h"
#include "platform/text/text_engine.h"

namespace sw::content {

namespace {

std::string str(int v) { return std::to_string(v); }

// The document, or none with a problem on `path`.
std::optional<Json> readJson(const Pack& pack, const std::string& path, Report& report) {
  std::string problem;
  auto text = pack.read(path, &problem);
  if (!text) {
    report.add(path, problem);
    return std::nullopt;
  }
  // With exceptions turned off, damaged text gives a discarded value instead of throwing.
  Json doc = Json::parse(*text, nullptr, false);
  if (doc.is_discarded()) {
    report.add(path, "is not JSON");
    return std::nullopt;
  }
  // Callers rely on this test: they use contains and [] on the result without asking again whether
  // it is an object.
  if (!doc.is_object()) {
    report.add(path, "is not a JSON object");
    return std::nullopt;
  }
  return doc;
}

void requireFile(const Pack& pack, const std::string& path, const std::string& what, Report& report) {
  if (!pack.exists(path)) report.add(path, "missing (" + what + ")");
}

// The tests run in this order because a key may be read with the const [] only once it is known to
// be there.
bool isNumber(const Json& obj, const char* key) {
  return obj.is_object() && obj.contains(key) && obj[key].is_number();
}

// A rectangle member {"x","y","w","h"} (or {"w","h"} without position), all numbers.
bool isRect(const Json& obj, const char* key, bool position) {
  if (!obj.is_object() || !obj.contains(key) || !obj[key].is_object()) return false;
  const Json& r = obj[key];
  return isNumber(r, "w") && isNumber(r, "h") && (!position || (isNumber(r, "x") && isNumber(r, "y")));
}

std::string effectPath(const std::string& id) { return core::paths::effect(id); }

}  // namespace

// The files needed whatever the titles say: 22 named here, 3 tutorial pictures and 7 for each
// target, so 25 + 7 x kTargetCount paths. A new file that a page always reads belongs here, or its
// absence goes unnoticed.
std::vector<std::string> fixedPaths() {
  std::vector<std::string> out = {core::paths::kTitles,
                                  core::paths::kHomeMusic,
                                  core::paths::kNightLightLoop,
                                  "fonts/OpenDyslexic-LICENSE.txt",
                                  core::paths::kBigButton,
                                  core::paths::kMiniButton,
                                  core::paths::kReverseButton,
                                  core::paths::kRemplissage,
                                  core::paths::kVoicePlace,
                                  core::paths::kVoicePlaceFirst,
                                  core::paths::kVoiceAddOther,
                                  core::paths::kVoiceNearer,
                                  core::paths::kVoiceFarther,
                                  "textures/ui/scan/hint.png",
                                  "textures/ui/scan/corner.png",
                                  "textures/texturePackerData.json",
                                  "textures/ui/cadre.png",
                                  "textures/ui/panels/header.png",
                                  "textures/ui/panels/marieLouise.png",
                                  "fonts/fonts.json",
                                  "settings.json",
                                  "video/home.mp4"};
  for (int k = 0; k < 3; ++k) out.push_back("textures/ui/tuto/" + str(k) + ".png");
  for (int t = 0; t < kTargetCount; ++t) {
    out.push_back(core::paths::characterSound(t));
    out.push_back(core::paths::characterPicture(t));
    out.push_back(core::paths::loaderPicture(t));
    out.push_back(core::paths::targetPicture(t));
    out.push_back("textures/ui/heads/" + str(t) + ".png");
    out.push_back("textures/ui/pictos/" + str(t) + ".png");
    out.push_back("textures/ui/contours/" + str(t) + ".png");
  }
  return out;
}

// Tests presence only; whether the contents are usable is left to the checks of each kind of file.
void checkFixedPaths(const Pack& pack, Report& report) {
  for (const std::string& p : fixedPaths()) requireFile(pack, p, "the pages read it", report);
}

// Returns none when the list as a whole cannot be used, and the caller then skips what depends on
// it. Faults of single titles are reported, but the list is still returned, so the stories get
// checked in the same run.
std::optional<core::Titles> checkTitles(const Pack& pack, Report& report) {
  const std::string path = core::paths::kTitles;
  std::string problem;
  auto text = pack.read(path, &problem);
  if (!text) {
    report.add(path, problem);
    return std::nullopt;
  }
  // Tested before parsing, so that an oversized file costs no more than its reading.
  if (text->size() > core::kMaxTitleListBytes) {
    report.add(path, std::to_string(text->size()) + " bytes, more than the " +
                         std::to_string(core::kMaxTitleListBytes) + " the pages read of a title list");
    return std::nullopt;
  }
  core::Titles titles;
  Json doc = Json::parse(*text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    report.add(path, "does not read into the title list (not a JSON object)");
    return std::nullopt;
  }
  if (!doc.contains("titres") || !doc["titres"].is_array()) {
    report.add(path, "has no \"titres\" array");
    return std::nullopt;
  }
  JsonRecordReader reader(recordNode(doc));
  titles.readFields(reader);
  // The pages refuse a list beyond these bounds as a whole; checking its entries one by one would say the
  // same thing a hundred thousand times.
  if (std::string problem = core::titlesBeyondLimits(titles); !problem.empty()) {
    report.add(path, problem + ": the pages refuse the list");
    return std::nullopt;
  }
  // Works on the raw text rather than on the record read above. A wrong type is reported without
  // ending the check.
  if (std::string problem = core::titlesWrongType(*text); !problem.empty()) report.add(path, problem);

  // Holds every valid character or pair met, in one spelling, to find duplicates in the loop and
  // gaps after it.
  std::set<std::string> keys;
  for (size_t i = 0; i < titles.titres.size(); ++i) {
    const core::Title& t = titles.titres[i];
    std::string where = "title " + std::to_string(i) + " (id \"" + t.id + "\")";
    int a = -1, b = -1;
    bool valid = false;
    // An id is one digit, or two digits joined by an underscore: "3" gives a = 3 and leaves b at
    // -1, "5_2" gives a = 5 and b = 2, and "3_3" is refused. Only single digits are read, so this
    // form cannot name a target above 9.
    if (t.id.size() == 1 && t.id[0] >= '0' && t.id[0] <= '9') {
      a = t.id[0] - '0';
      valid = a < kTargetCount;
    } else if (t.id.size() == 3 && t.id[1] == '_' && t.id[0] >= '0' && t.id[0] <= '9' && t.id[2] >= '0' &&
               t.id[2] <= '9') {
      a = t.id[0] - '0';
      b = t.id[2] - '0';
      valid = a != b && a < kTargetCount && b < kTargetCount;
    }
    if (!valid) {
      report.add(path, where + ": the id is neither a character nor a pair of two different characters");
    } else {
      // The smaller number comes first, so "5_2" and "2_5" both become "2_5" and the second of
      // them is reported as a duplicate.
      std::string key = b < 0 ? str(a) : str(std::min(a, b)) + "_" + str(std::max(a, b));
      if (!keys.insert(key).second)
        report.add(path, where + ": a second title for " + key + " is never found");
    }
    // The assetid must equal the title's index in the array, so inserting or moving a title means
    // renumbering those after it, along with the story and narration files that the assetid names.
    if (t.assetid != int(i)) {
      report.add(path, where + ": assetid " + str(t.assetid) + " differs from its position " + str(int(i)));
    }
    if (t.text.empty()) report.add(path, where + ": empty title text");
    // The title shows on the choice page, the already-read panel and the story pages.
    if (std::string fault = core::typographyFault(t.text); !fault.empty())
      report.add(path, where + ": title \"" + t.text + "\" has " + fault);
    requireFile(pack, core::paths::story(t.assetid), where + " reads it", report);
    requireFile(pack, core::paths::storyAudio(t.assetid), where + " plays it", report);
  }
  // Every character needs a title alone and with each other one: 4 characters would need 4 + 6 =
  // 10. Here a < b, which matches the spelling of the keys stored above.
  for (int a = 0; a < kTargetCount; ++a) {
    if (!keys.count(str(a))) report.add(path, "no title for character " + str(a));
    for (int b = a + 1; b < kTargetCount; ++b) {
      if (!keys.count(str(a) + "_" + str(b)))
        report.add(path, "no title for the pair " + str(a) + "_" + str(b));
    }
  }
  return titles;
}

namespace {

// One text engine per pack, with the pack's own fonts.
struct PackFonts {
  text::TextEngine engine;
  // Stays false when the font table is missing or does not load; checkStory then reports it and
  // skips what needs a layout.
  bool loaded = false;
};

// Keeps the engine of the last folder asked for, so the fonts load once and not for every story. A
// call with another folder replaces it and ends the life of the reference returned before. The
// statics have no lock: call it from one thread. Fonts changed on disk under the same folder are
// not read again.
PackFonts& fontsFor(const Pack& pack) {
  static std::string dir;
  static std::unique_ptr<PackFonts> fonts;
  if (!fonts || dir != pack.dir()) {
    fonts = std::make_unique<PackFonts>();
    dir = pack.dir();
    auto table = pack.read("fonts/fonts.json");
    auto read = [&pack](const std::string& rel) { return pack.read(rel); };
    fonts->loaded = table && fonts->engine.loadFontTable(*table, read);
  }
  return *fonts;
}

}  // namespace

// Goes from the document's shape to its limits, then its words and blobs, and last the geometry of
// the laid-out page. Only an unreadable document or a story beyond the limits ends it early;
// without fonts, the steps that need no layout still run.
void checkStory(const Pack& pack, int assetId, const ReadingLayout& layout, Report& report) {
  const std::string path = core::paths::story(assetId);
  auto doc = readJson(pack, path, report);
  if (!doc) return;
  // Wrong members are reported here, but the story is read all the same, so that its other faults
  // show in the same run.
  for (const char* key : {"words", "bubbles"}) {
    if (!doc->contains(key) || !(*doc)[key].is_array())
      report.add(path, std::string("has no \"") + key + "\" array");
  }
  if (!doc->contains("texte") || !(*doc)["texte"].is_string()) report.add(path, "has no \"texte\" text");
  core::Histoire story;
  JsonRecordReader reader(recordNode(*doc));
  story.readFields(reader);
  // The reading page refuses such a story before laying it out; so does this check, which would otherwise lay
  // out and measure it for minutes.
  if (std::string problem = core::storyBeyondLimits(story); !problem.empty()) {
    report.add(path, "holds " + problem + ": the reading page refuses it");
    return;
  }
  if (story.titre.empty()) report.add(path, "empty \"titre\"");
  if (std::string fault = core::typographyFault(story.titre); !fault.empty())
    report.add(path, "\"titre\" has " + fault);

  PackFonts& fonts = fontsFor(pack);
  std::shared_ptr<const text::TextLayout> laid;
  // Kept outside the block below because the reading modes reuse it with another font and size.
  text::TextStyle laidStyle;
  if (!fonts.loaded) {
    report.add(path, "cannot lay the text out: no font of fonts/fonts.json loads");
  } else {
    text::TextStyle style;
    style.font = layout.font;
    style.size = layout.size;
    style.alignment = layout.alignment;
    laidStyle = style;
    // The end marker is laid out with the text, so it counts in the number of characters and in
    // the height used further down. The box is made very tall, to leave its width as the only
    // limit on the text.
    laid = fonts.engine.layout(story.texte + kStoryEnd, style, {0, -100000, layout.width, 100000});
  }
  for (size_t i = 0; i < story.words.size(); ++i) {
    const core::Word& w = story.words[i];
    std::string where = "word " + std::to_string(i) + " \"" + w.label + "\"";
    if (w.label.empty()) report.add(path, where + ": empty label");
    if (laid) {
      // The label is turned into characters in the way the text is, because pos counts characters
      // and not bytes: "zoé" is 3 characters but 4 bytes in UTF-8.
      std::u32string label = text::parseRichText(w.label, {}, false).characters;
      int count = int(laid->characters.size());
      if (w.pos < 0 || w.pos >= count) {
        report.add(path, where + ": pos " + str(w.pos) + " is outside the laid-out text (" + str(count) +
                             " characters)");
      } else {
        std::u32string at;
        // Stops at the end of the text. A label of 6 characters at pos 97 of 100 collects only 3,
        // so it differs from the label and is reported.
        for (size_t k = 0; k < label.size() && w.pos + int(k) < count; ++k)
          at += laid->characters[size_t(w.pos) + k].character;
        if (at != label) {
          std::u32string around;
          // The message shows up to four characters more than the label, to help see how far pos
          // is off: 5 letters at pos 10 show characters 10 to 18.
          for (int k = w.pos; k < std::min(count, w.pos + int(label.size()) + 4); ++k)
            around += laid->characters[size_t(k)].character;
          report.add(path, where + ": pos " + str(w.pos) + " points at \"" + text::toUtf8(around) +
                               "\", not at the first letter of the label");
        } else if (std::none_of(laid->words.begin(), laid->words.end(), [&](const text::WordInfo& word) {
                     return w.pos >= word.firstCharacterIndex &&
                            w.pos < word.firstCharacterIndex + word.characterCount;
                   })) {
          // The page anchors a bubble only on a character of a word; anywhere else it lands at the origin.
          report.add(path, where + ": pos " + str(w.pos) + " is a character outside every word");
        }
      }
    }
    // A head of -1 means that the word has no head picture; any other value must be a target's
    // number whose picture is in the pack.
    if (w.head != -1) {
      std::string head = "textures/ui/heads/" + str(w.head) + ".png";
      if (w.head < 0 || w.head >= kTargetCount || !pack.exists(head))
        report.add(path, where + ": head " + str(w.head) + " names no head picture");
    }
    // The path is asked for first, to tell an id that gives no usable path from one whose file is
    // merely missing.
    if (w.actionID.empty() || !pack.path(effectPath(w.actionID)))
      report.add(path, where + ": actionID \"" + w.actionID + "\" names no effect file");
    else if (!pack.exists(effectPath(w.actionID)))
      report.add(
          path, where + ": actionID \"" + w.actionID + "\" names a missing effect " + effectPath(w.actionID));
  }
  for (size_t i = 0; i < story.bubbles.size(); ++i) {
    const core::Bubbles& b = story.bubbles[i];
    std::string where = "blob " + std::to_string(i);
    if (!pack.exists(core::paths::effect(b.actionID)))
      report.add(path, where + ": actionID " + str(b.actionID) + " names a missing effect " +
                           core::paths::effect(b.actionID));
    // Reported here because checkStoryScroll, which runs once for each text mode, passes over such
    // a blob without a word.
    if (b.y1 == 0) report.add(path, where + ": y1 is 0, so the blob's rise ratio y0 / y1 is undefined");
  }
  if (laid) {
    // The labels are measured in the same font and size as the layout they are compared with; the
    // modes below pass their own.
    checkReadingGeometry(
        path, story, *laid, layout.width, layout.size,
        [&](const std::string& label) { return fonts.engine.advanceOf(label, layout.font, layout.size); },
        layout.screens, report);
    checkStoryScroll(path, story, laid->bounds.height(), report, 1, layout.screens);
    // The read-along's sentences, when the story has its timings (their own check says when it should).
    std::optional<core::NarrationTiming> timing;
    if (auto file = pack.read(core::paths::storyTiming(assetId)))
      timing = core::NarrationTiming::parse(*file, core::paths::storyTiming(assetId));
    if (timing) checkReadAlongWindow(path, *timing, *laid, layout.screens, report);
    // The parents' large text and the dyslexia-friendly font, laid out as the reading page lays them out:
    // each bubbled word keeps the room its bubble takes in that font at that size, each bubble is centred on
    // its word as laid out, and its label is measured in that font.
    struct Mode {
      // Added to the path in reports, so that a fault met only in this mode can be told from one
      // of the normal text.
      const char* name;
      std::string font;
      float size;
    };
    std::vector<Mode> modes = {{" (large text)", layout.font, layout.size * core::kLargeTextScale}};
    // A pack whose table lacks this font is not at fault here; the mode is just not checked.
    if (fonts.engine.hasFont(core::kDyslexicFontName))
      modes.push_back({" (dyslexia font)", core::kDyslexicFontName, layout.size});
    for (const Mode& mode : modes) {
      // Labels are measured at the reference size here, while the mode's own size comes in through
      // the font's lines. The geometry check further down measures them at the mode's size
      // instead.
      const std::string fitted = core::story::fitBubbleRooms(
          story.texte, story.words,
          [&](const std::string& label) {
            return fonts.engine.advanceOf(label, mode.font, core::story::kReferenceTextSize);
          },
          core::story::fontLines(fonts.engine, mode.font, mode.size));
      text::TextStyle style = laidStyle;
      style.font = mode.font;
      style.size = mode.size;
      auto other = fonts.engine.layout(fitted + kStoryEnd, style, {0, -100000, layout.width, 100000});
      // How much larger than the reference the text is; the blobs' rise is stretched by the same
      // factor.
      const float scale = mode.size / core::story::kReferenceTextSize;
      checkStoryScroll(path + mode.name, story, other->bounds.height(), report, scale, layout.screens);
      if (timing) checkReadAlongWindow(path + mode.name, *timing, *other, layout.screens, report);
      // A copy, because the bubble offsets are replaced by those of this layout, and the next mode
      // must start again from the story as read.
      core::Histoire placed = story;
      for (core::Word& w : placed.words)
        core::story::bubbleOffset(*other, w.pos, w.label, w.localX, w.localY);
      checkReadingGeometry(
          path + mode.name, placed, *other, layout.width, mode.size,
          [&](const std::string& label) { return fonts.engine.advanceOf(label, mode.font, mode.size); },
          layout.screens, report);
    }
  }
}

// Needs neither pack nor fonts, only the height of the laid-out text. Each blob gets at most one
// problem per call: the first rule it breaks ends its check.
void checkStoryScroll(const std::string& path, const core::Histoire& story, float textHeight, Report& report,
                      float riseScale, const std::vector<ScreenSize>& screens) {
  namespace geo = core::story;
  const float h = geo::contentHeight(textHeight);
  for (size_t i = 0; i < story.bubbles.size(); ++i) {
    const core::Bubbles& b = story.bubbles[i];
    // The ratio below would divide by zero.
    if (b.y1 == 0) continue;
    std::string where = "blob " + std::to_string(i);
    // Both values need the same sign: y0 = -300 with y1 = 400 gives -0.75, and that blob is
    // reported. A y0 of 0 is refused as well.
    if (float(b.y0) / float(b.y1) <= 0) {
      report.add(path, where + ": y0 / y1 is not positive, so the blob never rises to the line");
      continue;
    }
    // Scaling y1 lowers the rise ratio, so in larger text the blob bursts further down the
    // content: one bursting at 1700 in normal text bursts at 520 + 1.25 x (1700 - 520) = 1995 with
    // a scale of 1.25.
    const float at = geo::burstTop(float(b.y0), float(b.y1) * riseScale);
    if (at < geo::kLineTrigger + kLineSettle) {
      report.add(path, where + ": bursts at content " + str(int(at)) +
                           ", before the wave line is in place (" +
                           str(int(geo::kLineTrigger + kLineSettle)) + ")");
      continue;
    }
    // The taller the screen, the sooner the end marker comes into view: the blob must burst before that on
    // every screen.
    std::string late;
    // The failing screens are gathered into one problem. For a text of height 3800 the end comes
    // into view at 2008 on 540x1260 and at 2434 on 540x960, so a burst at 2200 is late on the
    // first and in time on the second.
    for (const ScreenSize& s : screens) {
      const float end = geo::endRuleTop(h, geo::canvasHalfHeight(s.width, s.height));
      if (at > end - kEndMargin)
        late += (late.empty() ? "" : ", ") + std::to_string(s.width) + "x" + std::to_string(s.height) + " (" +
                str(int(end)) + ")";
    }
    if (!late.empty())
      report.add(path,
                 where + ": bursts at content " + str(int(at)) + ", not before the end rule at " + late);
  }
}

// Adds the names it finds to frames without clearing it, so that the caller can collect those of
// several atlases. After the members it cannot do without, each fault is reported and the check
// goes on.
void checkAtlas(const Pack& pack, const std::string& atlasPath, std::vector<std::string>& frames,
                Report& report) {
  auto doc = readJson(pack, atlasPath, report);
  if (!doc) return;
  const Json& d = *doc;
  if (!d.contains("frames") || !d["frames"].is_object()) {
    report.add(atlasPath, "unreadable atlas: no \"frames\" object");
    return;
  }
  if (!d.contains("meta") || !d["meta"].is_object() || !d["meta"].contains("image") ||
      !d["meta"]["image"].is_string() || !isRect(d["meta"], "size", false)) {
    report.add(atlasPath, "unreadable atlas: no \"meta\" with \"image\" and \"size\"");
    return;
  }
  // Keeps the slash, since the image's name is relative to the atlas's own folder. Without a
  // slash, npos + 1 wraps to 0 and the folder is empty.
  std::string folder = atlasPath.substr(0, atlasPath.rfind('/') + 1);
  std::string imageName = d["meta"]["image"].get<std::string>();
  std::string imagePath = folder + imageName;
  // The frames are tested against this declared size, so they are checked even when the image is
  // missing or does not decode.
  double aw = d["meta"]["size"]["w"].get<double>(), ah = d["meta"]["size"]["h"].get<double>();
  auto bytes = pack.path(imagePath) ? pack.read(imagePath) : std::nullopt;
  if (!bytes) {
    report.add(atlasPath, "atlas image \"" + imageName + "\" is missing");
  } else {
    auto img = image::decodeImage(std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()),
                                  imagePath);
    if (!img)
      report.add(imagePath, "does not decode as a picture");
    else if (double(img->width) != aw || double(img->height) != ah)
      report.add(atlasPath, "meta size " + str(aw) + "x" + str(ah) + " differs from the image's " +
                                str(img->width) + "x" + str(img->height));
  }
  for (const auto& [name, f] : d["frames"].items()) {
    if (!isRect(f, "frame", true) || !isRect(f, "spriteSourceSize", true) ||
        !isRect(f, "sourceSize", false) || !f.contains("rotated") || !f["rotated"].is_boolean()) {
      report.add(atlasPath, "frame \"" + name + "\" lacks frame, rotated, spriteSourceSize or sourceSize");
      continue;
    }
    // Recorded before the bounds are tested: a misplaced frame is reported as misplaced, and not a
    // second time as absent.
    frames.push_back(name);
    const Json& r = f["frame"];
    double x = r["x"].get<double>(), y = r["y"].get<double>();
    bool rotated = f["rotated"].get<bool>();
    // A rotated sprite occupies h columns and w rows of the atlas.
    double w = rotated ? r["h"].get<double>() : r["w"].get<double>();
    double h = rotated ? r["w"].get<double>() : r["h"].get<double>();
    // For instance, a rotated sprite with w 100 and h 60 covers 60 columns; at x = 970 it ends at
    // 1030, outside an atlas 1024 wide.
    if (x < 0 || y < 0 || x + w > aw || y + h > ah || w <= 0 || h <= 0)
      report.add(atlasPath, "frame \"" + name + "\" lies outside the atlas image");
    // The trimmed sprite's place within its untrimmed picture: x 10 with w 95 ends at 105, outside
    // a source 100 wide.
    const Json& s = f["spriteSourceSize"];
    const Json& src = f["sourceSize"];
    if (s["x"].get<double>() < 0 || s["y"].get<double>() < 0 ||
        s["x"].get<double>() + s["w"].get<double>() > src["w"].get<double>() ||
        s["y"].get<double>() + s["h"].get<double>() > src["h"].get<double>())
      report.add(atlasPath, "frame \"" + name + "\": the trimmed sprite lies outside its source size");
  }
}

// The table is read by position: entry t tells how many frames target t has and over how many
// atlases they are spread. Entries beyond the targets are ignored.
void checkAtlases(const Pack& pack, Report& report) {
  const std::string tablePath = "textures/texturePackerData.json";
  auto doc = readJson(pack, tablePath, report);
  if (!doc) return;
  if (!doc->contains("texturePackerData") || !(*doc)["texturePackerData"].is_array()) {
    report.add(tablePath, "has no \"texturePackerData\" array");
    return;
  }
  const Json& table = (*doc)["texturePackerData"];
  // Reported once for the whole table; the loop then stops at the last entry there is.
  if (int(table.size()) < kTargetCount)
    report.add(tablePath, "has " + str(int(table.size())) + " entries, fewer than the " + str(kTargetCount) +
                              " targets");
  for (int t = 0; t < kTargetCount && t < int(table.size()); ++t) {
    const Json& e = table[size_t(t)];
    if (!e.is_object() || !e.contains("animationSize") || !e["animationSize"].is_number_integer() ||
        !e.contains("jsonCount") || !e["jsonCount"].is_number_integer()) {
      report.add(tablePath, "entry " + str(t) + " lacks an integer animationSize or jsonCount");
      continue;
    }
    // Read as 64 bits and bounded before the loops narrow them to int, so a huge number is refused
    // rather than wrapped.
    int64_t size = e["animationSize"].get<int64_t>(), count = e["jsonCount"].get<int64_t>();
    // Bounds far above any animation, so that a damaged table cannot make the check run for ever.
    if (size <= 0 || count <= 0 || size > kMaxAnimationFrames || count > kMaxAtlases) {
      report.add(tablePath, "entry " + str(t) + ": animationSize must be 1.." + str(kMaxAnimationFrames) +
                                " and jsonCount 1.." + str(kMaxAtlases));
      continue;
    }
    // Filled from all of the target's atlases before any frame is looked for, because a frame may
    // lie in any one of them.
    std::vector<std::string> frames;
    for (int k = 0; k < int(count); ++k) checkAtlas(pack, core::paths::atlas(t, k), frames, report);
    std::set<std::string> have(frames.begin(), frames.end());
    // Every number from 0 to size - 1 must have its frame. A missing one is reported on the
    // target's first atlas, and frames beyond the animation raise no problem.
    for (int n = 0; n < int(size); ++n) {
      if (!have.count(core::paths::frameName(t, n)))
        report.add(core::paths::atlas(t, 0), "frame " + core::paths::frameName(t, n) + " is in none of the " +
                                                 str(int(count)) + " atlases of target " + str(t));
    }
  }
}

// Goes from the cheapest test to the dearest: the file opens as a clip, its chain of frames holds,
// then it decodes to its end. The first failure ends the check, so a sound gets one problem at
// most.
void checkMp3(const Pack& pack, const std::string& relative, Report& report) {
  auto full = pack.path(relative);
  if (!full || !pack.exists(relative)) {
    report.add(relative, "missing");
    return;
  }
  audio::ClipLoadOptions options;
  // Streamed, so that every frame is decoded by the reader below and damage anywhere shows.
  options.streamLongerThan = 0;
  audio::AudioClipPtr clip = audio::AudioClip::load(*full, options);
  if (!clip || clip->frames() <= 0) {
    report.add(relative, "does not decode as MP3 audio");
    return;
  }
  // A broken frame header is skipped by the decoder without an error: the frame chain tells it.
  if (auto bytes = pack.read(relative)) {
    if (std::string problem = audio::mp3FrameProblem(*bytes); !problem.empty()) {
      report.add(relative, "is damaged: " + problem);
      return;
    }
  }
  auto reader = clip->openReader();
  // Room for 4096 frames with one sample per channel; the reader counts in frames, as
  // clip->frames() does, so the two can be compared.
  std::vector<int16_t> block(size_t(4096) * size_t(std::max(1, clip->channels())));
  int64_t total = 0;
  for (int got; (got = reader->read(block.data(), 4096)) > 0;) total += got;
  // Frames divided by the rate give the time where decoding stopped: 441000 frames at 44100 Hz are
  // 10 s.
  if (total < clip->frames())
    report.add(relative, "is damaged: decoding stops at " +
                             std::to_string(double(total) / clip->sampleRate()) + " s of " +
                             std::to_string(clip->exactLength()) + " s");
}

// A narration cut short still decodes: its length is compared with the one the pipeline made it with.
void checkNarrationLengths(const Pack& pack, Report& report) {
  const std::string path = core::paths::kNarrationLengths;
  auto doc = readJson(pack, path, report);
  if (!doc) return;
  if (!doc->is_object()) {
    report.add(path, "is not a JSON object of lengths");
    return;
  }
  // Goes by the table: a narration that has no entry in it is not measured here.
  for (const auto& [id, seconds] : doc->items()) {
    const std::string mp3 = "sounds/histoires/" + id + ".mp3";
    if (!seconds.is_number() || !pack.exists(mp3)) {
      report.add(path, "\"" + id + "\" names no narration with a length");
      continue;
    }
    audio::ClipLoadOptions measureOnly;
    measureOnly.streamLongerThan = 0;
    audio::AudioClipPtr clip = audio::AudioClip::load(*pack.path(mp3), measureOnly);
    // A clip that does not load counts as 0 seconds, so it is reported through the comparison
    // below.
    double expected = seconds.get<double>(), actual = clip ? clip->exactLength() : 0;
    // An MP3 frame is 26 ms at 44.1 kHz, 52 ms at 22.05 kHz; a cut file is short by far more.
    if (std::abs(actual - expected) > 0.25)
      report.add(mp3, "lasts " + std::to_string(actual) + " s instead of the " + std::to_string(expected) +
                          " s it was made with (cut short?)");
  }
}

void checkNarrationChecksums(const Pack& pack, Report& report) {
  const std::string path = core::paths::kNarrationChecksums;
  // Optional: a pack of recorded narrations, or one made before the checksums were kept, has none.
  if (!pack.exists(path)) return;
  auto doc = readJson(pack, path, report);
  if (!doc) return;
  for (const auto& [id, crc] : doc->items()) {
    const std::string mp3 = "sounds/histoires/" + id + ".mp3";
    // The type is tested first, because the checksum is taken as a string once the bytes are
    // there.
    auto bytes = crc.is_string() && pack.exists(mp3) ? pack.read(mp3) : std::nullopt;
    if (!bytes) {
      report.add(path, "\"" + id + "\" names no narration with a checksum");
      continue;
    }
    // Compared as text, so the pack must store its checksums exactly as crc32Text writes them.
    if (std::string actual = core::crc32Text(*bytes); actual != crc.get<std::string>())
      report.add(mp3, "is damaged: its bytes are not those it was made with (CRC-32 " + actual +
                          " instead of " + crc.get<std::string>() + ")");
  }
}

// Sees only the sounds that are there; a missing one is found through the fixed paths and the
// titles.
void checkAudio(const Pack& pack, Report& report) {
  for (const std::string& f : pack.list("sounds", ".mp3")) checkMp3(pack, f, report);
}

// Judges each picture by itself, then compares them in pairs, since two good pictures can still be
// mistaken for each other.
void checkTargets(const Pack& pack, Report& report, const QualityThresholds& thresholds) {
  std::vector<std::pair<int, GreyImage>> greys;
  for (int t = 0; t < kTargetCount; ++t) {
    std::string path = core::paths::targetPicture(t);
    auto bytes = pack.read(path);
    if (!bytes) continue;  // reported with the fixed paths
    // A JPEG file begins with FF D8 FF. The test is needed because the decoder may accept another
    // format under this name. Without the casts, a signed char holding 0xFF would be -1 and never
    // equal it.
    if (bytes->size() < 3 || uint8_t((*bytes)[0]) != 0xFF || uint8_t((*bytes)[1]) != 0xD8 ||
        uint8_t((*bytes)[2]) != 0xFF) {
      report.add(path, "is not a JPEG picture");
      continue;
    }
    auto img =
        image::decodeImage(std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()), path);
    if (!img) {
      report.add(path, "does not decode as a picture");
      continue;
    }
    GreyImage grey = toGrey(img->width, img->height, img->rgba);
    for (const std::string& f : qualityFailures(measureTarget(grey), thresholds))
      report.add(path, "weak image target: " + f);
    // The target's number is stored with its picture because unusable pictures are skipped, so a
    // position in this list may differ from the number. A weak picture still joins the comparison.
    greys.emplace_back(t, std::move(grey));
  }
  for (size_t i = 0; i < greys.size(); ++i) {
    // Starting at i + 1 compares each pair once, 6 comparisons for 4 pictures, and the problem
    // goes to the later picture of the two.
    for (size_t j = i + 1; j < greys.size(); ++j) {
      double d = pictureDistance(greys[i].second, greys[j].second);
      if (d < kMinTargetDistance)
        report.add(core::paths::targetPicture(greys[j].first),
                   "looks too much like " + core::paths::targetPicture(greys[i].first) + " (difference " +
                       std::to_string(d) + ")");
    }
  }
}

// Gives the measures that checkTargets judges, without thresholds or report. Pictures that cannot
// be read are left out, so the list may be shorter than the number of targets: identify a score by
// its path, not its position.
std::vector<TargetScore> targetScores(const Pack& pack) {
  std::vector<TargetScore> out;
  for (int t = 0; t < kTargetCount; ++t) {
    std::string path = core::paths::targetPicture(t);
    auto img = pack.path(path) ? image::readImageFile(*pack.path(path)) : std::nullopt;
    if (img) out.push_back({path, measureTarget(toGrey(img->width, img->height, img->rgba))});
  }
  return out;
}

void checkFonts(const Pack& pack, Report& report) {
  const std::string path = "fonts/fonts.json";
  auto doc = readJson(pack, path, report);
  if (!doc) return;
  if (!doc->contains("fonts") || !(*doc)["fonts"].is_array()) {
    report.add(path, "has no \"fonts\" array");
    return;
  }
  // The first set serves the lookups after the loop; the second makes a file shared by several
  // entries be examined only once.
  std::set<std::string> names, checked;
  for (const Json& e : (*doc)["fonts"]) {
    if (!e.is_object() || !e.contains("name") || !e["name"].is_string() || !e.contains("file") ||
        !e["file"].is_string()) {
      report.add(path, "an entry lacks a \"name\" or a \"file\" text");
      continue;
    }
    // The name counts even if its file is missing, so that one fault does not also show up as a
    // missing font name.
    names.insert(e["name"].get<std::string>());
    std::string file = e["file"].get<std::string>();
    if (!pack.exists(file))
      report.add(path, "font \"" + e["name"].get<std::string>() + "\": missing file " + file);
    else if (checked.insert(file).second)
      checkFontFile(pack, file, report);
  }
  for (const char* needed : {"Bariol_Regular SDF", "default"}) {
    if (!names.count(needed)) report.add(path, std::string("no font named \"") + needed + "\"");
  }
  // This is the table's own "default" member, which must name one of its entries; the "default"
  // required above is the name of an entry.
  if (!doc->contains("default") || !(*doc)["default"].is_string() ||
      !names.count((*doc)["default"].get<std::string>()))
    report.add(path, "\"default\" names no font of the table");
}

void checkSettings(const Pack& pack, Report& report) {
  auto doc = readJson(pack, "settings.json", report);
  if (!doc) return;
  const Json& d = *doc;
  // The addresses go to the system browser: only a web page, by the browser's own rule.
  for (const char* key : {"pdfUrl", "siteUrl"}) {
    // A missing member, or one that is not text, is tested as an empty address, so get is not
    // called on another type.
    std::string url = d.contains(key) && d[key].is_string() ? d[key].get<std::string>() : "";
    if (!browser::isOpenable(url))
      report.add("settings.json", std::string("\"") + key + "\" is not a web address (http:// or https://)");
  }
  // The analytics collector may be left empty (no traffic); when set, it follows the same rule.
  if (d.contains("analytics") && d["analytics"].is_object() && d["analytics"].contains("collector")) {
    const Json& c = d["analytics"]["collector"];
    if (!c.is_string() || (!c.get<std::string>().empty() && !browser::isOpenable(c.get<std::string>())))
      report.add("settings.json",
                 "\"analytics.collector\" is not empty nor a web address (http:// or https://)");
  }
}

// Runs the checks one after another into a single report, which the caller gets whole; a fault
// found by one does not keep the later ones from running. The dear steps, decoding sounds and
// measuring targets, depend on the options.
Report validatePack(const std::string& dir, const ValidateOptions& options) {
  Pack pack(dir);
  Report report;
  checkFixedPaths(pack, report);
  checkFonts(pack, report);
  checkSettings(pack, report);
  if (auto titles = checkTitles(pack, report)) {
    std::set<int> seen;
    for (const core::Title& t : titles->titres) {
      // A story shared by several titles is checked once, and a missing one is skipped because
      // checkTitles has reported it.
      if (seen.insert(t.assetid).second && pack.exists(core::paths::story(t.assetid)))
        checkStory(pack, t.assetid, options.layout, report);
    }
    std::optional<StoryBible> bible;
    if (!options.bible.empty()) {
      std::ifstream in(options.bible, std::ios::binary);
      std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // This text stands when the file cannot be read; otherwise the parser is given the string
      // for its own fault.
      std::string error = "missing or unreadable";
      // A file that did not open has its fail bit set, so it is neither good nor at its end and is
      // not parsed.
      if (in.good() || in.eof()) bible = parseStoryBible(json, error);
      if (!bible) report.add(options.bible, error + ": the plot devices are not checked");
    }
    // Without a bible the stories' words are still checked, only not for plot devices.
    checkStoryTexts(pack, *titles, report, bible ? &*bible : nullptr);
    checkTimings(pack, *titles, report);
  }
  checkAtlases(pack, report);
  checkSharedArt(pack, report);
  checkChoiceArt(pack, report);
  checkAppIcons(pack, report);
  if (options.audio) checkAudio(pack, report);
  // Measuring a narration scans its frames without decoding them: quick enough for every run, and a narration
  // cut short is no sound pack even when the sounds are not decoded; nor is one with a flipped bit.
  checkNarrationLengths(pack, report);
  checkNarrationChecksums(pack, report);
  if (options.targets) checkTargets(pack, report, options.thresholds);
  // Last: the checks above say more about the pictures they know.
  checkPictures(pack, report);
  checkVideo(pack, "video/home.mp4", report);
  return report;
}

}  // namespace sw::content
