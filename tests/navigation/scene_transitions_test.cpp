/*
 * Plays the page transitions on the fixture's test scenes and checks what is visible, when
 * callbacks run and when the next scene becomes active. A leave test loads its starting scene
 * where it is not scene 0, calls the transition, samples it shortly before or after a step is due,
 * and then lets runUntilSceneChanges measure the remaining wait. Arrival tests work the other way
 * round, following distortion and layers on a page just loaded. Pointers from objects(), img() and
 * camera() belong to the active scene, so they are read before the change or fetched again after
 * it. Tolerances of a few frames absorb the frame grid.
 */
#include "navigation/scene_transitions.h"

#include "navigation/btn_script.h"
#include "navigation/transition_layer.h"
#include "page_fixture.h"

namespace sw::navigation::testing {
namespace {

using transitions::Page;

struct TransitionsTest : PageFixture {
  // A back button of the page, making the button transition click first.
  btnScript* backButton(std::function<void()> transition) {
    Node* n = scene().createNode("Back", scene().find("Canvas/Controls"));
    n->addComponent<ui::RectTransform>();
    auto* btn = n->addComponent<btnScript>();
    btn->mainCamera = camera();
    btn->canvasParent = controls();
    btn->onTransition(std::move(transition));
    return btn;
  }
};

TEST_F(TransitionsTest, ReadingBackShowsWhiteWhenTheBulgeEndsAndLoadsChoice035sAfterTheBurst) {
  engine.loadScene(3);
  // The click's callback runs later, from within a frame, and uses this pointer for the page being
  // left.
  Scene* reading = &scene();
  double burstAt = -1;
  btnScript* back = backButton([&] {
    burstAt = clock;
    transitions::bubbleLeave(*reading, objects(), Page::Reading, 2, recorder());
  });
  // Lets the new button start before it is clicked.
  frame();
  // The fixture builds pages with the white layer shown. It is hidden here so that its return at
  // the end of the bulge can be seen.
  img("whiteLayer")->node().setActive(false);
  back->onClick();
  double clickAt = clock;
  // At 0.3 s the bulge of 0.4 s is still running, so the white layer must not have appeared yet.
  run(0.3);
  EXPECT_FALSE(img("whiteLayer")->node().activeSelf());
  while (burstAt < 0) frame();
  EXPECT_NEAR(burstAt - clickAt, 0.4, 2 * kFrame);
  // White at once, in the step the bulge ends; the burst is in the theme colour.
  EXPECT_TRUE(img("whiteLayer")->node().activeSelf());
  EXPECT_FLOAT_EQ(img("whiteLayer")->alpha(), 1);
  EXPECT_TRUE(img("transitionArtefact")->node().activeSelf());
  expectColorNear(img("transitionArtefact")->material->color, core::SharedObject::Instance()->themeColor());
  EXPECT_EQ(sounds, (std::vector<std::string>{"sounds/ui/bigbutton.mp3"}));
  double waited = runUntilSceneChanges();
  EXPECT_EQ(sceneIndex(), 2);
  EXPECT_NEAR(waited, 0.35, 2 * kFrame);
}

TEST_F(TransitionsTest, BurstSizesAndFadesDependOnThePage) {
  struct Case {
    Page page;
    float blob, circle;
    bool backgroundFades;
  };
  for (Case c : {Case{Page::CharacterChoice, 14, 8, true}, Case{Page::Listening, 18, 12, false}}) {
    // Both starting scenes differ from the target 0; runUntilSceneChanges compares indexes and
    // would not notice a load of the same one.
    engine.loadScene(c.page == Page::CharacterChoice ? 2 : 4);
    float turnBefore = img("transitionArtefact")->node().localEulerZ();
    transitions::bubbleLeave(scene(), objects(), c.page, 0, recorder());
    // 16 frames, about 0.27 s: the growth and the fades have finished, while the page is still
    // there to be inspected.
    run(0.25 + kFrame);
    // Stops the test if the page has already been left, because the lookups below would then read
    // the fresh objects of the next scene.
    ASSERT_NE(sceneIndex(), 0);
    EXPECT_NEAR(img("transitionArtefact")->node().localScale().x, c.blob, 1e-4);
    EXPECT_NEAR(img("transitionCircle")->node().localScale().y, c.circle, 1e-4);
    EXPECT_EQ(img("transitionCircle")->node().localScale().z, 1);
    float turned = img("transitionArtefact")->node().localEulerZ() - turnBefore;
    EXPECT_GE(turned, 0);
    // The sizes are checked exactly, but the burst's turn is only bounded between 0 and 45
    // degrees.
    EXPECT_LE(turned, 45);
    EXPECT_FLOAT_EQ(img("transitionArtefact")->alpha(), 0);
    EXPECT_FLOAT_EQ(img("background")->alpha(), c.backgroundFades ? 0 : 1);
    // Only the reading page shows the white layer when leaving.
    EXPECT_FLOAT_EQ(img("whiteLayer")->alpha(), 1);
    runUntilSceneChanges();
    EXPECT_EQ(sceneIndex(), 0);
  }
}

TEST_F(TransitionsTest, ScanLeaveKeepsControlsDuringTheBulgeAndHidesThemAtTheBurst) {
  engine.loadScene(1);
  int stops = 0, resets = 0;
  img("whiteLayer")->node().setActive(false);
  transitions::scanLeave(
      scene(), objects(), 2, [&] { ++stops; }, [&] { ++resets; }, recorder());
  // The first callback runs within the call, before a single frame has passed. The second is
  // counted after the scene change.
  EXPECT_EQ(stops, 1);
  // 23 frames, one short of the 0.4 s bulge. The two frames run below step across its end, which
  // pins the hiding of the controls and the start of the burst to that moment.
  run(0.4 - kFrame);
  EXPECT_TRUE(controls()->enabled());
  EXPECT_FALSE(img("transitionArtefact")->node().activeSelf());
  run(2 * kFrame);
  EXPECT_FALSE(controls()->enabled());
  EXPECT_TRUE(img("transitionArtefact")->node().activeSelf());
  EXPECT_TRUE(img("whiteLayer")->node().activeSelf());
  EXPECT_EQ(sounds.size(), 1u);
  double waited = runUntilSceneChanges();
  EXPECT_EQ(sceneIndex(), 2);
  // Fades of 0.1 s after 0.1 s, then an asynchronous load (one more frame).
  EXPECT_NEAR(waited, 0.2, 3 * kFrame);
  EXPECT_EQ(resets, 1);
}

TEST_F(TransitionsTest, BackFromChoiceKeepsTheWhiteScreenTwoSecondsBeforeHome) {
  engine.loadScene(2);
  // The layer starts transparent so that the fade to white has something to do.
  img("whiteLayer")->setAlpha(0);
  bool released = false, marked = false;
  transitions::whiteOutLeave(
      scene(), objects(), 0, [&] { released = true; }, [&] { marked = true; });
  run(0.25 + kFrame);
  EXPECT_FLOAT_EQ(img("whiteLayer")->alpha(), 1);
  // The two callbacks mark different moments: the first has run once the screen is white after
  // 0.25 s, the second is still outstanding then and has run by the time home is active, about 2 s
  // later.
  EXPECT_TRUE(released);
  EXPECT_FALSE(marked);
  double waited = runUntilSceneChanges();
  EXPECT_EQ(sceneIndex(), 0);
  EXPECT_TRUE(marked);
  EXPECT_NEAR(waited, 2.0, 3 * kFrame);
}

TEST_F(TransitionsTest, WhiteOutToAnotherSceneLoadsItAtOnce) {
  engine.loadScene(2);
  bool released = false;
  transitions::whiteOutLeave(
      scene(), objects(), 3, [&] { released = true; }, nullptr);
  double waited = runUntilSceneChanges();
  EXPECT_EQ(sceneIndex(), 3);
  EXPECT_FALSE(released);
  EXPECT_NEAR(waited, 0.25, 2 * kFrame);
}

TEST_F(TransitionsTest, HomeLeaveRelaxesTheDistortionThenLoadsTheScan) {
  core::SharedObject::setCurrentThemeColor({0.3f, 0.6f, 0.9f, 1});
  Node* loader = scene().createNode("LoaderTransition", scene().find("Canvas"));
  loader->setActive(false);
  Node* icon = scene().createNode("LoaderIcon", loader);
  // The icon button gets nothing but a background image, which is the part homeLeave has to colour
  // with the current theme colour.
  auto* iconBtn = icon->addComponent<btnScript>();
  iconBtn->bg = icon->addComponent<ui::Image>();
  Node* overlay = scene().createNode("Overlay");
  overlay->setActive(false);
  // Starts from the bulged value, 0.96, so that the relaxation towards 0.5 can be observed.
  camera()->setDistortion(0.96f);
  transitions::homeLeave(scene(), objects(), loader, iconBtn, overlay, recorder());
  EXPECT_TRUE(loader->activeSelf());
  EXPECT_TRUE(overlay->activeSelf());
  // Checked before a frame has run, so the colour, like the loader and the overlay, must be set
  // within the call.
  expectColorNear(iconBtn->bg->material->color, {0.3f, 0.6f, 0.9f, 1});
  EXPECT_EQ(sounds.size(), 1u);
  ui::Camera* cam = camera();
  run(0.5 - kFrame);
  EXPECT_GT(cam->distortion(), 0.5f);
  EXPECT_EQ(sceneIndex(), 0);
  // The tween completes at 0.5 s; the asynchronous load lands a frame later.
  EXPECT_NEAR(runUntilSceneChanges(), 2 * kFrame, kFrame / 2);
  EXPECT_EQ(sceneIndex(), 1);
}

TEST_F(TransitionsTest, ArrivalSequencesFollowTheirTable) {
  struct Case {
    Page page;
    int scene;
    double whiteClearAt;  // below 0: the white layer is left alone
    double relaxedAt;     // below 0: the distortion is left alone
    float initialDistortion;
  };
  const Case cases[] = {
      {Page::Home, 0, -1, 0.95, 0.96f},
      {Page::Scan, 1, -1, -1, 0.5f},
      {Page::CharacterChoice, 2, 1.0, 1.0, 0.96f},
      {Page::Reading, 3, -1, 0.8, 0.96f},
      {Page::Listening, 4, 1.0, 1.0, 0.96f},
  };
  for (const auto& c : cases) {
    engine.loadScene(c.scene);
    transitions::arrive(scene(), objects(), c.page);
    // No frame has run since arrive, so the starting distortion must be set by the call itself.
    EXPECT_FLOAT_EQ(camera()->distortion(), c.initialDistortion) << c.scene;
    if (c.relaxedAt > 0) {
      // Samples the distortion 0.1 s before its end, then again two frames after it. For Home that
      // is 0.85 s and about 0.98 s, which brackets the listed 0.95 s.
      run(c.relaxedAt - 0.1);
      EXPECT_GT(camera()->distortion(), 0.5f + 1e-4) << c.scene;
    }
    run((c.relaxedAt > 0 ? 0.1 : 1.0) + 2 * kFrame);
    EXPECT_NEAR(camera()->distortion(), 0.5f, 1e-5) << c.scene;
    run(0.3);
    Node& white = img("whiteLayer")->node();
    // Only the sign of whiteClearAt is used. For the pages that clear the layer, the check falls
    // at about 1.33 s: 0.9 s, then 8 frames, then 0.3 s.
    if (c.whiteClearAt > 0) {
      EXPECT_FALSE(white.activeSelf()) << c.scene;
      EXPECT_FLOAT_EQ(img("whiteLayer")->alpha(), 0) << c.scene;
    } else {
      EXPECT_TRUE(white.activeSelf()) << c.scene;
      EXPECT_FLOAT_EQ(img("whiteLayer")->alpha(), 1) << c.scene;
    }
    // The colour layer stays active after the arrival on the other pages; on the listening page it
    // has been switched off by now.
    EXPECT_EQ(img("transitionColor")->node().activeSelf(), c.page != Page::Listening) << c.scene;
  }
}

TEST_F(TransitionsTest, ReadingWhiteLayerClearsOnlyAfterTheStoryIsRead) {
  engine.loadScene(3);
  transitions::arrive(scene(), objects(), Page::Reading);
  // Two seconds are well past the 0.8 s in which the reading page's distortion settles, so the
  // layer is shown to wait for revealAfterStory and not for the arrival.
  run(2);
  EXPECT_FLOAT_EQ(img("whiteLayer")->alpha(), 1);
  transitions::revealAfterStory(objects());
  // The layer holds full white for the first 0.1 s, then fades over 0.5 s and is switched off. The
  // two spare frames below leave room for that last step.
  run(0.1);
  EXPECT_FLOAT_EQ(img("whiteLayer")->alpha(), 1);
  run(0.5 + 2 * kFrame);
  EXPECT_FALSE(img("whiteLayer")->node().activeSelf());
}

TEST_F(TransitionsTest, PanelBulgeSwitchesAtThePeakAndSettlesBack) {
  double switchedAt = -1;
  double start = clock;
  transitions::panelBulge(camera(), [&] {
    switchedAt = clock;
    // Checked inside the callback, so the panel is switched exactly while the distortion is at its
    // peak and not a frame later.
    EXPECT_NEAR(camera()->distortion(), 0.96f, 1e-5);
  });
  run(0.4 + kFrame);
  EXPECT_NEAR(switchedAt - start, 0.4, 2 * kFrame);
  // About 0.72 s after the start the distortion is still falling; the next run reaches about 0.88
  // s, by which time it is back at 0.5.
  run(0.3);
  EXPECT_GT(camera()->distortion(), 0.5f);
  run(0.15 + kFrame);
  EXPECT_NEAR(camera()->distortion(), 0.5f, 1e-5);
}

TEST_F(TransitionsTest, TransitionLayerClearsAfterTheStartAndCoversBeforeLeaving) {
  engine.loadScene(1);
  Node* canvas = scene().find("Canvas");
  Node* layerNode = scene().find("Canvas/transitionColor");
  auto* layer = layerNode->addComponent<TransitionLayer>();
  layer->transitionColor = img("transitionColor");
  int trackerStops = 0;
  layer->tracker = [&] { ++trackerStops; };
  frame();
  // With the frame above this makes exactly 1.5 s, up to which the layer stays opaque. The fade of
  // half a second follows, with one spare frame.
  run(1.5 - kFrame);
  EXPECT_FLOAT_EQ(img("transitionColor")->alpha(), 1);
  run(0.5 + kFrame);
  EXPECT_FLOAT_EQ(img("transitionColor")->alpha(), 0);
  // Once clear, the layer sits at sibling index 1. onOut moves it up to index 2 before the page is
  // left.
  EXPECT_EQ(layerNode->siblingIndex(), 1);
  EXPECT_EQ(canvas->child(1), layerNode);

  // Tracking is switched on first, so that the check after onOut proves it was switched off there.
  core::SharedObject::setTrackingAccess(true);
  layer->onOut();
  EXPECT_FALSE(core::SharedObject::trackingAccess());
  EXPECT_EQ(trackerStops, 1);
  EXPECT_EQ(layerNode->siblingIndex(), 2);
  double waited = runUntilSceneChanges();
  EXPECT_EQ(sceneIndex(), 2);
  // The tracker callback runs once inside onOut and a second time before the next scene is active.
  EXPECT_EQ(trackerStops, 2);
  EXPECT_NEAR(waited, 0.5, 2 * kFrame);
}

}  // namespace
}  // namespace sw::navigation::testing

namespace sw::navigation::testing {
namespace {

TEST_F(TransitionsTest, ACopiedTransitionLayerFadesItsOwnLayer) {
  Node* canvas = scene().find("Canvas");
  Node* tpl = scene().createNode("LayerTemplate", canvas);
  tpl->setActive(false);
  // The image sits inside the template's own subtree, so a copy of the template contains its own
  // counterpart.
  Node* colour = scene().createNode("colour", tpl);
  colour->addComponent<ui::RectTransform>();
  auto* original = tpl->addComponent<TransitionLayer>();
  original->transitionColor = colour->addComponent<ui::Image>();
  Node* copy = scene().instantiate(*tpl, canvas);
  auto* copied = copy->getComponent<TransitionLayer>();
  ASSERT_NE(copied, nullptr);
  // instantiate must redirect the reference to the copy's own child. If it still pointed at the
  // template's image, the copy would fade that one. The next line checks that the original's
  // reference has not moved.
  EXPECT_EQ(copied->transitionColor.get(), copy->findChild("colour")->getComponent<ui::Image>());
  EXPECT_EQ(original->transitionColor.get(), colour->getComponent<ui::Image>());
}

}  // namespace
}  // namespace sw::navigation::testing
