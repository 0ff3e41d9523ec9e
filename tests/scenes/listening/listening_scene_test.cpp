// The listening scene as its builder makes it, on the build's content pack: every reference set, every
// picture found, the story started, the row and the night light in place.
#include "scenes/listening_scene.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "core/shared_object.h"
#include "decorations/line.h"
#include "listening/ecoute_page_controller.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/storage/storage.h"
#include "platform/storage/temp_folder.h"
#include "platform/ui/text.h"

namespace sw::scenes {
namespace {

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
  int listener = log::addListener([&](log::Level level, std::string_view line) {
    if (level >= log::Level::Warn) problems += std::string(line) + "\n";
  });
  {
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
    EXPECT_FALSE(page->play->node().activeInHierarchy());
    EXPECT_TRUE(page->pause->node().activeInHierarchy());
  }
  log::removeListener(listener);
  core::SharedObject::resetClassState();
  EXPECT_EQ(problems, "");
}

}  // namespace
}  // namespace sw::scenes
