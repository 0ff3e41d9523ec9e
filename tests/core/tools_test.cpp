// The services object: delayed calls, content loads and their callbacks, the angle helpers.
#include "core/tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/scene_assets.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/worker_pool.h"
#include "platform/storage/storage.h"
#include "platform/storage/temp_folder.h"

namespace sw::core {
namespace {

namespace fs = std::filesystem;

// Each test gets a small assets folder, an image decoder that accepts a single byte string, and
// two scenes with a Tools object each. Only scene 0's object is kept in `tools`; after a change to
// scene 1 a test has to go through Tools::Instance().
class ToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::path(folder.path()) / "assets";
    fs::create_directories(dir / "json");
    // Reached through "/etc/hostname" only if an absolute path were joined to the folder like a relative one.
    fs::create_directories(dir / "etc");
    std::ofstream(dir / "etc" / "hostname") << "{}";
    std::ofstream(dir / "json" / "titles.json") << R"({"titres":[]})";
    std::ofstream(dir / "pic.png") << "PNGDATA";
    std::ofstream(dir / "fx.mp3") << "MP3DATA";
    // This lies one level above the assets folder, so "../outside.json" names a file that exists,
    // and a missing callback means it was refused rather than not found.
    std::ofstream(dir.parent_path() / "outside.json") << "secret";
    storage::setStreamingAssetsPath(dir.string());
    Tools::setAudioDecoder(nullptr);
    // The decoded size, 32x16, differs from the 4x4 the tests ask for, so the size alone tells a
    // decoded picture from a placeholder.
    Tools::setImageDecoder([](const std::string& bytes, Texture& t) {
      if (bytes != "PNGDATA") return false;
      t.resize(32, 16);
      return true;
    });
    engine.registerScene(0, "a", [this](Scene& s) { tools = s.createNode("Tools")->addComponent<Tools>(); });
    engine.registerScene(1, "b", [](Scene& s) { s.createNode("Tools")->addComponent<Tools>(); });
    engine.loadScene(0);
  }
  // The decoder is shared by the class and would stay set after the test. One test installs a
  // lambda that refers to its own local variables, which are gone by the next test.
  void TearDown() override { Tools::setImageDecoder(nullptr); }
  void frames(int n) {
    // One step is 1/60 s, so 30 frames make half a second of engine time, however long the test
    // really takes.
    for (int i = 0; i < n; ++i) engine.frame(1.0 / 60);
  }
  test::TempFolder folder;
  fs::path dir;
  Engine engine;
  Tools* tools = nullptr;
};

TEST_F(ToolsTest, DirectJsonReadCallsBackBeforeReturning) {
  EXPECT_EQ(Tools::Instance(), tools);
  std::string got;
  tools->loadResourceJson("json/titles.json", [&](const std::string& json) { got = json; });
  EXPECT_EQ(got, R"({"titres":[]})");
}

TEST_F(ToolsTest, MissingOrEscapingJsonIsLoggedAndNeverCallsBack) {
  log::Capture logs;
  int calls = 0;
  tools->loadResourceJson("json/none.json", [&](const std::string&) { ++calls; });
  tools->loadResourceJson("../outside.json", [&](const std::string&) { ++calls; });
  tools->loadResourceJson("/etc/hostname", [&](const std::string&) { ++calls; });
  // A few frames go by so that a callback put off to a later frame would be counted too.
  frames(3);
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(logs.contains("json/none.json"));
}

