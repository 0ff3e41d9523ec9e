/*
 * Steps an Engine by hand, 1/60 s a frame, with a virtual camera looking at generated pictures,
 * and checks what the tracker tells its observers and when. Requests queue in the tracker and
 * complete in a later frame, so the tests issue them, step frames, then read a shared event list.
 * The fixture hands the tracker an open camera; later tests let the tracker make its own from its
 * options, to check when the source opens, falls back and closes. Runs are deterministic unless a
 * test is about device lookup, so exact frame counts can be asserted.
 */
#include "platform/ar/image_tracker_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include "ar_fixtures.h"
#include "platform/ar/virtual_camera.h"
#include "platform/storage/temp_folder.h"

namespace sw::ar {
namespace {

// Records what the tracker tells a controller, frame by frame.
struct Recorder : TrackedTargetObserver {
  explicit Recorder(std::vector<std::string>* log, std::string tag) : log_(log), tag_(std::move(tag)) {}
  void OnFound() override {
    // Tracked belongs to the base class and is still false inside this callback; it is true by the
    // first OnTracking.
    EXPECT_FALSE(Tracked);
    log_->push_back(tag_ + " found");
  }
  void OnTracking(const Mat4& pose) override {
    EXPECT_TRUE(Tracked);
    lastPose = pose;
    ++trackingFrames;
  }
  void OnLost() override {
    // The flag drops only after this callback returns, so an observer can still see itself as
    // tracked while it handles the loss.
    EXPECT_TRUE(Tracked);
    log_->push_back(tag_ + " lost");
  }
  // Keeps its default value until the first OnTracking; the repeated-run test reads it from the
  // first frame on.
  Mat4 lastPose;
  int trackingFrames = 0;
  // Not owned. Recorders of one test share the list, so it also holds the order of events between
  // targets, and it must outlive them.
  std::vector<std::string>* log_;
  std::string tag_;
};

// One engine with an empty scene and a tracker that is added but not started: each test chooses
// when start() comes relative to its loads.
class TrackerSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.registerScene(0, "scan", [](Scene&) {});
    engine.loadScene(0);
    ImageTrackerOptions o;
    o.deterministic = true;
    auto cam = std::make_unique<VirtualCamera>(testing::pictures());
    // The raw pointer is taken before the move, because the tracker owns the camera afterwards. It
    // stays usable as long as the tracker keeps that camera.
    camera = cam.get();
    system = engine.addSystem(std::make_unique<ImageTrackerSystem>(o, std::move(cam)));
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.frame(1.0 / 60);
  }
  Engine engine;
  ImageTrackerSystem* system = nullptr;
  VirtualCamera* camera = nullptr;
  std::vector<std::string> events;
};

TEST_F(TrackerSystem, LoadCompletesNextFrameThenFoundTrackingLost) {
  Recorder r(&events, "3");
  std::vector<std::pair<std::string, bool>> done;
  // The callback is held back until a frame runs, so a caller can finish its own setup before it
  // hears the result.
  system->loadTarget(r, testing::makeTarget(3), [&](const ImageTargetPtr& t, bool ok) {
    done.push_back({t->name(), ok});
  });
  EXPECT_TRUE(done.empty()) << "never inside the call";
  camera->lookAtTarget(3, 3.0f);
  frames(1);
  // One frame completes the load although start() has not been called: loading does not depend on
  // tracking.
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0], std::make_pair(std::string("3"), true));
  EXPECT_TRUE(events.empty()) << "the tracker is not started";

  system->start();
  frames(1);
  EXPECT_EQ(events, std::vector<std::string>{"3 found"});
  EXPECT_TRUE(r.Tracked);
  frames(4);
  // The frame that reports found also reports a pose: 1 + 4 frames give 5 calls.
  EXPECT_EQ(r.trackingFrames, 5);
  // Row 2, column 3 is the z translation. The camera looks along negative z, so a target 3 units
  // away stands at about -3.
  EXPECT_NEAR(r.lastPose.at(2, 3), -3.0f, 0.1f);
  camera->lookAway();
  // Six frames leave room for a loss that is not reported in the very frame the target disappears.
  frames(6);
  EXPECT_EQ(events, (std::vector<std::string>{"3 found", "3 lost"}));
  EXPECT_FALSE(r.Tracked);
  camera->lookAtTarget(3, 2.5f);
  frames(2);
  EXPECT_EQ(events, (std::vector<std::string>{"3 found", "3 lost", "3 found"}));
}

