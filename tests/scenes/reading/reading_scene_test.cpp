// The reading scene as its builder makes it, on the deterministic clock: blob physics thresholds, the end
// rule and its save, word positions, the word-sound fade rule, the night switch, the themes, bad input.
#include "scenes/reading_scene.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/persisted_records.h"
#include "core/read_list_saver.h"
#include "core/saved_data.h"
#include "core/shared_object.h"
#include "core/story_geometry.h"
#include "core/tools.h"
#include "decorations/line.h"
#include "platform/audio/audio_mixer.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/input/input_system.h"
#include "platform/storage/storage.h"
#include "platform/text/text_engine.h"
#include "platform/text/text_layout.h"
#include "platform/tween/tween.h"
#include "platform/ui/image.h"
#include "platform/ui/pointer_events.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/ui_event_router.h"
#include "reading/lecture_page_controller.h"
#include "reading/read_along.h"

namespace sw::reading {
namespace {

// Every wait in these tests is counted in whole frames of this length, so a duration given to
// run() lands on the same frame each time.
constexpr double kFrame = 1.0 / 60;
namespace fs = std::filesystem;

// Each test gets its own Engine, but the class state of SharedObject, the storage paths and
// faults, the audio decoder and the log listeners outlive it. SetUp puts those into a known state
// and TearDown undoes them, so that one test cannot colour the next. Anything process-wide that a
// new test changes needs the same care.
struct ReadingSceneTest : ::testing::Test {
  // Declared before input and router, which are obtained from it: members are initialised in the
  // order of their declaration.
  Engine engine;
  input::InputSystem& input = input::InputSystem::of(engine);
  ui::UiEventRouter& router = ui::UiEventRouter::install(engine);
  // Names handed to the audio decoder, in the order they were asked for. A sound that was
  // requested shows up here even though nothing is audible.
  std::vector<std::string> sounds;
  std::vector<std::string> logs;
  // The id that addListener returned, kept so that TearDown can take the listener off again.
  int logListener = -1;
  fs::path dataDir;
  fs::path assetsDir;

  // Order matters here: the streaming path must be set before the font table is read from it, and
  // the decoder, the mixer and the scenes must be in place before a test loads scene 3.
  void SetUp() override {
    core::SharedObject::resetClassState();
    // The process id keeps test processes that run side by side out of each other's folder. The
    // folder is emptied first, because a leftover playerInfo.dat could bring in stories read in an
    // earlier run.
    dataDir = fs::temp_directory_path() / ("storywall-reading-" + std::to_string(::getpid()));
    fs::remove_all(dataDir);
    fs::create_directories(dataDir / "json");
    storage::setStreamingAssetsPath(STORYWALL_BINARY_DIR "/streaming");
    storage::setPersistentDataPath(dataDir.string());
    text::TextEngine::shared().loadFontTableFromStreamingAssets();
    audio::installAudioMixer(engine);
    // Stands in for real decoding: it notes the name and returns 4410 zero samples at 44100 Hz in
    // one channel, a tenth of a second of silence. It captures this, so it must be removed before
    // the fixture goes away.
    core::Tools::setAudioDecoder([this](const std::string&, const std::string& name) {
      sounds.push_back(name);
      return audio::AudioClip::fromSamples(std::vector<int16_t>(4410, 0), 44100, 1, name);
    });
    logListener = log::addListener([this](log::Level, std::string_view m) { logs.emplace_back(m); });
    engine.registerScene(0, "home", [](Scene& s) { s.createNode("home"); });
    engine.registerScene(2, "choice", [](Scene& s) { s.createNode("choice"); });
    engine.registerScene(3, "reading", scenes::buildReading);
  }
  // The decoder and the log listener both hold a pointer to this fixture and have to be detached
  // here. Faults are cleared first, so an injected write error does not reach past its test.
  void TearDown() override {
    storage::clearFaults();
    core::ReadListSaver::reset();
    log::removeListener(logListener);
    core::Tools::setAudioDecoder(nullptr);
    core::SharedObject::resetClassState();
    // openStory may have pointed this path inside dataDir, so it is set back before the folder is
    // deleted.
    storage::setStreamingAssetsPath(STORYWALL_BINARY_DIR "/streaming");
    // remove_all deletes symbolic links without following them, so the pack's own fonts, textures
    // and sounds stay where they are.
    fs::remove_all(dataDir);
  }

