// A page declared with the kit and drawn: a gradient background, a blob layer of three soft shapes, a
// textured quad mesh, a button copied from its template, and a word moved by the keyframe player.
#include <gtest/gtest.h>

#include "platform/input/input_system.h"
#include "platform/render/render_fixture.h"
#include "platform/render/renderer.h"
#include "platform/ui/keyframe_player.h"
#include "scenes/kit/page_builder.h"

namespace sw::scenes {
namespace {

using render::testing::gl;
using render::testing::near;

constexpr int kW = 108, kH = 192;
constexpr uint8_t kBlue[3] = {40, 120, 200}, kYellow[3] = {250, 210, 60};

// Canvas units (1536 wide, y up, origin at the centre) to the pixels of the 108 x 192 frame.
int pxX(float x) { return int((x + 768) * kW / 1536); }
int pxY(float y) { return int((1536.0f * kH / kW / 2 - y) * kW / 1536); }

TEST(KitPageRender, APageOfEveryKindOfElementDrawsAsDeclared) {
  SW_REQUIRE_GL();
  Engine engine;
  input::InputSystem::of(engine).setScreenSize(kW, kH);
  auto disk = ui::Sprite::fromTexture(render::testing::diskTexture(128));
  auto checker = render::testing::checkerTexture(64, 4, kBlue, kYellow);
  Node* word = nullptr;
  Node* copy = nullptr;
  engine.registerScene(0, "page", [&](Scene& s) {
    PageBuilder b(s);
    b.coreObjects();
    ui::Camera* cam = b.mainCamera();
    cam->setDistortion(0);
    auto canvas = b.canvas("Canvas").camera(cam);
    b.gradient("background", canvas).stretch().colors(hex("fde2ec"), hex("d9ecfb"));
    auto blobs =
        b.blobLayer("metaballsContent", canvas).size(1536, 1100).at(0, 600).color("f29c38").outline(30);
    b.image("blob", blobs).sprite(disk).raycast(false).size(500, 500).at(-230, 0);
    b.image("blob", blobs).sprite(disk).raycast(false).size(500, 500).at(230, 0);
    b.image("blob", blobs).sprite(disk).raycast(false).size(300, 300).at(0, 300);
    b.quad("sheet", canvas).texture(checker).quadSize(500, 500).at(-350, -500);
    auto row = b.button("row", canvas).bg("").color("2a9d8f").size(400, 400).at(350, -500).asTemplate();
    copy = b.copy(*row.node(), canvas, true);
    word = b.image("word", canvas).sprite(disk).color("333333").size(200, 200).at(0, -1100);
    auto wave = std::make_shared<ui::KeyframeClip>("wave");
    wave->position("", {{0, {-500, -1100, 0}}, {1, {500, -1100, 0}}});
    word->addComponent<ui::KeyframePlayer>()->play(wave);
  });
  engine.loadScene(0);
  auto* renderer = engine.addSystem(std::make_unique<render::Renderer>(*gl().window));
  for (int i = 0; i < 30; ++i) engine.frame(1.0 / 60);
  const auto frame = renderer->readFrame();
  ASSERT_EQ(frame.width, kW);

  // The word has travelled half its path: at the centre.
  EXPECT_NEAR(word->localPosition().x, 0, 20);
  EXPECT_TRUE(near(frame, pxX(word->localPosition().x), pxY(-1100), 51, 51, 51, 12));
  // The copy of the button shows; the template stays hidden.
  EXPECT_TRUE(copy->activeSelf());
  EXPECT_TRUE(near(frame, pxX(350), pxY(-500), 42, 157, 143, 12));
  // The blob layer's surface has its colour.
  EXPECT_TRUE(near(frame, pxX(-260), pxY(600), 242, 156, 56, 12));
  // The quad shows its checker texture upright: blue in its top-left cell, yellow below and beside it.
  EXPECT_TRUE(near(frame, pxX(-350 - 190), pxY(-500 + 190), 40, 120, 200, 16));
  EXPECT_TRUE(near(frame, pxX(-350 - 190), pxY(-500 - 190), 250, 210, 60, 16));
  EXPECT_TRUE(near(frame, pxX(-350 - 60), pxY(-500 + 190), 250, 210, 60, 16));
  EXPECT_TRUE(render::testing::matchesReference(frame, "kit_page"));
}

}  // namespace
}  // namespace sw::scenes
