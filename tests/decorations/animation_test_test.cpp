// The frame-sequence player: which pictures it loads, when it is ready, its timed loop, its 30 plays and
// what its material shows after dispose.
#include "decorations/animation_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/scene_assets.h"
#include "decoration_fixture.h"
#include "platform/ui/mesh_renderer.h"

namespace sw::decorations {
namespace {

using testing::DecorationFixture;

struct AnimationTestTest : DecorationFixture {
  AnimationTest* player = nullptr;
  ui::MeshRenderer* renderer = nullptr;

  // The sequence on disk: "textures/<id>/<id>_<n>.png" for n from 1 to count.
  void sequence(int id, int count) {
    for (int n = 1; n <= count; ++n) {
      const std::string path =
          "textures/" + std::to_string(id) + "/" + std::to_string(id) + "_" + std::to_string(n) + ".png";
      assets->files[path] = path;
    }
  }
  void makePlayer() {
    Node* n = scene().createNode("characterAnimation", canvas);
    renderer = n->addComponent<ui::MeshRenderer>();
    renderer->mesh = std::make_shared<ui::Mesh>();
    renderer->material = ui::Material::create(nullptr);
    player = n->addComponent<AnimationTest>();
    frame();
  }
  std::string shown() const {
    const auto& t = renderer->material->mainTexture;
    return t ? t->name : "";
  }
  static std::string picture(int id, int n) {
    return "textures/" + std::to_string(id) + "/" + std::to_string(id) + "_" + std::to_string(n) + ".png";
  }
  // Runs until `done` or the limit; returns the frames run.
  template <class F>
  int runUntil(F done, int limit = 10000) {
    int n = 0;
    while (!done() && n < limit) {
      frame();
      ++n;
    }
    return n;
  }
};

struct LoopCase {
  int characters;
  int coef;
  int loaded;  // pictures requested by load: 1, 1 + coef, ...
  int last;    // the loop's last entry
  int lastPicture;
};

struct AnimationLoopTest : AnimationTestTest, ::testing::WithParamInterface<LoopCase> {};

TEST_P(AnimationLoopTest, LoadsEverySecondOrFourthPictureAndLoopsOverItsEntries) {
  const LoopCase c = GetParam();
  core::SharedObject::setCharacterNumber(c.characters);
  sequence(10, 60);
  makePlayer();
  EXPECT_EQ(player->coef, c.coef);
  EXPECT_EQ(player->mat, renderer->material);
  player->init(60, 10);
  EXPECT_EQ(player->node().name(), "10_1.png");
  EXPECT_EQ(player->texturesArray.size(), size_t(60 / c.coef));
  frame();
  // The first picture shows, outside the array.
  EXPECT_EQ(shown(), picture(10, 1));
  EXPECT_EQ(player->texturesArray[0], nullptr);
  player->load();
  EXPECT_FALSE(player->ready);
  frame();
  EXPECT_TRUE(player->ready);
  EXPECT_EQ(player->lastEntry(), c.last);
  for (int i = 0; i < c.loaded; ++i) {
    ASSERT_NE(player->texturesArray[size_t(i)], nullptr) << i;
    EXPECT_EQ(player->texturesArray[size_t(i)]->name, picture(10, 1 + i * c.coef));
  }
  EXPECT_EQ(player->texturesArray[size_t(c.loaded - 1)]->name, picture(10, c.lastPicture));
  for (size_t i = size_t(c.loaded); i < player->texturesArray.size(); ++i)
    EXPECT_EQ(player->texturesArray[i], nullptr);
  // One loop, frame by frame: the entries in order; the last one is replaced by entry 0 in the same call
  // that ends the play.
  std::vector<std::string> seen;
  while (player->_playNb == 0 && seen.size() < 100) {
    frame();
    if (seen.empty() || seen.back() != shown()) seen.push_back(shown());
  }
  ASSERT_EQ(seen.size(), size_t(c.last + 1));
  for (int i = 0; i < c.last; ++i) EXPECT_EQ(seen[size_t(i)], picture(10, 1 + i * c.coef));
  EXPECT_EQ(seen.back(), picture(10, 1));
  EXPECT_EQ(player->idTexture, 0);
}

INSTANTIATE_TEST_SUITE_P(OneAndTwoCharacters, AnimationLoopTest,
                         ::testing::Values(LoopCase{1, 2, 28, 26, 55}, LoopCase{2, 4, 13, 7, 49}));

TEST_F(AnimationTestTest, EachPictureWaitsAFixedStepAndItsDelay) {
  // At 60 frames a second a fixed step comes every frame or so; the delay is 0.0175 s with coef 2.
  sequence(10, 60);
  makePlayer();
  player->init(60, 10);
  player->load();
  frame();
  ASSERT_TRUE(player->ready);
  EXPECT_FLOAT_EQ(player->stepDelay(), 0.0175f);
  const double start = engine.time();
  runUntil([&] { return player->_playNb == 1; });
  // 27 pictures, each after the wait for a fixed step (0.02 s apart) and the 0.0175 s delay, which the
  // frames round up to two of them.
  const double loop = engine.time() - start;
  EXPECT_GT(loop, 27 * 0.0175);
  EXPECT_LT(loop, 27 * (0.02 + 2 * kFrame) + kFrame);
}

TEST_F(AnimationTestTest, StopsAfterThirtyPlaysOnTheFirstEntry) {
  sequence(10, 60);
  makePlayer();
  player->init(60, 10);
  player->load();
  runUntil([&] { return player->_playNb == 30; });
  ASSERT_EQ(player->_playNb, 30);
  run(1);
  EXPECT_EQ(player->_playNb, 30);
  EXPECT_EQ(player->idTexture, 0);
  EXPECT_EQ(shown(), picture(10, 1));
}

TEST_F(AnimationTestTest, NothingPlaysBeforeInitAndLoadNorForATooShortSequence) {
  sequence(4, 5);
  makePlayer();
  run(0.5);
  EXPECT_FALSE(player->ready);
  EXPECT_EQ(shown(), "");
  // 5 - 2 x 2 is less than 2: the first picture only.
  player->init(5, 4);
  player->load();
  run(0.5);
  EXPECT_EQ(shown(), picture(4, 1));
  EXPECT_FALSE(player->ready);
  EXPECT_EQ(player->_playNb, 0);
  for (const auto& t : player->texturesArray) EXPECT_EQ(t, nullptr);
}

TEST_F(AnimationTestTest, PicturesArrivingOutOfRequestOrderPlayInArrivalOrder) {
  makePlayer();
  // Seven entries, the loop's last is 7 - 4 = 3.
  player->init(14, 3);
  auto pic = [](const char* name) {
    auto t = std::make_shared<Texture>(4, 4);
    t->name = name;
    return t;
  };
  player->pictureArrived(pic("c"));
  player->pictureArrived(pic("a"));
  player->pictureArrived(pic("d"));
  EXPECT_FALSE(player->ready);
  player->pictureArrived(pic("b"));
  EXPECT_TRUE(player->ready);
  std::vector<std::string> seen;
  while (player->_playNb == 0 && seen.size() < 10) {
    frame();
    if (seen.empty() || seen.back() != shown()) seen.push_back(shown());
  }
  // After the first picture (missing here: the empty picture of its name) come the arrivals.
  EXPECT_EQ(seen, (std::vector<std::string>{picture(3, 1), "c", "a", "d", "c"}));
  EXPECT_EQ(player->texturesArray[3]->name, "b");
}

TEST_F(AnimationTestTest, DisposeReleasesThePicturesAndLeavesATransparentTexture) {
  sequence(10, 60);
  makePlayer();
  // Before init there is nothing to release.
  player->dispose();
  EXPECT_FALSE(player->disposed);
  player->init(60, 10);
  player->load();
  run(0.3);
  ASSERT_GT(player->idTexture, 0);
  std::weak_ptr<Texture> entry = player->texturesArray[0];
  // Ready now means a step will schedule a picture; dispose in between: the pending call shows nothing.
  runUntil([&] { return !player->ready; });
  player->dispose();
  EXPECT_TRUE(player->disposed);
  const Texture* after = renderer->material->mainTexture.get();
  ASSERT_NE(after, nullptr);
  run(0.5);
  EXPECT_EQ(renderer->material->mainTexture.get(), after);
  EXPECT_EQ(after->width() * after->height(), 1);
  EXPECT_EQ(after->pixels()[3], 0);
  // Nothing of the player holds the released pictures: the scene's cache can free them.
  core::SceneAssets::of(scene()).releaseUnreferenced();
  EXPECT_TRUE(entry.expired());
  for (const auto& t : player->texturesArray) EXPECT_EQ(t, nullptr);
  // Pictures that arrive after dispose are not kept.
  player->pictureArrived(std::make_shared<Texture>(4, 4));
  EXPECT_EQ(player->texturesArray[0], nullptr);
}

TEST_F(AnimationTestTest, APlayerDestroyedWithLoadsAndDelaysPendingIsNeverTouched) {
  sequence(10, 60);
  makePlayer();
  player->init(60, 10);
  player->load();
  player->node().destroy();
  run(0.5);
  makePlayer();
  player->init(60, 10);
  player->load();
  run(0.3);
  player->node().destroy();
  run(0.5);
  SUCCEED();
}

}  // namespace
}  // namespace sw::decorations
