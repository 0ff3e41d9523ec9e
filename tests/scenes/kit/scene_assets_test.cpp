// The scene's asset cache: assets shared while in use, freed with their scene or when released unused,
// loads through Tools served from it.
#include "core/scene_assets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "core/tools.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/worker_pool.h"
#include "platform/image/image_codec.h"
#include "platform/storage/asset_source.h"
#include "platform/storage/storage.h"
#include "scenes/kit/page_builder.h"

namespace sw::scenes {
namespace {

namespace fs = std::filesystem;

// The tests run a real engine over a temporary folder of small PNGs and judge the cache from
// outside: by pointer identity, by the bytes counted in liveBytes() and by the number of pictures
// still on their way. SetUp writes the files, redirects the storage path and loads a first scene
// whose Tools the tests may use. The derived fixture below adds large pictures, a scene built by a
// function each test supplies, and the background decoding modes. Frames are stepped by hand, so a
// picture's arrival can be pinned to a given frame.
struct SceneAssetsTest : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("storywall-assets-" + std::to_string(::getpid()));
  // Read when the fixture is constructed, before SetUp redirects the path; TearDown puts it back
  // because the setting outlives the fixture.
  std::string saved = storage::streamingAssetsPath();
  Engine engine;
  core::Tools* tools = nullptr;
  // The byte count is static, shared by every scene in the process, so the tests compare against
  // this starting value rather than against zero.
  int64_t base = 0;

  void SetUp() override {
    fs::create_directories(dir / "textures");
    for (const char* name : {"a", "b"}) {
      // Each picture is 16 * 16 * 4 = 1024 bytes once decoded, the figure the byte checks below
      // are built from.
      std::vector<uint8_t> rgba(16 * 16 * 4, 255);
      image::writePngFile((dir / "textures" / (std::string(name) + ".png")).string(), 16, 16, rgba);
    }
    std::ofstream(dir / "atlas.json") << R"({"frames":[]})";
    storage::setStreamingAssetsPath(dir.string());
    storage::setAssetSource(nullptr);
    // Taken before the first scene is loaded, so that whatever that scene reads counts as growth.
    base = core::SceneAssets::liveBytes();
    engine.registerScene(0, "page", [this](Scene& s) { tools = scenes::PageBuilder(s).coreObjects().tools; });
    engine.registerScene(1, "next", [](Scene&) {});
    engine.loadScene(0);
  }
  void TearDown() override {
    storage::setStreamingAssetsPath(saved);
    fs::remove_all(dir);
  }
  // Looks up the active scene on each call: after a loadScene this is the new scene's cache, not
  // the one used before.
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
  // The picture's 1024 bytes plus the 13 characters of the JSON text, 1037 in all: the repeated
  // requests and the sprite add nothing.
  EXPECT_EQ(core::SceneAssets::liveBytes(), base + 16 * 16 * 4 + 13);
  // The test's own handle has to go first, or it would keep the pixels alive past the scene.
  a.reset();
  engine.loadScene(1);
  EXPECT_EQ(core::SceneAssets::liveBytes(), base);
}

TEST_F(SceneAssetsTest, AnAssetHeldPastItsSceneIsFreedWithItsLastHolder) {
  TexturePtr kept = assets().findTexture("textures/a.png");
  engine.loadScene(1);
  // The scene's cache is gone, yet the 1024 bytes remain counted because the count follows the
  // texture's life, not the cache's.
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
  // A sound that does not exist still leaves an entry in the cache, an empty clip that adds no
  // bytes but is counted when released.
  assets().clip("sounds/none.mp3");
  EXPECT_EQ(core::SceneAssets::liveBytes(), base + 2 * 16 * 16 * 4);

  EXPECT_EQ(assets().releaseUnreferenced(), 3u);  // b's sprite, b, the empty clip
  EXPECT_EQ(core::SceneAssets::liveBytes(), base + 16 * 16 * 4);
  EXPECT_EQ(shown.get()->sprite->texture->width(), 16);

  // Once the image lets go, a goes too; asking again reads it afresh.
  shown.get()->sprite = nullptr;
  // The sprite and then its texture: dropping the sprite is what leaves the texture unreferenced,
  // and one call follows that chain to its end.
  EXPECT_EQ(assets().releaseUnreferenced(), 2u);
  EXPECT_EQ(core::SceneAssets::liveBytes(), base);
  EXPECT_TRUE(assets().findTexture("textures/a.png"));
}

TEST_F(SceneAssetsTest, ReleasingOnePictureFreesItWhenItsLastHolderLetsGo) {
  TexturePtr a = assets().findTexture("textures/a.png");
  ui::SpritePtr sprite = assets().sprite("textures/a.png");
  TexturePtr b = assets().findTexture("textures/b.png");
  // A sprite holds its texture, so this handle would keep the picture alive after a is reset.
  sprite.reset();
  // Only the cache lets go here, so both pictures still count 2048 bytes. The texture dies at
  // a.reset(), which means the cache must also have dropped its own sprite of that picture.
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
  // The callbacks append in call order, so got[0] and got[1] are the two requests for b and got[2]
  // is the missing picture; one frame is enough for them all to have run.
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
  // Even a failed load is shared: both requests receive the same empty clip.
  EXPECT_EQ(clips[0], clips[1]);
  EXPECT_EQ(clips[0]->length(), 0);
}

}  // namespace
}  // namespace sw::scenes

