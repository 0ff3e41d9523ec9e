// The scroll check of a story: every blob bursts after the wave line is in place and before the end rule on
// every screen, and the end rule lies within the scroll range.
#include <gtest/gtest.h>

#include <cmath>

#include "content/content_checks.h"
#include "core/story_geometry.h"

namespace sw::content {
namespace {

// A blob record whose follow target reaches the burst height when the content's top is at `top`.
core::Bubbles blobBurstingAt(float top, int y0 = -400) {
  float d = top - core::story::kScrollReference;
  float coef = (core::story::burstHeight() - float(y0) + core::story::kScrollReference) / d;
  core::Bubbles b;
  b.y0 = y0;
  b.y1 = int(std::lround(float(y0) / coef));
  return b;
}

TEST(StoryScroll, BlobsMustBurstBetweenTheLineAndTheEndRule) {
  const float textHeight = 3800;  // content 4300; on a 9:21 screen the end comes into view at 2008
  struct Case {
    const char* what;
    core::Bubbles blob;
    const char* problem;
  };
  core::Bubbles sinking;
  sinking.y0 = -300;
  sinking.y1 = 400;
  for (const Case& c : {Case{"in the window", blobBurstingAt(1400), nullptr},
                        Case{"before the line", blobBurstingAt(1150), "before the wave line is in place"},
                        Case{"after the end", blobBurstingAt(2000), "not before the end rule"},
                        Case{"never rising", sinking, "never rises"}}) {
    SCOPED_TRACE(c.what);
    core::Histoire story;
    story.bubbles = {c.blob};
    Report report;
    checkStoryScroll("json/0.json", story, textHeight, report);
    if (c.problem) {
      EXPECT_TRUE(report.has(c.problem, "json/0.json")) << report.text();
    } else {
      EXPECT_TRUE(report.ok()) << report.text();
    }
  }
}

TEST(StoryScroll, ABlobMustBurstBeforeTheEndOnEveryScreen) {
  // Content 4300: the end marker comes into view at content 2008 on 9:21, 2434 on 9:16 and 2776 on 3:4.
  struct Case {
    float burst;
    const char* problem;
  };
  for (const Case& c :
       {Case{1900, nullptr}, Case{2200, "not before the end rule at 540x1260 (2008)"},
        Case{2600, "not before the end rule at 540x960 (2434), 540x1260 (2008), 1080x1920 (2434)"},
        Case{2760, "at 540x960 (2434), 540x1260 (2008), 768x1024 (2776), 1080x1920 (2434)"}}) {
    SCOPED_TRACE(c.burst);
    core::Histoire story;
    story.bubbles = {blobBurstingAt(c.burst)};
    Report report;
    checkStoryScroll("json/0.json", story, 3800, report);
    if (c.problem) {
      EXPECT_TRUE(report.has(c.problem, "json/0.json")) << report.text();
    } else {
      EXPECT_TRUE(report.ok()) << report.text();
    }
  }
}

TEST(StoryScroll, InLargeTextABlobRisesWithTheTextAndIsCheckedThere) {
  // A blob bursting at 1700 in normal text bursts at 520 + 1.25 x (1700 - 520) = 1995 in large text: past
  // the end of a text that did not grow, before the end of one that grew with the font.
  core::Histoire story;
  story.bubbles = {blobBurstingAt(1700)};
  Report same;
  checkStoryScroll("json/2.json", story, 3800, same, 1.25f);
  EXPECT_TRUE(same.has("not before the end rule", "json/2.json")) << same.text();
  Report grown;
  checkStoryScroll("json/2.json", story, 3800 * 1.25f, grown, 1.25f);
  EXPECT_TRUE(grown.ok()) << grown.text();
}

TEST(StoryScroll, TheEndIsReachedOnEveryScreenWhateverTheStorysLength) {
  // The end rule holds when the end marker comes into view, which every scroll reaches, short story or long.
  for (float textHeight : {600.f, 2000.f, 3800.f, 12000.f}) {
    core::Histoire story;
    Report report;
    checkStoryScroll("json/1.json", story, textHeight, report);
    EXPECT_TRUE(report.ok()) << textHeight << ": " << report.text();
  }
}

}  // namespace
}  // namespace sw::content