TEST_F(TrackerSystem, CameraPictureIsATextureThatChangesEachFrame) {
  // The texture object exists before the tracker starts, so a page can bind it early.
  ASSERT_TRUE(system->cameraTexture());
  system->start();
  frames(1);
  // The reference is kept across the next frame: the same texture object is refilled and its
  // version grows, rather than a new one taking its place.
  const auto& tex = *system->cameraTexture();
  EXPECT_EQ(tex.width(), 640);
  EXPECT_EQ(tex.height(), 480);
  // Four bytes a pixel, 640 x 480 x 4 = 1,228,800; the fourth byte of each is alpha, checked below
  // on the first pixel.
  EXPECT_EQ(tex.pixels().size(), 640u * 480u * 4u);
  uint64_t v = tex.version();
  frames(1);
  EXPECT_GT(tex.version(), v);
  EXPECT_EQ(system->framesDelivered(), 2u);
  EXPECT_EQ(tex.pixels()[3], 255) << "opaque";
}

TEST_F(TrackerSystem, StopEndsTracksQuietlyAndStartFindsAgain) {
  Recorder r(&events, "1");
  system->loadTarget(r, testing::makeTarget(1));
  camera->lookAtTarget(1, 3.0f);
  system->start();
  frames(3);
  ASSERT_EQ(events, std::vector<std::string>{"1 found"});
  system->stop();
  // stop() clears the flag itself without calling OnLost, so a controller that needs to react to a
  // stop cannot wait for that callback.
  EXPECT_FALSE(r.Tracked);
  frames(5);
  EXPECT_EQ(events, std::vector<std::string>{"1 found"}) << "no lost and no tracking while stopped";
  int tracking = r.trackingFrames;
  system->start();
  frames(2);
  // After the restart the target is reported as newly found, with no lost between the two entries.
  EXPECT_EQ(events, (std::vector<std::string>{"1 found", "1 found"}));
  EXPECT_GT(r.trackingFrames, tracking);
}

TEST_F(TrackerSystem, UnloadedOrDestroyedControllersHearNothingMore) {
  auto gone = std::make_unique<Recorder>(&events, "2");
  Recorder kept(&events, "5");
  Recorder unloaded(&events, "9");
  bool goneCompleted = false;
  system->loadTarget(*gone, testing::makeTarget(2),
                     [&](const ImageTargetPtr&, bool) { goneCompleted = true; });
  system->loadTarget(kept, testing::makeTarget(5));
  system->loadTarget(unloaded, testing::makeTarget(9));
  // The first controller goes before its load completes.
  gone.reset();
  std::vector<bool> unloadDone;
  // Load and unload of this target are both requested before any frame has run. The result is true
  // only if the unload succeeded and the callback was given a target.
  system->unloadTarget(unloaded, [&](const ImageTargetPtr& t, bool ok) { unloadDone.push_back(ok && t); });
  EXPECT_TRUE(unloadDone.empty());
  system->start();
  // Targets 2, 5 and 9 lie far apart on the wall: one in view at a time.
  for (int t : {2, 5, 9}) {
    camera->lookAtTarget(t, 3.0f);
    frames(5);
  }
  EXPECT_FALSE(goneCompleted);
  EXPECT_EQ(unloadDone.size(), 1u);
  // Looking at 2 adds nothing, as its observer is gone; looking at 5 finds it; moving on to 9
  // loses 5 within the five frames, and 9 itself stays silent because it was unloaded.
  EXPECT_EQ(events, (std::vector<std::string>{"5 found", "5 lost"}));
  EXPECT_EQ(unloaded.trackingFrames, 0);
}

TEST_F(TrackerSystem, LoadFailureCompletesWithFalse) {
  Recorder r(&events, "flat");
  TargetParameters p;
  // Nothing is drawn into this picture, and its load fails. The failure comes through the same
  // callback, which still receives the target.
  p.image = Image(200, 200, 3);
  p.name = "flat";
  std::vector<bool> results;
  system->loadTarget(r, ImageTarget::create(p), [&](const ImageTargetPtr& t, bool ok) {
    EXPECT_EQ(t->name(), "flat");
    results.push_back(ok);
  });
  frames(1);
  EXPECT_EQ(results, std::vector<bool>{false});
}