  // The asset id is set before the load, because the page picks its story while it starts. The 0.1
  // s that follow are six frames for that start; tests that need the finished layout run longer.
  void open(int assetId) {
    core::SharedObject::setCurrentAssetId(assetId);
    engine.loadScene(3);
    run(0.1);
  }
  // The reading scene with a story of our own written to a private asset folder beside the pack's.
  void openStory(const std::string& json) {
    // The folder and its links are made on the first call in a test. Later calls in the same test
    // keep them and just overwrite 99.json, which is how the looped tests feed one story after
    // another.
    fs::path assets = dataDir / "assets";
    if (!fs::exists(assets)) {
      fs::create_directories(assets / "json");
      for (const char* d : {"fonts", "textures", "sounds"})
        fs::create_directory_symlink(fs::path(STORYWALL_BINARY_DIR "/streaming") / d, assets / d);
    }
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // open() loads the scene.
    std::ofstream(assets / "json" / "99.json") << json;
    storage::setStreamingAssetsPath(assets.string());
    open(99);
  }
  void run(double seconds) {
    // The added half rounds to the nearest frame. 0.1 s is six frames, and plain truncation could
    // give five when the division falls a hair short. run(kFrame) is exactly one frame.
    int n = int(seconds / kFrame + 0.5);
    for (int i = 0; i < n; ++i) engine.frame(kFrame);
  }
  // Asked of the engine on each call, so after another open() the helpers below reach the new
  // page. Pointers a test took from the earlier page should be fetched again.
  Scene& scene() { return *engine.activeScene(); }
  LecturePageController* page() {
    return scene().find("LecturePageController")->getComponent<LecturePageController>();
  }
  TextControler* panel() { return page()->panel.get(); }
  // A record that was skipped leaves an empty entry in the list, so the first usable blob is not
  // necessarily entry 0. Returns null when there is none.
  bigMetaScript* firstBlob() {
    for (auto& b : panel()->metaballElements)
      if (b) return b.get();
    return nullptr;
  }
  // One physics step with the blob held at world y (its follow animations stopped first).
  void stepWithBlobAt(bigMetaScript* blob, float y) {
    // Without killing the follow animation, the blob could be moved away from y again during the
    // very frame under test. Its x and z are kept, since the line bends at the blob's x.
    Node& n = blob->node();
    tweens(scene()).killTarget(&n);
    Vec3 p = n.worldPosition();
    n.setWorldPosition({p.x, y, p.z});
    engine.frame(0.02);
  }
  bool logged(std::string_view part) const {
    for (auto& l : logs)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  // Counts messages that contain the part, not occurrences within a message, so a single line that
  // sums up several records counts once.
  int countLogs(std::string_view part) const {
    int n = 0;
    for (auto& l : logs)
      if (l.find(part) != std::string::npos) ++n;
    return n;
  }
  // Alpha is left out of the comparison. The tolerance allows for colours that arrive through an
  // animation and its rounding.
  static void expectColorNear(Color a, Color b) {
    EXPECT_NEAR(a.r, b.r, 1e-4);
    EXPECT_NEAR(a.g, b.g, 1e-4);
    EXPECT_NEAR(a.b, b.b, 1e-4);
  }
};

// Checks the finished layout of a story from the pack: each word is placed and hangs under the
// content, so that it scrolls with the text, and the content is 500 taller than the text. The end
// tests below subtract that same 500.
TEST_F(ReadingSceneTest, StoryIsLaidOutWithWordsBlobsAndAContentTallerThanTheText) {
  open(12);
  run(0.6);
  TextControler* p = panel();
  ASSERT_TRUE(p->built());
  ASSERT_TRUE(page()->storyLoaded());
  EXPECT_FALSE(p->wordsElements.empty());
  for (auto& w : p->wordsElements) {
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->placed());
    EXPECT_EQ(w->node().parent(), &p->content->node());
  }
  EXPECT_EQ(p->metaballElements.size(), 4u);
  EXPECT_NEAR(p->content->size().y, p->textRenderer->textBounds().height + 500, 1e-2);
  // The white cover is gone once the story is read.
  EXPECT_FALSE(page()->whiteLayer->node().activeSelf());
  // The end elements sit around the end marker, the button under it.
  EXPECT_LT(p->home->node().localPosition().y, p->fin->node().localPosition().y);
}

// Alpha (0..255) of an image's picture at a point of its rectangle (origin at the rectangle's centre), the
// picture stretched over the rectangle as the image draws it; -1 when the picture is not there.
int alphaAt(const ui::Image& image, Vec2 local) {
  // Returns the alpha byte of the pixel that is drawn at the given point, taking the sprite's own
  // area within its texture into account.
  const ui::Sprite* sprite = image.sprite.get();
  if (!sprite || !sprite->texture || sprite->texture->pixels().empty()) return -1;
  Vec2 size = ui::rectOf(image.node()).size();
  float u = local.x / size.x + 0.5f;
  // Local y grows upwards while picture rows grow downwards, hence the flip. The top edge, y =
  // size.y / 2, gives v = 0, the sprite's first row.
  float v = 0.5f - local.y / size.y;
  // A point outside the rectangle has nothing drawn on it, so it counts as fully transparent
  // rather than as a missing picture.
  if (u < 0 || u > 1 || v < 0 || v > 1) return 0;
  const Texture& t = *sprite->texture;
  // At u = 1 or v = 1 the product lands one past the sprite's last column or row. The clamp keeps
  // the index inside the texture.
  int px = std::clamp(int(sprite->x + u * sprite->width), 0, t.width() - 1);
  int py = std::clamp(int(sprite->y + v * sprite->height), 0, t.height() - 1);
  return t.pixels()[(size_t(py) * size_t(t.width()) + size_t(px)) * 4 + 3];
}

// Labels the pack's stories name: short and long, one word and two (the longest is "CLAP CLAP").
TEST_F(ReadingSceneTest, EveryWordBubbleHoldsTheWholeInkOfItsLabel) {
  // One bubble per label, in this order, so wordsElements[i] can be matched with labels[i]. The
  // records share pos 0 and may lie on top of each other: the checks use each bubble's own local
  // coordinates, where overlap does not matter.
  const std::vector<std::string> labels = {"HOP",    "Zoé",     "DING",    "Hugo",     "HI HI",   "Lucie",
                                           "MIAOU",  "ATCHOUM", "Gaspard", "Capucine", "TOC TOC", "HOU HOU",
                                           "WHOOSH", "Rosalie", "BZZZ",    "CLAP CLAP"};
  std::string text, words;
  for (size_t i = 0; i < labels.size(); ++i) {
    words += std::string(i ? "," : "") + R"({"label": ")" + labels[i] +
             R"(", "pos": 0, "actionID": "hop", "localX": 0, "localY": 0, "head": -1})";
    text += labels[i] + " ";
  }
  openStory(R"({"titre": "T", "texte": ")" + text + R"(", "words": [)" + words + R"(], "bubbles": []})");
  run(0.6);
  TextControler* p = panel();
  ASSERT_EQ(p->wordsElements.size(), labels.size());
  for (size_t i = 0; i < labels.size(); ++i) {
    SCOPED_TRACE(labels[i]);
    decorations::wordScript* w = p->wordsElements[i].get();
    ASSERT_TRUE(w && w->placed() && w->bg && w->circle && w->text);
    const text::TextLayout& layout = *w->text->layout();
    // The shape the bubble is sized to is the shape it draws: across its middle it is at least as wide as
    // its label is laid out.
    int left = -1, right = -1;
    // Samples 1001 points along the middle of the bubble and keeps the first and the last opaque
    // one. With a rectangle 200 wide, left = 50 and right = 950, the shape is 900 / 1000 * 200 =
    // 180 wide, and the label's preferred width must fit in that.
    Vec2 size = ui::rectOf(w->bg->node()).size();
    for (int k = 0; k <= 1000; ++k) {
      float x = (k / 1000.0f - 0.5f) * size.x;
      if (alphaAt(*w->bg.get(), {x, 0}) >= 128) {
        if (left < 0) left = k;
        right = k;
      }
    }
    ASSERT_GE(left, 0) << "no opaque shape";
    EXPECT_GE((right - left) / 1000.0f * size.x, layout.preferredWidth);
    // Each letter's ink lies on the filled shape (the story's own word under it stays hidden) and off the
    // rim (no rim line crosses a letter). The shapes as sized, before their breathing and tilt.
    for (const text::CharacterInfo& c : layout.characters) {
      // Characters without ink, such as the space in "HI HI", have no corners worth testing.
      if (!c.drawn) continue;
      // The label's layout coordinates are used directly as points of the bubble and of the rim,
      // which works because the three share one centre. An alpha of 128, half of the range,
      // divides filled from empty in both checks.
      for (Vec2 corner : {c.bottomLeft, c.topLeft, c.topRight, c.bottomRight}) {
        EXPECT_GE(alphaAt(*w->bg.get(), corner), 128)
            << "letter " << c.index << " at " << corner.x << "," << corner.y;
        EXPECT_LT(alphaAt(*w->circle.get(), corner), 128)
            << "rim over letter " << c.index << " at " << corner.x << "," << corner.y;
      }
    }
  }
}

