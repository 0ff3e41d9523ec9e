// The movie clip's frame rule and its playing of a sprite: looping, frozen, unready, and a quad rebuilt only
// when the frame number changes.
#include "choice/texture_packer_movie_clip.h"

#include <gtest/gtest.h>

#include "choice/atlas_fixture.h"
#include "platform/engine/engine.h"

namespace sw::choice {
namespace {

TEST(TexturePackerMovieClipRule, FrameNumberAfterSomeSeconds) {
  struct Case {
    float timer;
    int start, end, fps;
    int frame;
  };
  const Case cases[] = {
      {0, 1, 25, 24, 1},     {0.5f, 1, 25, 24, 13}, {1.0f, 1, 25, 24, 1}, {0.99f, 1, 25, 24, 24},
      {1.5f, 1, 25, 24, 13}, {0.25f, 0, 48, 24, 6}, {2.0f, 0, 48, 24, 0}, {0.5f, 5, 5, 24, 5},
      {3.0f, 7, 2, 24, 7},   {0.5f, 0, 10, 10, 5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TexturePackerMovieClip::frameAt(c.timer, c.start, c.end, c.fps), c.frame)
        << c.timer << " s, " << c.start << ".." << c.end << " at " << c.fps;
  // The frame after the last one is never shown.
  for (int i = 0; i < 2000; ++i) {
    int n = TexturePackerMovieClip::frameAt(float(i) * 0.0013f, 1, 25, 24);
    ASSERT_GE(n, 1);
    ASSERT_LT(n, 25);
  }
}

class TexturePackerMovieClipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<testing::AtlasFrame> frames;
    for (int i = 0; i < 4; ++i) frames.push_back({"c_" + std::to_string(i) + ".png", i * 10, 0, 10, 10 + i});
    folder.atlas("c-0.json", "c-0.png", frames, 64, 64);
    engine.registerScene(0, "clip", [this](Scene& s) {
      Node* n = s.createNode("character");
      renderer = n->addComponent<ui::MeshRenderer>();
      renderer->material = ui::Material::create(ui::defaultShader());
      sprite = n->addComponent<TexturePackerSprite>();
      clip = n->addComponent<TexturePackerMovieClip>();
      clip->imageName = "c_{n}.png";
      clip->start = 0;
      clip->end = 4;
      clip->fps = 4;
    });
    engine.loadScene(0);
  }
  testing::AssetFolder folder{"clip"};
  Engine engine;
  TexturePackerSprite* sprite = nullptr;
  TexturePackerMovieClip* clip = nullptr;
  ui::MeshRenderer* renderer = nullptr;
};

TEST_F(TexturePackerMovieClipTest, WaitsForTheSpriteThenLoopsRebuildingOnlyOnNewFrames) {
  sprite->init("c-{n}.json", 1);
  engine.frame(0.25);
  EXPECT_FALSE(sprite->isReady);
  EXPECT_EQ(clip->id, -1);
  EXPECT_EQ(clip->timer, 0);
  while (!sprite->isReady) engine.frame(0.25);
  // Ready now: the clip starts on the frame after.
  EXPECT_EQ(clip->timer, 0);

  uint64_t version = renderer->mesh->version;
  int rebuilds = 0;
  std::vector<int> shown;
  // 4 frames a second stepped at 1/64 s: every frame number stays for 16 steps (the first shows at 1/64 s).
  for (int step = 0; step < 127; ++step) {
    engine.frame(1.0 / 64);
    if (renderer->mesh->version != version) {
      ++rebuilds;
      version = renderer->mesh->version;
      shown.push_back(clip->id);
    }
  }
  EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 0, 1, 2, 3}));
  EXPECT_EQ(rebuilds, 8);
  // Frame 3 is 13 pixels high: the quad is that frame's.
  EXPECT_EQ(sprite->getImage("c_3.png")->frame.size.y, 13);
}

TEST_F(TexturePackerMovieClipTest, StoppedOrSingleFrameClipsDoNotAdvance) {
  sprite->init("c-{n}.json", 1);
  while (!sprite->isReady) engine.frame(0.25);
  clip->playing = false;
  engine.frame(0.5);
  EXPECT_EQ(clip->timer, 0);
  EXPECT_EQ(clip->id, -1);

  clip->playing = true;
  clip->start = 2;
  clip->end = 2;
  engine.frame(0.5);
  engine.frame(0.5);
  EXPECT_EQ(clip->timer, 0);
  EXPECT_EQ(clip->id, 2);
  EXPECT_EQ(renderer->material->mainTexture, sprite->getImage("c_2.png")->texture);
}

TEST_F(TexturePackerMovieClipTest, ADisposedSpriteFreezesTheClip) {
  sprite->init("c-{n}.json", 1);
  while (!sprite->isReady) engine.frame(0.25);
  engine.frame(0.3);
  const int id = clip->id;
  const float timer = clip->timer;
  sprite->dispose();
  engine.frame(0.5);
  EXPECT_EQ(clip->id, id);
  EXPECT_EQ(clip->timer, timer);
}

}  // namespace
}  // namespace sw::choice
