// "Read to me" on the reading page as its builder makes it, with the pack's own narration and timing file,
// on the deterministic clock: the highlight against the voice at every frame of a whole story, the bands on
// the sentence's letters, the end counted as read, a finger holding the scroll, ducking under a word, the
// button stopping it, and a story without timings. With word timings (made here from the sentences', so the
// tests do not hang on how the pack times words): the stroke under the word spoken, its colours day and
// night, reading from the sentence in view, a tap on a sentence or on a word, a second tap on the button.
#include "reading/read_along.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include "core/read_along_colors.h"
#include "core/shared_object.h"
#include "core/tools.h"
#include "platform/audio/audio_mixer.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/input/input_system.h"
#include "platform/json/json.h"
#include "platform/storage/storage.h"
#include "platform/text/rich_text.h"
#include "platform/text/text_engine.h"
#include "platform/ui/canvas.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_event_router.h"
#include "reading/lecture_page_controller.h"
#include "scenes/reading_scene.h"

namespace sw::reading {
namespace {

constexpr double kFrame = 1.0 / 60;
constexpr int kStory = 12;
namespace fs = std::filesystem;

struct ReadAlongTest : ::testing::Test {
  Engine engine;
  input::InputSystem& input = input::InputSystem::of(engine);
  ui::UiEventRouter& router = ui::UiEventRouter::install(engine);
  std::vector<std::string> logs;
  int logListener = -1;
  fs::path dataDir;

  void SetUp() override {
    core::SharedObject::resetClassState();
    dataDir = fs::temp_directory_path() / ("storywall-readalong-" + std::to_string(::getpid()));
    fs::remove_all(dataDir);
    fs::create_directories(dataDir);
    storage::setStreamingAssetsPath(STORYWALL_BINARY_DIR "/streaming");
    storage::setPersistentDataPath(dataDir.string());
    text::TextEngine::shared().loadFontTableFromStreamingAssets();
    audio::installAudioMixer(engine);
    // The lines a reader of the log sees (debug lines left out).
    logListener = log::addListener([this](log::Level level, std::string_view m) {
      if (level != log::Level::Debug) logs.emplace_back(m);
    });
    engine.registerScene(0, "home", [](Scene& s) { s.createNode("home"); });
    engine.registerScene(3, "reading", scenes::buildReading);
  }
  void TearDown() override {
    log::removeListener(logListener);
    core::SharedObject::resetClassState();
    storage::setStreamingAssetsPath(STORYWALL_BINARY_DIR "/streaming");
    fs::remove_all(dataDir);
  }