// The ratio is 384 / y. A blob at or below 384 is at rest; above it the blob is squeezed and
// pushes the line, and once the ratio falls under 0.85 it bursts. 384 / 451 = 0.851 still holds,
// 384 / 460 = 0.835 does not.
TEST_F(ReadingSceneTest, BlobPressesTheLineAboveItAndBurstsBelowRatioPoint85) {
  open(12);
  run(0.6);
  bigMetaScript* blob = firstBlob();
  ASSERT_TRUE(blob);
  decorations::Line* line = panel()->line.get();
  struct Case {
    float y;
    bool pressing;
    bool bursts;
  };
  // 384 itself is the rest side of the limit. The closing 380 comes after a pressed step on
  // purpose: it shows that scale and pause go back when a blob sinks again without having burst.
  for (Case c : {Case{300, false, false}, Case{384, false, false}, Case{400, true, false},
                 Case{451, true, false}, Case{380, false, false}}) {
    SCOPED_TRACE(c.y);
    stepWithBlobAt(blob, c.y);
    Vec3 s = blob->node().localScale();
    if (c.pressing) {
      // For y = 400 the ratio is 0.96: the width grows to 5 * 0.96^-1.5 = 5.32, the height shrinks
      // to 5 * 0.96^2 = 4.61, and the line bends by 16^1.15 = 24.3.
      float r = 384 / c.y;
      EXPECT_NEAR(s.x, 5 * std::pow(r, -1.5f), 1e-3);
      EXPECT_NEAR(s.y, 5 * r * r, 1e-3);
      EXPECT_TRUE(blob->_pause);
      EXPECT_NEAR(line->amplitude(), std::pow(c.y - 384, 1.15f), 1e-2);
      EXPECT_FLOAT_EQ(line->lateralPosition(), blob->node().worldPosition().x);
    } else {
      EXPECT_EQ(s, (Vec3{5, 5, 1}));
      EXPECT_FALSE(blob->_pause);
    }
  }
  // None of the steps so far may have claimed to be the current burst, or the check after the real
  // burst would prove nothing.
  EXPECT_FALSE(panel()->currentMetaballInstance);
  // The list may already hold sounds from the page's start, so the burst is recognised by the list
  // growing and by its last entry.
  size_t before = sounds.size();
  float x = blob->node().worldPosition().x;
  stepWithBlobAt(blob, 460);
  EXPECT_EQ(blob->node().localScale(), (Vec3{0, 0, 0}));
  EXPECT_EQ(panel()->currentMetaballInstance.get(), blob);
  run(0.05);
  ASSERT_GT(sounds.size(), before);
  EXPECT_NE(sounds.back().find("sounds/fx/" + std::to_string(blob->actionId) + ".mp3"), std::string::npos);
  // The burst appears where the blob was, 80 below, above the text and its bubbles, and a burst blob never
  // comes back.
  Node* burst = nullptr;
  Node* container = panel()->burstContainer.get();
  ASSERT_TRUE(container);
  // A name that starts with "burst" marks the effect. If there were several, the one added last is
  // taken, which belongs to the blob that just burst.
  for (size_t i = 0; i < container->childCount(); ++i)
    if (container->child(i)->name().rfind("burst", 0) == 0) burst = container->child(i);
  ASSERT_TRUE(burst);
  EXPECT_NEAR(burst->worldPosition().x, x, 1e-3);
  // 460, where the blob was held, minus 80.
  EXPECT_NEAR(burst->worldPosition().y, 380, 1e-3);
  // At 300 a living blob would return to its rest scale of 5, as the first case showed. A burst
  // one has to stay at zero.
  stepWithBlobAt(blob, 300);
  EXPECT_EQ(blob->node().localScale(), (Vec3{0, 0, 0}));
  // The watch turns false once the node is destroyed, so it can be tested after the run, when the
  // raw pointer must no longer be used.
  Watch<Node> gone(burst);
  run(0.35);
  EXPECT_FALSE(gone);
}

