// The scan page's camera picture and frame on the real scan scene with the virtual camera, at the four
// screen shapes a family meets: the frame outlines a target at the frame's distance as the camera shows it,
// stays narrow enough for the loader's disc, and the picture covers the screen's width.
#include "scanning/camera_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "ar/ar_fixtures.h"
#include "core/shared_object.h"
#include "platform/ar/image_tracker_system.h"
#include "platform/ar/virtual_camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/node.h"
#include "platform/input/input_system.h"
#include "platform/storage/storage.h"
#include "platform/storage/temp_folder.h"
#include "platform/tween/ease.h"
#include "platform/ui/canvas.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_event_router.h"
#include "scenes/scan_scene.h"

namespace sw::scanning {
namespace {

// The scan page on a screen of WIDTHxHEIGHT with CAMERA, a second and a half after it opened; null when it
// shows no camera picture. The caller's folder holds the data folder.
CameraPicture* openScanPage(Engine& engine, int width, int height,
                            std::unique_ptr<ar::VirtualCamera> camera) {
  ar::ImageTrackerOptions options;
  options.deterministic = true;
  engine.addSystem(std::make_unique<ar::ImageTrackerSystem>(options, std::move(camera)));
  input::InputSystem::of(engine).setScreenSize(width, height);
  ui::UiEventRouter::install(engine);
  engine.registerScene(1, "scan", [](Scene& s) { scenes::buildScan(s); });
  core::SharedObject::setCharacterNumber(1);
  engine.loadScene(1);
  for (int i = 0; i < 90; ++i) engine.frame(1.0 / 60);
  auto* view = engine.activeScene()->find("Canvas/cameraPicture")->getComponent<CameraPicture>();
  return view && view->pixelScale() > 0 ? view : nullptr;
}

TEST(CameraPicture, FrameMatchesTheTargetAsShownAndFitsTheScreenAtEveryShape) {
  struct Size {
    int width, height;
  };
  for (Size size : {Size{540, 960}, Size{540, 1260}, Size{768, 1024}, Size{1080, 1920}}) {
    SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height);
    test::TempFolder tmp;
    core::SharedObject::resetClassState();
    storage::setPersistentDataPath(tmp.path());
    Engine engine;
    // A phone's portrait camera, 9:16.
    CameraPicture* view =
        openScanPage(engine, size.width, size.height,
                     std::make_unique<ar::VirtualCamera>(ar::testing::pictures(), 360, 640));
    ASSERT_NE(view, nullptr) << "no camera picture";
    const Vec2 canvas = ui::Canvas::rootOf(view->node())->size();
    const float framed = ui::rectOf(*view->frameArea.get()).size().x;
    EXPECT_NEAR(framed, view->frameWidth() * (1 + view->frameMargin), 0.5f);
    EXPECT_LE(framed, canvas.x * view->maxFrameShare + 0.5f);
    const Vec2 picture = ui::rectOf(view->node()).size();
    EXPECT_GE(picture.x, canvas.x - 0.5f);
    // Drawn no smaller than it must be: either it covers the canvas or the frame is at its widest.
    if (picture.y < canvas.y - 0.5f) {
      EXPECT_NEAR(framed, canvas.x * view->maxFrameShare, 0.5f);
    }
    storage::useDefaultFolders();
  }
  core::SharedObject::resetClassState();
}

// After a find the frame springs back to its size with an elastic overshoot; at its highest it must stay
// below the instruction bubble's tail, which keeps its full size wherever the screen leaves room.
TEST(CameraPicture, InstructionBubbleStaysAboveTheSpringingFrameAtEveryShape) {
  float overshoot = 0;
  for (int i = 0; i <= 1000; ++i)
    overshoot = std::max(overshoot, evaluateEase(Ease::OutElastic, float(i) / 1000));
  // The frame springs from scale 2 to its resting 14.
  const float highestScale = 2 + 12 * overshoot;
  struct Size {
    int width, height;
    bool fullSize;
  };
  for (Size size :
       {Size{540, 960, true}, Size{540, 1260, true}, Size{768, 1024, false}, Size{1080, 1920, true}}) {
    SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height);
    test::TempFolder tmp;
    core::SharedObject::resetClassState();
    storage::setPersistentDataPath(tmp.path());
    Engine engine;
    // The desktop's camera, 4:3 landscape, as the application opens it.
    CameraPicture* view = openScanPage(engine, size.width, size.height,
                                       std::make_unique<ar::VirtualCamera>(ar::testing::pictures()));
    ASSERT_NE(view, nullptr) << "no camera picture";
    Node& frame = *view->frame.get();
    // The frame's ring starts 28 px inside the sides of its 768 px picture.
    const float frameTop =
        frame.worldPosition().y + ui::rectOf(frame).size().y * (0.5f - 28.0f / 768) * highestScale;
    Node* bubble = engine.activeScene()->find("Canvas/canvasParent/bulle");
    ASSERT_NE(bubble, nullptr);
    const Vec2 bubbleSize = ui::rectOf(*bubble).size();
    const float bubbleBottom = bubble->worldPosition().y - bubbleSize.y / 2;
    EXPECT_GT(bubbleBottom, frameTop);
    if (size.fullSize) {
      EXPECT_FLOAT_EQ(bubbleSize.x, 1040);
    }
    // Smaller on a short screen, never unreadably so.
    EXPECT_GE(bubbleSize.x, 1040 * 0.6f);
    storage::useDefaultFolders();
  }
  core::SharedObject::resetClassState();
}

}  // namespace
}  // namespace sw::scanning
