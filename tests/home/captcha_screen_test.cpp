// The parental gate: the shuffle and the order the sentence names, passing it, what pressing without reading
// achieves over many seeded tries, wrong answers and the rests they lead to, closing with presses kept.
#include "home/captcha_screen.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <set>

#include "home_scene_fixture.h"
#include "platform/video/video_player.h"

namespace sw::home::testing {
namespace {

const std::string kAsk = "<font=\"Bariol_Regular SDF\">APPUYEZ SUR LES BOUTONS :</font>\n";

struct CaptchaScreenTest : HomeSceneFixture {
  CaptchaScreen* gate = nullptr;
  int tutoCalls = 0, aideCalls = 0;

  void SetUp() override {
    HomeSceneFixture::SetUp();
    tutorialSeen();
    start();
    bind();
  }
  void bind() {
    gate = find<CaptchaScreen>();
    ASSERT_NE(gate, nullptr);
    gate->responseCallBack([this] { ++tutoCalls; });
    gate->responseCallBackAide([this] { ++aideCalls; });
    gate->parentContainer->setActive(true);
    frame();
  }
  // A press of the button's digit, as its click hands it over (a click's guard against a bouncing tap is
  // the button's own, tested apart).
  void press(int button) { gate->onNumber(shown(button)); }
  std::string shown(int button) { return gate->btns[size_t(button)]->text->text(); }
  // Presses that do not answer the question: the first button again and again (never an answer).
  void answerWrong() {
    for (int i = 0; i < CaptchaScreen::kAnswerLength; ++i) press(0);
  }
  // The home screen's music and video would be mixed and decoded for every simulated minute of a long wait;
  // they have nothing to do with the gate.
  void quietHome() {
    std::function<void(Node&)> quiet = [&](Node& n) {
      for (auto* source : n.getComponents<audio::AudioSource>()) source->stop();
      for (auto* video : n.getComponents<video::VideoPlayer>()) video->node().destroy();
      for (size_t i = 0; i < n.childCount(); ++i) quiet(*n.child(i));
    };
    quiet(scene().root());
    frame();
  }
  // A long wait in one frame (after quietHome()).
  void skip(double seconds) { engine.frame(seconds); }
  bool asking() {
    return !gate->resting && gate->text->text() == kAsk + gate->question && shown(0) != "" &&
           gate->btns[3]->node().activeSelf();
  }
};

TEST_F(CaptchaScreenTest, TheButtonsComeUpInEveryOrderAndTheSentenceNamesSevenDigits) {
  std::set<std::string> shuffles, answers;
  for (int i = 0; i < 3000; ++i) {
    gate->randomize();
    ASSERT_EQ(gate->words.size(), 4u);
    for (int b = 0; b < 4; ++b) EXPECT_EQ(shown(b), std::string(1, gate->words[size_t(b)]));
    ASSERT_EQ(gate->responseNum.size(), size_t(CaptchaScreen::kAnswerLength));
    EXPECT_EQ(gate->responseNum.find_first_not_of("1234"), std::string::npos);
    // Never one digit twice in a row.
    for (size_t k = 1; k < gate->responseNum.size(); ++k)
      EXPECT_NE(gate->responseNum[k], gate->responseNum[k - 1]);
    std::string spoken;
    for (char d : gate->responseNum) spoken += (spoken.empty() ? "" : ", ") + CaptchaScreen::getWord(d);
    EXPECT_EQ(gate->question, spoken);
    EXPECT_EQ(gate->text->text(), kAsk + gate->question);
    shuffles.insert(gate->words);
    answers.insert(gate->responseNum);
  }
  EXPECT_EQ(shuffles.size(), 24u);
  // Of 2,916 answers, 3,000 draws meet about 1,880.
  EXPECT_GT(answers.size(), 1700u);
}

TEST_F(CaptchaScreenTest, PressingWithoutReadingAlmostNeverPasses) {
  // 1,000 seeded tries of each way a child presses: the digits counted 1-2-3-4-1-2-3, the buttons from left
  // to right and on, seven presses at random.
  Random child(99);
  int byDigits = 0, byPlace = 0, atRandom = 0, byReading = 0;
  for (uint64_t seed = 1; seed <= 1000; ++seed) {
    auto tryWith = [&](auto presses) {
      CaptchaScreen::resetClassState();
      engine.random().reseed(seed);
      gate->randomize();
      int before = tutoCalls;
      for (int b : presses()) press(b);
      return tutoCalls - before;
    };
    byDigits += tryWith([&] {
      std::vector<int> order;
      for (char d : std::string("1234123")) order.push_back(int(gate->words.find(d)));
      return order;
    });
    byPlace += tryWith([] { return std::vector<int>{0, 1, 2, 3, 0, 1, 2}; });
    atRandom += tryWith([&] {
      std::vector<int> order;
      for (int i = 0; i < CaptchaScreen::kAnswerLength; ++i) order.push_back(child.range(0, 4));
      return order;
    });
    byReading += tryWith([&] { return answerPresses(*gate); });
  }
  std::cout << "gate passes in 1000 tries: digit order " << byDigits << ", left to right " << byPlace
            << ", at random " << atRandom << ", reading " << byReading << "\n";
  // One chance in 2,916 a try.
  EXPECT_LE(byDigits, 2);
  EXPECT_LE(byPlace, 2);
  EXPECT_LE(atRandom, 2);
  EXPECT_EQ(byReading, 1000);
}

TEST_F(CaptchaScreenTest, AChildPressingAtRandomForAHundredMinutesPassesLessThanOnceInAHundred) {
  // Seeded children, each pressing for 100 minutes of game time, a press every 0.15 to 0.6 s while buttons
  // show (during a rest there is none to press): at random, or each of the four buttons once in a random
  // order, over and over. Each child starts on a fresh gate with a question of its own.
  // STORYWALL_GATE_CHILDREN sets another count for a longer measurement (docs/pages.md).
  const char* asked = std::getenv("STORYWALL_GATE_CHILDREN");
  const int kChildren = asked ? std::max(100, std::atoi(asked)) : 500;
  constexpr double kSpell = 100 * 60;
  quietHome();
  int passed[2] = {0, 0};
  double tries[2] = {0, 0};
  for (int model = 0; model < 2; ++model) {
    for (uint64_t seed = 1; seed <= uint64_t(kChildren); ++seed) {
      Random child(seed * 7919 + uint64_t(model));
      engine.random().reseed(seed * 104729 + uint64_t(model));
      CaptchaScreen::resetClassState();
      gate->randomize();
      const int before = tutoCalls;
      const double start = engine.time();
      std::vector<int> order;
      while (engine.time() - start < kSpell && tutoCalls == before) {
        if (gate->resting) {
          engine.frame(gate->restLeft() + 0.05);
          continue;
        }
        engine.frame(child.range(0.15f, 0.6f));
        if (order.empty()) {
          order = {0, 1, 2, 3};
          if (model == 0) {
            order = {child.range(0, 4)};
          } else {
            for (int i = 3; i > 0; --i) std::swap(order[size_t(i)], order[size_t(child.range(0, i + 1))]);
          }
        }
        if (!gate->resting) {
          tries[model] += gate->responseId == CaptchaScreen::kAnswerLength - 1 ? 1 : 0;
          press(order.back());
        }
        order.pop_back();
      }
      if (tutoCalls != before) ++passed[model];
      // The next child finds the gate asking.
      if (gate->resting) engine.frame(gate->restLeft() + 0.05);
      engine.frame(1.1);
      gate->parentContainer->setActive(true);
    }
  }
  std::cout << "gate passes by children pressing 100 minutes, of " << kChildren << ": at random " << passed[0]
            << ", each button once a round " << passed[1] << "; tries a child made: " << tries[0] / kChildren
            << " and " << tries[1] / kChildren << " on average\n";
  // Fewer than one in a hundred.
  EXPECT_LT(passed[0] * 100, kChildren);
  EXPECT_LT(passed[1] * 100, kChildren);
}

TEST_F(CaptchaScreenTest, TheRightOrderPassesBothCallbacksAndANewQuestionFollows) {
  for (int round = 0; round < 3; ++round) {
    gate->randomize();
    std::string asked = gate->responseNum;
    passGate(*gate);
    // Both callbacks at once, the panel hidden at the bulge's peak, a new shuffle a second later.
    EXPECT_EQ(tutoCalls, round + 1);
    EXPECT_EQ(aideCalls, round + 1);
    EXPECT_TRUE(gate->parentContainer->activeSelf());
    run(0.45);
    EXPECT_FALSE(gate->parentContainer->activeSelf());
    EXPECT_EQ(gate->responseId, CaptchaScreen::kAnswerLength);
    EXPECT_EQ(gate->response, asked);
    run(0.6);
    EXPECT_EQ(gate->responseId, 0);
    gate->parentContainer->setActive(true);
  }
}

TEST_F(CaptchaScreenTest, AWrongAnswerAsksAgainATenthOfASecondLaterWithoutAWord) {
  answerWrong();
  EXPECT_EQ(gate->responseId, CaptchaScreen::kAnswerLength);
  run(0.05);
  EXPECT_EQ(gate->response, std::string(CaptchaScreen::kAnswerLength, gate->words[0]));
  run(0.1);
  EXPECT_EQ(gate->responseId, 0);
  EXPECT_EQ(gate->response, "");
  EXPECT_TRUE(asking());
  EXPECT_EQ(CaptchaScreen::wrongAnswersInARow(), 1);
  EXPECT_TRUE(gate->parentContainer->activeSelf());
  EXPECT_EQ(tutoCalls + aideCalls, 0);
}

TEST_F(CaptchaScreenTest, EachWrongAnswerInARowRestsTheGateLongerUntilARightOne) {
  // After the second wrong answer 10 s, then 30 s, doubling up to 15 minutes; presses during a rest count for
  // nothing.
  quietHome();
  answerWrong();
  run(0.2);
  for (double rest : {10.0, 30.0, 60.0, 120.0, 240.0, 480.0, 900.0, 900.0}) {
    SCOPED_TRACE(rest);
    answerWrong();
    EXPECT_TRUE(gate->resting);
    EXPECT_EQ(gate->text->text(), CaptchaScreen::kRestMessage);
    for (int b = 0; b < 4; ++b) EXPECT_FALSE(gate->btns[size_t(b)]->node().activeSelf());
    EXPECT_NEAR(gate->restLeft(), rest, 0.02);
    skip(rest - 1);
    passGate(*gate);
    press(1);
    EXPECT_EQ(gate->responseId, 0);
    EXPECT_TRUE(gate->resting);
    run(1.1);
    EXPECT_TRUE(asking());
  }
  EXPECT_EQ(tutoCalls, 0);
  // A right answer: the next wrong one asks again at once, the one after rests 10 s again.
  passGate(*gate);
  EXPECT_EQ(tutoCalls, 1);
  run(1.1);
  answerWrong();
  run(0.2);
  EXPECT_TRUE(asking());
  answerWrong();
  EXPECT_NEAR(gate->restLeft(), 10, 0.02);
}

TEST_F(CaptchaScreenTest, AQuietHalfHourAfterTheLastWrongAnswerStartsTheCountAgain) {
  quietHome();
  for (int i = 0; i < 3; ++i) {
    answerWrong();
    skip(gate->restLeft() + 0.1);
    run(0.2);
  }
  skip(CaptchaScreen::kWrongMemorySeconds + 1);
  answerWrong();
  run(0.2);
  EXPECT_TRUE(asking());
  EXPECT_EQ(CaptchaScreen::wrongAnswersInARow(), 1);
}

TEST_F(CaptchaScreenTest, ARestGoesOnAfterLeavingTheHomeScreenAndComingBack) {
  for (int i = 0; i < 3; ++i) {
    run(gate->restLeft() + 0.2);
    answerWrong();
  }
  run(10);
  engine.loadScene(1);
  run(1);
  engine.loadScene(0);
  frame();
  bind();
  EXPECT_TRUE(gate->resting);
  EXPECT_EQ(gate->text->text(), CaptchaScreen::kRestMessage);
  EXPECT_NEAR(gate->restLeft(), 19, 0.1);
  run(19.2);
  EXPECT_TRUE(asking());
  passGate(*gate);
  EXPECT_EQ(tutoCalls, 1);
}

TEST_F(CaptchaScreenTest, ClosingKeepsThePressesSoTheNextPressCompletesTheAnswer) {
  std::vector<int> presses = answerPresses(*gate);
  const int last = CaptchaScreen::kAnswerLength - 1;
  for (int i = 0; i < last; ++i) press(presses[size_t(i)]);
  gate->onClose();
  run(0.45);
  EXPECT_FALSE(gate->parentContainer->activeSelf());
  EXPECT_EQ(gate->responseId, last);
  gate->parentContainer->setActive(true);
  frame();
  press(presses[size_t(last)]);
  EXPECT_EQ(tutoCalls, 1);
  EXPECT_EQ(aideCalls, 1);
}

TEST_F(CaptchaScreenTest, TheSameButtonTwiceCountsTwice) {
  for (int i = 0; i < CaptchaScreen::kAnswerLength; ++i) press(2);
  EXPECT_EQ(gate->response, std::string(CaptchaScreen::kAnswerLength, gate->words[2]));
  run(0.15);
  EXPECT_EQ(gate->responseId, 0);
  EXPECT_EQ(tutoCalls, 0);
}

TEST_F(CaptchaScreenTest, ADoubleTapOnADigitEntersItOnce) {
  gate->btns[1]->onClick();
  run(0.2);
  gate->btns[1]->onClick();
  EXPECT_EQ(gate->responseId, 1);
  run(0.2);
  gate->btns[1]->onClick();
  EXPECT_EQ(gate->responseId, 2) << "a press after the guard counts";
}

TEST_F(CaptchaScreenTest, TheNumberBadgesTakeRealTaps) {
  // An adult's pace: a button pressed again after others is no bouncing tap.
  for (int b : answerPresses(*gate)) {
    tap(gate->btns[size_t(b)]->node());
    run(0.3);
  }
  EXPECT_EQ(tutoCalls, 1);
}

}  // namespace
}  // namespace sw::home::testing