  void open(int assetId) {
    core::SharedObject::setCurrentAssetId(assetId);
    core::SharedObject::setCurrentTargetId(3);
    engine.loadScene(3);
    run(1.0);
  }
  void run(double seconds) {
    int n = int(seconds / kFrame + 0.5);
    for (int i = 0; i < n; ++i) engine.frame(kFrame);
  }
  Scene& scene() { return *engine.activeScene(); }
  ReadAlong* readAlong() { return scene().find("Canvas/top/readToMe")->getComponent<ReadAlong>(); }
  TextControler* panel() {
    return scene().find("LecturePageController")->getComponent<LecturePageController>()->panel.get();
  }
  float contentY() { return panel()->content->node().worldPosition().y; }
  // Starts reading and runs until the voice plays.
  void startReading() {
    readAlong()->onClick();
    for (int i = 0; i < 30 && !(readAlong()->voice() && readAlong()->voice()->isPlaying()); ++i)
      engine.frame(kFrame);
    ASSERT_TRUE(readAlong()->voice() && readAlong()->voice()->isPlaying());
  }
  // The pack with the story's timing file replaced by `timing` (none: without a timing file).
  void usePackWithTiming(int assetId, std::optional<std::string> timing) {
    fs::path assets = dataDir / "assets";
    const fs::path pack = STORYWALL_BINARY_DIR "/streaming";
    auto linkAllBut = [](const fs::path& from, const fs::path& to, const std::string& except) {
      fs::create_directories(to);
      for (const auto& e : fs::directory_iterator(from))
        if (e.path().filename() != except) fs::create_symlink(e.path(), to / e.path().filename());
    };
    linkAllBut(pack, assets, "sounds");
    linkAllBut(pack / "sounds", assets / "sounds", "histoires");
    const std::string name = std::to_string(assetId) + ".timing.json";
    linkAllBut(pack / "sounds" / "histoires", assets / "sounds" / "histoires", name);
    if (timing) std::ofstream(assets / "sounds" / "histoires" / name) << *timing;
    storage::setStreamingAssetsPath(assets.string());
  }
  // The pack's sentence spans of a story with words cut as a reader counts them (runs between spaces, less
  // their punctuation), each given time in proportion to its letters.
  static std::string timingWithWords(int assetId) {
    auto read = [](const std::string& path) {
      std::ifstream in(STORYWALL_BINARY_DIR "/streaming/" + path);
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    Json spans = Json::parse(read(core::paths::storyTiming(assetId)));
    const Json story = Json::parse(read("json/" + std::to_string(assetId) + ".json"));
    const std::u32string chars = text::parseRichText(story["texte"].get<std::string>(), {}).characters;
    auto space = [](char32_t c) { return c == U' ' || c == U'\n' || c == 0xA0 || c == 0x202F || c == U'\t'; };
    auto letter = [](char32_t c) {
      return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'z' && (c <= U'Z' || c >= U'a')) || c >= 0xC0;
    };
    for (Json& s : spans) {
      const int from = s["from"], to = s["to"];
      std::vector<std::pair<int, int>> runs;
      for (int k = from; k < to;) {
        while (k < to && space(chars[size_t(k)])) ++k;
        int j = k;
        while (j < to && !space(chars[size_t(j)])) ++j;
        int a = k, b = j;
        while (a < b && !letter(chars[size_t(a)])) ++a;
        while (b > a && !letter(chars[size_t(b - 1)])) --b;
        if (a < b) runs.push_back({a, b});
        k = j;
      }
      int letters = 0;
      for (auto [a, b] : runs) letters += b - a;
      const double start = s["start"], end = s["end"];
      const double gap = std::min(0.06, (end - start) / (4.0 * double(std::max<size_t>(runs.size(), 1))));
      const double room = end - start - gap * double(runs.size() - 1);
      double t = start;
      Json words = Json::array();
      for (auto [a, b] : runs) {
        const double d = room * (b - a) / std::max(letters, 1);
        words.push_back({{"start", t}, {"end", std::min(t + d, end)}, {"from", a}, {"to", b}});
        t += d + gap;
      }
      s["words"] = words;
    }
    return spans.dump();
  }
  // The screen position (pixels) of the middle of character k of the story.
  Vec2 screenOfCharacter(int k) {
    ui::Text* text = panel()->textRenderer.get();
    const text::CharacterInfo& c = text->layout()->characters[size_t(k)];
    const Vec3 world = text->node().worldMatrix().transformPoint(
        {c.origin + c.advance / 2, (c.ascender + c.descender) / 2, 0});
    return ui::Canvas::rootOf(text->node())->worldToScreen(world);
  }
  void tap(Vec2 at, double hold = 2 * kFrame) {
    input.pointerDown(0, at.x, at.y);
    run(hold);
    input.pointerUp(0, at.x, at.y);
    run(2 * kFrame);
  }
  int countLogs(std::string_view part) const {
    int n = 0;
    for (auto& l : logs)
      if (l.find(part) != std::string::npos) ++n;
    return n;
  }
};

TEST_F(ReadAlongTest, TheHighlightFollowsTheVoiceThroughAWholeStoryAndTheEndCountsAsRead) {
  open(kStory);
  ReadAlong* ra = readAlong();
  startReading();
  ASSERT_TRUE(ra->timing().has_value());
  const core::NarrationTiming timing = *ra->timing();
  ASSERT_GT(timing.spans().size(), 10u);
  const float clipLength = ra->voice()->clip()->length();
  const double started = ra->voice()->position();
  std::vector<bool> seen(timing.spans().size(), false);
  int frames = 0, late = 0, wrong = 0, uncovered = 0;
  int lastSentence = -2;
  while (ra->reading() && frames < int((clipLength + 30) / kFrame)) {
    engine.frame(kFrame);
    ++frames;
    if (!ra->voice()->isPlaying()) continue;
    const double voice = ra->voice()->position();
    // The voice keeps to the clock, and the band to the voice, within 0.1 s.
    if (std::abs(voice - (started + frames * kFrame)) > 0.1) ++late;
    const double at = started + frames * kFrame;
    const int sentence = ra->sentence();
    if (sentence < timing.sentenceAt(float(at - 0.1)) || sentence > timing.sentenceAt(float(at + 0.1)))
      ++wrong;
    if (sentence >= 0) seen[size_t(sentence)] = true;
    if (sentence >= 0 && sentence != lastSentence) {
      // Every letter of the sentence lies in one of its bands, laid on the text as it is laid out now.
      const core::SentenceSpan& span = timing.spans()[size_t(sentence)];
      const auto& chars = panel()->textRenderer->layout()->characters;
      for (int k = span.from; k < span.to; ++k) {
        const text::CharacterInfo& c = chars[size_t(k)];
        if (!c.drawn) continue;
        const float x = (c.bottomLeft.x + c.topRight.x) / 2, y = (c.bottomLeft.y + c.topRight.y) / 2;
        bool inside = false;
        for (const text::TextRect& r : ra->bandRects())
          inside = inside || (x >= r.x && x <= r.right() && y >= r.y && y <= r.top());
        if (!inside) ++uncovered;
      }
    }
    lastSentence = sentence;
  }
  EXPECT_GT(frames * kFrame, clipLength - started - 0.1) << "the reading stopped before the narration's end";
  EXPECT_EQ(late, 0);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(uncovered, 0);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), false), 0) << "a sentence was never highlighted";
  // The narration ended, the page scrolled to the end by itself and the end rule recorded the story.
  EXPECT_FALSE(ra->reading());
  EXPECT_FALSE(panel()->notended);
  EXPECT_EQ(core::SharedObject::histoiresLus(), std::to_string(kStory) + ",");
  EXPECT_TRUE(ra->bandRects().empty());
}