// The panel remembers one current blob. When another bursts, the sound of the one before fades to
// zero while the new one stays at full volume.
TEST_F(ReadingSceneTest, SecondBurstFadesTheFirstBlobsSound) {
  open(12);
  run(0.6);
  std::vector<bigMetaScript*> blobs;
  for (auto& b : panel()->metaballElements) blobs.push_back(b.get());
  ASSERT_GE(blobs.size(), 2u);
  stepWithBlobAt(blobs[0], 470);
  run(0.1);
  EXPECT_NEAR(blobs[0]->audioSource->volume(), 1, 1e-4);
  stepWithBlobAt(blobs[1], 470);
  // Long enough for the fade to finish. Reading the volume earlier would catch it part of the way
  // down.
  run(3.1);
  EXPECT_NEAR(blobs[0]->audioSource->volume(), 0, 1e-4);
  EXPECT_NEAR(blobs[1]->audioSource->volume(), 1, 1e-4);
}

// Counting a story and saving it are separate: the list in memory gains "12," at once, while the
// failed write stays owed and is tried again a limited number of times.
TEST_F(ReadingSceneTest, AFullDataFolderCountsTheStoryAndRetriesItsSaveWithoutFloodingTheLog) {
  open(12);
  run(0.6);
  TextControler* p = panel();
  // The scroll view would otherwise steer the content itself and pull it away from the position
  // set below.
  scene().find("Canvas/scroll")->getComponent<ui::ScrollView>()->setEnabled(false);
  Node& content = p->content->node();
  storage::injectFault(storage::FaultKind::Write, "/playerInfo.dat", ENOSPC);
  // World y is 0 at the middle of the canvas. The end marker is size.y - 500 below the content's
  // top and the screen's bottom is half a canvas height below the middle, so the marker reaches
  // the bottom edge when the content's top stands at this y.
  const float end = p->content->size().y - 500 - ui::Canvas::rootOf(content)->size().y / 2;
  Vec3 w = content.worldPosition();
  content.setWorldPosition({w.x, end + 1, w.z});
  // A minute at the end of the story: counted at once, four tries in all.
  run(60);
  EXPECT_FALSE(p->notended);
  EXPECT_EQ(core::SharedObject::histoiresLus(), "12,");
  // The content stays at the end for 3600 frames, so a try on each frame would show up here as
  // thousands of lines. "save:" is logged on success, hence the zero that follows.
  EXPECT_EQ(countLogs("No space left on device"), 4);
  EXPECT_EQ(countLogs("save:"), 0);
  // Room again: the next page's start saves it.
  storage::clearFaults();
  // This builds a new page, so p and content from above belong to the old one and are not used
  // after it. The owed save goes through as the page starts.
  open(12);
  EXPECT_EQ(countLogs("save:"), 1);
  EXPECT_FALSE(core::ReadListSaver::owed());
}

