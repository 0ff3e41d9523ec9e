// The decorations on a page built with the kit from the pipeline's own art, drawn: a night-light blob layer
// of coloured soft shapes over a gradient, a breathing blob, the frame sequence playing on a quad, a burst
// copied from its template, and a title turned by the keyframe player. Compared with its reference picture
// at 540 x 960, and written to build/render-shots/ for a look.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/shared_object.h"
#include "decorations/animation_test.h"
#include "decorations/artefact_script.h"
#include "decorations/meta_script.h"
#include "platform/input/input_system.h"
#include "platform/render/render_fixture.h"
#include "platform/render/renderer.h"
#include "platform/storage/storage.h"
#include "platform/ui/keyframe_player.h"
#include "scenes/kit/page_builder.h"

namespace sw::decorations {
namespace {

using render::testing::near;

constexpr int kW = 540, kH = 960;

// Starts the frame sequence once the player has started, as a page would.
struct SequenceDriver : Behaviour<SequenceDriver> {
  SW_COMPONENT(SequenceDriver)
  Watch<AnimationTest> player;
  void onStart() override {
    if (!player) return;
    player->init(60, 10);
    player->load();
  }
};

// Canvas units (1536 wide, y up, origin at the centre) to frame pixels.
int pxX(float x) { return int((x + 768) * kW / 1536); }
int pxY(float y) { return int((1536.0f * kH / kW / 2 - y) * kW / 1536); }

TEST(DecoratedPage, TheDecorationsDrawFromThePipelinesArt) {
  const std::string pack = std::string(STORYWALL_BINARY_DIR) + "/streaming";
  if (!std::filesystem::exists(pack + "/textures/10/10_1.png")) GTEST_SKIP() << "no content pack in " << pack;
  const std::string savedAssets = storage::streamingAssetsPath();
  storage::setStreamingAssetsPath(pack);
  core::SharedObject::resetClassState();
  core::SharedObject::setThemeColorId(4);
  render::Window window({.width = kW, .height = kH, .offscreen = true});
  ASSERT_TRUE(window.ok()) << window.error();
  Engine engine;
  input::InputSystem::of(engine).setScreenSize(kW, kH);
  Node* tpl = nullptr;
  Node* canvasNode = nullptr;
  AnimationTest* player = nullptr;
  metaScript* breathing = nullptr;
  engine.registerScene(0, "decorated", [&](Scene& s) {
    scenes::PageBuilder b(s);
    b.coreObjects();
    ui::Camera* cam = b.mainCamera();
    auto canvas = b.canvas("Canvas").camera(cam);
    canvasNode = canvas;
    b.gradient("gradient", canvas)
        .size(3200, 3200)
        .colors(scenes::hex("2d2a5a"), scenes::hex("7a4f9a"))
        .angle(30);
    auto blobs =
        b.blobLayer("metaballsContent", canvas).size(1536, 1400).at(0, 350).color(Color::white()).outline(14);
    const char* colours[] = {"f29c38", "e8505b", "2a9d8f", "f9c74f", "90be6d"};
    const float xs[] = {-380, -130, 120, 360, 0}, ys[] = {80, -60, 70, -40, 250};
    for (int i = 0; i < 5; ++i)
      b.image("blob", blobs, "textures/ui/blobs/blob.png")
          .color(colours[i])
          .raycast(false)
          .size(420, 420)
          .at(xs[i], ys[i]);
    auto breath = b.image("deco", canvas, "textures/ui/transition/blob.png")
                      .size(260, 260)
                      .at(-520, -420)
                      .raycast(false);
    breathing = breath.add<metaScript>();
    auto quad = b.quad("characterAnimation", canvas).quadSize(620, 620).at(120, -560);
    player = quad.add<AnimationTest>();
    b.node("sequence")->addComponent<SequenceDriver>()->player = player;
    auto artefact = b.image("artefact", canvas, "textures/ui/transition/blob.png")
                        .size(150, 150)
                        .at(520, -1000)
                        .raycast(false);
    auto circle =
        b.image("circle", artefact, "textures/ui/transition/circle.png").size(90, 90).raycast(false);
    artefact.add<ArtefactScript>()->circle = circle.get();
    artefact.asTemplate();
    tpl = artefact;
    auto title = b.text("title", canvas, "Bonne nuit")
                     .font("Comfortaa Bold")
                     .fontSize(120)
                     .color("ffffff")
                     .align(ui::TextAlignment::Center)
                     .size(1300, 220)
                     .at(0, 1150);
    auto sway = std::make_shared<ui::KeyframeClip>("sway");
    sway->rotation("", {{0, -6}, {1, 6}, {2, -6}});
    title.add<ui::KeyframePlayer>()->play(sway);
  });
  engine.loadScene(0);
  for (int i = 0; i < 50; ++i) engine.frame(1.0 / 60);
  // A burst where a sound blob would pop, caught in its growth.
  Node* burst = engine.activeScene()->instantiate(*tpl, canvasNode, true);
  for (int i = 0; i < 12; ++i) engine.frame(1.0 / 60);
  auto* renderer = engine.addSystem(std::make_unique<render::Renderer>(window));
  engine.frame(1.0 / 60);
  const auto frame = renderer->readFrame();
  ASSERT_EQ(frame.width, kW);
  const std::string dir = std::string(STORYWALL_BINARY_DIR) + "/render-shots";
  std::filesystem::create_directories(dir);
  renderer->screenshot(dir + "/decorated_page.png");

  // The sequence plays pictures of its own folder on the quad.
  ASSERT_TRUE(player->mat && player->mat->mainTexture);
  EXPECT_EQ(player->mat->mainTexture->name.rfind("textures/10/10_", 0), 0u) << player->mat->mainTexture->name;
  EXPECT_GT(player->idTexture + player->_playNb, 0);
  // The breathing blob took the theme colour on its own material.
  ASSERT_TRUE(breathing->bg);
  const Color theme = core::SharedObject::Instance()->themeColor();
  EXPECT_NEAR(breathing->bg->material->color.r, theme.r, 1e-3);
  // The burst grows from its copy while the template stays hidden.
  EXPECT_FALSE(tpl->activeSelf());
  EXPECT_GT(burst->localScale().x, 0.5f);
  EXPECT_LT(burst->localScale().x, 4);
  // Colours of the shapes show in the surface: the left shape's orange, the third one's green.
  EXPECT_TRUE(near(frame, pxX(-420), pxY(430), 242, 156, 56, 40));
  EXPECT_TRUE(near(frame, pxX(150), pxY(440), 42, 157, 143, 40));
  EXPECT_TRUE(render::testing::matchesReference(frame, "decorated_page"));
  storage::setStreamingAssetsPath(savedAssets);
  core::SharedObject::resetClassState();
}

}  // namespace
}  // namespace sw::decorations
