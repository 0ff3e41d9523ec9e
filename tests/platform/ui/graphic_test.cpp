/*
 * Exercises the visual components that sit on nodes: image colour and material, fill, camera
 * projection, mesh validity, text layout with links, and the timed changes of look. Tests build
 * nodes through the fixture, set fields directly or through setters, then read back a derived
 * value such as drawnColor(), layout() or worldToScreen(). Time moves only when frame() is called,
 * so the animation tests count frames instead of waiting. The text tests register their font file
 * with the shared engine before they lay anything out.
 */
#include "platform/ui/graphic.h"

#include "platform/text/text_engine.h"
#include "platform/ui/camera.h"
#include "platform/ui/image.h"
#include "platform/ui/mesh_renderer.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_tweens.h"
#include "ui_fixture.h"

namespace sw::ui::testing {
namespace {

using GraphicTest = UiFixture;

// The product is taken per channel, alpha included: {1, 0.5, 1, 0.5} times {0.5, 1, 1, 1} gives
// {0.5, 0.5, 1, 0.5}. Before renewMaterial() the material counts as white, so the image colour
// comes through unchanged.
TEST_F(GraphicTest, DrawnColourIsImageColourTimesMaterialColour) {
  auto* img = image("Img", 0, 0, 10, 10)->getComponent<Image>();
  img->color = {1, 0.5f, 1, 0.5f};
  EXPECT_EQ(img->drawnColor(), (Color{1, 0.5f, 1, 0.5f}));
  img->renewMaterial().color = {0.5f, 1, 1, 1};
  EXPECT_EQ(img->drawnColor(), (Color{0.5f, 0.5f, 1, 0.5f}));
}

TEST_F(GraphicTest, RenewedMaterialKeepsTheShaderAndSeparatesTemplateCopies) {
  Node* tpl = image("Template", 0, 0, 10, 10);
  auto* timg = tpl->getComponent<Image>();
  auto shared = Material::create(std::make_shared<Shader>(Shader{"Blob"}));
  timg->material = shared;
  Node* a = scene->instantiate(*tpl, canvas);
  Node* b = scene->instantiate(*tpl, canvas);
  auto* ia = a->getComponent<Image>();
  auto* ib = b->getComponent<Image>();
  // Copies share the template's material until one renews its own.
  EXPECT_EQ(ia->material, ib->material);
  // renewMaterial() gives this image a material of its own and returns it for recolouring. Writing
  // the colour through the shared pointer instead would turn the template and the other copy red
  // too.
  ia->renewMaterial().color = {1, 0, 0, 1};
  EXPECT_EQ(ia->material->shader->name, "Blob");
  EXPECT_EQ(ib->drawnColor(), Color::white());
  EXPECT_EQ(timg->drawnColor(), Color::white());
  EXPECT_EQ(ia->drawnColor(), (Color{1, 0, 0, 1}));
}

TEST_F(GraphicTest, FillAmountAndDistortionStayInRange) {
  auto* img = image("Frame", 0, 0, 10, 10)->getComponent<Image>();
  img->fillMethod = FillMethod::Radial360;
  struct Case {
    float in, out;
  };
  // Values outside 0..1 are clamped rather than rejected or wrapped: -1 reads back as 0 and 2 as
  // 1.
  for (Case c : {Case{0.25f, 0.25f}, Case{-1, 0}, Case{2, 1}}) {
    img->setFillAmount(c.in);
    EXPECT_FLOAT_EQ(img->fillAmount(), c.out);
  }
  img->setFillAmount(0.5f);
  // The angle is the fill fraction of a full turn: 0.5 * 360 = 180.
  EXPECT_FLOAT_EQ(img->fillDegrees(), 180);
  auto* cam = scene->createNode("Cam")->addComponent<Camera>();
  EXPECT_FLOAT_EQ(cam->distortion(), 0.5f);
  cam->setDistortion(1.5f);
  EXPECT_FLOAT_EQ(cam->distortion(), 1);
}

TEST_F(GraphicTest, CameraProjectsWhatItLooksAtToTheScreenCentre) {
  Node* n = scene->createNode("Cam");
  // The camera looks along +z from here, so the world origin lies straight ahead and projects to
  // the middle of a 540 by 960 screen, (270, 480).
  n->setLocalPosition({0, 0, -10});
  auto* cam = n->addComponent<Camera>();
  Vec2 c = cam->worldToScreen({0, 0, 0}, {540, 960});
  EXPECT_NEAR(c.x, 270, 1e-3);
  EXPECT_NEAR(c.y, 480, 1e-3);
  // Up in the world is up on the screen (smaller y), right is right.
  Vec2 ur = cam->worldToScreen({1, 1, 0}, {540, 960});
  EXPECT_GT(ur.x, 270);
  EXPECT_LT(ur.y, 480);
  cam->orthographic = true;
  // The orthographic size is half the visible height: with 5, a point 5 units above the axis lands
  // on the top row, y = 0.
  cam->orthographicSize = 5;
  Vec2 top = cam->worldToScreen({0, 5, 0}, {540, 960});
  EXPECT_NEAR(top.y, 0, 1e-3);
}

TEST_F(GraphicTest, MeshValidityCatchesBadIndicesAndMismatchedArrays) {
  Mesh m;
  m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  m.triangles = {0, 1, 2};
  EXPECT_TRUE(m.valid());
  // Three vertices allow the indices 0 to 2, so 3 is out of range. The next case has only two
  // indices, which make no whole triangle.
  m.triangles = {0, 1, 3};
  EXPECT_FALSE(m.valid());
  m.triangles = {0, 1};
  EXPECT_FALSE(m.valid());
  // The good triangles are put back so that only the uv array can fail the check: one entry for
  // three vertices. An empty uv array passed above, so it is optional.
  m.triangles = {0, 1, 2};
  m.uv = {{0, 0}};
  EXPECT_FALSE(m.valid());
}

TEST_F(GraphicTest, LabelLaysOutInItsRectangleAndAgainOnlyAfterAChange) {
  auto& engine = text::TextEngine::shared();
  ASSERT_TRUE(engine.addFontFile("Quicksand", "/usr/share/fonts/truetype/quicksand/Quicksand-Regular.ttf"));
  Node* n = image("Label", 0, 0, 400, 300);
  auto* t = n->addComponent<Text>();
  t->font = "Quicksand";
  t->fontSize = 40;
  t->setText("Il était une fois une petite souris");
  auto first = t->layout();
  // With nothing changed in between, the second call must hand back the same layout object instead
  // of building another.
  EXPECT_EQ(t->layout(), first);
  // Wrapped inside the 400-unit rectangle, from its top-left corner (the pivot is its centre).
  EXPECT_GT(first->lines.size(), 1u);
  Rect b = t->textBounds();
  EXPECT_GE(b.x, -200 - 1e-3);
  EXPECT_LE(b.x + b.width, 200 + 1e-3);
  // The top edge of the rectangle is at 300 / 2 = 150. The wide tolerance leaves room for the gap
  // between that edge and the top of the glyphs.
  EXPECT_NEAR(b.y + b.height, 150, 40);
  // Only the rectangle changes here, not the text, yet the kept layout must be replaced: at 2000
  // units the sentence fits on one line.
  n->getComponent<RectTransform>()->setSize({2000, 300});
  auto wide = t->layout();
  EXPECT_NE(wide, first);
  EXPECT_EQ(wide->lines.size(), 1u);
  // The alignment is a plain field with no setter to announce the change, so the next query has to
  // notice it by itself.
  t->alignment = TextAlignment::Center;
  EXPECT_NEAR(t->textBounds().center().x, 0, 1);
  EXPECT_GT(t->preferredSize().x, 400);
}

TEST_F(GraphicTest, LinkUnderTheFingerIsFoundThroughTheLabelsPlacement) {
  auto& engine = text::TextEngine::shared();
  ASSERT_TRUE(engine.addFontFile("Quicksand", "/usr/share/fonts/truetype/quicksand/Quicksand-Regular.ttf"));
  Node* n = image("Slide", 200, 300, 1200, 200);
  // Position and scale both differ from the identity, so linkAtScreen() finds the right character
  // only if it undoes the whole placement of the node.
  n->setLocalScale({0.5f, 0.5f, 1});
  auto* t = n->addComponent<Text>();
  t->font = "Quicksand";
  t->fontSize = 60;
  t->setText("<link=\"shop\">BOUTIQUE</link> et <link=\"pdf\">PDF</link>");
  // The label must stay unchanged while this reference is in use, because a change makes the next
  // query produce a new layout.
  const auto& layout = *t->layout();
  ASSERT_EQ(layout.links.size(), 2u);
  // Runs the opposite way to linkAtScreen(): the middle of a character's box in label units goes
  // through the node's world matrix and then through the canvas to screen pixels.
  auto screenOf = [&](int charIndex) {
    const auto& c = layout.characters[size_t(charIndex)];
    Vec3 local{c.origin + c.advance / 2, (c.ascender + c.descender) / 2, 0};
    return canvas->getComponent<Canvas>()->worldToScreen(n->worldMatrix().transformPoint(local));
  };
  // The result is the index of the link in the layout, or -1 for none. The offset of 2 picks a
  // character inside the word, so a hit isn't limited to the first letter.
  EXPECT_EQ(t->linkAtScreen(screenOf(layout.links[0].firstCharacterIndex + 2)), 0);
  EXPECT_EQ(t->linkAtScreen(screenOf(layout.links[1].firstCharacterIndex)), 1);
  // The word between the links, and a point far below the text.
  EXPECT_EQ(t->linkAtScreen(screenOf(layout.links[0].length + 1)), -1);
  EXPECT_EQ(t->linkAtScreen(px(200, -800)), -1);
}

TEST_F(GraphicTest, LookAnimationsReachTheirEndAfterDelayAndDuration) {
  Node* n = image("Img", 0, 0, 10, 10);
  auto* img = n->getComponent<Image>();
  auto* cam = scene->createNode("Cam")->addComponent<Camera>();
  struct Case {
    const char* what;
    std::function<void()> start;
    std::function<float()> read;
    float before, after;
  };
  const Case cases[] = {
      {"alpha", [&] { fadeTo(img, 0, 0.5f, 0.25f); }, [&] { return img->alpha(); }, 1, 0},
      {"colour",
       [&] {
         colorTo(img, {0.2f, 1, 1, 1}, 0.5f, 0.25f);
       },
       [&] { return img->color.r; }, 1, 0.2f},
      {"material",
       [&] {
         // The image colour is white at this point, so the green of the drawn colour equals the
         // green of the material.
         materialColorTo(img, {1, 0.4f, 1, 1}, 0.5f, 0.25f);
       },
       [&] { return img->drawnColor().g; }, 1, 0.4f},
      {"fill", [&] { fillAmountTo(img, 0.25f, 0.5f, 0.25f); }, [&] { return img->fillAmount(); }, 1, 0.25f},
      {"distortion", [&] { distortionTo(cam, 0.96f, 0.5f, 0.25f); }, [&] { return cam->distortion(); }, 0.5f,
       0.96f},
  };
  // The cases share one image and one camera, so every property they animate is set back first.
  // Dropping the material matters most: a tint left by the material case would multiply into later
  // drawn colours.
  for (const auto& c : cases) {
    img->color = Color::white();
    img->material.reset();
    img->setFillAmount(1);
    cam->setDistortion(0.5f);
    c.start();
    for (int i = 0; i < 15; ++i) frame();  // 0.25 s: still waiting
    EXPECT_NEAR(c.read(), c.before, 1e-5) << c.what;
    // The animation lasts 0.5 s, which is 30 frames; the extra one covers rounding in the summed
    // frame times.
    for (int i = 0; i < 31; ++i) frame();
    EXPECT_NEAR(c.read(), c.after, 1e-4) << c.what;
  }
  // The default material is never recoloured in place.
  EXPECT_EQ(Image().drawnColor(), Color::white());
}

TEST_F(GraphicTest, LookAnimationOfADestroyedElementEndsSilently) {
  Node* n = image("Img", 0, 0, 10, 10);
  bool completed = false;
  // Half a second would be 30 frames. The node goes after one, and the 60 frames that follow leave
  // ample time for a completion call that must not come.
  fadeTo(n->getComponent<Image>(), 0, 0.5f).onComplete([&] { completed = true; });
  frame();
  n->destroy();
  for (int i = 0; i < 60; ++i) frame();
  EXPECT_FALSE(completed);
}

}  // namespace
}  // namespace sw::ui::testing