// The end rule must hold on both sides of its limit, write the file once, and ignore a content
// that has not been laid out to a real height.
TEST_F(ReadingSceneTest, EndRuleRecordsAndSavesOnceAndNeverOnAFlatContent) {
  open(12);
  run(0.6);
  TextControler* p = panel();
  scene().find("Canvas/scroll")->getComponent<ui::ScrollView>()->setEnabled(false);
  Node& content = p->content->node();
  // One frame after the move is enough for the rule to be looked at. The scroll view is disabled
  // above so that the position holds during that frame.
  auto moveTo = [&](float y) {
    Vec3 w = content.worldPosition();
    content.setWorldPosition({w.x, y, w.z});
    run(kFrame);
  };
  // The story is read when its end marker comes into view at the bottom of the screen.
  const float h = p->content->size().y;
  const float end = h - 500 - ui::Canvas::rootOf(content)->size().y / 2;
  moveTo(0.5f * h);
  EXPECT_TRUE(p->notended);
  // Five units short of the limit nothing may be counted, while one unit past it, below, the story
  // is.
  moveTo(end - 5);
  EXPECT_TRUE(p->notended);
  EXPECT_EQ(core::SharedObject::histoiresLus(), "");
  moveTo(end + 1);
  EXPECT_FALSE(p->notended);
  EXPECT_EQ(core::SharedObject::histoiresLus(), "12,");
  // Reads the file back and parses it, so the check covers what reached the disk and not just the
  // list in memory.
  std::ifstream in(dataDir / "playerInfo.dat", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  EXPECT_EQ(core::SavedData::fromBytes(bytes.str()).histoiresLus, "12,");
  EXPECT_EQ(countLogs("save:"), 1);
  // Scrolling back and forth again saves nothing more.
  moveTo(0);
  moveTo(end + 10);
  EXPECT_EQ(countLogs("save:"), 1);
  EXPECT_EQ(core::SharedObject::histoiresLus(), "12,");

  // A content 1 unit high never ends the story, however high it stands.
  p->notended = true;
  p->content->setSizeWithCurrentAnchors(ui::Axis::Vertical, 1);
  moveTo(5000);
  EXPECT_TRUE(p->notended);
}

// Until the limit the line is a child of the heroes' node and moves with them. Past it, the line
// becomes a child of the panel and rests at world y 380, however far the content goes on. The
// change happens once, which firstTime records.
TEST_F(ReadingSceneTest, LineIsBroughtInOnceWhenTheContentReaches1130) {
  open(12);
  run(0.6);
  TextControler* p = panel();
  scene().find("Canvas/scroll")->getComponent<ui::ScrollView>()->setEnabled(false);
  Node& content = p->content->node();
  Node& line = p->line->node();
  // It first rides with the heroes and the title, above the text.
  EXPECT_EQ(line.parent(), p->character.get());
  content.setWorldPosition({0, 1129, 0});
  run(kFrame);
  EXPECT_TRUE(p->firstTime);
  content.setWorldPosition({0, 1135, 0});
  // The move to 380 is animated, so it gets time to finish before the position is read.
  run(0.6);
  EXPECT_FALSE(p->firstTime);
  EXPECT_EQ(line.parent(), &p->node());
  EXPECT_NEAR(line.worldPosition().y, 380, 1e-3);
  content.setWorldPosition({0, 1700, 0});
  run(0.1);
  EXPECT_NEAR(line.worldPosition().y, 380, 1e-3);
  // The heroes follow the scroll reference.
  EXPECT_NEAR(p->character->worldPosition().y, p->initCharacterPosition.y + 1700 - 520, 1e-3);
}

TEST_F(ReadingSceneTest, WaveLineStaysOnTheSheetAtEveryShape) {
  for (auto [w, h] : {std::pair{540, 960}, {540, 1260}, {768, 1024}, {1080, 1920}}) {
    SCOPED_TRACE(::testing::Message() << w << "x" << h);
    // The size has to be set before open(), so that the page is laid out for that shape.
    input.setScreenSize(w, h);
    open(12);
    run(0.2);
    const decorations::Line* line = panel()->line.get();
    ASSERT_FALSE(line->points.empty());
    const ui::RectTransform& sheet = ui::rectOf(*scene().find("Canvas/_panel"));
    const float sheetHalf = sheet.size().x / 2;
    for (const auto& p : line->points) {
      // The dot's rectangle is in its own units, so its half width is multiplied by the world
      // scale before it is added to the distance from the middle.
      const float half = ui::rectOf(*p.get()).size().x / 2 * p->worldScale().x;
      EXPECT_LE(std::abs(p->worldPosition().x) + half, sheetHalf) << p->name();
    }
  }
}

// The content check measures each read-along sentence against core::story::readAlongRoom: the room the
// page's read-along leaves under the line it brings a sentence to, on each screen shape.
TEST_F(ReadingSceneTest, TheReadAlongLeavesTheRoomTheContentCheckMeasures) {
  for (auto [w, h] : {std::pair{540, 960}, {540, 1260}, {768, 1024}, {1080, 1920}}) {
    SCOPED_TRACE(::testing::Message() << w << "x" << h);
    input.setScreenSize(w, h);
    open(12);
    run(0.2);
    auto* reader = scene().find("Canvas/top/readToMe")->getComponent<reading::ReadAlong>();
    ASSERT_NE(reader, nullptr);
    // readingLine is a share of the reading window measured from its top, so the part below it is
    // 1 - readingLine. At 0.25 in a window 800 high, for example, 600 would be left.
    const float room = (1 - reader->readingLine) * (reader->readingTop() - reader->readingBottom());
    EXPECT_NEAR(room, core::story::readAlongRoom(core::story::canvasHalfHeight(w, h)), 1);
  }
}

// getWordPos answers in two coordinate systems. A letter of a longer word gives its own left edge
// and ascender in the text's local space, a one-letter word gives the same point in world space,
// and a space or punctuation gives zero. Callers depend on this difference.
TEST_F(ReadingSceneTest, WordPositionsOfLettersSpacesPunctuationAndOneLetterWords) {
  openStory(R"({"titre": "T", "texte": "Il a vu la mer, oui.", "words": [], "bubbles": []})");
  run(0.2);
  TextControler* p = panel();
  ASSERT_TRUE(p->textInfo);
  const auto& chars = p->textInfo->characters;
  // "Il a vu la mer, oui.": 0 I, 2 space, 3 a, 8 l, 14 comma, 19 full stop.
  Vec3 letter = p->getWordPos(0);
  EXPECT_FLOAT_EQ(letter.x, chars[0].bottomLeft.x);
  EXPECT_FLOAT_EQ(letter.y, chars[0].ascender);
  // Character 9 is the a of "la": the result is that letter's own x, not the start of its word.
  Vec3 second = p->getWordPos(9);
  EXPECT_FLOAT_EQ(second.x, chars[9].bottomLeft.x);
  for (int i : {2, 14, 19}) EXPECT_EQ(p->getWordPos(i), (Vec3{0, 0, 0})) << i;
  // A one-letter word gives its world point.
  Vec3 world =
      p->textRenderer->node().worldMatrix().transformPoint({chars[3].bottomLeft.x, chars[3].ascender, 0});
  Vec3 one = p->getWordPos(3);
  EXPECT_NEAR(one.x, world.x, 1e-3);
  EXPECT_NEAR(one.y, world.y, 1e-3);
}

// The word tapped last is remembered, and a tap on another one fades its sound. Tapping the same
// word again must not count as a change, or it would fade the sound it has just started.
TEST_F(ReadingSceneTest, TappingASecondWordFadesTheFirstButTheSameWordTwiceDoesNot) {
  open(12);
  run(1.0);
  TextControler* p = panel();
  ASSERT_GE(p->wordsElements.size(), 2u);
  decorations::wordScript* a = p->wordsElements[0].get();
  decorations::wordScript* b = p->wordsElements[1].get();
  a->onClick();
  run(0.1);
  a->onClick();
  // Outlasts a fade, so a volume still at 1 shows that none was started, not that one is still
  // under way.
  run(2.2);
  EXPECT_NEAR(a->audioSource->volume(), 1, 1e-4);
  EXPECT_EQ(p->currentWordInstance.get(), a);
  b->onClick();
  run(2.2);
  EXPECT_NEAR(a->audioSource->volume(), 0, 1e-4);
  EXPECT_EQ(p->currentWordInstance.get(), b);
}

TEST_F(ReadingSceneTest, SwitchIsBusyFor105TimesTAndTogglesOnADragOfMoreThan90Pixels) {
  open(12);
  run(0.6);
  CheckBox* sw = page()->lightSetting.get();
  sw->onClick();
  EXPECT_TRUE(sw->selected);
  EXPECT_FALSE(sw->access);
  // The switch stays busy for 1.05 * t, about 1.07 s. The second click comes after 1.0 s and is
  // dropped. The wait that follows brings the total to about 1.12 s, past the limit.
  const float t = 1 + float(kFrame);
  run(1.0);
  sw->onClick();  // within 1.05 t: ignored
  EXPECT_TRUE(sw->selected);
  run(1.05 * t - 1.0 + 0.05);
  EXPECT_TRUE(sw->access);
  sw->onClick();
  EXPECT_FALSE(sw->selected);
  run(1.2);

  // Drags through the pointer: the switch compares the finger with where the drag began.
  auto at = ui::screenPositionOf(sw->node());
  ASSERT_TRUE(at);
  // Each pointer change gets a frame of its own so that the router delivers it. The first move of
  // 30 starts the drag, and just then is beginMousePosition known. The second move is measured
  // from it, which makes dx the exact distance that the switch compares.
  auto dragBy = [&](float dx) {
    input.pointerDown(0, at->x, at->y);
    engine.frame(kFrame);
    input.pointerMove(0, at->x + 30, at->y);
    engine.frame(kFrame);
    float begin = sw->beginMousePosition.x;
    input.pointerMove(0, begin + dx, at->y);
    engine.frame(kFrame);
    input.pointerUp(0, begin + dx, at->y);
    engine.frame(kFrame);
    run(1.2);
  };
  // 90 is still too short and 91 is enough, so the limit itself does not toggle.
  dragBy(90);
  EXPECT_FALSE(sw->selected);
  dragBy(91);
  EXPECT_TRUE(sw->selected);
}

// Goes through both directions, since a colour changed for the night and not put back would just
// show after the return to the light theme.
TEST_F(ReadingSceneTest, DarkThemeThenLightThemeRestoresEveryColour) {
  open(12);
  run(1.0);
  LecturePageController* pg = page();
  // 0x33 is 51 of 255, a grey of 0.2. It serves twice: as the tint of the page's elements in the
  // dark theme and as the colour of the text in the light one.
  const Color night = core::SharedObject::hexToRgb("333333ff");
  const Color marie = core::SharedObject::hexToRgb("0b0b0bff");
  const Color black{0, 0, 0, 1}, white{1, 1, 1, 1};
  pg->lightSetting->onClick();
  run(1.2);
  expectColorNear(pg->background->materialOrDefault().color, marie);
  expectColorNear(pg->_panel->materialOrDefault().color, marie);
  expectColorNear(pg->top->materialOrDefault().color, black);
  for (auto& e : pg->elements) expectColorNear(e->materialOrDefault().color, night);
  expectColorNear(pg->right->color, black);
  expectColorNear(pg->left->color, black);
  expectColorNear(pg->panel->textRenderer->color, white);
  expectColorNear(pg->panel->title->color, white);
  // The invitation under the end reads at night, every letter keeps a rim of the sheet's colour, and the
  // switch's knob shows its moon.
  expectColorNear(pg->panel->scanCta->color, white);
  for (ui::Text* label : {pg->panel->title.get(), pg->panel->textRenderer.get(), pg->panel->scanCta.get()}) {
    EXPECT_GT(label->halo, 0);
    expectColorNear(label->haloColor, marie);
  }
  for (auto& face : pg->lightSetting->startFaces) EXPECT_NEAR(face->alpha(), 0, 1e-4);
  for (auto& face : pg->lightSetting->toggledFaces) EXPECT_NEAR(face->alpha(), 1, 1e-4);
  EXPECT_NEAR(pg->sonneg->alpha(), 1, 1e-4);
  EXPECT_NEAR(pg->son->alpha(), 0, 1e-4);
  // The message belongs to the way back: it must be missing after the first switch and present
  // after the second.
  EXPECT_FALSE(logged("Mode Nuit Liseuse"));

  pg->lightSetting->onClick();
  run(1.2);
  for (ui::Image* img : {pg->background.get(), pg->_panel.get(), pg->top.get()})
    expectColorNear(img->materialOrDefault().color, white);
  for (auto& e : pg->elements) expectColorNear(e->materialOrDefault().color, white);
  expectColorNear(pg->right->color, white);
  expectColorNear(pg->panel->textRenderer->color, night);
  expectColorNear(pg->panel->scanCta->color, night);
  expectColorNear(pg->panel->textRenderer->haloColor, white);
  // Loops over an empty list check nothing, so the list is first shown to have entries.
  ASSERT_FALSE(pg->lightSetting->startFaces.empty());
  for (auto& face : pg->lightSetting->startFaces) EXPECT_NEAR(face->alpha(), 1, 1e-4);
  for (auto& face : pg->lightSetting->toggledFaces) EXPECT_NEAR(face->alpha(), 0, 1e-4);
  EXPECT_NEAR(pg->sonneg->alpha(), 0, 1e-4);
  EXPECT_NEAR(pg->son->alpha(), 1, 1e-4);
  EXPECT_TRUE(logged("Mode Nuit Liseuse"));
}

// The story is drawn only in the scroll's window under the wave line's strip. Wherever the reader scrolls
// (down to the end and back to the top), while the line underlines the title, rests at 380, bends under a
// blob and swings back after its burst, none of its dots lies on a letter that is drawn: a story letter
// inside the window, or the title while it shows.
TEST_F(ReadingSceneTest, TheWaveLineNeverMeetsADrawnLetter) {
  struct Box {
    float x0, y0, x1, y1;
    // Strict comparisons: boxes that merely touch do not overlap. 0 to 10 beside 10 to 20 gives 10
    // < 10, which is false.
    bool overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
  };
  // Takes two opposite corners to world space and sorts them, so the box is valid whichever corner
  // is given first.
  auto worldBox = [](const Node& n, Vec2 a, Vec2 b) {
    const Mat4 m = n.worldMatrix();
    Vec3 pa = m.transformPoint({a.x, a.y, 0}), pb = m.transformPoint({b.x, b.y, 0});
    return Box{std::min(pa.x, pb.x), std::min(pa.y, pb.y), std::max(pa.x, pb.x), std::max(pa.y, pb.y)};
  };
  for (auto [w, h] : {std::pair{540, 960}, {540, 1260}, {768, 1024}, {1080, 1920}}) {
    SCOPED_TRACE(::testing::Message() << w << "x" << h);
    input.setScreenSize(w, h);
    open(12);
    run(1.0);
    TextControler* p = panel();
    auto* view = scene().find("Canvas/scroll")->getComponent<ui::ScrollView>();
    // The canvas is 1536 units wide on each shape, and its height follows the screen: 540 by 960
    // gives 2730.7, a half of 1365.3.
    const float halfHeight = 1536.0f * float(h) / float(w) / 2;
    const ui::RectTransform& clip = *view->clipRect();
    const float windowTop = worldBox(clip.node(), {clip.rect().x, clip.rect().y},
                                     {clip.rect().x + clip.rect().width, clip.rect().y + clip.rect().height})
                                .y1;
    EXPECT_NEAR(windowTop, core::story::textWindowTop(halfHeight), 0.5f);
    EXPECT_NEAR(p->content->node().worldPosition().y, core::story::storyStartTop(halfHeight), 0.5f);
    int checks = 0, lettersSeen = 0;
    float lowestDot = 1e9f;
    // Compares the dots with the letters at one moment. It stops at its first hit, so one bad
    // frame gives one message, and it counts itself in checks when it got through without a hit.
    auto check = [&](const char* when) {
      std::vector<Box> dots;
      for (const auto& point : p->line->points) {
        const Vec3 c = point->worldPosition();
        const float half = ui::rectOf(*point.get()).size().x / 2 * point->worldScale().x;
        dots.push_back({c.x - half, c.y - half, c.x + half, c.y + half});
        // Counted from when the line has been brought in. Before that it travels with the title
        // and may be anywhere.
        if (!p->firstTime) lowestDot = std::min(lowestDot, c.y - half);
      }
      for (ui::Text* label : {p->textRenderer.get(), p->title.get()}) {
        // A label that has faded out has no letters on screen, which is how the line may cross the
        // place of the title.
        if (label->drawnColor().a <= 0.01f) continue;
        for (const text::CharacterInfo& c : label->layout()->characters) {
          if (!c.visible || !c.drawn) continue;
          const Box ink = worldBox(label->node(), c.bottomLeft, c.topRight);
          // A story letter entirely above the window's top is clipped away. One that straddles the
          // edge is tested with its whole box, hidden part included.
          if (label == p->textRenderer.get() && ink.y0 >= windowTop) continue;
          ++lettersSeen;
          for (const Box& d : dots)
            if (d.overlaps(ink)) {
              ADD_FAILURE() << when << ": a dot at y " << d.y0 << " meets character " << c.index << " of "
                            << label->node().name() << " (content at " << p->content->node().worldPosition().y
                            << ")";
              return;
            }
        }
      }
      ++checks;
    };
    for (int k = 0; k <= 24; ++k) {
      // 1 is the top of the story and 0 its end, so this loop goes down in 25 stops and the next
      // one comes back in 97.
      view->setVerticalNormalizedPosition(1 - k / 24.0f);
      run(0.7);
      check("scrolling down");
    }
    // Back to the top in steps shorter than a line of the title.
    for (int k = 96; k >= 0; --k) {
      view->setVerticalNormalizedPosition(1 - k / 96.0f);
      run(0.05);
      check("scrolling back up");
    }
    // Halfway down, a blob pushes the line until it bursts; the line swings back.
    view->setVerticalNormalizedPosition(0.5f);
    run(0.7);
    bigMetaScript* blob = firstBlob();
    ASSERT_NE(blob, nullptr);
    // The blob rises by 4 per step and bursts at the first y where 384 / y is under 0.85: 449
    // gives 0.855, 453 gives 0.848. The bound of 470 ends the loop if no burst comes, and the
    // check after it then fails.
    for (float y = 385; blob->node().localScale().y > 0 && y < 470; y += 4) {
      stepWithBlobAt(blob, y);
      check("bent by a blob");
    }
    EXPECT_LE(blob->node().localScale().y, 0);
    for (int f = 0; f < 90; ++f) {
      run(kFrame);
      check("swinging back");
    }
    EXPECT_FALSE(p->firstTime);
    EXPECT_GT(lowestDot, windowTop) << "the line leaves its strip";
    EXPECT_GE(lowestDot, TextControler::kLineLow) << "the title's fade leaves the line too little room";
    // These two guard against a run that passes because nothing was compared. 25, 97 and 90 are
    // the rounds of the scrolling and swinging loops; the blob's steps come on top.
    EXPECT_GT(lettersSeen, 1000);
    EXPECT_GE(checks, 25 + 97 + 90);
  }
}

TEST_F(ReadingSceneTest, AStoryBeyondWhatAPackHoldsIsRefusedWithOneLine) {
  // 20,000 word bubbles or blobs, 100,000 bytes of text: refused before anything is laid out.
  std::string word = R"({"label": "mer", "pos": 0, "actionID": "splash"})";
  std::string bubble = R"({"x0": 0, "x1": 0, "y0": 0, "y1": 10, "actionID": 1})";
  auto many = [](const std::string& item, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += (i ? "," : "") + item;
    return out;
  };
  struct Case {
    std::string json, problem;
  };
  // Each case breaks one limit and is otherwise well formed, so the message looked for names the
  // reason it was refused.
  for (const Case& c :
       {Case{R"({"titre": "T", "texte": "la mer", "words": [)" + many(word, 20000) + R"(], "bubbles": []})",
             "20000 words, more than 200"},
        Case{R"({"titre": "T", "texte": "la mer", "words": [], "bubbles": [)" + many(bubble, 20000) + "]}",
             "20000 bubbles, more than 100"},
        Case{R"({"titre": "T", "texte": ")" + std::string(100000, 'a') + R"(", "words": [], "bubbles": []})",
             "100000 bytes of text"}}) {
    SCOPED_TRACE(c.problem);
    // Cleared for each case, so that the count of one line refers to this story alone.
    logs.clear();
    openStory(c.json);
    run(0.5);
    EXPECT_FALSE(page()->storyLoaded());
    EXPECT_EQ(countLogs(c.problem), 1);
    EXPECT_TRUE(page()->whiteLayer->node().activeSelf());
  }
}

TEST_F(ReadingSceneTest, MissingOrBrokenStoryKeepsTheCoverAndBackStillLeaves) {
  // "[1, 2]" is valid JSON but not an object, and the last one is an object without text, words or
  // bubbles. Both must end like a story that cannot be loaded: cover opaque, page still usable.
  for (const char* json : {"", "[1, 2]", R"({"titre": "only a title"})"}) {
    SCOPED_TRACE(json);
    logs.clear();
    if (*json)
      openStory(json);
    else
      open(777);
    run(1.0);
    EXPECT_FALSE(page()->storyLoaded());
    EXPECT_TRUE(page()->whiteLayer->node().activeSelf());
    EXPECT_NEAR(page()->whiteLayer->alpha(), 1, 1e-4);
    // With no story the reader must still get out. Back leads to build index 2, the "choice"
    // scene, and the next round loads the reading scene again from there.
    page()->back->onClick();
    run(1.5);
    EXPECT_EQ(scene().buildIndex(), 2);
  }
}

// Skipped records leave an empty entry instead of closing the gap, so the index of an element
// still matches its record. Code that walks these lists has to test each entry. Position 900, for
// one, lies far past the 21 characters of the text.
TEST_F(ReadingSceneTest, OutOfRangeWordsAndFlatBlobsAreSkippedWithOneLineEach) {
  openStory(R"({"titre": "T", "texte": "Léon mange une pomme.", "words": [
      {"label": "Léon", "pos": 0, "actionID": "grrr", "localX": 60, "localY": -35, "head": 0},
      {"label": "pomme", "pos": 900, "actionID": "ploc", "localX": 60, "localY": -35, "head": -1},
      {"label": "une", "pos": 10, "actionID": "ploc", "localX": 40, "localY": -35, "head": 42}],
    "bubbles": [{"x0": 0, "y0": -300, "x1": 0, "y1": 0, "actionID": 1},
                {"x0": 0, "y0": -300, "x1": 0, "y1": -200, "actionID": 2}]})");
  run(0.6);
  TextControler* p = panel();
  ASSERT_TRUE(p->built());
  ASSERT_EQ(p->wordsElements.size(), 3u);
  EXPECT_TRUE(p->wordsElements[0]);
  EXPECT_FALSE(p->wordsElements[1]);
  EXPECT_FALSE(p->wordsElements[2]);
  EXPECT_FALSE(p->metaballElements[0]);
  EXPECT_TRUE(p->metaballElements[1]);
  // One summary line covers both skipped words. A line per record would make this part absent and
  // could flood the log for a bad story.
  EXPECT_EQ(countLogs("skipped 2 word record"), 1);
  EXPECT_EQ(countLogs("with y1 = 0"), 1);
}

}  // namespace
}  // namespace sw::reading