TEST_F(ToolsTest, AudioAndTextureLoadsCallBackOnALaterFrameEvenWhenMissing) {
  std::vector<std::pair<std::string, bool>> audio;
  int audioCalls = 0;
  bool loopSeen = false;
  std::vector<float> lengths;
  tools->loadResourceAudio(
      "fx.mp3",
      [&](audio::AudioClipPtr clip, bool loop) {
        ++audioCalls;
        loopSeen = loop;
        // A null clip would be recorded as -1, so the zeros expected below also prove that a clip
        // object was handed over.
        lengths.push_back(clip ? clip->length() : -1);
      },
      true);
  tools->loadResourceAudio(
      "missing.mp3",
      [&](audio::AudioClipPtr clip, bool) {
        ++audioCalls;
        lengths.push_back(clip ? clip->length() : -1);
      },
      false);
  std::vector<std::pair<int, int>> sizes;
  tools->loadResourceTexture("pic.png", 4, 4, [&](std::shared_ptr<Texture> t) {
    sizes.push_back({t->width(), t->height()});
  });
  tools->loadResourceTexture("missing.png", 4, 4, [&](std::shared_ptr<Texture> t) {
    sizes.push_back({t->width(), t->height()});
  });
  // Nothing may call back from inside the request itself, so a caller can finish its own setup
  // after asking.
  EXPECT_EQ(audioCalls, 0);
  EXPECT_TRUE(sizes.empty());
  frames(1);
  EXPECT_EQ(audioCalls, 2);
  EXPECT_TRUE(loopSeen);
  EXPECT_EQ(lengths, (std::vector<float>{0, 0}));  // not MP3 data, and no file: clips of length 0
  // The decoded picture has the decoder's size; the missing one still arrives as a texture, in the
  // 4x4 asked for.
  EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{32, 16}, {4, 4}}));
}

TEST_F(ToolsTest, StopAllDelayCancelsDelaysAndPendingLoads) {
  int calls = 0;
  tools->delay(0.1f, [&] { ++calls; });
  tools->loadResourceTexture("pic.png", 4, 4, [&](std::shared_ptr<Texture>) { ++calls; });
  EXPECT_EQ(tools->pendingCount(), 2u);
  tools->stopAllDelay();
  // 20 frames are a third of a second, well past the 0.1 s delay.
  frames(20);
  EXPECT_EQ(calls, 0);
}

TEST_F(ToolsTest, KillDelayOfAFiredDelayDoesNothing) {
  int calls = 0;
  RoutineHandle h = tools->delay(0, [&] { ++calls; });
  RoutineHandle other = tools->delay(0.5f, [&] { calls += 10; });
  frames(1);
  EXPECT_EQ(calls, 1);
  // `h` names a delay that has already fired and the next handle names none. Neither call may
  // disturb `other`, which is due at 0.5 s, within the 41 frames run in all, and brings the count
  // from 1 to 11.
  tools->killDelay(h);
  tools->killDelay(RoutineHandle());
  frames(40);
  EXPECT_EQ(calls, 11);
}

TEST_F(ToolsTest, SceneChangeEndsDelaysAndLoadsWithoutCallbacks) {
  int calls = 0;
  tools->delay(0.05f, [&] { ++calls; });
  tools->loadResourceAudio(
      "fx.mp3", [&](audio::AudioClipPtr, bool) { ++calls; }, false);
  // The scene that owned `tools` ends here, so the pointer is not used again; the last check goes
  // through Instance(). The ten frames that follow last 0.17 s, longer than the 0.05 s delay.
  engine.loadScene(1);
  frames(10);
  EXPECT_EQ(calls, 0);
  EXPECT_NE(Tools::Instance(), nullptr);
}

TEST(ToolsAnglesTest, CircleHelpersUseXAndZ) {
  // The centre's height of 5 plays no part. At radius 2 and 90 degrees the result is 2·cos 90 = 0
  // in x and 2·sin 90 = 2 in y, with z left at 0.
  Vec3 p = Tools::angle2pos({0, 5, 0}, 2, 90);
  EXPECT_NEAR(p.x, 0, 1e-5);
  EXPECT_NEAR(p.y, 2, 1e-5);
  EXPECT_FLOAT_EQ(p.z, 0);
  // A point straight along +x gives 360, not 0, which matters to code that compares angles.
  EXPECT_NEAR(Tools::pos2angle({0, 0, 0}, {1, 0, 0}), 360, 1e-4);
  EXPECT_NEAR(Tools::pos2angle({0, 0, 0}, {-1, 0, 0}), 180, 1e-4);
}

