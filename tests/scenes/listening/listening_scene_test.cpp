// The listening scene as its builder makes it, on the build's content pack: every reference set, every
// picture found, the story started, the row and the night light in place.
#include "scenes/listening_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>

#include "core/shared_object.h"
#include "decorations/line.h"
#include "listening/ecoute_page_controller.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/input/input_system.h"
#include "platform/storage/storage.h"
#include "platform/storage/temp_folder.h"
#include "platform/ui/canvas.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"

namespace sw::scenes {
namespace {

TEST(ListeningScene, BuildsEveryReferenceFromThePackAndStartsTheStory) {
  std::string pack = std::string(STORYWALL_BINARY_DIR) + "/streaming";
  // The test needs the content pack made by the build, so it is skipped, not failed, where there
  // is none.
  if (!storage::exists(pack + "/json/titles.json")) GTEST_SKIP() << "no content pack in " << pack;
  test::TempFolder data;
  storage::setStreamingAssetsPath(pack);
  storage::setPersistentDataPath(data.path());
  core::SharedObject::resetClassState();
  // The choice of character and story is set before the scene loads, since the page works out what
  // to show from it.
  core::SharedObject::setCurrentCharacterId(3);
  core::SharedObject::setCharacterNumber(1);
  core::SharedObject::setCurrentAssetId(3);

  std::string problems;
  // Collects each line of level Warn or above. The comparison at the end with an empty text makes
  // any such message a failure and prints it.
  int listener = log::addListener([&](log::Level level, std::string_view line) {
    if (level >= log::Level::Warn) problems += std::string(line) + "\n";
  });
  {
    // The inner block destroys the engine before the listener is removed, so warnings given while
    // the scene is torn down count too.
    Engine engine;
    engine.registerScene(4, "listening", buildListening);
    engine.loadScene(4);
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
    // One second in, the story is already playing: the pause button is the one on show.
    EXPECT_FALSE(page->play->node().activeInHierarchy());
    EXPECT_TRUE(page->pause->node().activeInHierarchy());
  }
  log::removeListener(listener);
  core::SharedObject::resetClassState();
  EXPECT_EQ(problems, "");
}

// A node's rectangle in canvas units (origin at the screen's centre, y up).
struct Box {
  float x0, y0, x1, y1;
  // Equal edges count as inside, so a box that just touches the border of the screen passes.
  bool inside(const Box& o) const { return x0 >= o.x0 && y0 >= o.y0 && x1 <= o.x1 && y1 <= o.y1; }
  // The comparisons are strict, so two boxes that only share an edge do not overlap.
  bool overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

std::ostream& operator<<(std::ostream& out, const Box& b) {
  return out << "(" << b.x0 << ", " << b.y0 << ")-(" << b.x1 << ", " << b.y1 << ")";
}

// Takes the four corners of the node's rectangle through its world matrix and keeps the extremes.
// A scaled or tilted node thus gives the upright box that contains it.
Box boxOf(const Node& n) {
  const ui::Rect r = n.getComponent<ui::RectTransform>()->rect();
  const Mat4 m = n.worldMatrix();
  // Starts inside out, with huge minimums and tiny maximums, so the first corner sets all four
  // sides.
  Box b{1e30f, 1e30f, -1e30f, -1e30f};
  for (Vec2 c : {Vec2{r.x, r.y}, Vec2{r.x + r.width, r.y}, Vec2{r.x, r.y + r.height},
                 Vec2{r.x + r.width, r.y + r.height}}) {
    Vec3 p = m.transformPoint({c.x, c.y, 0});
    b.x0 = std::min(b.x0, p.x), b.x1 = std::max(b.x1, p.x);
    b.y0 = std::min(b.y0, p.y), b.y1 = std::max(b.y1, p.y);
  }
  return b;
}

// At the four screen shapes a family meets, two characters stand between the title and the caption, and
// the progress knob, grown at either end of its row, stays on the screen.
TEST(ListeningScene, CharactersCaptionAndKnobStayClearAtEveryScreenShape) {
  std::string pack = std::string(STORYWALL_BINARY_DIR) + "/streaming";
  if (!storage::exists(pack + "/json/titles.json")) GTEST_SKIP() << "no content pack in " << pack;
  test::TempFolder data;
  storage::setStreamingAssetsPath(pack);
  storage::setPersistentDataPath(data.path());
  struct Size {
    int width, height;
  };
  // Width over height runs from about 0.43 (540 x 1260) to 0.75 (768 x 1024), with 0.5625 for the
  // two others.
  for (Size size : {Size{540, 960}, Size{540, 1260}, Size{768, 1024}, Size{1080, 1920}}) {
    SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height);
    core::SharedObject::resetClassState();
    core::SharedObject::setCurrentCharacterId(3);
    // With two characters the page needs both sets of ids, current and old, as well as the number
    // 2 below.
    core::SharedObject::setCurrentTargetId(3);
    core::SharedObject::setOldCharacterId(5);
    core::SharedObject::setOldTargetId(5);
    core::SharedObject::setCharacterNumber(2);
    core::SharedObject::setCurrentAssetId(35);
    Engine engine;
    // The screen size is given before the scene loads, so the page is built and laid out for that
    // shape.
    input::InputSystem::of(engine).setScreenSize(size.width, size.height);
    engine.registerScene(4, "listening", buildListening);
    engine.loadScene(4);
    for (int i = 0; i < 90; ++i) engine.frame(1.0 / 60);
    Scene& scene = *engine.activeScene();
    auto* page = scene.find("Canvas")->getComponent<listening::EcoutePageController>();
    ASSERT_NE(page, nullptr);
    // The canvas's size in its own units, which need not be the screen's pixels. Halved on each
    // side of 0, it gives the screen's box in the units boxOf returns.
    const Vec2 canvas = ui::Canvas::rootOf(page->node())->size();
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
    // The first and last points are the ones nearest the edges of the screen, so the others need
    // no check.
    for (const Watch<Node>& end : {page->line->points.front(), page->line->points.back()}) {
      // The scale is set by hand and the box measured at once, with no frame in between in which
      // the line could change it back.
      end->setLocalScale({decorations::Line::kFocusScale, decorations::Line::kFocusScale, 1});
      EXPECT_TRUE(boxOf(*end.get()).inside(screen)) << boxOf(*end.get());
    }
  }
  core::SharedObject::resetClassState();
}

}  // namespace
}  // namespace sw::scenes
