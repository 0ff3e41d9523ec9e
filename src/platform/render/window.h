// The application window and its OpenGL ES 3.0 context (SDL2), or an off-screen surface of the same kind
// for headless runs and render tests.
//
// Use from the host loop:
//   sw::render::Window window({.width = 540, .height = 960});   // or .offscreen = true for headless
//   if (!window.ok()) ...                                        // error() says why; nothing else to do
//   auto* renderer = engine.addSystem(std::make_unique<sw::render::Renderer>(window));
//   while (window.pollEvents(myEventSink)) {  // false once the user closed the window
//     engine.frame(window.frameSeconds());   // real time in a window; the host passes a fixed step headless
//     window.present();
//     window.waitForNextFrame();              // never spins: vsync, else a rest; long waits while hidden
//   }
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/image/image_codec.h"
#include "platform/render/frame_pacer.h"

namespace sw::input {
class InputSystem;
class SdlInputBackend;
}  // namespace sw::input

namespace sw::render {

// Receives what the user does in the window. Pointer coordinates are in drawable pixels, origin top-left,
// y down (the screen size the renderer draws at); id 0 is the mouse, touches count from 1.
class WindowEvents {
 public:
  virtual ~WindowEvents() = default;
  virtual void pointerDown(int /*id*/, float /*x*/, float /*y*/) {}
  virtual void pointerMove(int /*id*/, float /*x*/, float /*y*/) {}
  virtual void pointerUp(int /*id*/, float /*x*/, float /*y*/) {}
  // Key names as SDL spells them ("Left", "Space", "F12", "A"...).
  virtual void keyDown(std::string_view /*name*/) {}
  virtual void keyUp(std::string_view /*name*/) {}
  // A turn of the mouse wheel, in its own steps.
  virtual void wheel(float /*dx*/, float /*dy*/) {}
  // The drawable size in pixels changed.
  virtual void resized(int /*width*/, int /*height*/) {}
};

struct WindowOptions {
  // Size in window points (the drawable may have more pixels on high-DPI screens).
  int width = 540;
  int height = 960;
  std::string title = "storywall";
  // No visible window: SDL's off-screen video driver with Mesa's software GL.
  bool offscreen = false;
  bool vsync = true;
  bool resizable = true;
  // A window wider than 3:4 (a landscape one) gives the application a portrait column of its whole height,
  // centred, as wide as the window's upright shape gives: width() and height() are the column's, pointers
  // arrive in its pixels, and the renderer fills the sides with the colours of the page's edges.
  bool portraitColumn = false;
};

// A rectangle of drawable pixels, origin top-left.
struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
};

// The portrait column of a drawable of this size: the whole of it up to 3:4, else a column of its whole
// height and `aspect` times as wide (the aspect the window had upright, so that a page laid out then keeps
// its layout when the device is turned), centred.
PixelRect portraitColumnOf(int width, int height, float aspect = 0.75f);

class Window {
 public:
  explicit Window(const WindowOptions& options = {});
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // False when SDL, the window or the GL context could not be made; error() then says why.
  bool ok() const { return context_ != nullptr; }
  const std::string& error() const { return error_; }
  bool offscreen() const { return offscreen_; }

  // Size in pixels of what the application draws: the drawable, or its portrait column.
  int width() const { return width_; }
  int height() const { return height_; }
  // Where that lies in the drawable, and whether it is narrower than the drawable.
  PixelRect column() const { return column_; }
  bool columned() const { return column_.width != drawableWidth_ || column_.height != drawableHeight_; }
  int drawableWidth() const { return drawableWidth_; }
  int drawableHeight() const { return drawableHeight_; }
  // Changes the size (off-screen: the drawable size exactly).
  void setSize(int width, int height);

  // Delivers pending events; false once the window was asked to close.
  bool pollEvents(WindowEvents& events);
  // The same into the input system (pointers in drawable pixels, keys, the screen size, the device
  // accelerometer where there is one); `also`, when given, hears every event too (the host's own keys).
  bool pollEvents(input::InputSystem& input, WindowEvents* also = nullptr);
  // Shows the frame the renderer drew (nothing while the window cannot be seen).
  void present();
  // How many frames were shown; the back buffer's picture is undefined after each.
  uint64_t presentCount() const { return presents_; }
  // True once after the window lost its picture (uncovered, shown again, resized): draw it again.
  bool takeDamage() {
    const bool d = damaged_;
    damaged_ = false;
    return d;
  }
  // Rests until the next frame is due (see FramePacer); returns at once for an off-screen surface.
  void waitForNextFrame();
  // False while the window is hidden or minimised (the renderer then draws nothing); always true off-screen.
  bool visible() const { return (visible_ || offscreen_) && !resting_; }
  // While resting the window is treated as hidden: nothing is drawn or presented and the loop sleeps in the
  // event queue, so that a touch wakes it at once.
  void setResting(bool resting) {
    // Waking up: what the screen showed is gone.
    if (resting_ && !resting) damaged_ = true;
    resting_ = resting;
  }
  // Whether the swap waits for the display (vsync was granted).
  bool vsync() const { return vsync_; }
  // The picture the desktop shows for the window (task bar, title bar).
  void setIcon(const image::Image& icon);
  // Seconds since the previous call (real time; the first call returns 0); for the windowed host only.
  double frameSeconds();
  // "OpenGL ES 3.2 Mesa ... (llvmpipe ...)" for the log.
  std::string glDescription() const;

  // Expires when the context goes; GPU objects check it before deleting themselves.
  std::weak_ptr<void> contextLifetime() const { return contextAlive_; }
  void makeCurrent();

 private:
  void updateSize();
  // Touch fingers get the smallest free pointer id from 1 while they are down.
  int fingerPointer(int64_t finger, bool lifting);
  bool poll(input::InputSystem* input, WindowEvents* events);

  void* window_ = nullptr;   // SDL_Window
  void* context_ = nullptr;  // SDL_GLContext
  bool offscreen_ = false;
  bool portraitColumn_ = false;
  bool sdlStarted_ = false;
  int width_ = 0;
  int height_ = 0;
  int drawableWidth_ = 0;
  int drawableHeight_ = 0;
  PixelRect column_;
  // Width over height of the window the last time it stood upright (3:4 until then).
  float uprightAspect_ = 0.75f;
  uint64_t lastTicks_ = 0;
  uint64_t restEnded_ = 0;
  bool visible_ = true;
  bool resting_ = false;
  bool damaged_ = true;
  uint64_t presents_ = 0;
  bool vsync_ = false;
  FramePacer pacer_;
  std::string error_;
  std::shared_ptr<char> contextAlive_;
  std::unique_ptr<input::SdlInputBackend> inputBackend_;
  input::InputSystem* inputFor_ = nullptr;
  std::map<int64_t, int> fingers_;
};

}  // namespace sw::render
