/*
 * Plays the animations around a change of page and loads the next scene when they end. The leaving
 * functions hang the load on the completion of one tween, and a timed delay stands in where the
 * image or camera for it is absent. The arriving one takes over on the other side: it relaxes a
 * bulged camera and clears covering layers. No state is kept between calls; callbacks carry copies
 * of what they need.
 */
#include "navigation/scene_transitions.h"

#include "core/scene_ids.h"
#include "core/shared_object.h"
#include "core/tools.h"
#include "navigation/btn_script.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/tween/node_tweens.h"
#include "platform/ui/ui_tweens.h"

namespace sw::navigation::transitions {

namespace {
Color themeColor() {
  if (auto* shared = core::SharedObject::Instance()) return shared->themeColor();
  log::warn("transition: no shared state for the theme colour");
  return Color::white();
}

// An empty playSound is allowed and makes the transition silent.
void play(const PlaySound& playSound, const char* path) {
  if (playSound) playSound(path, false);
}

// Blob and circle sizes of the burst.
struct Burst {
  float blob, circle;
};
Burst burstOf(Page page) {
  if (page == Page::CharacterChoice || page == Page::Scan) return {14, 8};
  return {18, 12};
}

// Hiding the node after the fade keeps a fully transparent image from staying active. The watch
// covers an image destroyed before the fade ends.
void fadeOutAndHide(ui::Image* image, float duration, float delay) {
  if (!image) return;
  Watch<ui::Image> w(image);
  ui::fadeTo(image, 0, duration, delay).onComplete([w] {
    if (w) w->node().setActive(false);
  });
}

void setOpaque(ui::Image* image) {
  if (!image) return;
  show(image);
  // An earlier fade may have left the alpha at 0, so showing the image alone would not be enough.
  image->setAlpha(1);
}
}  // namespace

// Null is accepted, which scanLeave relies on when it passes its images unchecked. Both switches
// are needed, as node and image are turned on separately.
void show(ui::Image* image) {
  if (!image) return;
  image->node().setActive(true);
  image->setEnabled(true);
}

void bubbleLeave(Scene& scene, const TransitionObjects& o, Page page, int sceneId,
                 const PlaySound& playSound) {
  if (page == Page::Reading) setOpaque(o.whiteLayer.get());
  ui::Image* blob = o.transitionArtefact.get();
  ui::Image* circle = o.transitionCircle.get();
  Burst size = burstOf(page);
  if (blob) {
    blob->renewMaterial();
    // A duration of 0 sets the theme colour at once, before the blob is shown.
    ui::materialColorTo(blob, themeColor(), 0);
    show(blob);
    float turn = scene.engine().random().range(0.0f, 45.0f);
    Node& n = blob->node();
    n.setLocalRotation(n.localRotation() * Quat::fromEulerZ(turn));
    anim::scaleTo(&n, {size.blob, size.blob, 1}, 0.25f);
    // The blob is gone after 0.2 s, slightly before its growth ends at 0.25 s.
    ui::fadeTo(blob, 0, 0.1f, 0.1f);
  }
  if (page == Page::CharacterChoice && o.background) ui::fadeTo(o.background.get(), 0, 0.1f, 0.1f);
  // The callbacks hold the engine rather than the scene, because loading replaces the scene.
  Engine* engine = &scene.engine();
  if (circle) {
    show(circle);
    anim::scaleTo(&circle->node(), {size.circle, size.circle, 1}, 0.25f);
    // This fade is the clock of the transition: 0.25 s of delay plus 0.1 s of fading, the same
    // 0.35 s the fallback below waits.
    ui::fadeTo(circle, 0, 0.1f, 0.25f).onComplete([engine, sceneId] { engine->loadScene(sceneId); });
  } else {
    log::warn("transition: no circle, loading scene ", sceneId, " when the burst would end");
    core::delayFor(scene, 0.35, [engine, sceneId] { engine->loadScene(sceneId); });
  }
  play(playSound, kBigButtonSound);
}

void homeLeave(Scene& scene, const TransitionObjects& o, Node* loaderTransition, btnScript* loaderIcon,
               Node* overlay, const PlaySound& playSound, int destination) {
  if (loaderTransition) loaderTransition->setActive(true);
  if (loaderIcon) loaderIcon->initColor(core::SharedObject::currentThemeColor());
  if (overlay) overlay->setActive(true);
  Engine* engine = &scene.engine();
  // One callback serves both branches, and both take 0.5 s, so the loader is on screen equally
  // long with or without a camera.
  auto load = [engine, destination] { engine->loadSceneAsync(destination); };
  if (o.mainCamera) {
    ui::distortionTo(o.mainCamera.get(), kResting, 0.5f).setEase(Ease::OutBounce).onComplete(load);
  } else {
    core::delayFor(scene, 0.5, load);
  }
  play(playSound, kBigButtonSound);
}

void scanLeave(Scene& scene, const TransitionObjects& o, int id, const std::function<void()>& stopTracking,
               std::function<void()> resetLoader, const PlaySound& playSound) {
  // Tracking stops at once, before the 0.4 s bulge, not when the burst begins.
  if (stopTracking) stopTracking();
  Engine* engine = &scene.engine();
  // The burst runs after this function has returned, so it works on a copy instead of the caller's
  // reference.
  TransitionObjects objects = o;
  auto burst = [engine, objects, id, resetLoader = std::move(resetLoader), playSound] {
    // The canvas goes first, so the page's controls are off before the burst images are shown.
    if (auto* canvas = objects.canvasParent.get()) canvas->setEnabled(false);
    ui::Image* blob = objects.transitionArtefact.get();
    ui::Image* circle = objects.transitionCircle.get();
    if (blob) ui::materialColorTo(blob, themeColor(), 0);
    show(blob);
    show(circle);
    show(objects.whiteLayer.get());
    play(playSound, kBigButtonSound);
    Burst size = burstOf(Page::Scan);
    if (blob) {
      anim::scaleTo(&blob->node(), {size.blob, size.blob, 1}, 0.25f);
      ui::fadeTo(blob, 0, 0.1f, 0.1f);
    }
    auto done = [engine, id, resetLoader] {
      // The load is requested before the loader is reset.
      engine->loadSceneAsync(id);
      if (resetLoader) resetLoader();
    };
    if (circle) {
      anim::scaleTo(&circle->node(), {size.circle, size.circle, 1}, 0.25f);
      // Delay and fade add up to 0.2 s, matching the fallback. That fallback needs an active scene
      // to carry its delay, looked up when the burst runs.
      ui::fadeTo(circle, 0, 0.1f, 0.1f).onComplete(done);
    } else if (engine->activeScene()) {
      core::delayFor(*engine->activeScene(), 0.2, done);
    }
  };
  if (o.mainCamera)
    ui::distortionTo(o.mainCamera.get(), kBulged, 0.4f).onComplete(burst);
  else
    core::delayFor(scene, 0.4, burst);
}

void whiteOutLeave(Scene& scene, const TransitionObjects& o, int id, std::function<void()> releaseSheets,
                   std::function<void()> markReleased) {
  Engine* engine = &scene.engine();
  auto done = [engine, id, releaseSheets = std::move(releaseSheets), markReleased = std::move(markReleased)] {
    // Other scenes load as soon as the screen is white. Home takes the longer path: release the
    // sheets, wait two seconds, mark them released, then load.
    if (id != core::scene::kHome) {
      engine->loadScene(id);
      return;
    }
    if (releaseSheets) releaseSheets();
    auto later = [engine, markReleased] {
      if (markReleased) markReleased();
      engine->loadScene(core::scene::kHome);
    };
    // The wait hangs on Tools when it exists and otherwise on the scene active at that moment.
    if (auto* tools = core::Tools::Instance())
      core::delayFor(*tools, 2.0f, later);
    else if (engine->activeScene())
      core::delayFor(*engine->activeScene(), 2.0, later);
  };
  ui::Image* white = o.whiteLayer.get();
  if (!white) {
    log::warn("transition: no white layer to fade in");
    core::delayFor(scene, 0.25, done);
    return;
  }
  // The layer must be switched on before the fade, or the screen would not turn white.
  show(white);
  ui::fadeTo(white, 1, 0.25f).onComplete(done);
}

void arrive(Scene& scene, const TransitionObjects& o, Page page) {
  (void)scene;
  struct Timing {
    float white;       // delay of the white layer's fade-out, below 0 for none
    float distortion;  // delay of the relaxing distortion, below 0 for none
    float relaxTime;
  };
  // Negative delays mean "skip this part", so a page without its own timing would arrive without
  // either effect.
  Timing t{-1, -1, 0.5f};
  switch (page) {
    case Page::Home:
      t = {-1, 0.2f, 0.75f};
      break;
    case Page::Scan:
      // This page has no arrival animation, and its camera is left as it is.
      return;
    case Page::CharacterChoice:
      t = {0.5f, 0.5f, 0.5f};
      break;
    case Page::Reading:
      t = {-1, 0.3f, 0.5f};
      break;
    case Page::Listening:
      t = {0.5f, 0.5f, 0.5f};
      break;
  }
  if (t.white >= 0) fadeOutAndHide(o.whiteLayer.get(), 0.5f, t.white);
  if (t.distortion >= 0 && o.mainCamera) {
    // The bulge is set immediately and held through the delay, so the page opens distorted. Home
    // stays bulged for 0.2 s, then relaxes over 0.75 s and is at rest after 0.95 s.
    o.mainCamera->setDistortion(kBulged);
    ui::distortionTo(o.mainCamera.get(), kResting, t.relaxTime, t.distortion).setEase(Ease::OutBounce);
  }
  // The colour layer starts fading after the same 0.5 s as the white one, but for as long as the
  // caller's transitionTime says.
  if (page == Page::Listening) fadeOutAndHide(o.transitionColor.get(), o.transitionTime, 0.5f);
}

void revealAfterStory(const TransitionObjects& o) { fadeOutAndHide(o.whiteLayer.get(), 0.5f, 0.1f); }

void panelBulge(ui::Camera* camera, std::function<void()> switchPanel) {
  // Without a camera the panel still switches, at once and with no animation.
  if (!camera) {
    if (switchPanel) switchPanel();
    return;
  }
  Watch<ui::Camera> cam(camera);
  ui::distortionTo(camera, kBulged, 0.4f).onComplete([cam, switchPanel = std::move(switchPanel)] {
    // The switch happens at the peak of the bulge, where the distortion masks it. The camera is
    // checked afterwards, since it may be gone by then.
    if (switchPanel) switchPanel();
    if (cam) ui::distortionTo(cam.get(), kResting, 0.45f).setEase(Ease::OutBounce);
  });
}

}  // namespace sw::navigation::transitions
