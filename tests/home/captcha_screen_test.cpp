// The parental gate: its two sentence patterns, passing it, the wrong-answer reshuffle, closing with presses
// kept, and both success callbacks.
#include "home/captcha_screen.h"

#include <set>

#include "home_scene_fixture.h"

namespace sw::home::testing {
namespace {

struct CaptchaScreenTest : HomeSceneFixture {
  CaptchaScreen* gate = nullptr;
  int tutoCalls = 0, aideCalls = 0;

  void SetUp() override {
    HomeSceneFixture::SetUp();
    tutorialSeen();
    start();
    gate = find<CaptchaScreen>();
    ASSERT_NE(gate, nullptr);
    gate->responseCallBack([this] { ++tutoCalls; });
    gate->responseCallBackAide([this] { ++aideCalls; });
    gate->parentContainer->setActive(true);
    frame();
  }
  // Shuffles until the buttons show `digits` (the six orders come up quickly).
  void shuffleTo(const std::string& digits) {
    for (int i = 0; i < 500 && gate->words != digits; ++i) gate->randomize();
    ASSERT_EQ(gate->words, digits);
  }
  void press(int button) { gate->btns[size_t(button)]->onClick(); }
  std::string shown(int button) { return gate->btns[size_t(button)]->text->text(); }
};

TEST_F(CaptchaScreenTest, EveryShuffleKeepsFourOnTheLastButtonAndComesUpInAllSixOrders) {
  std::set<std::string> orders;
  for (int i = 0; i < 300; ++i) {
    gate->randomize();
    ASSERT_EQ(gate->words.size(), 4u);
    EXPECT_EQ(gate->words[3], '4');
    for (int b = 0; b < 4; ++b) EXPECT_EQ(shown(b), std::string(1, gate->words[size_t(b)]));
    orders.insert(gate->words);
  }
  EXPECT_EQ(orders.size(), 6u);
}

TEST_F(CaptchaScreenTest, TheSentenceNamesTheOrderAndPressingItPasses) {
  struct Case {
    std::string digits;
    std::string question;
    std::vector<int> presses;
  };
  for (const Case& c : {Case{"2314", "UN, DEUX, TROIS, QUATRE", {2, 0, 1, 3}},
                        Case{"1324", "QUATRE, TROIS, DEUX, UN", {3, 1, 2, 0}},
                        Case{"1234", "QUATRE, DEUX, TROIS, UN", {3, 1, 2, 0}}}) {
    shuffleTo(c.digits);
    EXPECT_EQ(gate->question, c.question);
    EXPECT_EQ(gate->text->text(),
              "<font=\"Bariol_Regular SDF\">APPUYEZ SUR LES BOUTONS :</font>\n" + c.question);
    int before = tutoCalls;
    for (int b : c.presses) press(b);
    // Both callbacks at once, the panel hidden at the bulge's peak, a new shuffle a second later.
    EXPECT_EQ(tutoCalls, before + 1) << c.digits;
    EXPECT_EQ(aideCalls, before + 1) << c.digits;
    EXPECT_TRUE(gate->parentContainer->activeSelf());
    run(0.45);
    EXPECT_FALSE(gate->parentContainer->activeSelf());
    EXPECT_EQ(gate->responseId, 4);
    run(0.6);
    EXPECT_EQ(gate->responseId, 0);
    gate->parentContainer->setActive(true);
  }
}

TEST_F(CaptchaScreenTest, AWrongFourthPressReshufflesATenthOfASecondLaterWithoutAWord) {
  shuffleTo("2314");
  for (int b : {0, 1, 2, 3}) press(b);
  EXPECT_EQ(gate->responseId, 4);
  run(0.05);
  EXPECT_EQ(gate->response, "2314");
  run(0.1);
  EXPECT_EQ(gate->responseId, 0);
  EXPECT_EQ(gate->response, "");
  EXPECT_TRUE(gate->parentContainer->activeSelf());
  EXPECT_EQ(tutoCalls + aideCalls, 0);
}

TEST_F(CaptchaScreenTest, ClosingKeepsThePressesSoTheNextPressCompletesTheAnswer) {
  shuffleTo("2314");
  for (int b : {2, 0, 1}) press(b);
  gate->onClose();
  run(0.45);
  EXPECT_FALSE(gate->parentContainer->activeSelf());
  EXPECT_EQ(gate->responseId, 3);
  gate->parentContainer->setActive(true);
  frame();
  press(3);
  EXPECT_EQ(tutoCalls, 1);
  EXPECT_EQ(aideCalls, 1);
}

TEST_F(CaptchaScreenTest, TheSameButtonTwiceCountsTwice) {
  shuffleTo("2314");
  for (int b : {2, 2, 2, 2}) press(b);
  EXPECT_EQ(gate->response, "1111");
  run(0.15);
  EXPECT_EQ(gate->responseId, 0);
  EXPECT_EQ(tutoCalls, 0);
}

TEST_F(CaptchaScreenTest, TheNumberBadgesTakeRealTaps) {
  shuffleTo("2314");
  for (int b : {2, 0, 1, 3}) tap(gate->btns[size_t(b)]->node());
  EXPECT_EQ(tutoCalls, 1);
}

}  // namespace
}  // namespace sw::home::testing
