// The image target controller and the tracking coordinator: poses fed directly for the distance rules, and
// real frames of the virtual camera for found, lost and bad pictures.
#include <gtest/gtest.h>

#include "ar/ar_fixtures.h"
#include "core/shared_object.h"
#include "core/tools.h"
#include "platform/ar/image_tracker_system.h"
#include "platform/ar/virtual_camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/storage/storage.h"
#include "platform/storage/temp_folder.h"
#include "scanning/image_target_controller.h"
#include "scanning/init_ar_target.h"

namespace sw::scanning {
namespace {

Mat4 poseAt(float distance) { return Mat4::trs({0, 0, -distance}, Quat{}, {1, 1, 1}); }

struct TrackingTest : ::testing::Test {
  test::TempFolder tmp;
  // The content pack's own target pictures, for copies that are missing or cannot be read.
  test::TempFolder pack;
  Engine engine;
  ar::ImageTrackerSystem* tracker = nullptr;
  ar::VirtualCamera* camera = nullptr;
  InitARTarget* coordinator = nullptr;
  Node* mainCamera = nullptr;
  int founds = 0, losts = 0;

  void SetUp() override {
    core::SharedObject::resetClassState();
    storage::setPersistentDataPath(tmp.path());
    storage::setStreamingAssetsPath(pack.path());
    const auto& pictures = ar::testing::pictures();
    for (int i : {3, 8})
      ASSERT_TRUE(storage::writeFileAtomic(pack / (std::to_string(i) + ".jpg"),
                                           ar::encodeJpeg(pictures[size_t(i)], 92)));
    // The copy of 3 exists but cannot be read (as without read permission).
    storage::injectFault(storage::FaultKind::Read, tmp / "3.jpg", EACCES);
    for (int i = 0; i < 10; ++i) {
      if (i == 8) continue;  // missing
      std::string bytes = i == 7 ? std::string("not a picture") : ar::encodeJpeg(pictures[size_t(i)], 92);
      ASSERT_TRUE(storage::writeFileAtomic(tmp / (std::to_string(i) + ".jpg"), bytes));
    }
    ar::ImageTrackerOptions o;
    o.deterministic = true;
    auto cam = std::make_unique<ar::VirtualCamera>(pictures, 360, 640);
    camera = cam.get();
    tracker = engine.addSystem(std::make_unique<ar::ImageTrackerSystem>(o, std::move(cam)));
    engine.registerScene(1, "scan", [this](Scene& s) { build(s); });
    engine.loadScene(1);
    core::SharedObject::onTrackingFound([this] { ++founds; });
    core::SharedObject::onTrackingLost([this] { ++losts; });
    // Creation of the targets, their loads (one picture a frame) and preparation; the camera sees no
    // picture yet.
    camera->lookAway();
    frames(13);
  }
  void TearDown() override {
    storage::clearFaults();
    storage::useDefaultFolders();
    core::SharedObject::resetClassState();
  }