// Deterministic hand-over: the same moves give the same notifications at the same frames.
TEST(TrackerSystemRuns, SameInputsGiveTheSameRun) {
  // Engine, camera, tracker and targets are built anew in each call, so no state passes from the
  // first run to the second.
  auto run = [] {
    Engine engine;
    engine.registerScene(0, "scan", [](Scene&) {});
    engine.loadScene(0);
    ImageTrackerOptions o;
    o.deterministic = true;
    auto cam = std::make_unique<VirtualCamera>(testing::pictures());
    VirtualCamera* camera = cam.get();
    auto* system = engine.addSystem(std::make_unique<ImageTrackerSystem>(o, std::move(cam)));
    std::vector<std::string> events;
    Recorder a(&events, "0"), b(&events, "9");
    system->loadTarget(a, testing::makeTarget(0));
    system->loadTarget(b, testing::makeTarget(9));
    system->start();
    std::vector<float> poses;
    for (int i = 0; i < 24; ++i) {
      if (i == 2) camera->lookAtTarget(0, 3.0f, 10);
      if (i == 10) camera->lookAtTarget(9, 2.0f, -20, 15);
      // Frames 11 to 23 pan 13 times by 0.01, so the target's pose keeps changing while it is
      // followed.
      if (i > 10) camera->pan(0.01f, 0);
      engine.frame(1.0 / 60);
      // The marker follows the frame's own notifications, so comparing the lists also compares the
      // frame in which each one came.
      events.push_back("frame " + std::to_string(i));
      poses.push_back(b.lastPose.at(0, 3));
    }
    return std::make_pair(events, poses);
  };
  auto first = run();
  auto second = run();
  EXPECT_EQ(first.first, second.first);
  // The floats are compared exactly: a deterministic run repeats its poses bit for bit, not just
  // closely.
  EXPECT_EQ(first.second, second.second);
}

TEST(TrackerSystemRuns, NoSourceMeansNothingHappensButRequestsComplete) {
  Engine engine;
  engine.registerScene(0, "scan", [](Scene&) {});
  engine.loadScene(0);
  ImageTrackerOptions o;
  o.deterministic = true;
  auto* system = engine.addSystem(std::make_unique<ImageTrackerSystem>(o, nullptr));
  EXPECT_FALSE(system->hasSource());
  std::vector<std::string> events;
  Recorder r(&events, "4");
  bool completed = false;
  // Stores ok rather than plain true, so the check below shows that the load succeeded without a
  // camera, not merely that it was answered.
  system->loadTarget(r, testing::makeTarget(4), [&](const ImageTargetPtr&, bool ok) { completed = ok; });
  system->start();
  engine.frame(1.0 / 60);
  engine.frame(1.0 / 60);
  EXPECT_TRUE(completed);
  EXPECT_TRUE(events.empty());
}

// A run that never tracks never opens the camera; the first page that tracks opens it off the main thread,
// and a deterministic run still gives its first frame in the frame after the start.
TEST(TrackerSystemRuns, TheCameraOpensWhenAPageFirstTracks) {
  // Static, so the folder lasts until the process ends; the files 0.jpg to 9.jpg are what the
  // virtual camera is given to show.
  static sw::test::TempFolder folder;
  for (int i = 0; i < 10; ++i)
    ASSERT_TRUE(
        writeImageFile(folder.path() + "/" + std::to_string(i) + ".jpg", testing::pictures()[size_t(i)]));
  struct Case {
    const char* first;
    std::function<void(ImageTrackerSystem&, Recorder&)> use;
    bool framesDelivered;
  } cases[] = {
      {"start", [](ImageTrackerSystem& s, Recorder&) { s.start(); }, true},
      {"load", [](ImageTrackerSystem& s, Recorder& r) { s.loadTarget(r, testing::makeTarget(2)); }, false},
      {"script move", [](ImageTrackerSystem& s, Recorder&) { ASSERT_NE(s.virtualCamera(), nullptr); }, false},
  };
  for (auto& c : cases) {
    Engine engine;
    engine.registerScene(0, "scan", [](Scene&) {});
    engine.loadScene(0);
    ImageTrackerOptions o;
    o.deterministic = true;
    o.camera = "virtual";
    o.picturesFolder = folder.path();
    auto* system = engine.addSystem(std::make_unique<ImageTrackerSystem>(o));
    for (int i = 0; i < 3; ++i) engine.frame(1.0 / 60);
    EXPECT_FALSE(system->sourceOpen()) << c.first;
    EXPECT_EQ(system->virtualCameraIfOpen(), nullptr) << c.first;
    std::vector<std::string> events;
    Recorder r(&events, "2");
    c.use(*system, r);
    engine.frame(1.0 / 60);
    EXPECT_EQ(system->framesDelivered() > 0, c.framesDelivered) << c.first;
    EXPECT_TRUE(system->hasSource()) << c.first;
    EXPECT_NE(system->virtualCameraIfOpen(), nullptr) << c.first;
    EXPECT_EQ(system->intrinsics().width, 640) << c.first;
  }
}

