// The parental gate: the shuffle and the order the sentence names, passing it, what pressing without reading
// achieves over many seeded tries, wrong answers and the rests they lead to, closing with presses kept.
#include "home/captcha_screen.h"

#include <iostream>
#include <set>

#include "home_scene_fixture.h"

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
  // Four presses that do not answer the question: the first button four times (never an order of four
  // different digits).
  void answerWrong() {
    for (int i = 0; i < 4; ++i) press(0);
  }
  bool asking() {
    return !gate->resting && gate->text->text() == kAsk + gate->question && shown(0) != "" &&
           gate->btns[3]->node().activeSelf();
  }
};

TEST_F(CaptchaScreenTest, TheButtonsAndTheNamedOrderComeUpInEveryAllowedOrder) {
  std::set<std::string> shuffles, answers;
  for (int i = 0; i < 3000; ++i) {
    gate->randomize();
    ASSERT_EQ(gate->words.size(), 4u);
    for (int b = 0; b < 4; ++b) EXPECT_EQ(shown(b), std::string(1, gate->words[size_t(b)]));
    // Neither counting nor pressing from left to right is the answer.
    EXPECT_NE(gate->responseNum, "1234");
    EXPECT_NE(gate->responseNum, gate->words);
    std::string spoken;
    for (char d : gate->responseNum) spoken += (spoken.empty() ? "" : ", ") + CaptchaScreen::getWord(d);
    EXPECT_EQ(gate->question, spoken);
    EXPECT_EQ(gate->text->text(), kAsk + gate->question);
    shuffles.insert(gate->words);
    answers.insert(gate->responseNum);
  }
  EXPECT_EQ(shuffles.size(), 24u);
  EXPECT_EQ(answers.size(), 23u);
}

TEST_F(CaptchaScreenTest, PressingWithoutReadingAlmostNeverPasses) {
  // 1,000 seeded tries of each way a child presses: the digits counted 1-2-3-4, the buttons from left to
  // right, four presses at random.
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
      for (char d : std::string("1234")) order.push_back(int(gate->words.find(d)));
      return order;
    });
    byPlace += tryWith([] { return std::vector<int>{0, 1, 2, 3}; });
    atRandom += tryWith([&] {
      std::vector<int> order;
      for (int i = 0; i < 4; ++i) order.push_back(child.range(0, 4));
      return order;
    });
    byReading += tryWith([&] { return answerPresses(*gate); });
  }
  std::cout << "gate passes in 1000 tries: digit order " << byDigits << ", left to right " << byPlace
            << ", at random " << atRandom << ", reading " << byReading << "\n";
  EXPECT_EQ(byDigits, 0);
  EXPECT_EQ(byPlace, 0);
  // One chance in 256 a try.
  EXPECT_LE(atRandom, 10);
  EXPECT_EQ(byReading, 1000);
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
    EXPECT_EQ(gate->responseId, 4);
    EXPECT_EQ(gate->response, asked);
    run(0.6);
    EXPECT_EQ(gate->responseId, 0);
    gate->parentContainer->setActive(true);
  }
}

TEST_F(CaptchaScreenTest, AWrongAnswerAsksAgainATenthOfASecondLaterWithoutAWord) {
  for (int wrong = 1; wrong <= 2; ++wrong) {
    answerWrong();
    EXPECT_EQ(gate->responseId, 4);
    run(0.05);
    EXPECT_EQ(gate->response, std::string(4, gate->words[0]));
    run(0.1);
    EXPECT_EQ(gate->responseId, 0);
    EXPECT_EQ(gate->response, "");
    EXPECT_TRUE(asking());
    EXPECT_EQ(CaptchaScreen::wrongAnswersInARow(), wrong);
  }
  EXPECT_TRUE(gate->parentContainer->activeSelf());
  EXPECT_EQ(tutoCalls + aideCalls, 0);
}

TEST_F(CaptchaScreenTest, ThreeWrongAnswersInARowRestTheGateLongerEachTimeUntilARightOne) {
  // Rests of 30 s, then 60 s, then 120 s at most; presses during a rest count for nothing.
  for (double rest : {30.0, 60.0, 120.0, 120.0}) {
    SCOPED_TRACE(rest);
    for (int i = 0; i < 3; ++i) {
      run(0.2);
      answerWrong();
    }
    EXPECT_TRUE(gate->resting);
    EXPECT_EQ(gate->text->text(), CaptchaScreen::kRestMessage);
    for (int b = 0; b < 4; ++b) EXPECT_FALSE(gate->btns[size_t(b)]->node().activeSelf());
    EXPECT_NEAR(gate->restLeft(), rest, 0.02);
    run(rest - 1);
    passGate(*gate);
    press(1);
    EXPECT_EQ(gate->responseId, 0);
    EXPECT_TRUE(gate->resting);
    run(1.1);
    EXPECT_TRUE(asking());
  }
  EXPECT_EQ(tutoCalls, 0);
  // A right answer: the next three wrong ones rest 30 s again.
  passGate(*gate);
  EXPECT_EQ(tutoCalls, 1);
  run(1.1);
  for (int i = 0; i < 3; ++i) {
    run(0.2);
    answerWrong();
  }
  EXPECT_NEAR(gate->restLeft(), 30, 0.02);
}

TEST_F(CaptchaScreenTest, ARestGoesOnAfterLeavingTheHomeScreenAndComingBack) {
  for (int i = 0; i < 3; ++i) {
    run(0.2);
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
  for (int i = 0; i < 3; ++i) press(presses[size_t(i)]);
  gate->onClose();
  run(0.45);
  EXPECT_FALSE(gate->parentContainer->activeSelf());
  EXPECT_EQ(gate->responseId, 3);
  gate->parentContainer->setActive(true);
  frame();
  press(presses[3]);
  EXPECT_EQ(tutoCalls, 1);
  EXPECT_EQ(aideCalls, 1);
}

TEST_F(CaptchaScreenTest, TheSameButtonTwiceCountsTwice) {
  for (int b : {2, 2, 2, 2}) press(b);
  EXPECT_EQ(gate->response, std::string(4, gate->words[2]));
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
  for (int b : answerPresses(*gate)) tap(gate->btns[size_t(b)]->node());
  EXPECT_EQ(tutoCalls, 1);
}

}  // namespace
}  // namespace sw::home::testing
