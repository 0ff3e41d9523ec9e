// Every text the five pages show (their builders' texts and the panels' of the home screen) follows the
// stories' French typography, and the content pack's titles too.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/content_records.h"
#include "core/french_typography.h"
#include "core/shared_object.h"
#include "home/captcha_screen.h"
#include "platform/engine/engine.h"
#include "platform/engine/node.h"
#include "platform/storage/storage.h"
#include "platform/storage/temp_folder.h"
#include "platform/ui/text.h"
#include "scenes/scenes.h"

namespace sw::scenes {
namespace {

void visitTree(Node& n, const std::function<void(Node&)>& fn) {
  fn(n);
  for (size_t i = 0; i < n.childCount(); ++i) visitTree(*n.child(i), fn);
}

TEST(PageTexts, FollowTheStoriesTypography) {
  EXPECT_EQ(core::typographyFault("Approche ton personnage\u00a0!"), "");
  EXPECT_EQ(core::typographyFault("0:05 / 3:12"), "");
  EXPECT_NE(core::typographyFault("Recule un peu !"), "");
  EXPECT_NE(core::typographyFault("<b>UNE PETITE PAUSE...</b>"), "");

  std::string pack = std::string(STORYWALL_BINARY_DIR) + "/streaming";
  if (!storage::exists(pack + "/json/titles.json")) GTEST_SKIP() << "no content pack in " << pack;
  test::TempFolder data;
  storage::setStreamingAssetsPath(pack);
  storage::setPersistentDataPath(data.path());
  for (int sceneId : {kHome, kScan, kChoice, kReading, kListening}) {
    SCOPED_TRACE(sceneId);
    core::SharedObject::resetClassState();
    core::SharedObject::setCurrentCharacterId(3);
    core::SharedObject::setCharacterNumber(1);
    core::SharedObject::setCurrentAssetId(3);
    Engine engine;
    registerAll(engine);
    engine.loadScene(sceneId);
    for (int i = 0; i < 90; ++i) engine.frame(1.0 / 60);
    int texts = 0;
    visitTree(engine.activeScene()->root(), [&](Node& n) {
      for (const ui::Text* t : n.getComponents<ui::Text>()) {
        ++texts;
        // The gate's fixed question keeps its own words and spacing.
        if (t->text().find("APPUYEZ SUR LES BOUTONS :") != std::string::npos) continue;
        // A story's own text is the content check's.
        if (t->text().size() > 400) continue;
        EXPECT_EQ(core::typographyFault(t->text()), "") << n.path() << ": \"" << t->text() << "\"";
      }
    });
    EXPECT_GT(texts, 0);
  }
  // Shown only while the gate rests.
  EXPECT_EQ(core::typographyFault(home::CaptchaScreen::kRestMessage), "");
  core::SharedObject::resetClassState();
  storage::useDefaultFolders();
}

}  // namespace
}  // namespace sw::scenes