  void build(Scene& s) {
    Node* core = s.createNode("Core");
    core->addComponent<core::SharedObject>();
    core->addComponent<core::Tools>();
    mainCamera = s.createNode("Main Camera");
    mainCamera->setLocalPosition({0, 0, 19});
    Node* ar = s.createNode("ARCamera");
    Node* container = s.createNode("TargetsContainer", ar);
    Node* prefab = s.createNode("ImageTargetPrefab", ar);
    prefab->addComponent<ImageTargetController>();
    prefab->setActive(false);
    coordinator = s.createNode("InitARTarget")->addComponent<InitARTarget>();
    coordinator->ImageTargetPrefab = prefab;
    coordinator->TargetsContainer = container;
    coordinator->ImageTrackerBehaviourGO = tracker;
    coordinator->mainCamera = mainCamera;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.frame(1.0 / 60);
  }
  ImageTargetController* target(int i) { return coordinator->targets().at(size_t(i)).get(); }
  // What the tracker does for a target in view: found, then its pose.
  void show(int i, float distance) {
    ImageTargetController* t = target(i);
    if (!t->Tracked) {
      t->OnFound();
      t->Tracked = true;
    }
    t->OnTracking(poseAt(distance));
  }
  void hide(int i) {
    target(i)->OnLost();
    target(i)->Tracked = false;
  }
};

TEST_F(TrackingTest, TenTargetsFromTheCopiedPicturesOrThePacksWhereACopyFails) {
  ASSERT_EQ(coordinator->targets().size(), 10u);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    ImageTargetController* t = target(i);
    std::string name = std::to_string(i) + ".jpg";
    EXPECT_EQ(t->TargetName, std::to_string(i));
    // The missing copy (8) and the unreadable one (3) give way to the pack's pictures.
    bool fromPack = i == 3 || i == 8;
    EXPECT_EQ(t->TargetPath, fromPack ? name : tmp / name);
    EXPECT_EQ(t->Type, fromPack ? 1 : 0);
    EXPECT_EQ(t->node().parent()->name(), "TargetsContainer");
    // A copy that is not a picture leaves its controller without a target.
    EXPECT_EQ(t->loaded(), i != 7);
  }
}

// The distance rule, with the main camera 19 units behind the tracker's camera.
TEST_F(TrackingTest, AcceptanceWindowAndCancel) {
  struct Step {
    float widths;  // the target's distance from the tracker's camera
    int founds, losts;
    bool tracked;
  };
  // Found at 1.5 (20.5): nothing until inside the window; once tracked it holds up to 20.7, then cancels.
  std::vector<Step> steps{{1.5f, 0, 0, false}, {1.4f, 0, 0, false}, {1.2f, 1, 0, true},
                          {1.05f, 1, 0, true}, {1.69f, 1, 0, true}, {1.8f, 1, 1, false}};
  core::SharedObject::setTrackingAccess(true);
  tracker->start();
  for (const Step& s : steps) {
    SCOPED_TRACE(s.widths);
    show(3, s.widths);
    frames(1);
    EXPECT_EQ(founds, s.founds);
    EXPECT_EQ(losts, s.losts);
    EXPECT_EQ(coordinator->tracked, s.tracked);
  }
  EXPECT_EQ(core::SharedObject::currentTargetId(), 3);
  EXPECT_FALSE(coordinator->founded);
  // The cancel stopped the tracker; it starts again one second later.
  EXPECT_FALSE(tracker->running());
  frames(58);
  EXPECT_FALSE(tracker->running());
  frames(3);
  EXPECT_TRUE(tracker->running());
}

TEST_F(TrackingTest, BoundariesOfTheWindowAreOutside) {
  // With the main camera at the tracker's camera, the distance is exactly the pose's.
  mainCamera->setLocalPosition({0, 0, 0});
  for (float d : {20.1f, 20.35f}) {
    show(2, d);
    frames(1);
    EXPECT_EQ(founds, 0) << d;
  }
  show(2, 20.2f);
  frames(1);
  EXPECT_EQ(founds, 1);
  show(2, 20.7f);
  frames(1);
  EXPECT_TRUE(coordinator->tracked) << "exactly 20.7 does not cancel";
  EXPECT_EQ(losts, 0);
}

TEST_F(TrackingTest, LostNotifications) {
  core::SharedObject::setTrackingAccess(true);
  show(3, 1.2f);
  frames(1);
  ASSERT_EQ(founds, 1);

  // Without tracking access a loss is dropped and the target stays accepted.
  core::SharedObject::setTrackingAccess(false);
  hide(3);
  frames(1);
  EXPECT_EQ(losts, 0);
  EXPECT_TRUE(coordinator->tracked);

  // Found again: measured, still accepted; its loss now reaches the page.
  core::SharedObject::setTrackingAccess(true);
  show(3, 1.2f);
  frames(1);
  EXPECT_EQ(founds, 1);
  hide(3);
  frames(1);
  EXPECT_EQ(losts, 1);
  EXPECT_FALSE(coordinator->founded);

  // Another target lost: the coordinator resets without the page's lost callback.
  show(3, 1.2f);
  frames(1);
  ASSERT_EQ(founds, 2);
  show(5, 3.0f);
  hide(5);
  frames(1);
  EXPECT_EQ(losts, 1);
  EXPECT_FALSE(coordinator->founded);
  EXPECT_FALSE(coordinator->tracked);
}

// A loss dropped while tracking access is off still counts once access is on: nothing is measured from the
// pose the target had when it was last seen, and an accepted character is lost then.
TEST_F(TrackingTest, ALossDroppedBeforeAccessIsNotForgotten) {
  // Seen too far, then gone before access: the stale pose is never measured, even at the right distance.
  core::SharedObject::setTrackingAccess(false);
  show(3, 1.5f);
  frames(1);
  hide(3);
  frames(1);
  ASSERT_TRUE(coordinator->founded) << "the loss itself is dropped";
  target(3)->node().setLocalMatrix(poseAt(1.2f));
  core::SharedObject::setTrackingAccess(true);
  frames(5);
  EXPECT_EQ(founds, 0);
  EXPECT_EQ(losts, 0);

  // Accepted, then gone before access: the page hears of the loss the frame access opens.
  core::SharedObject::setTrackingAccess(false);
  show(3, 1.2f);
  frames(1);
  ASSERT_EQ(founds, 1);
  hide(3);
  frames(3);
  EXPECT_EQ(losts, 0);
  EXPECT_TRUE(coordinator->tracked);
  core::SharedObject::setTrackingAccess(true);
  frames(1);
  EXPECT_EQ(losts, 1);
  EXPECT_FALSE(coordinator->founded);
  EXPECT_FALSE(coordinator->tracked);
}

TEST_F(TrackingTest, RealFramesFindTheCharacterAtTheRightDistance) {
  core::SharedObject::setTrackingAccess(true);
  tracker->start();
  std::vector<std::string> seen;
  target(4)->OnFoundEvent.subscribe(
      [&](ImageTargetController*, const MyEventArgs& e) { seen.push_back("found " + e.Info); });
  target(4)->OnLostEvent.subscribe(
      [&](ImageTargetController*, const MyEventArgs& e) { seen.push_back("lost " + e.Info); });
  camera->lookAtTarget(4, 1.2f);
  frames(4);
  EXPECT_EQ(founds, 1);
  EXPECT_EQ(core::SharedObject::currentCharacterId(), 4);
  EXPECT_NEAR(coordinator->distance(), 20.2f, 0.05f);
  camera->lookAway();
  frames(6);
  camera->lookAtTarget(4, 1.2f);
  frames(4);
  EXPECT_EQ(seen, (std::vector<std::string>{"found 4", "lost 4", "found 4"}));
  EXPECT_EQ(losts, 1);
  EXPECT_EQ(founds, 2);
}

TEST_F(TrackingTest, ABadCopyIsNeverFoundAndAMissingOrUnreadableOneIsFoundThroughThePack) {
  core::SharedObject::setTrackingAccess(true);
  tracker->start();
  camera->lookAtTarget(7, 1.2f);
  frames(4);
  EXPECT_EQ(founds, 0);
  EXPECT_FALSE(coordinator->founded);
  int expected = 0;
  for (int i : {8, 3}) {
    SCOPED_TRACE(i);
    camera->lookAway();
    frames(4);
    coordinator->tracked = false;
    camera->lookAtTarget(i, 1.2f);
    frames(4);
    EXPECT_EQ(founds, ++expected);
    EXPECT_EQ(core::SharedObject::currentTargetId(), i);
  }
}

TEST_F(TrackingTest, ControllerPoseFlipAndSize) {
  ImageTargetController* t = target(1);
  t->TargetSize = 2;
  t->OnTracking(poseAt(1));
  t->OnTracking(poseAt(1));
  EXPECT_FLOAT_EQ(t->TargetWidth(), 2) << "the size applies to each frame's pose, never accumulates";
  EXPECT_FLOAT_EQ(t->TargetHeight(), 2);
  t->SetXFlip();
  t->OnTracking(poseAt(1));
  EXPECT_FLOAT_EQ(t->TargetWidth(), -2);
  t->SetXFlip();
  t->OnTracking(poseAt(1));
  EXPECT_FLOAT_EQ(t->TargetWidth(), 2);
  EXPECT_NEAR(t->node().worldPosition().z, -1, 1e-5);
}

TEST(ImageTargetLoad, ErrorsAndCloudTargets) {
  test::TempFolder tmp;
  storage::setPersistentDataPath(tmp.path());
  ASSERT_TRUE(storage::writeFileAtomic(tmp / "bad.jpg", "not a picture"));
  ASSERT_TRUE(storage::writeFileAtomic(tmp / "bad.swtd", "not target data"));
  Engine engine;
  struct Case {
    std::string path;
    TargetType type;
    const char* error;
  };
  std::vector<Case> cases{{tmp / "missing.jpg", TargetType::LocalImage, "cannot read file://"},
                          {tmp / "bad.jpg", TargetType::LocalImage, "decode image file data failed"},
                          {tmp / "bad.swtd", TargetType::LocalTargetData,
                           "create image target failed from image target target data"}};
  for (const Case& c : cases) {
    engine.registerScene(0, "t", [&](Scene& s) {
      auto* t = s.createNode("target")->addComponent<ImageTargetController>();
      t->TargetName = "3";
      t->TargetPath = c.path;
      t->Type = 0;
      t->targetType = c.type;
    });
    log::Capture lines;
    engine.loadScene(0);
    for (int i = 0; i < 4; ++i) engine.frame(1.0 / 60);
    EXPECT_TRUE(lines.contains(c.error)) << lines.text();
    auto* t = engine.activeScene()->find("target")->getComponent<ImageTargetController>();
    EXPECT_FALSE(t->target);
  }

  // A cloud target loads nothing and names the controller.
  auto cloud = ar::testing::makeTarget(6);
  engine.registerScene(0, "t", [&](Scene& s) {
    Node* n = s.createNode("target");
    n->createChild("content");
    auto* t = n->addComponent<ImageTargetController>();
    t->SetTargetFromCloud(cloud);
  });
  log::Capture lines;
  engine.loadScene(0);
  engine.frame(1.0 / 60);
  auto* t = engine.activeScene()->find("target")->getComponent<ImageTargetController>();
  EXPECT_EQ(t->TargetName, "6");
  EXPECT_EQ(t->targetType, TargetType::Cloud);
  EXPECT_FALSE(t->node().child(0)->activeSelf()) << "children are hidden at start";
  EXPECT_FALSE(lines.contains("loading"));
  storage::useDefaultFolders();
}

}  // namespace
}  // namespace sw::scanning