TEST(TrackerSystemRuns, TheCameraClosesWhenASceneLoadsWithoutTrackingAndKeepsItsPose) {
  static sw::test::TempFolder folder;
  for (int i = 0; i < 10; ++i)
    ASSERT_TRUE(
        writeImageFile(folder.path() + "/" + std::to_string(i) + ".jpg", testing::pictures()[size_t(i)]));
  Engine engine;
  engine.registerScene(0, "scan", [](Scene&) {});
  engine.registerScene(1, "story", [](Scene&) {});
  engine.loadScene(0);
  ImageTrackerOptions o;
  o.deterministic = true;
  o.camera = "virtual";
  o.picturesFolder = folder.path();
  auto* system = engine.addSystem(std::make_unique<ImageTrackerSystem>(o));
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) engine.frame(1.0 / 60);
  };
  frames(1);
  system->start();
  ASSERT_NE(system->virtualCamera(), nullptr);
  system->virtualCamera()->lookAtTarget(7, 2.5f);
  // A copy, since the camera object it came from is gone once the source closes.
  const VirtualCameraPose pose = system->virtualCamera()->pose();
  frames(2);
  // Still tracking: a scene load leaves the camera open.
  engine.loadScene(1);
  // The scene change takes effect as frames run, so the source is examined after them.
  frames(2);
  EXPECT_TRUE(system->sourceOpen());
  EXPECT_GT(system->framesDelivered(), 0u);
  // Stopped (the scan page left): the next scene load closes it.
  system->stop();
  engine.loadScene(0);
  frames(2);
  EXPECT_FALSE(system->sourceOpen());
  EXPECT_EQ(system->virtualCameraIfOpen(), nullptr);
  // The texture object outlives the camera and is emptied to width 0, so pointers to it need not
  // be dropped.
  EXPECT_EQ(system->cameraTexture()->width(), 0);
  // Used again: open again, looking where it looked.
  const uint64_t before = system->framesDelivered();
  system->start();
  frames(2);
  EXPECT_GT(system->framesDelivered(), before);
  ASSERT_NE(system->virtualCameraIfOpen(), nullptr);
  // The new camera takes over focus and distance from the closed one; without that, a scripted
  // view would be lost on each page change.
  EXPECT_EQ(system->virtualCameraIfOpen()->pose().focus, pose.focus);
  EXPECT_FLOAT_EQ(system->virtualCameraIfOpen()->pose().distance, pose.distance);
}

// Threads of this process now (Linux), or -1.
int threadsNow() {
  std::error_code error;
  int n = 0;
  // Linux lists one entry per thread here. The error_code forms keep a system without this folder
  // from throwing; it yields -1 instead.
  for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end;
       it.increment(error))
    ++n;
  return error ? -1 : n;
}

