// Breathing decoration blobs and one-shot burst artefacts.
#include <gtest/gtest.h>

#include <cmath>

#include "decoration_fixture.h"
#include "decorations/artefact_script.h"
#include "decorations/meta_script.h"
#include "platform/tween/tween.h"
#include "platform/ui/image.h"

namespace sw::decorations {
namespace {

using testing::DecorationFixture;

struct BlobsTest : DecorationFixture {
  ui::MaterialPtr shared = ui::Material::create(nullptr);

  ui::Image* image(const char* name, Node* parent) {
    Node* n = scene().createNode(name, parent);
    ui::rectOf(*n).setSizeDelta({200, 200});
    auto* img = n->addComponent<ui::Image>();
    img->material = shared;
    return img;
  }
  metaScript* blob(const char* name, Vec3 scale) {
    ui::Image* img = image(name, canvas);
    img->node().setLocalScale(scale);
    return img->node().addComponent<metaScript>();
  }
  Color theme() { return core::SharedObject::Instance()->themeColor(); }
  Color second() { return core::SharedObject::Instance()->themeSecondeColor(); }
};

TEST_F(BlobsTest, MetaBlobTakesTheThemeColourOnItsOwnMaterialAndBreathesAroundItsRestScale) {
  core::SharedObject::setThemeColorId(7);
  metaScript* a = blob("a", {2, 3, 1});
  metaScript* b = blob("b", {1, 1, 1});
  frame();
  ASSERT_TRUE(a->bg);
  EXPECT_FLOAT_EQ(a->scaleX, 2);
  EXPECT_FLOAT_EQ(a->scaleY, 3);
  // Each blob recolours a material of its own, from the shader of the one it had.
  EXPECT_NE(a->bg->material, shared);
  EXPECT_NE(a->bg->material, b->bg->material);
  EXPECT_EQ(a->shader, shared->shader);
  expectColorNear(shared->color, Color::white());
  run(0.6);
  expectColorNear(a->bg->material->color, theme().withAlpha(1));
  expectColorNear(a->color, theme());
  // The phase grows by speed x frame time; the scale follows its sine and cosine.
  const double t = engine.time();
  EXPECT_NEAR(a->scale, 3.5 * t, 1e-3);
  const Vec3 s = a->node().localScale();
  EXPECT_NEAR(s.x, 2 + 0.05 * std::sin(3.5 * t), 1e-4);
  EXPECT_NEAR(s.y, 3 + 0.05 * std::cos(3.5 * t), 1e-4);
  EXPECT_FLOAT_EQ(s.z, 1);
}

TEST_F(BlobsTest, PauseHoldsTheWobbleAndResumeBreathesAroundThePausedScale) {
  metaScript* a = blob("a", {1, 1, 1});
  run(0.5);
  a->pause();
  const Vec3 held = a->node().localScale();
  const float phase = a->scale;
  run(0.5);
  EXPECT_EQ(a->node().localScale(), held);
  EXPECT_FLOAT_EQ(a->scale, phase);
  // Paused mid-wobble, the rest scale drifts to the held scale.
  a->resume();
  EXPECT_FLOAT_EQ(a->scaleX, held.x);
  EXPECT_FLOAT_EQ(a->scaleY, held.y);
  frame();
  EXPECT_NEAR(a->node().localScale().x, held.x + 0.05f * std::sin(a->scale), 1e-5);
  // Repeated, each cycle moves the rest scale by up to 0.05 on each axis.
  float drift = 0;
  for (int i = 0; i < 20; ++i) {
    const float x = a->scaleX, y = a->scaleY;
    frame();
    a->pause();
    a->resume();
    EXPECT_LE(std::abs(a->scaleX - x), 0.05f + 1e-5f);
    EXPECT_LE(std::abs(a->scaleY - y), 0.05f + 1e-5f);
    drift = std::max(drift, std::abs(a->scaleY - y));
  }
  EXPECT_GT(drift, 0.04f);
}

TEST_F(BlobsTest, MetaBlobWithoutAnImageOrSharedStateSaysSoAndLeavesThePageRunning) {
  Node* bare = scene().createNode("bare", canvas);
  auto* m = bare->addComponent<metaScript>();
  run(0.2);
  EXPECT_FALSE(m->bg);
  EXPECT_EQ(bare->localScale(), (Vec3{1, 1, 1}));
}

// Records what its node looked like when it was destroyed.
struct DestroyProbe : Behaviour<DestroyProbe> {
  SW_COMPONENT(DestroyProbe)
  Vec3* scale = nullptr;
  float* alpha = nullptr;
  double* time = nullptr;
  void onDestroy() override {
    *scale = node().localScale();
    *alpha = node().getComponentInChildren<ui::Image>()->alpha();
    *time = engine().time();
  }
};

struct Artefact {
  Node* node;
  ArtefactScript* script;
  ui::Image* bg;
  ui::Image* circle;
};

struct ArtefactTest : BlobsTest {
  Node* tmpl = nullptr;
  void makeTemplate() {
    ui::Image* bg = image("artefact", canvas);
    ui::Image* circle = image("circle", &bg->node());
    auto* script = bg->node().addComponent<ArtefactScript>();
    script->circle = circle;
    bg->node().setActive(false);
    tmpl = &bg->node();
  }
  Artefact burst() {
    Node* n = scene().instantiate(*tmpl, canvas);
    n->setActive(true);
    return {n, n->getComponent<ArtefactScript>(), n->getComponent<ui::Image>(),
            n->findChild("circle")->getComponent<ui::Image>()};
  }
};

TEST_F(ArtefactTest, BurstTakesTheSecondColourTiltsGrowsFadesAndIsGoneAfterThreeTenths) {
  core::SharedObject::setThemeColorId(3);
  makeTemplate();
  Artefact a = burst();
  Watch<Node> alive(a.node);
  frame();
  ASSERT_EQ(a.script->bg.get(), a.bg);
  // The copy's circle, not the template's.
  EXPECT_EQ(a.script->circle.get(), a.circle);
  expectColorNear(a.bg->material->color, second().withAlpha(1));
  EXPECT_NE(a.bg->material, shared);
  const float tilt = a.node->localEulerZ();
  EXPECT_GE(tilt, 0);
  EXPECT_LE(tilt, 45);
  // Half size and opaque for the first 0.1 s.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(a.node->localScale(), (Vec3{0.5f, 0.5f, 1})) << i;
    EXPECT_FLOAT_EQ(a.bg->alpha(), 1);
    frame();
  }
  // Growing and fading together, then destroyed at full size and fully faded.
  Vec3 last{};
  float alpha = 1;
  double when = 0;
  auto* probe = a.node->addComponent<DestroyProbe>();
  probe->scale = &last;
  probe->alpha = &alpha;
  probe->time = &when;
  run(0.1);
  EXPECT_GT(a.node->localScale().x, 0.5f);
  EXPECT_LT(a.bg->alpha(), 1);
  run(0.3);
  EXPECT_FALSE(alive);
  EXPECT_NEAR(when, 0.3, 1.5 * kFrame);
  EXPECT_EQ(last, (Vec3{4, 4, 1}));
  EXPECT_FLOAT_EQ(alpha, 0);
  // The template is untouched and no animation is left.
  EXPECT_EQ(tmpl->localScale(), (Vec3{1, 1, 1}));
  EXPECT_EQ(scene().service<Tweens>().activeCount(), 0u);
}

TEST_F(ArtefactTest, ArtefactsDestroyedEarlyOrByTheSceneLeaveNothingBehind) {
  makeTemplate();
  Artefact a = burst();
  burst();
  run(0.15);
  a.node->destroy();
  run(0.5);
  EXPECT_EQ(scene().service<Tweens>().activeCount(), 0u);
  // A scene switch in the middle of a burst ends it without its callbacks.
  burst();
  frame();
  engine.loadScene(0);
  run(0.5);
  SUCCEED();
}

}  // namespace
}  // namespace sw::decorations