namespace sw::scenes {
namespace {

using Arrival = core::SceneAssets::Arrival;
using Decoding = core::SceneAssets::Decoding;

// The pictures of a page's build: decoded off the main thread from the first frame that shows them, there in
// that frame, or arriving once decoded; hidden parts cost nothing until they show.
struct PictureArrivalTest : SceneAssetsTest {
  // Runs inside loadScene(2), so a test must assign it before that call; calling an empty
  // std::function throws.
  std::function<void(PageBuilder&)> build;
  void SetUp() override {
    SceneAssetsTest::SetUp();
    // Each of the six decodes to 1024 * 512 * 4 = 2097152 bytes, about 12.6 million together,
    // enough to make delivery spread over several frames.
    for (int i = 0; i < 6; ++i) {
      std::vector<uint8_t> rgba(1024 * 512 * 4, 200);
      image::writePngFile((dir / "textures" / ("big" + std::to_string(i) + ".png")).string(), 1024, 512,
                          rgba);
    }
    engine.registerScene(2, "built", [this](Scene& s) {
      PageBuilder b(s);
      build(b);
    });
  }
  void TearDown() override {
    // The decoding mode is static and would carry over into the tests that follow.
    core::SceneAssets::setDecoding(Decoding::Inline);
    SceneAssetsTest::TearDown();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // Zero means not arrived: the sprite and its texture exist from the build on, and the same
  // texture is filled later.
  static int widthOf(const ImageHandle& image) { return image.get()->sprite->texture->width(); }
};

TEST_F(PictureArrivalTest, HiddenPartsDecodeWhenFirstShownAndAreThereInThatFrame) {
  for (Decoding mode : {Decoding::BackgroundDeterministic, Decoding::Background}) {
    SCOPED_TRACE(int(mode));
    core::SceneAssets::setDecoding(mode);
    std::optional<ImageHandle> shown, inPanel, row;
    Node *panel = nullptr, *list = nullptr;
    build = [&](PageBuilder& b) {
      auto canvas = b.canvas("Canvas");
      shown = b.image("shown", canvas, "textures/a.png");
      // A panel waiting at scale 0, with a row template copied into its list when it opens.
      panel = b.rect("panel", canvas).scale(0).node();
      inPanel = b.image("card", panel, "textures/b.png");
      list = b.rect("list", panel).node();
      row = b.image("row", panel, "textures/big0.png").asTemplate();
    };
    engine.loadScene(2);
    EXPECT_EQ(widthOf(*shown), 0);
    // The pictures of shown, card and row; being on its way includes waiting hidden with no
    // decoding begun.
    EXPECT_EQ(assets().picturesOnTheirWay(), 3u);
    frame();
    // In both modes the frame that first shows a picture has it ready, so that frame must wait for
    // the decoding to finish.
    EXPECT_EQ(widthOf(*shown), 16);
    EXPECT_EQ(widthOf(*inPanel), 0);
    EXPECT_EQ(assets().picturesOnTheirWay(), 2u);
    frames(3);
    EXPECT_EQ(assets().picturesOnTheirWay(), 2u) << "nothing hidden was decoded";

    panel->setLocalScale({1, 1, 1});
    // The copy is made before the next frame, so this frame is the first to show both the card and
    // the row's picture.
    Node* copy = engine.activeScene()->instantiate(*row->node(), list, true);
    frame();
    EXPECT_EQ(widthOf(*inPanel), 16);
    EXPECT_EQ(copy->getComponent<ui::Image>()->sprite->texture->width(), 1024);
    EXPECT_EQ(assets().picturesOnTheirWay(), 0u);
    engine.loadScene(1);
  }
}

TEST_F(PictureArrivalTest, PicturesArrivingWhenDecodedComeAtAFixedFrameHeadlessAndBoundedInTheWindow) {
  std::vector<ImageHandle> images;
  build = [&](PageBuilder& b) {
    auto canvas = b.canvas("Canvas");
    b.setPictureArrival(Arrival::WhenDecoded);
    for (int i = 0; i < 6; ++i)
      images.push_back(b.image("big", canvas, "textures/big" + std::to_string(i) + ".png"));
  };
  // Sums the pixel bytes held by the images; a picture that has not arrived adds zero.
  auto arrived = [&] {
    int64_t bytes = 0;
    for (auto& i : images) bytes += int64_t(i.get()->sprite->texture->pixels().size());
    return bytes;
  };
  // Headless: the second frame after the build, all of them, whatever the pool's speed.
  core::SceneAssets::setDecoding(Decoding::BackgroundDeterministic);
  engine.loadScene(2);
  frame();
  EXPECT_EQ(arrived(), 0);
  frame();
  EXPECT_EQ(arrived(), 6 * 1024 * 512 * 4);
  EXPECT_EQ(images[0].get()->sprite->width, 1024);

  // In the window: once decoded, a few a frame.
  images.clear();
  core::SceneAssets::setDecoding(Decoding::Background);
  engine.loadScene(2);
  // With the decoding finished beforehand, the loop below measures only how delivery is paced.
  WorkerPool::shared().waitIdle();
  int64_t before = 0;
  int frameCount = 0;
  // The limit of 20 frames turns a delivery that never completes into a failed check instead of an
  // endless loop.
  while (arrived() < 6 * 1024 * 512 * 4 && frameCount < 20) {
    frame();
    ++frameCount;
    const int64_t now = arrived();
    // A picture is delivered whole, so a frame may pass the budget by up to one picture, here
    // 2097152 bytes.
    EXPECT_LE(now - before, core::SceneAssets::kDeliveryBytesPerFrame + 1024 * 512 * 4);
    before = now;
  }
  EXPECT_EQ(arrived(), 6 * 1024 * 512 * 4);
  EXPECT_GT(frameCount, 1);
  engine.loadScene(1);
}

// Pictures arriving when requested are decoded only once asked for, shown or not, and then come as those
// arriving when decoded do: headless the second frame after the request.
TEST_F(PictureArrivalTest, PicturesArrivingWhenRequestedWaitForTheRequest) {
  core::SceneAssets::setDecoding(Decoding::BackgroundDeterministic);
  std::vector<ImageHandle> images;
  build = [&](PageBuilder& b) {
    auto canvas = b.canvas("Canvas");
    b.setPictureArrival(Arrival::WhenRequested);
    for (int i = 0; i < 3; ++i)
      images.push_back(b.image("big", canvas, "textures/big" + std::to_string(i) + ".png"));
  };
  engine.loadScene(2);
  frames(4);
  EXPECT_EQ(assets().picturesOnTheirWay(), 3u) << "shown, but not asked for";
  for (auto& i : images) EXPECT_EQ(widthOf(i), 0);
  assets().request(images[1].get()->sprite);
  // A null sprite is accepted and changes nothing, as the counts below confirm.
  assets().request(nullptr);
  frame();
  EXPECT_EQ(widthOf(images[1]), 0);
  frame();
  EXPECT_EQ(widthOf(images[1]), 1024);
  EXPECT_EQ(widthOf(images[0]), 0);
  // Three were waiting and one was asked for, which leaves two.
  EXPECT_EQ(assets().picturesOnTheirWay(), 2u);
  // Asked for again once there: nothing more happens.
  assets().request(images[1].get()->sprite);
  frames(2);
  EXPECT_EQ(assets().picturesOnTheirWay(), 2u);
  engine.loadScene(1);
}

TEST_F(PictureArrivalTest, AskingForAPictureOnItsWayGivesItAtOnceAndMissingOnesStayEmpty) {
  core::SceneAssets::setDecoding(Decoding::Background);
  std::optional<ImageHandle> hidden, missing;
  build = [&](PageBuilder& b) {
    auto canvas = b.canvas("Canvas");
    hidden = b.image("hidden", canvas, "textures/b.png").active(false);
    missing = b.image("missing", canvas, "textures/none.png");
  };
  engine.loadScene(2);
  // Page code that needs the picture now (its size, its pixels) waits for it.
  TexturePtr b = assets().findTexture("textures/b.png");
  // The texture the sprite already held is filled in place rather than replaced, so page code may
  // keep a pointer taken during the build.
  EXPECT_EQ(b, hidden->get()->sprite->texture);
  EXPECT_EQ(b->width(), 16);
  EXPECT_EQ(hidden->get()->sprite->height, 16);
  frame();
  EXPECT_EQ(widthOf(*missing), 0);
  EXPECT_EQ(missing->get()->sprite->name, "textures/none.png");
  // A missing file counts as settled once tried: its texture stays empty and adds no bytes, unlike
  // the blank texture Tools hands out.
  EXPECT_EQ(assets().picturesOnTheirWay(), 0u);
  EXPECT_EQ(core::SceneAssets::liveBytes(), base + 16 * 16 * 4);
  b.reset();
  engine.loadScene(1);
  EXPECT_EQ(core::SceneAssets::liveBytes(), base);
}

}  // namespace
}  // namespace sw::scenes