namespace sw::reading {
namespace {

// Every physics step starts a follow animation per blob; the one it replaces stops, so the running animations
// stay about one per blob however long the page runs.
TEST_F(ReadingSceneTest, FollowAnimationsStayOnePerBlob) {
  // After 180 more frames the count may exceed the number of blobs by 8 at most, which leaves room
  // for the page's other animations. With four blobs the limit is 12; follow animations that were
  // not stopped would pile up past it.
  open(12);
  run(0.6);
  const size_t blobs = panel()->metaballElements.size();
  run(3.0);
  EXPECT_LE(tweens(scene()).activeCount(), blobs + 8);
}

}  // namespace
}  // namespace sw::reading

namespace sw::reading {
namespace {

TEST_F(ReadingSceneTest, OneOrTwoHeroesAreShown) {
  struct Case {
    int number;
    float x1, x2;
  };
  // A single hero stands in the middle. Two stand 110 to either side of it.
  for (Case c : {Case{1, 0, 0}, Case{2, -110, 110}}) {
    SCOPED_TRACE(c.number);
    sounds.clear();
    // Set before open(), as the page chooses its pictures and positions from these while it
    // starts. The current target supplies the first hero and the old target the second.
    core::SharedObject::setCharacterNumber(c.number);
    core::SharedObject::setCurrentTargetId(3);
    core::SharedObject::setOldTargetId(7);
    open(12);
    run(0.3);
    LecturePageController* pg = page();
    EXPECT_NEAR(pg->character->node().worldPosition().x, c.x1, 1e-3);
    EXPECT_NEAR(pg->secondCharacter->node().worldPosition().x, c.x2, 1e-3);
    ASSERT_TRUE(pg->character->sprite);
    EXPECT_EQ(pg->character->sprite->texture->name, "textures/characters/3.png");
    EXPECT_EQ(pg->character->sprite->pivot, (Vec2{0, 0}));
    ASSERT_TRUE(pg->secondCharacter->sprite);
    // Comparing the two conditions tests both ways at once: with two heroes the second must show
    // picture 7, and with one it must show something else.
    bool second = pg->secondCharacter->sprite->texture->name == "textures/characters/7.png";
    EXPECT_EQ(second, c.number == 2);
  }
}

// An effect with no sound file costs just its sound. The tapped word still becomes the current
// one, and a blob pushed to 470, a ratio of 0.817, still bursts afterwards.
TEST_F(ReadingSceneTest, AMissingEffectIsSilentAndTheRestWorks) {
  openStory(R"({"titre": "T", "texte": "Léon mange une pomme.", "words": [
      {"label": "Léon", "pos": 0, "actionID": "nosuchsound", "localX": 60, "localY": -35, "head": -1}],
    "bubbles": [{"x0": 0, "y0": -300, "x1": 0, "y1": -200, "actionID": 1}]})");
  run(0.6);
  TextControler* p = panel();
  ASSERT_TRUE(p->wordsElements[0]);
  p->wordsElements[0]->onClick();
  run(0.2);
  EXPECT_EQ(p->currentWordInstance.get(), p->wordsElements[0].get());
  EXPECT_FALSE(p->wordsElements[0]->audioSource->isPlaying());
  stepWithBlobAt(p->metaballElements[0].get(), 470);
  run(0.2);
  EXPECT_EQ(p->metaballElements[0]->node().localScale(), (Vec3{0, 0, 0}));
}

}  // namespace
}  // namespace sw::reading
