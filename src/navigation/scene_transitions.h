// The moves between scenes: the leaving transitions (distortion bulge, then a burst of a blob and a circle
// in the theme colour), the white-out of the character choice page, the arrival sequences of the pages and
// the panel bulge. Pages call these with the transition objects their scene sets.
#pragma once
#include <functional>
#include <string>

#include "core/content_records.h"
#include "core/scene_ids.h"
#include "platform/engine/component.h"
#include "platform/engine/scene.h"
#include "platform/ui/camera.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"

namespace sw::navigation {

class btnScript;

// A page's transition objects, as the scene editor sets them; any may be missing.
struct TransitionObjects {
  Watch<ui::Camera> mainCamera;
  Watch<ui::Image> transitionArtefact;
  Watch<ui::Image> transitionCircle;
  Watch<ui::Image> whiteLayer;
  Watch<ui::Image> background;
  Watch<ui::Canvas> canvasParent;
  Watch<ui::Image> transitionColor;
  // Seconds of the transitionColor fades.
  float transitionTime = 0.5f;
};

// The page's sound pattern: plays a streaming-asset sound, looping or not.
using PlaySound = std::function<void(const std::string& path, bool loop)>;

namespace transitions {

constexpr float kBulged = ui::Camera::kBulgedDistortion;
constexpr float kResting = ui::Camera::kRestingDistortion;
constexpr const char* kBigButtonSound = core::paths::kBigButton;

enum class Page { Home, Scan, CharacterChoice, Reading, Listening };

// Leaving transition of the character choice, reading and listening pages: burst, then load sceneId
// (synchronous) when the circle has faded.
void bubbleLeave(Scene& scene, const TransitionObjects& objects, Page page, int sceneId,
                 const PlaySound& playSound);

// Leaving transition of the home screen, after the button's bulge: shows the loader-transition object with
// its loader icon in the current theme colour and the overlay, relaxes the distortion, then loads scene
// `destination` (the scan page unless told) asynchronously.
void homeLeave(Scene& scene, const TransitionObjects& objects, Node* loaderTransition, btnScript* loaderIcon,
               Node* overlay, const PlaySound& playSound, int destination = core::scene::kScan);

// Leaving transition of the scan page: stops tracking, bulges, bursts, then loads scene id asynchronously and
// resets the loader.
void scanLeave(Scene& scene, const TransitionObjects& objects, int id,
               const std::function<void()>& stopTracking, std::function<void()> resetLoader,
               const PlaySound& playSound);

// Back from the character choice page: white-out, then scene id; for the home screen the sprite sheets are
// released first and the white screen stays 2 s.
void whiteOutLeave(Scene& scene, const TransitionObjects& objects, int id,
                   std::function<void()> releaseSheets, std::function<void()> markReleased);

// The arrival sequence of a page, run when it starts. The reading page's white layer waits for its story:
// it calls revealAfterStory once the file has been read.
void arrive(Scene& scene, const TransitionObjects& objects, Page page);
void revealAfterStory(const TransitionObjects& objects);

// Bulge around a panel switch: distortion up, switchPanel, distortion back with a bounce.
void panelBulge(ui::Camera* camera, std::function<void()> switchPanel);

// Shows an image: its node active and the image enabled.
void show(ui::Image* image);

}  // namespace transitions
}  // namespace sw::navigation