// An empty component, there only to own delays whose life should end with its node.
class PageController : public Behaviour<PageController> {
 public:
  SW_COMPONENT(PageController)
};

TEST_F(ToolsTest, ADelayWithAnOwnerEndsWhenTheOwnerIsDestroyed) {
  Node* page = engine.activeScene()->createNode("Page");
  auto* owner = page->addComponent<PageController>();
  int fired = 0;
  tools->delay(
      0.5f, [&] { ++fired; }, owner);
  tools->delay(0.5f, [&] { fired += 10; });
  EXPECT_EQ(tools->pendingCount(), 2u);
  frames(3);
  // Only 3 of the 30 frames have passed, so both delays are still waiting. The owned one goes with
  // the page, and the other alone adds its 10.
  page->destroy();
  frames(60);
  EXPECT_EQ(fired, 10);
  EXPECT_EQ(tools->pendingCount(), 0u);
}

TEST_F(ToolsTest, DelayForBelongsToItsOwnerWithOrWithoutAServicesObject) {
  Node* page = engine.activeScene()->createNode("Page");
  auto* owner = page->addComponent<PageController>();
  int fired = 0;
  delayFor(*owner, 0.5f, [&] { ++fired; });
  // Through the services object: the scene's delays count it.
  EXPECT_EQ(tools->pendingCount(), 1u);
  // 29 frames are 0.483 s and 31 are 0.517 s. Checking one frame either side of 0.5 s keeps
  // rounding in the summed steps from deciding the result.
  frames(29);
  EXPECT_EQ(fired, 0);
  frames(2);
  EXPECT_EQ(fired, 1);

  delayFor(*owner, 0.5f, [&] { fired += 10; });
  page->destroy();
  frames(60);
  EXPECT_EQ(fired, 1);

  // A scene without a services object: the owner's own delay, at the same time.
  tools->node().destroy();
  // The destroyed node gets a frame to go before Instance() is expected to be null.
  frames(1);
  ASSERT_EQ(Tools::Instance(), nullptr);
  auto* alone = engine.activeScene()->createNode("Alone")->addComponent<PageController>();
  delayFor(*alone, 0.5f, [&] { fired += 100; });
  frames(29);
  EXPECT_EQ(fired, 1);
  frames(2);
  EXPECT_EQ(fired, 101);
}

// The routine keeps a reference to `out` across its suspensions, so the vector has to outlive it.
// Each push shows how far the routine has come.
Routine loadAll(Tools* tools, std::vector<std::string>& out) {
  std::string titles = co_await tools->awaitJson("json/titles.json");
  out.push_back(titles);
  // Unlike loadResourceJson, which never calls back for a missing file, the awaited read resumes
  // with empty text; otherwise the routine would stay suspended here for good.
  std::string missing = co_await tools->awaitJson("json/none.json");
  out.push_back("missing:" + missing);
  auto tex = co_await tools->awaitTexture("pic.png", 4, 4);
  out.push_back("texture " + std::to_string(tex->width()) + "x" + std::to_string(tex->height()));
  auto clip = co_await tools->awaitAudio("nothing.mp3");
  out.push_back(clip ? "clip" : "no clip");
}

TEST_F(ToolsTest, RoutinesAwaitContentLoads) {
  std::vector<std::string> out;
  // The minimum level is global, so it is set back to Info once the loads are over.
  log::setMinLevel(log::Level::Error);
  engine.activeScene()->startRoutine(loadAll(tools, out));
  // The direct reads are there at once; the texture comes on a later frame.
  EXPECT_EQ(out, (std::vector<std::string>{R"({"titres":[]})", "missing:"}));
  frames(5);
  log::setMinLevel(log::Level::Info);
  EXPECT_EQ(out, (std::vector<std::string>{R"({"titres":[]})", "missing:", "texture 32x16", "clip"}));
}

}  // namespace
}  // namespace sw::core