// A browser page starts a thread only with its main thread's help: a thread started while the main thread
// waits for it never runs. The system's threads start with it, and opening the camera, preparing targets,
// closing and opening again start none.
TEST(TrackerSystemRuns, ItsThreadsStartWithItAndTrackingStartsNoMore) {
  if (threadsNow() < 1) GTEST_SKIP() << "no /proc/self/task to count threads";
  static sw::test::TempFolder folder;
  for (int i = 0; i < 10; ++i)
    ASSERT_TRUE(
        writeImageFile(folder.path() + "/" + std::to_string(i) + ".jpg", testing::pictures()[size_t(i)]));
  Engine engine;
  engine.registerScene(0, "scan", [](Scene&) {});
  engine.registerScene(1, "story", [](Scene&) {});
  engine.loadScene(0);
  ImageTrackerOptions o;
  o.deterministic = true;
  o.camera = "virtual";
  o.picturesFolder = folder.path();
  // One thread for the image library: it runs its work on the calling thread, starting none of its own.
  o.threads = 1;
  auto* system = engine.addSystem(std::make_unique<ImageTrackerSystem>(o));
  // Counted after the constructor, so the threads the system starts for itself are part of the
  // baseline.
  const int started = threadsNow();
  // The highest count sampled after each step, not just the last one, so a thread that has ended
  // again by the end of the test still shows if a sample met it.
  int most = started;
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      engine.frame(1.0 / 60);
      most = std::max(most, threadsNow());
    }
  };
  std::vector<std::string> events;
  std::vector<std::unique_ptr<Recorder>> pages;
  // The second round repeats everything after a close, which covers reopening the camera.
  for (int round = 0; round < 2; ++round) {
    system->start();
    most = std::max(most, threadsNow());
    for (int i = 0; i < 10; ++i) {
      pages.push_back(std::make_unique<Recorder>(&events, std::to_string(i)));
      // makeTarget leaves the target unprepared, so preparation falls to the tracker; the shared
      // preparedTargets() would start threads of its own.
      system->loadTarget(*pages.back(), testing::makeTarget(i));
      most = std::max(most, threadsNow());
    }
    frames(3);
    // Unloading needs live observers, so it comes before the recorders are cleared.
    for (auto& page : pages) system->unloadTarget(*page);
    pages.clear();
    system->stop();
    // Round 0 goes to scene 1 and round 1 back to scene 0: with tracking stopped, the load is what
    // closes the camera.
    engine.loadScene(round == 0 ? 1 : 0);
    frames(2);
    EXPECT_FALSE(system->sourceOpen()) << "round " << round;
  }
  EXPECT_EQ(most, started);
}

TEST(ImageTrackerSystemTest, ACameraThatDoesNotOpenGivesWayToTheVirtualCamera) {
  sw::test::TempFolder folder;
  struct Case {
    const char* camera;
    bool fallsBack;
  };
  // A device that is not a camera, a file that is not a video; the virtual camera itself never falls back.
  const Case cases[] = {{"/dev/null", true}, {"/etc/hostname", true}, {"virtual", false}};
  for (const Case& c : cases) {
    ImageTrackerOptions o;
    o.deterministic = true;
    o.camera = c.camera;
    // The folder is empty: the virtual camera has to open without any pictures in it.
    o.picturesFolder = folder.path();
    ImageTrackerSystem system(o);
    EXPECT_FALSE(system.cameraFellBack()) << c.camera << ": nothing opened yet";
    // Asking for the source makes the system try the camera, with no engine or frame involved;
    // cameraFellBack() has its answer only after this.
    EXPECT_TRUE(system.hasSource()) << c.camera;
    EXPECT_EQ(system.cameraFellBack(), c.fallsBack) << c.camera;
    ASSERT_NE(system.virtualCamera(), nullptr) << c.camera;
    // The stand-in is the upright phone the scan page frames its targets for.
    if (c.fallsBack) {
      EXPECT_EQ(system.intrinsics().width, 360) << c.camera;
    }
  }
}

TEST(ImageTrackerSystemTest, WithoutAWebcamTheVirtualCameraStandsInOnlyWhereADeviceWasLookedFor) {
  if (std::filesystem::exists("/dev/video0")) GTEST_SKIP() << "this machine has a camera";
  sw::test::TempFolder folder;
  // A window looks for a device (none here): the practice wall stands in. A headless run never looks.
  for (bool deterministic : {false, true}) {
    // The camera option keeps its default, so the deterministic flag alone decides whether a
    // device is looked for.
    ImageTrackerOptions o;
    o.deterministic = deterministic;
    o.picturesFolder = folder.path();
    ImageTrackerSystem system(o);
    ASSERT_NE(system.virtualCamera(), nullptr);
    // The virtual camera is there in both cases, but counts as a fallback only when a device was
    // tried first: true for false, false for true.
    EXPECT_EQ(system.cameraFellBack(), !deterministic) << "deterministic " << deterministic;
    EXPECT_EQ(system.virtualCameraIfOpen(), system.virtualCamera());
  }
}

}  // namespace
}  // namespace sw::ar
