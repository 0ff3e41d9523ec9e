// The renderer on Mesa's software GL, off-screen: fixed test scenes against reference pictures, plus the
// facts each picture must show whatever the driver (fill sweep, blending, lens, cameras, uploads).
#include <gtest/gtest.h>

#include <tuple>

#include "platform/engine/engine.h"
#include "platform/input/input_system.h"
#include "platform/text/text_engine.h"
#include "platform/ui/blob_layer.h"
#include "platform/ui/camera.h"
#include "platform/ui/canvas.h"
#include "platform/ui/gradient_image.h"
#include "platform/ui/image.h"
#include "platform/ui/mesh_renderer.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/sprite_renderer.h"
#include "platform/ui/text.h"
#include "render_fixture.h"
#include "scenes/kit/page_builder.h"

namespace sw::render {
namespace {

using testing::diskTexture;
using testing::gl;
using testing::matchesReference;
using testing::near;

constexpr int kW = 108, kH = 192;
const float kUnitsHigh = kCanvasReferenceWidth * kH / kW;

// Canvas units (origin at the centre, y up) to frame pixels (origin top-left, y down).
int pxX(float x) { return int(std::floor((x + kCanvasReferenceWidth / 2) * kW / kCanvasReferenceWidth)); }
int pxY(float y) { return int(std::floor((kUnitsHigh / 2 - y) * kH / kUnitsHigh)); }

Color rgb(int r, int g, int b, float a = 1) { return {r / 255.0f, g / 255.0f, b / 255.0f, a}; }

Quad image(float cx, float cy, float w, float h, const Texture* t, Color c, float rotation = 0,
           float scale = 1) {
  Quad q = Quad::rect(-w / 2, -h / 2, w / 2, h / 2,
                      Mat4::trs({cx, cy, 0}, Quat::fromEulerZ(rotation), {scale, scale, 1}));
  q.texture = t;
  q.color = c;
  return q;
}

Image draw(const DrawList& list) {
  gl().renderer->render(list, kW, kH);
  return gl().renderer->readFrame();
}

TEST(Render, ButtonMidBreath) {
  SW_REQUIRE_GL();
  auto disk = diskTexture(128);
  DrawList list;
  list.beginPass(canvasProjection(kW, kH), rgb(250, 240, 225));
  // Background shape turned and breathing (scale 1.06), its circle, then the icon.
  list.addQuad(image(0, 0, 700, 700, disk.get(), rgb(242, 156, 56), 12, 1.06f));
  list.addQuad(image(0, 0, 460, 460, disk.get(), rgb(255, 255, 255)));
  list.addQuad(image(0, 0, 180, 180, nullptr, rgb(51, 51, 51), 45));
  const Image frame = draw(list);
  EXPECT_EQ(gl().renderer->lastFrame().drawCalls, 2);  // the disks share a batch, the icon has none
  EXPECT_TRUE(near(frame, pxX(0), pxY(0), 51, 51, 51));
  EXPECT_TRUE(near(frame, pxX(0), pxY(300), 242, 156, 56));
  EXPECT_TRUE(near(frame, pxX(0), pxY(180), 255, 255, 255));
  EXPECT_TRUE(near(frame, 2, 2, 250, 240, 225));
  EXPECT_TRUE(matchesReference(frame, "button_breath"));
}

TEST(Render, RadialFillAt0_3SweepsClockwiseFromTheTop) {
  SW_REQUIRE_GL();
  auto disk = diskTexture(128);
  DrawList list;
  list.beginPass(canvasProjection(kW, kH), rgb(255, 255, 255));
  list.addQuad(image(0, 0, 1000, 1000, disk.get(), rgb(220, 220, 220)));
  Quad fill = image(0, 0, 1000, 1000, disk.get(), rgb(40, 120, 200));
  fill.radialFill = true;
  fill.fillAmount = 0.3f;
  list.addQuad(fill);
  const Image frame = draw(list);
  // Angles clockwise from the top; 0.3 of a turn is 108 degrees.
  struct Probe {
    float degrees;
    bool filled;
  } probes[] = {{20, true}, {60, true}, {100, true}, {118, false}, {180, false}, {270, false}, {340, false}};
  for (const auto& p : probes) {
    const float a = p.degrees * kDegToRad;
    const int x = pxX(350 * std::sin(a)), y = pxY(350 * std::cos(a));
    if (p.filled) {
      EXPECT_TRUE(near(frame, x, y, 40, 120, 200)) << p.degrees;
    } else {
      EXPECT_TRUE(near(frame, x, y, 220, 220, 220)) << p.degrees;
    }
  }
  EXPECT_TRUE(matchesReference(frame, "radial_fill_0_3"));
}

TEST(Render, RadialFillOriginsAndSenses) {
  SW_REQUIRE_GL();
  struct Case {
    FillOrigin origin;
    bool clockwise;
    // A point (canvas units) just past the origin in the sweep's sense: filled at 0.1, empty at 0.
    float x, y;
  } cases[] = {
      {FillOrigin::Top, true, 150, 350},    {FillOrigin::Top, false, -150, 350},
      {FillOrigin::Right, true, 350, -150}, {FillOrigin::Bottom, true, -150, -350},
      {FillOrigin::Left, true, -350, 150},  {FillOrigin::Left, false, -350, -150},
  };
  for (const auto& c : cases) {
    for (float amount : {0.0f, 0.1f}) {
      DrawList list;
      list.beginPass(canvasProjection(kW, kH), rgb(255, 255, 255));
      Quad fill = image(0, 0, 1000, 1000, nullptr, rgb(0, 0, 0));
      fill.radialFill = true;
      fill.fillAmount = amount;
      fill.fillOrigin = c.origin;
      fill.fillClockwise = c.clockwise;
      list.addQuad(fill);
      const Image frame = draw(list);
      const int v = amount > 0 ? 0 : 255;
      EXPECT_TRUE(near(frame, pxX(c.x), pxY(c.y), v, v, v))
          << "origin " << int(c.origin) << (c.clockwise ? " clockwise" : " counter-clockwise") << " at "
          << amount;
    }
  }
}

TEST(Render, ColourFadeMultipliesImageAndMaterialColours) {
  SW_REQUIRE_GL();
  DrawList list;
  list.beginPass(canvasProjection(kW, kH), rgb(255, 255, 255));
  // A theme colour fading out in three steps, then image colour times material colour.
  const float alphas[] = {0.75f, 0.5f, 0.25f};
  for (int i = 0; i < 3; ++i)
    list.addQuad(image(0, 800 - i * 500.0f, 1200, 400, nullptr, rgb(200, 60, 100, alphas[i])));
  list.addQuad(image(0, -900, 1200, 400, nullptr, rgb(255, 128, 255) * rgb(128, 255, 255, 0.5f)));
  const Image frame = draw(list);
  for (int i = 0; i < 3; ++i) {
    const float a = alphas[i];
    EXPECT_TRUE(near(frame, pxX(0), pxY(800 - i * 500.0f), int(255 + (200 - 255) * a),
                     int(255 + (60 - 255) * a), int(255 + (100 - 255) * a), 3))
        << a;
  }
  EXPECT_TRUE(near(frame, pxX(0), pxY(-900), 191, 191, 255, 3));
  EXPECT_TRUE(matchesReference(frame, "colour_fade"));
}

// A checkerboard under the lens; counts the colour changes along the middle row.
struct LensFrame {
  Image frame;
  int changes = 0;
};
LensFrame lens(float amount) {
  const uint8_t a[3] = {30, 30, 30}, b[3] = {240, 240, 240};
  static auto checker = testing::checkerTexture(240, 12, a, b);
  DrawList list;
  list.beginPass(canvasProjection(kW, kH), rgb(0, 0, 0));
  list.addQuad(image(0, 0, kCanvasReferenceWidth, kUnitsHigh, checker.get(), Color::white()));
  list.distortion = amount;
  LensFrame out{draw(list)};
  bool dark = testing::pixel(out.frame, 0, kH / 2)[0] < 128;
  for (int x = 1; x < kW; ++x) {
    const bool d = testing::pixel(out.frame, x, kH / 2)[0] < 128;
    out.changes += d != dark;
    dark = d;
  }
  return out;
}

TEST(Render, DistortionRestsGentlyAndBulgesObviously) {
  SW_REQUIRE_GL();
  const LensFrame flat = lens(0), rest = lens(0.5f), bulge = lens(0.96f);
  EXPECT_EQ(gl().renderer->lastFrame().drawCalls, 2);  // the scene and the post pass
  EXPECT_GE(rest.changes, flat.changes - 2);
  EXPECT_LE(bulge.changes, flat.changes - 3);
  // The corners stay where they are at any amount.
  for (const auto* f : {&rest.frame, &bulge.frame}) {
    EXPECT_TRUE(near(*f, 1, 1, testing::pixel(flat.frame, 1, 1)[0], testing::pixel(flat.frame, 1, 1)[1],
                     testing::pixel(flat.frame, 1, 1)[2], 40));
  }
  EXPECT_TRUE(matchesReference(rest.frame, "distortion_0_5"));
  EXPECT_TRUE(matchesReference(bulge.frame, "distortion_0_96"));
}

TEST(Render, WorldSpriteQuadUnderAPerspectiveCamera) {
  SW_REQUIRE_GL();
  const uint8_t a[3] = {200, 40, 40}, b[3] = {250, 210, 60};
  auto atlas = testing::checkerTexture(64, 4, a, b);
  DrawList list;
  list.beginPass(canvasProjection(kW, kH), rgb(120, 190, 230));
  // A sprite quad 4 units wide, turned 35 degrees about y, 10 units in front of a 60-degree camera; its
  // picture is the bottom-left quarter of the atlas (two by two cells).
  const Mat4 camera = Mat4::perspective(60, float(kW) / kH, 0.3f, 100);
  list.beginPass(camera);
  const Mat4 model = Mat4::trs({0, 0, -10}, Quat::fromAxisAngle({0, 1, 0}, 35), {1, 1, 1});
  const std::vector<Vec3> pos = {{-2, -2, 0}, {2, 2, 0}, {2, -2, 0}, {-2, 2, 0}};
  const std::vector<Vec2> uv = {{0, 0}, {0.5f, 0.5f}, {0.5f, 0}, {0, 0.5f}};
  const std::vector<uint32_t> tri = {0, 1, 2, 0, 3, 1};
  list.addMesh(pos, uv, tri, model, Color::white(), atlas.get());
  const Image frame = draw(list);
  EXPECT_EQ(gl().renderer->lastFrame().passes, 2);
  EXPECT_TRUE(near(frame, 2, 2, 120, 190, 230));
  EXPECT_TRUE(near(frame, kW / 2, 4, 120, 190, 230));
  // Bottom-left quarter of a 4x4 checker: the top-left of the picture is cell (0, 2), the first colour.
  const Vec3 topLeft = (camera * model).transformPoint({-1, 1, 0});
  EXPECT_TRUE(near(frame, int((topLeft.x + 1) / 2 * kW), int((1 - topLeft.y) / 2 * kH), 200, 40, 40));
  const Vec3 topRight = (camera * model).transformPoint({1, 1, 0});
  EXPECT_TRUE(near(frame, int((topRight.x + 1) / 2 * kW), int((1 - topRight.y) / 2 * kH), 250, 210, 60));
  EXPECT_TRUE(matchesReference(frame, "world_sprite"));
}

TEST(Render, ChangedPixelsAreUploadedAgainAndEmptyTexturesDrawNothing) {
  SW_REQUIRE_GL();
  Texture tex(2, 2);
  auto fillWith = [&](uint8_t r, uint8_t g, uint8_t b) {
    auto& px = tex.editPixels();
    for (size_t i = 0; i < px.size(); i += 4) px[i] = r, px[i + 1] = g, px[i + 2] = b, px[i + 3] = 255;
  };
  Texture empty;
  auto frameWith = [&](const Texture* t) {
    DrawList list;
    list.beginPass(canvasProjection(kW, kH), rgb(255, 255, 255));
    list.addQuad(image(0, 0, 800, 800, t, Color::white()));
    return draw(list);
  };
  fillWith(255, 0, 0);
  EXPECT_TRUE(near(frameWith(&tex), kW / 2, kH / 2, 255, 0, 0));
  EXPECT_EQ(gl().renderer->lastFrame().textureUploads, 1);
  EXPECT_TRUE(near(frameWith(&tex), kW / 2, kH / 2, 255, 0, 0));
  EXPECT_EQ(gl().renderer->lastFrame().textureUploads, 0);
  fillWith(0, 255, 0);
  EXPECT_TRUE(near(frameWith(&tex), kW / 2, kH / 2, 0, 255, 0));
  tex.setPixels(1, 1, {0, 0, 255, 255});
  EXPECT_TRUE(near(frameWith(&tex), kW / 2, kH / 2, 0, 0, 255));
  EXPECT_TRUE(near(frameWith(&empty), kW / 2, kH / 2, 255, 255, 255));
  // Pixels shorter than the size claims are not read.
  Texture lying;
  lying.setPixels(64, 64, std::vector<uint8_t>(16, 0));
  EXPECT_TRUE(near(frameWith(&lying), kW / 2, kH / 2, 255, 255, 255));
}

// A clip rectangle scissors what is drawn within it, and the next unclipped batch draws everywhere again.
TEST(Render, ClippedBatchesStayInsideTheirRectangle) {
  SW_REQUIRE_GL();
  DrawList list;
  list.beginPass(canvasProjection(kW, kH), rgb(255, 255, 255));
  // A viewport of x -400..400, y -300..300 (pixels 28..80 by 77..115 of the frame).
  list.setClip(ClipRect{-400, -300, 400, 300});
  list.addQuad(image(0, 0, 1400, 2000, nullptr, rgb(40, 120, 200)));
  list.setClip(std::nullopt);
  list.addQuad(image(0, -1000, 200, 200, nullptr, rgb(200, 40, 40)));
  const Image frame = draw(list);
  EXPECT_TRUE(near(frame, pxX(0), pxY(0), 40, 120, 200));
  EXPECT_TRUE(near(frame, pxX(-380), pxY(280), 40, 120, 200));
  for (auto [x, y] : {std::pair{-420.0f, 0.0f}, {420, 0}, {0, 320}, {0, -320}, {-600, 900}})
    EXPECT_TRUE(near(frame, pxX(x), pxY(y), 255, 255, 255)) << x << ", " << y;
  EXPECT_TRUE(near(frame, pxX(0), pxY(-1000), 200, 40, 40));
}

// Transparent texels carry any colour in content files; scaled up, it must not bleed into the edges.
TEST(Render, FilteredEdgesDoNotBleedTheColourOfTransparentTexels) {
  SW_REQUIRE_GL();
  struct Case {
    const char* name;
    uint8_t shape, hidden;  // grey level of the opaque texels and of the transparent ones
  } cases[] = {{"white shape, black transparent texels, white page", 255, 0},
               {"black shape, white transparent texels, black page", 0, 255}};
  for (const auto& c : cases) {
    Texture tex(4, 4);
    auto& px = tex.editPixels();
    for (int i = 0; i < 16; ++i) {
      const bool inside = i == 5 || i == 6 || i == 9 || i == 10;
      uint8_t* p = &px[size_t(i) * 4];
      p[0] = p[1] = p[2] = inside ? c.shape : c.hidden;
      p[3] = inside ? 255 : 0;
    }
    DrawList list;
    list.beginPass(canvasProjection(kW, kH), rgb(c.shape, c.shape, c.shape));
    list.addQuad(image(0, 0, 1400, 1400, &tex, Color::white()));
    const Image frame = draw(list);
    int worst = 0;
    for (size_t i = 0; i < frame.rgba.size(); i += 4)
      worst = std::max(worst, std::abs(frame.rgba[i] - c.shape));
    EXPECT_LE(worst, 5) << c.name;
  }
}

TEST(Render, DrawsTheActiveSceneAtTheRenderPhaseAndTakesScreenshots) {
  SW_REQUIRE_GL();
  Engine engine;
  engine.registerScene(0, "test", [](Scene& s) { s.createNode("thing"); });
  engine.loadScene(0);
  auto* renderer = engine.addSystem(std::make_unique<Renderer>(*gl().window));
  int collected = 0;
  renderer->setCollector([&](Scene& scene, DrawList& list, int w, int h) {
    ++collected;
    EXPECT_NE(scene.find("thing"), nullptr);
    list.beginPass(canvasProjection(w, h), rgb(10, 200, 30));
  });
  engine.frame(1.0 / 60);
  EXPECT_EQ(collected, 1);
  const Image frame = renderer->readFrame();
  ASSERT_EQ(frame.width, gl().window->width());
  EXPECT_TRUE(near(frame, 0, 0, 10, 200, 30));
  const std::string path = std::string(STORYWALL_BINARY_DIR) + "/render-screenshot-test.png";
  ASSERT_TRUE(renderer->screenshot(path));
  auto shot = image::readImageFile(path);
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->width, frame.width);
  EXPECT_EQ(shot->rgba, frame.rgba);
}

// An opaque picture over the whole screen hides what is under it: that is not drawn at all; a picture with
// one texel not quite opaque hides nothing.
TEST(Render, WhatAnOpaqueFullScreenPictureHidesIsNotDrawn) {
  SW_REQUIRE_GL();
  auto blue = [](uint8_t firstAlpha) {
    auto t = std::make_shared<Texture>(4, 4);
    for (size_t i = 0; i < t->editPixels().size(); i += 4) {
      uint8_t* p = &t->editPixels()[i];
      p[0] = 20, p[1] = 40, p[2] = 200, p[3] = i == 0 ? firstAlpha : 255;
    }
    return t;
  };
  auto opaque = blue(255), nearly = blue(254);
  const float halfHeight = kUnitsHigh / 2, halfWidth = kCanvasReferenceWidth / 2;
  auto frame = [&](const Texture* cover, float coverAlpha) {
    DrawList list;
    list.beginPass(canvasProjection(kW, kH), rgb(250, 240, 225));
    list.addQuad(image(0, 0, 800, 800, nullptr, rgb(255, 0, 0)));
    list.addQuad(image(0, 0, 2 * halfWidth, 2 * halfHeight, cover, rgb(255, 255, 255, coverAlpha)));
    list.addQuad(image(0, 0, 200, 200, nullptr, rgb(0, 0, 0)));
    gl().renderer->setCountPixels(true);
    Image shot = draw(list);
    gl().renderer->setCountPixels(false);
    return std::pair{shot, gl().renderer->lastFrame().pixelsShaded / (kW * kH)};
  };
  auto [hidden, hiddenScreens] = frame(opaque.get(), 1);
  EXPECT_TRUE(near(hidden, 5, 5, 20, 40, 200));
  EXPECT_TRUE(near(hidden, kW / 2, kH / 2, 0, 0, 0));
  // The cover and the black square: the red square under the cover is left out.
  EXPECT_NEAR(hiddenScreens, 1.0 + 200.0 * 200.0 / (2 * halfWidth * 2 * halfHeight), 0.02);
  for (auto [cover, alpha, why] : {std::tuple{nearly.get(), 1.0f, "a texel not opaque"},
                                   std::tuple{opaque.get(), 0.99f, "the colour not opaque"}}) {
    auto [shot, screens] = frame(cover, alpha);
    EXPECT_GT(screens, hiddenScreens + 0.1) << why << ": the red square is drawn";
  }
}

// Slow motion alone, untouched, is drawn at the ambient rate; a touch, a frame that asks for the full rate
// and a new make-up are drawn at once.
TEST(Render, AmbientMotionUntouchedIsDrawnLessOften) {
  SW_REQUIRE_GL();
  Engine engine;
  engine.registerScene(0, "test", [](Scene& s) { s.createNode("thing"); });
  engine.loadScene(0);
  auto& input = input::InputSystem::of(engine);
  auto* renderer = engine.addSystem(std::make_unique<Renderer>(*gl().window));
  bool fullRate = false, another = false;
  renderer->setCollector([&](Scene&, DrawList& list, int w, int h) {
    list.beginPass(canvasProjection(w, h), rgb(10, 200, 30));
    // A square drifting a little every frame.
    const float x = float(engine.frameCount() % 600);
    list.addQuad(Quad::rect(x - 300, -100, x - 200, 0));
    if (another) list.addQuad(Quad::rect(0, 200, 100, 300));
    if (fullRate) engine.keepFullFrameRate();
  });
  auto drawnOver = [&](int frames) {
    const uint64_t before = renderer->framesDrawn();
    for (int i = 0; i < frames; ++i) engine.frame(1.0 / 60);
    return int(renderer->framesDrawn() - before);
  };
  EXPECT_EQ(drawnOver(120), 120) << "the first two seconds, as if just touched";
  EXPECT_EQ(drawnOver(120), 60) << "then 30 a second";
  input.pointerDown(0, 10, 10);
  EXPECT_EQ(drawnOver(60), 60) << "a finger down";
  input.pointerUp(0, 10, 10);
  EXPECT_EQ(drawnOver(120), 120) << "two seconds after the touch";
  fullRate = true;
  EXPECT_EQ(drawnOver(60), 60) << "asked for the full rate";
  fullRate = false;
  EXPECT_EQ(drawnOver(60), 30);
  // Just after a drawn frame: the next one of ambient motion would wait.
  while (!renderer->frameDrawn()) engine.frame(1.0 / 60);
  another = true;
  engine.frame(1.0 / 60);
  EXPECT_TRUE(renderer->frameDrawn()) << "a new make-up is drawn at once";
  drawnOver(600);
  EXPECT_EQ(drawnOver(60), 20) << "untouched for ten seconds: 20 a second";
}

// Layers that stay still (a page's background and the paper on it) are drawn once into a layer of their
// own and copied from it under what moves; a change in one of them draws them again.
TEST(Render, StillLayersAreDrawnOnceAndAgainWhenOneChanges) {
  SW_REQUIRE_GL();
  Engine engine;
  engine.registerScene(0, "test", [](Scene& s) { s.createNode("thing"); });
  engine.loadScene(0);
  auto* renderer = engine.addSystem(std::make_unique<Renderer>(*gl().window));
  renderer->setAmbientRate({0, 0, 0, 0});
  renderer->setCountPixels(true);
  auto disk = diskTexture(64);
  Color paper = rgb(250, 250, 240);
  const float halfHeight = kUnitsHigh / 2, halfWidth = kCanvasReferenceWidth / 2;
  auto build = [&](DrawList& list, int w, int h) {
    list.beginPass(canvasProjection(w, h), rgb(10, 20, 30));
    list.addQuad(image(0, 0, 2 * halfWidth, 2 * halfHeight, disk.get(), rgb(40, 120, 200)));
    list.addQuad(image(0, 0, 1300, 2400, nullptr, paper));
    // A disk drifting a little every frame (a batch of its own: another texture than the paper's).
    const float x = float(engine.frameCount() % 100) * 4;
    list.addQuad(image(x - 200, 300, 100, 100, disk.get(), rgb(200, 30, 30)));
  };
  renderer->setCollector([&](Scene&, DrawList& list, int w, int h) { build(list, w, h); });
  auto step = [&](int frames) {
    for (int i = 0; i < frames; ++i) engine.frame(1.0 / 60);
    return renderer->lastFrame();
  };
  const FrameStats early = step(10);
  const FrameStats still = step(40);
  const double screen = double(kW) * kH;
  // Copied from the layer (the square's rectangle) besides the frame into the window; the background and
  // the paper under the square are no longer shaded.
  EXPECT_GT(still.pixelsCopied, early.pixelsCopied);
  EXPECT_LT(still.pixelsShaded, early.pixelsShaded / 2);
  EXPECT_LT(still.pixelsShaded, 0.02 * screen);
  paper = rgb(230, 250, 230);
  step(1);
  const Image changed = renderer->readFrame();
  EXPECT_TRUE(near(changed, pxX(0), pxY(-800), 230, 250, 230, 1));
  // The same picture as the frame drawn whole.
  step(40);
  const Image kept = renderer->readFrame();
  DrawList list;
  build(list, kW, kH);
  renderer->render(list);
  const Image whole = renderer->readFrame();
  ASSERT_EQ(kept.rgba.size(), whole.rgba.size());
  EXPECT_TRUE(kept.rgba == whole.rgba);
}

// A page as the scenes build it: a camera with world sprites, a canvas it carries (button, label, a
// half-filled loader) at the resting lens, and an overlay canvas the lens leaves alone.
TEST(Render, UiModelPageThroughTheMainCamera) {
  SW_REQUIRE_GL();
  ASSERT_TRUE(text::TextEngine::shared().addFontFile(
      "Quicksand", "/usr/share/fonts/truetype/quicksand/Quicksand-Bold.ttf"));
  Engine engine;
  input::InputSystem::of(engine).setScreenSize(kW, kH);
  auto disk = diskTexture(128);
  auto diskSprite = ui::Sprite::fromTexture(disk, 64);
  engine.registerScene(0, "page", [&](Scene& s) {
    Node* camNode = s.createNode("Main Camera");
    camNode->setLocalPosition({0, 0, -10});
    auto* cam = camNode->addComponent<ui::Camera>();
    cam->orthographic = true;
    cam->clearColor = rgb(250, 240, 225);
    Node* blob = s.createNode("blob");
    blob->setLocalPosition({-1.5f, 3, 0});
    auto* sr = blob->addComponent<ui::SpriteRenderer>();
    sr->sprite = diskSprite;
    sr->color = rgb(120, 200, 160);
    scenes::PageBuilder b(s);
    auto canvas = b.canvas("Canvas").camera(cam);
    auto button =
        b.image("button", canvas).sprite(diskSprite).color(rgb(242, 156, 56)).size(700, 700).at(0, -300);
    b.text("label", button, "Lire")
        .font("Quicksand")
        .fontSize(220)
        .align(ui::TextAlignment::Center)
        .color(rgb(51, 51, 51))
        .size(700, 300);
    b.image("loader", canvas)
        .sprite(diskSprite)
        .color(rgb(40, 120, 200))
        .radialFill(0.5f)
        .size(500, 500)
        .at(0, 700);
    auto overlay = b.canvas("Overlay").sortingOrder(10);
    b.image("bar", overlay).color(rgb(51, 51, 51)).size(1536, 100).at(0, -1250);
  });
  engine.loadScene(0);
  auto* renderer = engine.addSystem(std::make_unique<Renderer>(*gl().window));
  engine.frame(1.0 / 60);
  const Image frame = renderer->readFrame();
  ASSERT_EQ(frame.width, kW);
  ASSERT_EQ(frame.height, kH);
  // Camera, canvas and overlay passes; the blob, the button's disk, the loader (the same picture, but a
  // radial fill draws with its own shader), the glyphs, the bar; the resting lens bends the geometry, no
  // pass of its own.
  EXPECT_EQ(renderer->lastFrame().passes, 3);
  EXPECT_EQ(renderer->lastFrame().drawCalls, 5);
  EXPECT_TRUE(near(frame, kW / 2, pxY(-1250), 51, 51, 51));
  EXPECT_TRUE(near(frame, pxX(-200), pxY(-300), 242, 156, 56, 12));
  EXPECT_TRUE(matchesReference(frame, "ui_page"));
}

// Soft shapes of a blob layer melt into one surface: where two shapes nearly touch, their summed field
// crosses the threshold between them; the surface has the layer's colour, a dark rim, and a mask clips it.
TEST(Render, BlobLayerMeltsSoftShapesIntoOneMaskedSurface) {
  SW_REQUIRE_GL();
  Engine engine;
  input::InputSystem::of(engine).setScreenSize(kW, kH);
  auto soft = ui::Sprite::fromTexture(testing::softDiskTexture(64));
  // The mask: the left half opaque.
  auto maskTex = std::make_shared<Texture>(2, 1);
  maskTex->setPixels(2, 1, {255, 255, 255, 255, 0, 0, 0, 0});
  maskTex->smooth = false;
  auto mask = ui::Sprite::fromTexture(maskTex);
  ui::BlobLayer* layer = nullptr;
  engine.registerScene(0, "blobs", [&](Scene& s) {
    Node* canvasNode = s.createNode("Canvas");
    canvasNode->addComponent<ui::Canvas>();
    canvasNode->addComponent<ui::RectTransform>();
    Node* bg = s.createNode("bg", canvasNode);
    ui::rectOf(*bg).setSizeDelta({1536, 2800});
    bg->addComponent<ui::Image>()->color = rgb(250, 240, 225);
    Node* layerNode = s.createNode("layer", canvasNode);
    ui::rectOf(*layerNode).setSizeDelta({1536, 1536});
    layer = layerNode->addComponent<ui::BlobLayer>();
    layer->color = rgb(242, 156, 56);
    layer->threshold = 0.5f;
    layer->outlineWidth = 40;
    layer->outlineColor = rgb(51, 51, 51);
    // Two shapes 700 wide whose centres are 400 apart: alone each reaches the threshold 190 from its
    // centre, together they cover the gap.
    for (float x : {-200.0f, 200.0f}) {
      Node* n = s.createNode("shape", layerNode);
      ui::rectOf(*n).setSizeDelta({700, 700});
      n->setLocalPosition({x, 0, 0});
      n->addComponent<ui::Image>()->sprite = soft;
    }
  });
  engine.loadScene(0);
  auto* renderer = engine.addSystem(std::make_unique<Renderer>(*gl().window));
  engine.frame(1.0 / 60);
  Image frame = renderer->readFrame();
  EXPECT_TRUE(near(frame, pxX(0), pxY(0), 242, 156, 56, 12));
  EXPECT_TRUE(near(frame, pxX(-200), pxY(0), 242, 156, 56, 12));
  EXPECT_TRUE(near(frame, pxX(0), pxY(600), 250, 240, 225));
  EXPECT_TRUE(near(frame, pxX(-700), pxY(0), 250, 240, 225));
  // The rim along the top edge of the left shape.
  bool rim = false;
  for (int y = pxY(400); y < pxY(0); ++y) rim = rim || near(frame, pxX(-200), y, 51, 51, 51, 30);
  EXPECT_TRUE(rim);
  EXPECT_TRUE(matchesReference(frame, "blob_layer"));

  // Masked: the right half of the layer's rectangle shows the page.
  layer->mask = mask;
  engine.frame(1.0 / 60);
  frame = renderer->readFrame();
  EXPECT_TRUE(near(frame, pxX(-200), pxY(0), 242, 156, 56, 12));
  EXPECT_TRUE(near(frame, pxX(200), pxY(0), 250, 240, 225));
  // Faded out with its colour's alpha.
  layer->color.a = 0;
  engine.frame(1.0 / 60);
  EXPECT_TRUE(near(renderer->readFrame(), pxX(0), pxY(0), 250, 240, 225));
}

// A picture nothing reads back (gpuOnly) keeps its pixels only on the GPU once drawn, and is drawn the same
// from there on; new pixels are uploaded again; a shape that first showed as a plain picture still melts
// into the same blob surface (its field is read back from the GPU).
TEST(Render, APictureNothingReadsBackLivesOnTheGpuOnceDrawn) {
  SW_REQUIRE_GL();
  auto solid = [](Texture& t, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> px(16);
    for (size_t i = 0; i < px.size(); i += 4) px[i] = r, px[i + 1] = g, px[i + 2] = b, px[i + 3] = 255;
    t.setPixels(2, 2, std::move(px));
  };
  Texture picture, atlas;
  picture.gpuOnly = true;
  solid(picture, 220, 40, 40);
  solid(atlas, 40, 200, 60);
  auto frameWith = [&] {
    DrawList list;
    list.beginPass(canvasProjection(kW, kH), rgb(255, 255, 255));
    list.addQuad(image(-300, 0, 400, 400, &picture, Color::white()));
    list.addQuad(image(300, 0, 400, 400, &atlas, Color::white()));
    return draw(list);
  };
  for (int round = 0; round < 2; ++round) {
    Image frame = frameWith();
    EXPECT_TRUE(near(frame, pxX(-300), pxY(0), 220, 40, 40)) << round;
    EXPECT_TRUE(near(frame, pxX(300), pxY(0), 40, 200, 60)) << round;
    EXPECT_TRUE(picture.pixelsDropped() && picture.pixels().empty()) << round;
    EXPECT_EQ(picture.width(), 2);
    EXPECT_EQ(atlas.pixels().size(), 16u) << "a texture that may be read back keeps its pixels";
  }
  EXPECT_EQ(gl().renderer->lastFrame().textureUploads, 0);
  solid(picture, 40, 40, 220);
  EXPECT_FALSE(picture.pixelsDropped());
  EXPECT_TRUE(near(frameWith(), pxX(-300), pxY(0), 40, 40, 220));
  EXPECT_TRUE(picture.pixelsDropped());

  // The same blob layer over shapes whose picture is fresh, and over one drawn plain the frame before.
  auto surface = [](bool drawnPlainFirst) {
    Engine engine;
    input::InputSystem::of(engine).setScreenSize(kW, kH);
    auto soft = testing::softDiskTexture(64);
    soft->gpuOnly = true;
    auto sprite = ui::Sprite::fromTexture(soft);
    Node* plain = nullptr;
    Node* layerNode = nullptr;
    engine.registerScene(0, "blobs", [&](Scene& s) {
      Node* canvasNode = s.createNode("Canvas");
      canvasNode->addComponent<ui::Canvas>();
      canvasNode->addComponent<ui::RectTransform>();
      plain = s.createNode("plain", canvasNode);
      ui::rectOf(*plain).setSizeDelta({400, 400});
      plain->addComponent<ui::Image>()->sprite = sprite;
      layerNode = s.createNode("layer", canvasNode);
      ui::rectOf(*layerNode).setSizeDelta({1536, 1536});
      auto* layer = layerNode->addComponent<ui::BlobLayer>();
      layer->color = rgb(242, 156, 56);
      layer->threshold = 0.5f;
      for (float x : {-200.0f, 200.0f}) {
        Node* n = s.createNode("shape", layerNode);
        ui::rectOf(*n).setSizeDelta({700, 700});
        n->setLocalPosition({x, 0, 0});
        n->addComponent<ui::Image>()->sprite = sprite;
      }
    });
    engine.loadScene(0);
    auto* renderer = engine.addSystem(std::make_unique<Renderer>(*gl().window));
    if (drawnPlainFirst) {
      layerNode->setActive(false);
      engine.frame(1.0 / 60);
      EXPECT_TRUE(soft->pixelsDropped());
      layerNode->setActive(true);
    }
    plain->setActive(false);
    engine.frame(1.0 / 60);
    EXPECT_TRUE(soft->pixelsDropped()) << "dropped once the field is made too";
    return renderer->readFrame();
  };
  const Image fresh = surface(false), readBack = surface(true);
  ASSERT_EQ(fresh.rgba.size(), readBack.rgba.size());
  int worst = 0;
  for (size_t i = 0; i < fresh.rgba.size(); ++i)
    worst = std::max(worst, std::abs(fresh.rgba[i] - readBack.rgba[i]));
  EXPECT_LE(worst, 3);
  EXPECT_TRUE(near(readBack, pxX(0), pxY(0), 242, 156, 56, 12));
}

// A quad mesh under a canvas is drawn in canvas units at its place in the hierarchy (over the gradient
// before it, under the image after it); its material's main texture may change every frame, and each
// picture is uploaded once.
TEST(Render, CanvasQuadMeshSwapsItsTextureWithoutUploadingAgain) {
  SW_REQUIRE_GL();
  Engine engine;
  input::InputSystem::of(engine).setScreenSize(kW, kH);
  auto solid = [](uint8_t r, uint8_t g, uint8_t b) {
    auto t = std::make_shared<Texture>(2, 2);
    auto& px = t->editPixels();
    for (size_t i = 0; i < px.size(); i += 4) px[i] = r, px[i + 1] = g, px[i + 2] = b, px[i + 3] = 255;
    return t;
  };
  auto red = solid(220, 40, 40), green = solid(40, 200, 60);
  ui::MeshRenderer* quad = nullptr;
  engine.registerScene(0, "quad", [&](Scene& s) {
    Node* canvasNode = s.createNode("Canvas");
    canvasNode->addComponent<ui::Canvas>();
    canvasNode->addComponent<ui::RectTransform>();
    Node* bg = s.createNode("gradient", canvasNode);
    ui::rectOf(*bg).setSizeDelta({1536, 2800});
    auto* g = bg->addComponent<ui::GradientImage>();
    g->from = rgb(250, 226, 236);
    g->to = rgb(217, 236, 251);
    Node* q = s.createNode("sheet", canvasNode);
    q->setLocalPosition({-200, 300, -75});
    q->setLocalScale({600, 600, 1});
    quad = q->addComponent<ui::MeshRenderer>();
    quad->mesh = std::make_shared<ui::Mesh>();
    quad->mesh->vertices = {{-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}};
    quad->mesh->uv = {{0, 0}, {1, 1}, {1, 0}, {0, 1}};
    quad->mesh->triangles = {0, 1, 2, 0, 3, 1};
    quad->material = ui::Material::create(nullptr);
    quad->material->mainTexture = red;
    Node* over = s.createNode("over", canvasNode);
    ui::rectOf(*over).setSizeDelta({200, 200});
    over->setLocalPosition({100, 600, 0});
    over->addComponent<ui::Image>()->color = rgb(51, 51, 51);
  });
  engine.loadScene(0);
  auto* renderer = engine.addSystem(std::make_unique<Renderer>(*gl().window));
  engine.frame(1.0 / 60);
  Image frame = renderer->readFrame();
  // 600 units wide around (-200, 300): inside at -450, outside at -550.
  EXPECT_TRUE(near(frame, pxX(-450), pxY(300), 220, 40, 40));
  EXPECT_FALSE(near(frame, pxX(-550), pxY(300), 220, 40, 40, 40));
  EXPECT_TRUE(near(frame, pxX(50), pxY(550), 51, 51, 51));
  // The gradient runs from its colour at the bottom to the other at the top.
  EXPECT_TRUE(near(frame, pxX(0), 1, 217, 236, 251, 8));
  EXPECT_TRUE(near(frame, pxX(0), kH - 2, 250, 226, 236, 8));
  EXPECT_TRUE(matchesReference(frame, "canvas_quad"));
  int uploads = 0;
  for (int i = 0; i < 6; ++i) {
    quad->material->mainTexture = i % 2 ? red : green;
    engine.frame(1.0 / 60);
    uploads += renderer->lastFrame().textureUploads;
    EXPECT_TRUE(
        near(renderer->readFrame(), pxX(-200), pxY(300), i % 2 ? 220 : 40, i % 2 ? 40 : 200, i % 2 ? 40 : 60))
        << i;
  }
  // Green once; red and the gradient's plain colour were uploaded in the first frame.
  EXPECT_EQ(uploads, 1);
}

// A slow gradient (four grey levels over the whole height) is dithered: a row mixes the two levels around
// its value instead of showing one flat band, and keeps its mean.
TEST(Render, GradientsAreDitheredAcrossTheirBands) {
  SW_REQUIRE_GL();
  DrawList list;
  list.beginPass(canvasProjection(kW, kH), rgb(0, 0, 0));
  Quad q = Quad::rect(-kCanvasReferenceWidth / 2, -kUnitsHigh / 2, kCanvasReferenceWidth / 2, kUnitsHigh / 2);
  q.cornerColors = true;
  q.colors[0] = q.colors[1] = rgb(100, 100, 100);
  q.colors[2] = q.colors[3] = rgb(104, 104, 104);
  list.addQuad(q);
  const Image frame = draw(list);
  int mixed = 0;
  for (int y = 10; y < kH - 10; y += 7) {
    int lo = 255, hi = 0;
    double sum = 0;
    for (int x = 0; x < kW; ++x) {
      const int v = testing::pixel(frame, x, y)[1];
      lo = std::min(lo, v);
      hi = std::max(hi, v);
      sum += v;
    }
    EXPECT_LE(hi - lo, 1) << "row " << y;
    const double expected = 104 - 4.0 * (y + 0.5) / kH;
    EXPECT_NEAR(sum / kW, expected, 0.6) << "row " << y;
    mixed += hi > lo;
  }
  EXPECT_GT(mixed, 20);
}

// Gradients lying over each other (a ramp and a glow over it) are drawn at half resolution and laid over
// the frame: the same colours, a quarter of their pixels shaded (and the frame's once to lay them over),
// while what is drawn over them keeps its sharp edges. One gradient alone is drawn as it is.
TEST(Render, SoftLayersAreDrawnAtHalfResolutionTheRestStaysSharp) {
  SW_REQUIRE_GL();
  auto gradients = [](int w, int h, bool glow) {
    const float unitsHigh = kCanvasReferenceWidth * float(h) / float(w);
    DrawList list;
    list.beginPass(canvasProjection(w, h), rgb(0, 0, 0));
    Quad ramp =
        Quad::rect(-kCanvasReferenceWidth / 2, -unitsHigh / 2, kCanvasReferenceWidth / 2, unitsHigh / 2);
    ramp.cornerColors = true;
    ramp.colors[0] = ramp.colors[3] = rgb(0, 40, 0);
    ramp.colors[1] = ramp.colors[2] = rgb(216, 40, 0);
    list.addQuad(ramp);
    if (glow) {
      for (Color& c : ramp.colors) c = rgb(255, 255, 255, 0.25f);
      list.addQuad(ramp);
    }
    // A white square from the centre to the right, its edges on pixel boundaries at 1080 px across.
    Quad square = Quad::rect(0, -384, 384, 0);
    square.color = rgb(255, 255, 255);
    list.addQuad(square);
    gl().renderer->setCountPixels(true);
    gl().renderer->render(list, w, h);
    gl().renderer->setCountPixels(false);
    return gl().renderer->lastFrame().pixelsShaded / (double(w) * h);
  };
  constexpr int w = 1080, h = 1920;
  const double square = 270.0 * 270.0 / (w * h);
  EXPECT_NEAR(gradients(w, h, true), 2.0 / 4 + 1 + square, 0.01);
  const Image frame = gl().renderer->readFrame();
  ASSERT_EQ(frame.width, w);
  for (int x : {10, 200, 539, 811, 1070}) {
    const uint8_t* p = testing::pixel(frame, x, 300);
    EXPECT_NEAR(p[0], 216.0 * (x + 0.5) / w * 0.75 + 255 * 0.25, 1.6) << x;
    EXPECT_NEAR(p[1], 40 * 0.75 + 255 * 0.25, 1) << x;
  }
  // The square's pixels: columns 540 to 809, rows 960 to 1229 (y up in the canvas is down on the screen).
  for (auto [x, y, white] : {std::tuple{540, 1100, true},
                             {539, 1100, false},
                             {809, 1100, true},
                             {810, 1100, false},
                             {600, 960, true},
                             {600, 959, false},
                             {600, 1229, true},
                             {600, 1230, false}}) {
    const uint8_t* p = testing::pixel(frame, x, y);
    if (white)
      EXPECT_EQ(p[1], 255) << x << "," << y;
    else
      EXPECT_NEAR(p[1], 40 * 0.75 + 255 * 0.25, 1) << x << "," << y;
  }
  EXPECT_NEAR(gradients(w, h, false), 1 + square, 0.01) << "one gradient";
  EXPECT_NEAR(gradients(kW, kH, true), 2.0 / 4 + 1 + square, 0.03) << "a small frame";
}

}  // namespace
}  // namespace sw::render