namespace sw::core {
namespace {

// Pictures decoded on the worker pool: the same pictures, off the main thread, at the next frame exactly
// (deterministic) or once decoded (the window); a scene that ends first gets no callback.
TEST_F(ToolsTest, PicturesDecodedOffTheMainThreadArriveAsInline) {
  struct ModeCase {
    const char* name;
    SceneAssets::Decoding mode;
    bool offMainThread;
  } modes[] = {
      {"inline", SceneAssets::Decoding::Inline, false},
      {"deterministic", SceneAssets::Decoding::BackgroundDeterministic, true},
      {"background", SceneAssets::Decoding::Background, true},
  };
  const auto mainThread = std::this_thread::get_id();
  for (const auto& m : modes) {
    // Atomic because the decoder may set it on a pool thread while the test reads it on the main
    // one.
    std::atomic<bool> decodedElsewhere{false};
    Tools::setImageDecoder([&](const std::string& bytes, Texture& t) {
      if (std::this_thread::get_id() != mainThread) decodedElsewhere = true;
      if (bytes != "PNGDATA") return false;
      t.resize(32, 16);
      return true;
    });
    SceneAssets::setDecoding(m.mode);
    // Each pass ends in scene 1. Loading scene 0 again reruns its builder, which points `tools` at
    // the new component.
    engine.loadScene(0);
    frames(1);
    std::vector<std::pair<int, int>> sizes;
    int frameOfArrival = -1;
    for (const char* file : {"pic.png", "missing.png", "pic.png"})
      tools->loadResourceTexture(file, 4, 4, [&](std::shared_ptr<Texture> t) {
        sizes.push_back({t->width(), t->height()});
        // Every arrival overwrites this, so it ends as the frame of the last of the three
        // pictures.
        frameOfArrival = int(engine.frameCount());
      });
    EXPECT_TRUE(sizes.empty()) << m.name;
    const int asked = int(engine.frameCount());
    frames(1);
    // Whatever the machine's load: once the pool has decoded them, the next frame hands them over.
    WorkerPool::shared().waitIdle();
    frames(1);
    // In the window a picture comes as soon as it is decoded, whatever the order of the requests.
    if (m.mode == SceneAssets::Decoding::Background) std::sort(sizes.begin(), sizes.end());
    // Sorting compares widths first, which puts the 4x4 placeholder ahead of the two decoded
    // pictures. The other modes keep the order of the requests.
    const std::vector<std::pair<int, int>> expected =
        m.mode == SceneAssets::Decoding::Background
            ? std::vector<std::pair<int, int>>{{4, 4}, {32, 16}, {32, 16}}
            : std::vector<std::pair<int, int>>{{32, 16}, {4, 4}, {32, 16}};
    EXPECT_EQ(sizes, expected) << m.name;
    if (m.mode != SceneAssets::Decoding::Background) {
      // The second frame run above gives no slack here: a picture arriving then would read asked +
      // 2 and fail.
      EXPECT_EQ(frameOfArrival, asked + 1) << m.name;
    }
    EXPECT_EQ(decodedElsewhere.load(), m.offMainThread) << m.name;

    // A scene that ends while its pictures decode: no callback, nothing left behind.
    int late = 0;
    tools->loadResourceTexture("pic.png", 4, 4, [&](std::shared_ptr<Texture>) { ++late; });
    // A second request with no callback leaves the scene with more than one picture outstanding as
    // it ends.
    SceneAssets::of(tools->scene()).requestTexture("other.png");
    engine.loadScene(1);
    frames(3);
    EXPECT_EQ(late, 0) << m.name;
  }
  // The mode is shared by all scenes, so later tests need it put back.
  SceneAssets::setDecoding(SceneAssets::Decoding::Inline);
}

}  // namespace
}  // namespace sw::core
