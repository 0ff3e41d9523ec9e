// The listening scene as its builder makes it, on the build's content pack: every reference set, every
// picture found, the story started, the row and the night light in place.
#include "scenes/listening_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>

#include "core/narration_timing.h"
#include "core/shared_object.h"
#include "decorations/line.h"
#include "listening/ecoute_page_controller.h"
#include "listening/narration_caption.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/image/image_codec.h"
#include "platform/input/input_system.h"
#include "platform/json/json.h"
#include "platform/storage/asset_source.h"
#include "platform/storage/storage.h"
#include "platform/storage/temp_folder.h"
#include "platform/text/rich_text.h"
#include "platform/ui/canvas.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"

namespace sw::scenes {
namespace {

// Builds the listening page from the real content pack and checks the result at three levels:
// references and starting state, layout at several screen shapes, and the fit of each caption
// against the pill's own pixels. The tests skip themselves when the pack is absent. Each sets the
// storage paths and the static choices in SharedObject before loading the scene, then steps frames
// by hand before looking at the page. SharedObject is reset at the end because its state is shared
// by the whole process.
TEST(ListeningScene, BuildsEveryReferenceFromThePackAndStartsTheStory) {
  std::string pack = std::string(STORYWALL_BINARY_DIR) + "/streaming";
  if (!storage::exists(pack + "/json/titles.json")) GTEST_SKIP() << "no content pack in " << pack;
  test::TempFolder data;
  storage::setStreamingAssetsPath(pack);
  storage::setPersistentDataPath(data.path());
  core::SharedObject::resetClassState();
  core::SharedObject::setCurrentCharacterId(3);
  core::SharedObject::setCharacterNumber(1);
  core::SharedObject::setCurrentAssetId(3);

  std::string problems;
  // Gathers each line logged at Warn or above while the page is built, run and destroyed; the
  // final check prints them if there are any.
  int listener = log::addListener([&](log::Level level, std::string_view line) {
    if (level >= log::Level::Warn) problems += std::string(line) + "\n";
  });
  {
    Engine engine;
    engine.registerScene(4, "listening", buildListening);
    engine.loadScene(4);
    // One second of page time, enough for the narration to have started.
    for (int i = 0; i < 60; ++i) engine.frame(1.0 / 60);

    Node* canvas = engine.activeScene()->find("Canvas");
    ASSERT_NE(canvas, nullptr);
    auto* page = canvas->getComponent<listening::EcoutePageController>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->metaballs.size(), 9u);
    EXPECT_EQ(page->line->points.size(), 30u);
    EXPECT_EQ(page->title->text(), "Le lit de mousse de Rosalie");
    // The narration's length, whatever the voice made of it: over a minute, under ten.
    EXPECT_TRUE(std::regex_match(page->rightTime->text(), std::regex("/ [1-9]:[0-5][0-9]")))
        << page->rightTime->text();
    EXPECT_TRUE(page->character->node().activeInHierarchy());
    // Play hidden and pause shown is how the page looks while the story is running.
    EXPECT_FALSE(page->play->node().activeInHierarchy());
    EXPECT_TRUE(page->pause->node().activeInHierarchy());
  }
  // The engine has been destroyed at the end of the block above, so warnings raised during its
  // teardown are caught too.
  log::removeListener(listener);
  core::SharedObject::resetClassState();
  EXPECT_EQ(problems, "");
}

// A node's rectangle in canvas units (origin at the screen's centre, y up).
struct Box {
  float x0, y0, x1, y1;
  // Shared edges count as inside, so a box that exactly fills the screen passes.
  bool inside(const Box& o) const { return x0 >= o.x0 && y0 >= o.y0 && x1 <= o.x1 && y1 <= o.y1; }
  // Strict comparisons: boxes that only share an edge do not overlap. For x ranges 0 to 10 and 10
  // to 20, the test 10 < 10 is false.
  bool overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

std::ostream& operator<<(std::ostream& out, const Box& b) {
  return out << "(" << b.x0 << ", " << b.y0 << ")-(" << b.x1 << ", " << b.y1 << ")";
}

// Takes the bounds of the node's four transformed corners, so scale and rotation are included. A
// rect from -50 to 50 scaled by 2 and placed at x 200 gives 100 to 300. The node must have a
// RectTransform.
Box boxOf(const Node& n) {
  const ui::Rect r = n.getComponent<ui::RectTransform>()->rect();
  const Mat4 m = n.worldMatrix();
  // Starts inside out, so that the first corner replaces all four bounds.
  Box b{1e30f, 1e30f, -1e30f, -1e30f};
  for (Vec2 c : {Vec2{r.x, r.y}, Vec2{r.x + r.width, r.y}, Vec2{r.x, r.y + r.height},
                 Vec2{r.x + r.width, r.y + r.height}}) {
    Vec3 p = m.transformPoint({c.x, c.y, 0});
    b.x0 = std::min(b.x0, p.x), b.x1 = std::max(b.x1, p.x);
    b.y0 = std::min(b.y0, p.y), b.y1 = std::max(b.y1, p.y);
  }
  return b;
}

// At the four screen shapes a family meets, two characters stand between the title and the caption at
// nearly their full size, and the progress knob, grown at either end of its row, stays on the screen.
TEST(ListeningScene, CharactersCaptionAndKnobStayClearAtEveryScreenShape) {
  std::string pack = std::string(STORYWALL_BINARY_DIR) + "/streaming";
  if (!storage::exists(pack + "/json/titles.json")) GTEST_SKIP() << "no content pack in " << pack;
  test::TempFolder data;
  storage::setStreamingAssetsPath(pack);
  storage::setPersistentDataPath(data.path());
  struct Size {
    int width, height;
  };
  // Two 9:16 screens of different size, a taller 3:7 one and a 3:4 one, which leaves the least
  // height for its width.
  for (Size size : {Size{540, 960}, Size{540, 1260}, Size{768, 1024}, Size{1080, 1920}}) {
    SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height);
    // Each size gets a new engine, but these choices are static and are set afresh for each round.
    core::SharedObject::resetClassState();
    core::SharedObject::setCurrentCharacterId(3);
    core::SharedObject::setCurrentTargetId(3);
    core::SharedObject::setOldCharacterId(5);
    core::SharedObject::setOldTargetId(5);
    core::SharedObject::setCharacterNumber(2);
    core::SharedObject::setCurrentAssetId(35);
    Engine engine;
    // Set before the scene is loaded, so that the page is built for this shape.
    input::InputSystem::of(engine).setScreenSize(size.width, size.height);
    engine.registerScene(4, "listening", buildListening);
    engine.loadScene(4);
    for (int i = 0; i < 90; ++i) engine.frame(1.0 / 60);
    Scene& scene = *engine.activeScene();
    auto* page = scene.find("Canvas")->getComponent<listening::EcoutePageController>();
    ASSERT_NE(page, nullptr);
    const Vec2 canvas = ui::Canvas::rootOf(page->node())->size();
    // The canvas has its origin at the centre: a size of 1000 by 2000 gives (-500, -1000)-(500,
    // 1000).
    const Box screen{-canvas.x / 2, -canvas.y / 2, canvas.x / 2, canvas.y / 2};
    const Box caption = boxOf(*scene.find("Canvas/contols/captionFrame"));
    const Box title = boxOf(*scene.find("Canvas/contols/titleFrame"));
    const Box first = boxOf(page->character->node()), second = boxOf(page->secondCharacter->node());
    for (const Box& hero : {first, second}) {
      EXPECT_TRUE(hero.inside(screen)) << hero;
      EXPECT_FALSE(hero.overlaps(caption)) << hero << " caption " << caption;
      EXPECT_FALSE(hero.overlaps(title)) << hero << " title " << title;
    }
    EXPECT_FALSE(first.overlaps(second)) << first << " " << second;
    // Even on the short 3:4 screen a character keeps most of its full 660 units, and the controls that
    // shrink with it stay wide enough for their touch: the play button at least 280 units.
    EXPECT_GE(first.y1 - first.y0, 560) << first;
    // Measured on the pause button, since that is the one showing while the story runs.
    const Box play = boxOf(page->pause->node());
    EXPECT_GE(play.y1 - play.y0, 280) << play;
    EXPECT_TRUE(play.inside(screen)) << play;
    for (const Watch<Node>& end : {page->line->points.front(), page->line->points.back()}) {
      // No frame runs between the scaling and the measuring, so the page has no chance to change
      // the scale back; the world matrix shows it at once.
      end->setLocalScale({decorations::Line::kFocusScale, decorations::Line::kFocusScale, 1});
      EXPECT_TRUE(boxOf(*end.get()).inside(screen)) << boxOf(*end.get());
    }
  }
  core::SharedObject::resetClassState();
}

// Every sentence of every story of the pack, as the caption shows it (in parts when long): no letter and no
// word's stroke touches the pill's rim or leaves it, and no part is smaller than 48 units or over two lines.
TEST(ListeningScene, EveryCaptionStaysInsideItsPillAtAReadableSize) {
  const std::string pack = std::string(STORYWALL_BINARY_DIR) + "/streaming";
  if (!storage::exists(pack + "/json/titles.json")) GTEST_SKIP() << "no content pack in " << pack;
  test::TempFolder data;
  storage::setStreamingAssetsPath(pack);
  storage::setPersistentDataPath(data.path());
  core::SharedObject::resetClassState();
  core::SharedObject::setCurrentCharacterId(3);
  core::SharedObject::setCharacterNumber(1);
  core::SharedObject::setCurrentAssetId(3);
  Engine engine;
  engine.registerScene(4, "listening", buildListening);
  engine.loadScene(4);
  for (int i = 0; i < 10; ++i) engine.frame(1.0 / 60);
  Scene& scene = *engine.activeScene();
  auto* caption = scene.find("Canvas")->getComponent<listening::NarrationCaption>();
  ASSERT_NE(caption, nullptr);
  ASSERT_TRUE(caption->mark);
  const Node& pill = *caption->frame.get();
  const ui::Rect pillRect = pill.getComponent<ui::RectTransform>()->rect();
  auto picture = image::readImageFile(pack + "/textures/ui/listening/frame.png");
  ASSERT_TRUE(picture);
  // A point of the label is clear of the rim when the pill's picture is its white inside all around it.
  const int clearance = 3;
  // Takes a point from the given node's space through the world into the pill's space, then to a
  // pixel of the pill's picture. With a pill from -200 to 200 and a picture 800 wide, local x 0
  // falls on column 400.
  auto clear = [&](const Node& from, Vec2 p) {
    const Vec3 local =
        pill.worldMatrix().inverse().transformPoint(from.worldMatrix().transformPoint({p.x, p.y, 0}));
    const int px = int((local.x - pillRect.x) / pillRect.width * float(picture->width));
    // Flipped, because picture rows run downward from the top while y runs up.
    const int py = int((1 - (local.y - pillRect.y) / pillRect.height) * float(picture->height));
    for (int dy = -clearance; dy <= clearance; ++dy)
      for (int dx = -clearance; dx <= clearance; ++dx) {
        const int x = px + dx, y = py + dy;
        // Outside the picture is outside the pill, so this is a failure; it also keeps the read
        // below within the pixel array.
        if (x < 0 || y < 0 || x >= picture->width || y >= picture->height) return false;
        const uint8_t* c = &picture->rgba[size_t(4 * (y * picture->width + x))];
        // Needs a nearly opaque pixel with all three colours light: (255, 255, 229) already fails.
        if (c[3] < 250 || std::min({c[0], c[1], c[2]}) < 230) return false;
      }
    return true;
  };
  const Json titles = Json::parse(*storage::readAsset("json/titles.json"));
  int sentences = 0, cut = 0, touching = 0, small = 0, words = 0;
  std::set<int> stories;
  std::string first, firstCut;
  for (const Json& t : titles["titres"]) {
    const int id = t["assetid"].get<int>();
    // Several titles may name the same story; it is measured once.
    if (!stories.insert(id).second) continue;
    auto timingText = storage::readAsset(core::paths::storyTiming(id));
    auto storyText = storage::readAsset("json/" + std::to_string(id) + ".json");
    if (!timingText || !storyText) continue;
    auto timing = core::NarrationTiming::parse(*timingText, "timing");
    ASSERT_TRUE(timing) << id;
    const std::string story = Json::parse(*storyText)["texte"].template get<std::string>();
    if (!timing->hasWords()) {
      // Strokes under every run of letters between spaces, where the pack does not time words yet.
      const std::u32string chars = text::parseRichText(story, {}).characters;
      std::vector<core::SentenceSpan> spans = timing->spans();
      for (core::SentenceSpan& span : spans)
        for (int k = span.from; k < span.to;) {
          int j = k;
          while (j < span.to && chars[size_t(j)] != U' ' && chars[size_t(j)] != 0xA0) ++j;
          // For "le lit" starting at 0 this adds the runs 0 to 2 and 3 to 6; a second space in a
          // row gives j == k and adds nothing. Both times are the span's start, as only the letter
          // range matters for drawing a stroke.
          if (j > k) span.words.push_back({span.start, span.start, k, j});
          k = j + 1;
        }
      timing = core::NarrationTiming(std::move(spans));
    }
    // Copied before follow() takes the timing by move, because the loops below still need its
    // spans.
    const core::NarrationTiming copy = *timing;
    caption->follow(std::move(timing), story);
    for (int i = 0; i < int(copy.spans().size()); ++i) {
      ++sentences;
      // The sentence is chosen first, since that decides how many parts there are; each part is
      // then shown and measured by itself.
      caption->show(i);
      bool touches = false;
      // The counter rises only for a sentence in several parts, and its first rise records which
      // one it was.
      if (caption->parts().size() > 1 && ++cut == 1) firstCut = std::to_string(id) + " #" + std::to_string(i);
      for (int p = 0; p < int(caption->parts().size()); ++p) {
        caption->showPart(p);
        // Fetched after showPart(), so it is the layout of the part now on show.
        const auto& laid = *caption->caption->layout();
        if (caption->caption->fontSize < 48 || laid.lines.size() > 2) ++small;
        for (const text::CharacterInfo& c : laid.characters)
          if (c.drawn)
            for (Vec2 corner : {c.bottomLeft, c.topLeft, c.topRight, c.bottomRight})
              touches = touches || !clear(caption->caption->node(), corner);
        const auto& span = copy.spans()[size_t(i)];
        for (int w = 0; w < int(span.words.size()); ++w) {
          // Each word of the sentence is tried against each part; where the mark stays inactive
          // there is no stroke to measure.
          caption->markWord(core::WordIndex{i, w});
          if (!caption->mark->node().activeSelf()) continue;
          ++words;
          const ui::Rect r = caption->mark->node().getComponent<ui::RectTransform>()->rect();
          for (Vec2 corner : {Vec2{r.x, r.y}, Vec2{r.x + r.width, r.y + r.height}})
            touches = touches || !clear(caption->mark->node(), corner);
        }
      }
      // A sentence counts once however many of its corners touch, and the first one is kept for
      // the failure message.
      if (touches && ++touching == 1)
        first = std::to_string(id) + " #" + std::to_string(i) + ": " + caption->text();
    }
  }
  std::printf(
      "%d sentences of %zu stories: %d shown in parts (first: %s), %d touching the rim, %d small; %d word "
      "strokes\n",
      sentences, stories.size(), cut, firstCut.c_str(), touching, small, words);
  // Guards against an empty pass: with no readable stories, the two checks below would hold
  // without anything having been measured.
  EXPECT_GT(sentences, 100);
  EXPECT_EQ(touching, 0) << "first: " << first;
  EXPECT_EQ(small, 0);
  core::SharedObject::resetClassState();
}

}  // namespace
}  // namespace sw::scenes
