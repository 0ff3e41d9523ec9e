// Keyframe clips and their player, on the deterministic clock.
#include "platform/ui/keyframe_player.h"

#include <gtest/gtest.h>

#include "platform/engine/engine.h"
#include "platform/ui/image.h"

namespace sw::ui {
namespace {

// Keys may be given in any order and are sorted by time. Between two keys the value is linear: at
// 1.5, halfway from 10 to 40, it is 25. Before the first key and after the last one the end values
// hold, and the last key time, 2, is the clip length.
TEST(KeyTrack, InterpolatesBetweenKeysAndHoldsOutside) {
  KeyframeClip clip("c");
  clip.rotation("", {{2, 40}, {0, 0}, {1, 10}});  // any order
  const KeyTrack& t = clip.tracks()[0];
  struct Case {
    float time, expected;
  };
  for (Case c :
       {Case{-1, 0}, Case{0, 0}, Case{0.5f, 5}, Case{1, 10}, Case{1.5f, 25}, Case{2, 40}, Case{9, 40}})
    EXPECT_NEAR(t.sample(c.time)[0], c.expected, 1e-4) << c.time;
  EXPECT_EQ(clip.length(), 2);
}

// The node pointers are filled by the scene builder, so they are valid only once loadScene() has
// run it.
struct KeyframePlayerTest : ::testing::Test {
  Engine engine;
  Node* word = nullptr;
  Image* letter = nullptr;
  KeyframePlayer* player = nullptr;
  std::shared_ptr<KeyframeClip> clip = std::make_shared<KeyframeClip>("wave");

  void SetUp() override {
    engine.registerScene(0, "home", [this](Scene& s) {
      word = s.createNode("word");
      letter = word->createChild("letter")->addComponent<Image>();
      player = word->addComponent<KeyframePlayer>();
    });
    engine.loadScene(0);
    // Track paths are relative to the player's node: the empty path is the node itself, "letter"
    // its child. The last path matches no node and must be skipped without disturbing the other
    // tracks.
    clip->position("", {{0, {0, 0, 0}}, {1, {100, 0, 0}}})
        .scale("letter", {{0, {1, 1, 1}}, {1, {2, 2, 1}}})
        .alpha("letter", {{0, 0}, {1, 1}})
        .color("missing/child", {{0, Color::white()}});
  }
  // Adding 0.5 rounds to the nearest whole frame, so 0.25 s is 15 frames and a product just under
  // a whole number doesn't lose one.
  void run(double seconds) {
    for (int i = 0; i < int(seconds * 60 + 0.5); ++i) engine.frame(1.0 / 60);
  }
};

TEST_F(KeyframePlayerTest, WithoutAClipTheNodesStayPut) {
  word->setLocalPosition({5, 6, 0});
  run(0.5);
  EXPECT_EQ(word->localPosition(), (Vec3{5, 6, 0}));
  EXPECT_FALSE(player->playing());
}

TEST_F(KeyframePlayerTest, PlaysItsTracksOnTheNodeAndBelowAtItsSpeed) {
  player->play(clip);
  EXPECT_EQ(word->localPosition(), (Vec3{0, 0, 0}));  // first pose at once
  EXPECT_EQ(letter->alpha(), 0);
  run(0.25);
  EXPECT_NEAR(word->localPosition().x, 25, 0.5);
  EXPECT_NEAR(letter->node().localScale().x, 1.25f, 0.01);
  EXPECT_NEAR(letter->alpha(), 0.25f, 0.01);
  // Ten times faster: the loop wraps, 2.5 clip-seconds later it is half way again.
  player->speed = 10;
  // 0.25 s at speed 10 adds 2.5 clip seconds to the 0.25 already played. The total of 2.75 wraps
  // in the one-second clip to 0.75, which puts x at 75.
  run(0.25);
  EXPECT_NEAR(player->time(), 0.75f, 0.01);
  EXPECT_NEAR(word->localPosition().x, 75, 1);
  EXPECT_TRUE(player->playing());
}

TEST_F(KeyframePlayerTest, AClipThatDoesNotLoopHoldsItsLastPose) {
  auto once = std::make_shared<KeyframeClip>("once", false);
  once->scale("", {{0, {0, 0, 1}}, {0.5f, {1.9f, 1.9f, 1}}});
  // At this speed a single frame covers about 1.67 clip seconds, so the first step already jumps
  // past the last key at 0.5.
  player->speed = 100;
  player->play(once);
  run(0.1);
  EXPECT_FALSE(player->playing());
  EXPECT_EQ(word->localScale(), (Vec3{1.9f, 1.9f, 1}));
  // The player goes on writing the final pose every frame after playing() has turned false, so a
  // scale set from outside is overwritten.
  word->setLocalScale({1, 1, 1});
  run(0.1);
  EXPECT_EQ(word->localScale(), (Vec3{1.9f, 1.9f, 1}));
}

TEST_F(KeyframePlayerTest, ACopyPlaysTheClipOnItsOwnNodes) {
  player->play(clip);
  // Copied while playing, the copy carries on with the same clip but drives its own nodes at its
  // own speed: after 0.25 s at speed 2 it is at x = 50, the original at 25.
  Node* copy = engine.activeScene()->instantiate(*word, nullptr, true);
  copy->getComponent<KeyframePlayer>()->speed = 2;
  run(0.25);
  EXPECT_NEAR(word->localPosition().x, 25, 0.5);
  EXPECT_NEAR(copy->localPosition().x, 50, 0.5);
  EXPECT_NEAR(copy->findChild("letter")->getComponent<Image>()->alpha(), 0.5f, 0.01);
}

}  // namespace
}  // namespace sw::ui
