// The scene's asset cache: assets shared while in use, freed with their scene or when released unused,
// loads through Tools served from it.
#include "core/scene_assets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/tools.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/image/image_codec.h"
#include "platform/storage/asset_source.h"
#include "platform/storage/storage.h"
#include "scenes/kit/page_builder.h"

namespace sw::scenes {
namespace {

namespace fs = std::filesystem;

struct SceneAssetsTest : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("storywall-assets-" + std::to_string(::getpid()));
  std::string saved = storage::streamingAssetsPath();
  Engine engine;
  core::Tools* tools = nullptr;
  int64_t base = 0;

  void SetUp() override {
    fs::create_directories(dir / "textures");
    for (const char* name : {"a", "b"}) {
      std::vector<uint8_t> rgba(16 * 16 * 4, 255);
      image::writePngFile((dir / "textures" / (std::string(name) + ".png")).string(), 16, 16, rgba);
    }
    std::ofstream(dir / "atlas.json") << R"({"frames":[]})";
    storage::setStreamingAssetsPath(dir.string());
    storage::setAssetSource(nullptr);
    base = core::SceneAssets::liveBytes();
    engine.registerScene(0, "page", [this](Scene& s) { tools = scenes::PageBuilder(s).coreObjects().tools; });
    engine.registerScene(1, "next", [](Scene&) {});
    engine.loadScene(0);
  }
  void TearDown() override {
    storage::setStreamingAssetsPath(saved);
    fs::remove_all(dir);
  }
  core::SceneAssets& assets() { return core::SceneAssets::of(*engine.activeScene()); }
  void frame() { engine.frame(1.0 / 60); }
};

TEST_F(SceneAssetsTest, SamePathSameAssetAndAllFreedWhenTheSceneEnds) {
  TexturePtr a = assets().findTexture("textures/a.png");
  ASSERT_TRUE(a);
  EXPECT_EQ(assets().findTexture("textures/a.png"), a);
  EXPECT_EQ(assets().sprite("textures/a.png")->texture, a);
  EXPECT_EQ(assets().text("atlas.json"), assets().text("atlas.json"));
  EXPECT_EQ(*assets().text("atlas.json"), R"({"frames":[]})");
  EXPECT_EQ(core::SceneAssets::liveBytes(), base + 16 * 16 * 4 + 13);
  a.reset();
  engine.loadScene(1);
  EXPECT_EQ(core::SceneAssets::liveBytes(), base);
}

TEST_F(SceneAssetsTest, AnAssetHeldPastItsSceneIsFreedWithItsLastHolder) {
  TexturePtr kept = assets().findTexture("textures/a.png");
  engine.loadScene(1);
  EXPECT_EQ(core::SceneAssets::liveBytes(), base + 16 * 16 * 4);
  EXPECT_EQ(kept->width(), 16);
  kept.reset();
  EXPECT_EQ(core::SceneAssets::liveBytes(), base);
}

TEST_F(SceneAssetsTest, ReleasingFreesOnlyWhatNothingReferences) {
  // An image of the page holds a; b was only looked at.
  scenes::PageBuilder b(*engine.activeScene());
  auto canvas = b.canvas("Canvas");
  auto shown = b.image("shown", canvas, "textures/a.png");
  assets().sprite("textures/b.png");
  assets().clip("sounds/none.mp3");
  EXPECT_EQ(core::SceneAssets::liveBytes(), base + 2 * 16 * 16 * 4);

  EXPECT_EQ(assets().releaseUnreferenced(), 3u);  // b's sprite, b, the empty clip
  EXPECT_EQ(core::SceneAssets::liveBytes(), base + 16 * 16 * 4);
  EXPECT_EQ(shown.get()->sprite->texture->width(), 16);

  // Once the image lets go, a goes too; asking again reads it afresh.
  shown.get()->sprite = nullptr;
  EXPECT_EQ(assets().releaseUnreferenced(), 2u);
  EXPECT_EQ(core::SceneAssets::liveBytes(), base);
  EXPECT_TRUE(assets().findTexture("textures/a.png"));
}

TEST_F(SceneAssetsTest, ReleasingOnePictureFreesItWhenItsLastHolderLetsGo) {
  TexturePtr a = assets().findTexture("textures/a.png");
  ui::SpritePtr sprite = assets().sprite("textures/a.png");
  TexturePtr b = assets().findTexture("textures/b.png");
  sprite.reset();
  assets().release(a);
  EXPECT_EQ(core::SceneAssets::liveBytes(), base + 2 * 16 * 16 * 4);
  std::weak_ptr<Texture> gone = a;
  a.reset();
  EXPECT_TRUE(gone.expired());
  EXPECT_EQ(core::SceneAssets::liveBytes(), base + 16 * 16 * 4);
  EXPECT_EQ(assets().findTexture("textures/b.png"), b);
  EXPECT_NE(assets().findTexture("textures/a.png"), nullptr);
}

TEST_F(SceneAssetsTest, ToolsLoadsAreServedFromTheCache) {
  std::vector<TexturePtr> got;
  tools->loadResourceTexture("textures/b.png", 4, 4, [&](TexturePtr t) { got.push_back(t); });
  tools->loadResourceTexture("textures/b.png", 4, 4, [&](TexturePtr t) { got.push_back(t); });
  tools->loadResourceTexture("textures/none.png", 4, 4, [&](TexturePtr t) { got.push_back(t); });
  std::vector<audio::AudioClipPtr> clips;
  tools->loadResourceAudio(
      "sounds/none.mp3", [&](audio::AudioClipPtr c, bool) { clips.push_back(c); }, false);
  tools->loadResourceAudio(
      "sounds/none.mp3", [&](audio::AudioClipPtr c, bool) { clips.push_back(c); }, false);
  frame();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], got[1]);
  EXPECT_EQ(got[0], assets().findTexture("textures/b.png"));
  // A missing picture is still the blank texture of the asked size.
  EXPECT_EQ(got[2]->width(), 4);
  ASSERT_EQ(clips.size(), 2u);
  EXPECT_EQ(clips[0], clips[1]);
  EXPECT_EQ(clips[0]->length(), 0);
}

}  // namespace
}  // namespace sw::scenes
