// The checks of a content folder, each reading the folder the way the application will and adding one problem
// per fault to a report. validatePack runs them all.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "content/content_pack.h"
#include "content/reading_geometry_checks.h"
#include "content/target_quality.h"
#include "core/content_records.h"

namespace sw::content {

// Ten image targets, 0..9, each a character; titles for each alone and for each pair.
inline constexpr int kTargetCount = 10;
inline constexpr int kMaxAnimationFrames = core::kMaxAnimationFrames;
inline constexpr int kMaxAtlases = core::kMaxAtlases;

// How the reading page lays a story out, so that `pos` is checked against the same characters.
struct ReadingLayout {
  std::string font = "default";
  float size = 64;
  float width = 1300;
  // The page centres every line.
  text::HorizontalAlignment alignment = text::HorizontalAlignment::Center;
  // The screens the bubbles' geometry is checked on.
  std::vector<ScreenSize> screens = kReadingScreens;
};

// Text appended after every story by the reading page; "fin" is the end marker.
inline constexpr const char* kStoryEnd = "\n\n\n\n\n\n\n\n\n\n\n .fin";

// Paths that do not depend on the titles: sounds, pictures per target, target pictures, scene art, fonts,
// settings, the home video.
std::vector<std::string> fixedPaths();
void checkFixedPaths(const Pack& pack, Report& report);

// "json/titles.json" reads into `Titles`; every id is a character ("4") or a pair of different characters
// ("3_7"); every character and every pair (either order) has a title; each title's `assetid` is its position
// in the list; each title's story and narration exist. Returns the titles when the file reads.
std::optional<core::Titles> checkTitles(const Pack& pack, Report& report);

// One story file: it reads into `Histoire` with both arrays; each word's `pos` is the index of the first
// letter of its `label` in the laid-out text (followed by the rest of the label), its `head` is -1 or names a
// head picture, its `actionID` names an effect; each blob's `actionID` names an effect and its `y1` is not 0;
// the bubbles' geometry on the reading page holds (checkReadingGeometry).
void checkStory(const Pack& pack, int assetId, const ReadingLayout& layout, Report& report);
// Scrolling the story from its start, every blob rises to the wave line once the line is in place and bursts
// before the end rule fires on each of `screens` (the end marker comes into view sooner on a taller one).
// riseScale: the factor the page gives each blob's end height (the parents' large text).
void checkStoryScroll(const std::string& path, const core::Histoire& story, float textHeight, Report& report,
                      float riseScale = 1, const std::vector<ScreenSize>& screens = kReadingScreens);
// Scroll the line needs to settle after it is brought in, and the least scroll between a burst and the end.
inline constexpr float kLineSettle = 50;
inline constexpr float kEndMargin = 30;

// "textures/texturePackerData.json" sizes every target's animation; every atlas of every target reads with
// all the keys the sprite-sheet loader needs, its image exists with the size the atlas gives, every frame
// lies inside the image, and every frame T_n.png for n < animationSize is in one of the target's atlases.
void checkAtlases(const Pack& pack, Report& report);
// One atlas file on its own; adds its frame names to `frames`.
void checkAtlas(const Pack& pack, const std::string& atlasPath, std::vector<std::string>& frames,
                Report& report);

// Every MP3 file under sounds/ decodes from start to end and lasts more than 0 s.
void checkAudio(const Pack& pack, Report& report);
void checkMp3(const Pack& pack, const std::string& relative, Report& report);
// Every narration listed in "sounds/histoires/lengths.json" lasts the length it was made with (measured from
// its frames, not decoded): one cut short is reported.
void checkNarrationLengths(const Pack& pack, Report& report);
// Every narration listed in "sounds/histoires/checksums.json" (when the pack has one) has the bytes it was
// made with.
void checkNarrationChecksums(const Pack& pack, Report& report);

// Every target picture decodes and passes the tracking quality thresholds, and no two look alike.
void checkTargets(const Pack& pack, Report& report, const QualityThresholds& thresholds = {});

struct TargetScore {
  std::string path;
  TargetQuality quality;
};
// The quality of every target picture that decodes.
std::vector<TargetScore> targetScores(const Pack& pack);

// "fonts/fonts.json" names "Bariol_Regular SDF" and a default, and every font file it lists exists.
void checkFonts(const Pack& pack, Report& report);

// "settings.json" holds the two web addresses the links open, each http:// or https://.
void checkSettings(const Pack& pack, Report& report);

struct ValidateOptions {
  ReadingLayout layout;
  QualityThresholds thresholds;
  bool audio = true;
  bool targets = true;
  // The story bible (content/stories/bible.json) whose plot devices the stories may not overuse; none when
  // empty.
  std::string bible;
};
Report validatePack(const std::string& dir, const ValidateOptions& options = {});

}  // namespace sw::content