TEST_F(ReadAlongTest, AFingerOnTheTextHoldsTheScrollWhileTheVoiceGoesOn) {
  open(kStory);
  ReadAlong* ra = readAlong();
  startReading();
  const Vec2 screen{float(input.screenWidth()), float(input.screenHeight())};
  input.pointerDown(0, screen.x / 2, screen.y * 0.8f);
  run(0.2);
  const float held = contentY();
  const int firstSentence = ra->sentence();
  run(25);
  EXPECT_TRUE(ra->scrollHeld());
  EXPECT_FLOAT_EQ(contentY(), held);
  EXPECT_GT(ra->sentence(), firstSentence + 2);
  EXPECT_TRUE(ra->voice()->isPlaying());
  input.pointerUp(0, screen.x / 2, screen.y * 0.8f);
  // A while after the finger has left, the page brings the sentence being read up again.
  run(ra->handPause + 2);
  EXPECT_FALSE(ra->scrollHeld());
  EXPECT_GT(contentY(), held + 100);
}

TEST_F(ReadAlongTest, AWordSoundDucksTheVoiceAndThePressAgainStops) {
  open(kStory);
  ReadAlong* ra = readAlong();
  startReading();
  run(1);
  ASSERT_FALSE(panel()->wordsElements.empty());
  decorations::wordScript* word = panel()->wordsElements[0].get();
  ASSERT_NE(word, nullptr);
  word->onClick();
  run(0.3);
  EXPECT_LT(ra->voice()->volume(), 0.5f);
  run(4);
  EXPECT_GT(ra->voice()->volume(), 0.95f);

  ra->onClick();
  EXPECT_FALSE(ra->reading());
  EXPECT_FALSE(ra->voice()->isPlaying());
  EXPECT_EQ(ra->sentence(), -1);
  EXPECT_TRUE(ra->bandRects().empty());
}

TEST_F(ReadAlongTest, AStoryWithoutTimingsIsReadAloudWithoutHighlight) {
  // The pack, less the story's timing file.
  usePackWithTiming(kStory, std::nullopt);

  open(kStory);
  ReadAlong* ra = readAlong();
  const float before = contentY();
  startReading();
  run(8);
  EXPECT_FALSE(ra->timing().has_value());
  EXPECT_TRUE(ra->voice()->isPlaying());
  EXPECT_EQ(ra->sentence(), -1);
  EXPECT_TRUE(ra->bandRects().empty());
  EXPECT_FLOAT_EQ(contentY(), before);
  EXPECT_EQ(countLogs(std::to_string(kStory) + ".timing.json"), 1);
}

