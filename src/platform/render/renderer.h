// The renderer: draws the active scene into the window (or the off-screen surface) at the render phase of
// every frame whose picture changed, with the main camera's fish-eye lens, and takes screenshots of what
// it drew.
//
// Use from the host loop (see window.h for the window):
//   auto* renderer = engine.addSystem(std::make_unique<sw::render::Renderer>(window));
//   engine.frame(dt);                              // draws at FramePhase::Render, unless nothing changed
//   renderer->screenshot("shot.png");              // the frame just drawn, as the user sees it
//   if (renderer->frameDrawn()) window.present();  // else the window keeps showing the same picture
// Headless without pictures: do not add the system. Tests and tools may call render(list) directly.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/image/image_codec.h"
#include "platform/render/draw_list.h"
#include "platform/render/frame_memory.h"
#include "platform/render/scene_collector.h"
#include "platform/render/window.h"

namespace sw::render {

// Frames read back from the GPU are plain RGBA pictures.
using image::Image;

struct FrameStats {
  // GL draw calls, the post pass included.
  int drawCalls = 0;
  int batches = 0;
  int passes = 0;
  size_t triangles = 0;
  int textureUploads = 0;
  // Pixels the fragment shaders ran for (the blob fields' at their own resolution), counted from the
  // triangles drawn within their scissor boxes when counting is on (setCountPixels); and pixels copied
  // into the window from an off-screen frame.
  double pixelsShaded = 0;
  double pixelsCopied = 0;
};

class Renderer : public System {
 public:
  // Fills the draw list of a frame from a scene, at a screen size in pixels.
  using Collector = std::function<void(Scene&, DrawList&, int width, int height)>;

  // The window's context must be current; check ok() afterwards (shaders may fail on a strange driver).
  explicit Renderer(Window& window);
  ~Renderer() override;
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  bool ok() const;
  // How many of the shader programs came from the program cache (see ProgramCache) instead of the compiler.
  int programsFromCache() const { return programsFromCache_; }

  // At FramePhase::Render: collects the active scene and draws it at the window's size.
  void onPhase(FramePhase phase, float dt) override;
  void onSceneLoaded(Scene& scene) override { engine_ = &scene.engine(); }
  // Replaces the scene collector (the default draws the UI model of the scene).
  void setCollector(Collector collector);

  // Draws a prepared list at the window's size, or at an explicit size (off-screen target only).
  void render(const DrawList& list);
  void render(const DrawList& list, int width, int height);

  // Whether the last render phase drew (false when its picture was the one already shown, or on demand
  // without a request): the host presents only a drawn frame.
  bool frameDrawn() const { return drewFrame_; }
  // Frames drawn by the render phase so far.
  uint64_t framesDrawn() const { return framesDrawn_; }
  // Draws only the frames asked for with requestFrame (a headless run that takes a few screenshots);
  // a screenshot draws the current frame anyway.
  void setOnDemand(bool onDemand) { onDemand_ = onDemand; }
  void requestFrame() { frameRequested_ = true; }

  // The pixels of the last frame, lens included (row 0 at the top); empty before the first frame.
  Image readFrame() const;
  // Writes the current frame as a PNG (drawn now if the window's buffer no longer holds it); false (and
  // a log line) when it cannot.
  bool screenshot(const std::string& path);

  const FrameStats& lastFrame() const { return stats_; }
  // Counts the pixels every draw shades (FrameStats::pixelsShaded; costs some CPU per triangle).
  void setCountPixels(bool count) { countPixels_ = count; }
  // Over the frames the render phase drew so far (counted while counting was on).
  double pixelsShaded() const { return pixelsShaded_; }
  double pixelsCopied() const { return pixelsCopied_; }
  // Whether a frame that changed in a few places redraws only them over the last frame (on by default;
  // off draws every changed frame whole).
  void setRegionRedraw(bool on) { regionRedraw_ = on; }
  // Slow ambient motion (a frame of the same make-up as the last, with no lens bulge, while nobody has
  // touched the screen for `afterSeconds` of game time and nothing asked for the full rate) is drawn at most
  // `rate` times a second, and `restRate` once untouched for `restAfterSeconds`. The skipped changes are in
  // the next frame drawn. 0 draws every changed frame.
  struct AmbientRate {
    float rate = 30;
    float afterSeconds = 2;
    float restRate = 20;
    float restAfterSeconds = 10;
  };
  void setAmbientRate(AmbientRate ambient) { ambient_ = ambient; }
  // Waits until the GPU has finished what was drawn (the start-up figures time a finished frame).
  void finishFrame();

 private:
  struct Gpu;
  void collect(Engine* engine);
  // The mean colour of column x of the bound read framebuffer, height pixels high.
  static Color edgeColor(int x, int height);
  // Whether a changed frame of ambient motion alone waits for its turn (see setAmbientRate).
  bool ambientWaits(Engine* engine, FrameMemory::Change change);
  // Draws `list`; with `retained`, into the kept copy of the last frame (only within `regions` when it
  // holds that frame; none: all of it), then into the window.
  // `steady`: frames each batch has been unchanged (the render phase's frames; none elsewhere), for the
  // still layers drawn once.
  void draw(const DrawList& list, int width, int height, std::span<const PixelBox> regions, bool retained,
            const std::vector<uint16_t>* steady);
  // Follows which batches changed (FrameMemory::changedBatches) and drops the still layers one of them is in.
  void noteChanges(FrameMemory::Change change);
  bool holdsCurrentFrame() const;

  Window& window_;
  // The engine whose scenes are drawn: learned from its scene loads, else the current one.
  Engine* engine_ = nullptr;
  std::unique_ptr<Gpu> gpu_;
  SceneCollector scene_;
  Collector collector_;
  DrawList list_;
  FrameMemory memory_;
  FrameStats stats_;
  bool drewFrame_ = false;
  uint64_t framesDrawn_ = 0;
  int programsFromCache_ = 0;
  std::vector<PixelBox> regions_;
  // Per batch of the current make-up: frames it has been unchanged.
  std::vector<uint16_t> steadyFor_;
  // Frames drawn whole since the last drawn by regions; from this many on they skip the kept copy.
  static constexpr int kWholeBeforeDirect = 8;
  int wholeInARow_ = 0;
  AmbientRate ambient_;
  // Game time of the last frame drawn and of the last touch (a pointer down or moved).
  double drawnAt_ = -1e9;
  double touchedAt_ = 0;
  Vec2 pointerAt_{-1e9f, -1e9f};
  bool regionRedraw_ = true;
  bool countPixels_ = false;
  double pixelsShaded_ = 0;
  double pixelsCopied_ = 0;
  bool onDemand_ = false;
  bool frameRequested_ = false;
  uint64_t drawnAtFrame_ = ~uint64_t(0);
  uint64_t drawnAtPresent_ = 0;
};

}  // namespace sw::render