TEST_F(ReadAlongTest, TheStrokeFollowsTheWordSpokenUnderItsLettersOrUnderItsBubble) {
  usePackWithTiming(kStory, timingWithWords(kStory));
  open(kStory);
  ReadAlong* ra = readAlong();
  startReading();
  ASSERT_TRUE(ra->timing() && ra->timing()->hasWords());
  const core::NarrationTiming timing = *ra->timing();
  const double started = ra->voice()->position();
  std::set<std::pair<int, int>> seen;
  int frames = 0, wrong = 0, misplaced = 0, bubbleMarks = 0;
  std::optional<core::WordIndex> last;
  // The first half minute: a dozen sentences, a hundred words, a hero's name and sound words among them.
  while (frames < int(30 / kFrame)) {
    engine.frame(kFrame);
    ++frames;
    const double at = started + frames * kFrame;
    const auto w = ra->word();
    if (w != timing.wordAt(float(at)) && w != timing.wordAt(float(at - 0.1)) &&
        w != timing.wordAt(float(at + 0.1)))
      ++wrong;
    if (!w || w == last) continue;
    last = w;
    seen.insert({w->sentence, w->word});
    EXPECT_EQ(w->sentence, ra->sentence());
    // The stroke spans the word's letters and lies under them: under their baseline, or under the bubble.
    const core::WordSpan& span = timing.word(*w);
    const auto& chars = panel()->textRenderer->layout()->characters;
    ASSERT_FALSE(ra->markRects().empty());
    const text::TextRect& r = ra->markRects().front();
    const text::CharacterInfo& first = chars[size_t(span.from)];
    bool inBubble = false;
    for (const core::Word& record : panel()->words) inBubble = inBubble || record.pos == span.from;
    if (inBubble) ++bubbleMarks;
    if (std::abs(r.x - first.origin) > 0.5f || r.top() > first.baseline ||
        (!inBubble && r.top() < first.descender - 10))
      ++misplaced;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(misplaced, 0);
  EXPECT_GT(bubbleMarks, 0);
  int words = 0;
  for (const auto& s : timing.spans())
    for (const auto& w : s.words) words += w.start < started + 30 - 0.1 ? 1 : 0;
  EXPECT_GE(int(seen.size()), words) << "a word was never marked";
  ra->onClick();
  EXPECT_TRUE(ra->markRects().empty());
  EXPECT_FALSE(ra->word());
}

TEST_F(ReadAlongTest, TheBandAndTheStrokeStandOutOnTheSheetByDayAndByNight) {
  usePackWithTiming(kStory, timingWithWords(kStory));
  for (int theme : {0, 7, 23, 41}) {
    core::SharedObject::setThemeColorId(theme);
    open(kStory);
    ReadAlong* ra = readAlong();
    startReading();
    run(5);
    auto* page = scene().find("LecturePageController")->getComponent<LecturePageController>();
    for (bool night : {false, true}) {
      if (night) {
        page->darkTheme();
        run(1.5);
      }
      ASSERT_GT(ra->bandRects().size(), 0u);
      ASSERT_GT(ra->markRects().size(), 0u);
      const Color sheet = ra->sheet->drawnColor(), ink = panel()->textRenderer->drawnColor();
      const Color band =
          scene().find("Canvas/scroll/Content/readAlongBands/band0")->getComponent<ui::Image>()->drawnColor();
      const Color mark =
          scene().find("Canvas/scroll/Content/readAlongMarks/mark0")->getComponent<ui::Image>()->drawnColor();
      EXPECT_GE(core::contrastRatio(band, sheet), 1.3f) << theme << (night ? " night" : " day");
      EXPECT_GE(core::contrastRatio(ink, band), 7.0f) << theme << (night ? " night" : " day");
      EXPECT_GE(core::contrastRatio(mark, sheet), 3.0f) << theme << (night ? " night" : " day");
      EXPECT_EQ(night, core::relativeLuminance(sheet) < 0.1f);
    }
  }
}

TEST_F(ReadAlongTest, ReadingStartsAtTheFirstSentenceInViewAndATapMovesTheVoice) {
  usePackWithTiming(kStory, timingWithWords(kStory));
  open(kStory);
  ReadAlong* ra = readAlong();
  run(2);
  ui::ScrollView* scroll = ra->scroll.get();
  scroll->setVerticalNormalizedPosition(0.6f);
  run(0.5);
  startReading();
  const core::NarrationTiming& timing = *ra->timing();
  const int first = timing.sentenceAt(ra->voice()->position() + 0.1f);
  EXPECT_GT(first, 3);
  // That sentence's first line has its letters in the reading area; the sentence before starts above it.
  run(0.3);
  const auto& laid = *panel()->textRenderer->layout();
  const Mat4 toWorld = panel()->textRenderer->node().worldMatrix();
  auto lineTop = [&](int k) {
    return toWorld.transformPoint({0, laid.lines[size_t(laid.characters[size_t(k)].lineNumber)].ascender, 0})
        .y;
  };
  const float areaTop = ra->topBand->node().worldMatrix().transformPoint({0, -ra->topBand->size().y, 0}).y;
  EXPECT_LT(lineTop(timing.spans()[size_t(first)].to - 1), areaTop);
  EXPECT_NEAR(ra->voice()->position(), timing.spans()[size_t(first)].start + 0.3f - ra->sentenceLead, 0.05);
  EXPECT_EQ(ra->sentence(), first);

  // A tap on a later sentence in view takes the voice there.
  // A later sentence with a letter in the lower part of the screen, not under a bubble.
  int later = -1, letter = -1;
  const float height = float(input.screenHeight());
  for (int i = first + 1; i < int(timing.spans().size()) && later < 0; ++i)
    for (int k = timing.spans()[size_t(i)].from; k < timing.spans()[size_t(i)].to && later < 0; ++k) {
      bool bubble = false;
      for (const core::Word& w : panel()->words)
        bubble = bubble || (k >= w.pos && k < w.pos + int(w.label.size()));
      const Vec2 at = screenOfCharacter(k);
      if (!bubble && laid.characters[size_t(k)].character > U' ' && at.y > 0.6f * height &&
          at.y < 0.9f * height) {
        later = i;
        letter = k;
      }
    }
  ASSERT_GT(later, first);
  tap(screenOfCharacter(letter));
  run(0.2);
  EXPECT_EQ(ra->sentence(), later);
  EXPECT_NEAR(ra->voice()->position(), timing.spans()[size_t(later)].start + 0.2f, 0.1);
  EXPECT_TRUE(ra->voice()->isPlaying());
  // A finger held on the text is no tap: the voice reads on.
  const int now = ra->sentence();
  tap(screenOfCharacter(timing.spans()[size_t(first)].from + 1), 1.0);
  EXPECT_GE(ra->sentence(), now);
}

TEST_F(ReadAlongTest, ATapOnAWordSaysItAloneAndMarksItBriefly) {
  usePackWithTiming(kStory, timingWithWords(kStory));
  open(kStory);
  ReadAlong* ra = readAlong();
  run(1);
  // "matin", the second word of the first sentence.
  const core::NarrationTiming timing = *core::NarrationTiming::parse(timingWithWords(kStory), "t");
  const core::WordSpan word = timing.spans()[0].words[1];
  tap(screenOfCharacter(word.from + 2));
  // The narration arrives a frame or two later, and plays that word's span.
  run(0.05);
  ASSERT_TRUE(ra->voice()->isPlaying());
  EXPECT_NE(ra->voice()->clip()->name().find(std::to_string(kStory) + ".mp3"), std::string::npos);
  EXPECT_FALSE(ra->reading());
  EXPECT_EQ(ra->wordText(), "matin");
  EXPECT_GE(ra->voice()->position(), word.start);
  EXPECT_LT(ra->voice()->position(), word.end);
  EXPECT_EQ(ra->markRects().size(), 1u);
  run(word.end - word.start + 0.05);
  EXPECT_FALSE(ra->voice()->isPlaying()) << "the voice went on past the word";
  EXPECT_LE(ra->voice()->position(), 0.0f + 1e-3);
  EXPECT_EQ(ra->markRects().size(), 1u);
  run(ra->tapMarkHold + 0.1);
  EXPECT_TRUE(ra->markRects().empty());
  EXPECT_FALSE(ra->word());

  // A tap between two words, or a long press, says nothing.
  tap(screenOfCharacter(word.to));
  EXPECT_FALSE(ra->voice()->isPlaying());
  tap(screenOfCharacter(word.from + 1), 1.0);
  EXPECT_FALSE(ra->voice()->isPlaying());
}

TEST_F(ReadAlongTest, ASecondTapOnTheButtonSoonAfterTheFirstLeavesTheVoiceReading) {
  open(kStory);
  ReadAlong* ra = readAlong();
  ra->onClick();
  run(0.25);
  ra->onClick();
  run(0.3);
  EXPECT_TRUE(ra->reading());
  EXPECT_TRUE(ra->voice()->isPlaying());
  run(0.2);
  ra->onClick();
  EXPECT_FALSE(ra->reading());
}

TEST_F(ReadAlongTest, AStoryWithoutWordTimingsMarksSentencesWithOneLine) {
  Json spans = Json::parse(timingWithWords(kStory));
  for (Json& span : spans) span.erase("words");
  usePackWithTiming(kStory, spans.dump());
  open(kStory);
  ReadAlong* ra = readAlong();
  startReading();
  run(8);
  ASSERT_TRUE(ra->timing());
  EXPECT_FALSE(ra->timing()->hasWords());
  EXPECT_GE(ra->sentence(), 0);
  EXPECT_FALSE(ra->bandRects().empty());
  EXPECT_TRUE(ra->markRects().empty());
  EXPECT_EQ(countLogs("has no word timings"), 1);
  // A tap on a word says nothing then: there is no word to cut from the narration.
  ra->onClick();
  run(0.5);
  tap(screenOfCharacter(3));
  EXPECT_FALSE(ra->voice()->isPlaying());
  EXPECT_EQ(countLogs("has no word timings"), 1);
}

}  // namespace
}  // namespace sw::reading
