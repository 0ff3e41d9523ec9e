/*
 * Opens an SDL window with an OpenGL ES 3.0 context and turns SDL's event queue into pointer, key,
 * wheel and resize calls. Sizes and pointer positions reported to the caller are in drawable
 * pixels relative to a column, which is the whole drawable or, when asked for, a centred upright
 * part of it. A resize therefore has to refresh the column before later positions are converted.
 * Failed construction leaves an error text and null handles, which most methods test before doing
 * anything. Frame timing rests on two separate clock marks, one for the length of a frame and one
 * for the work done since the last rest.
 */
#include "platform/render/window.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/engine/log.h"
#include "platform/input/input_system.h"
#include "platform/input/sdl_input_backend.h"
#include "platform/render/gl.h"

namespace sw::render {
namespace {

SDL_Window* sdlWindow(void* w) { return static_cast<SDL_Window*>(w); }

}  // namespace

// For example, 1920x1080 with aspect 0.5625 gives a width of 607.5, rounded to 608, and a left
// edge of (1920 - 608) / 2 = 656. An empty size comes back unchanged.
PixelRect portraitColumnOf(int width, int height, float aspect) {
  // Up to 3:4 every page has a layout of its own; wider, the pages keep an upright one in a centred column.
  if (width <= 0 || height <= 0 || width * 4 <= height * 3) return {0, 0, width, height};
  // The lower bound of 1 keeps a very low window from rounding to an empty column: height 1 at
  // aspect 0.3 would give 0.
  const int w = std::clamp(int(std::lround(float(height) * std::clamp(aspect, 0.3f, 0.75f))), 1, width);
  return {(width - w) / 2, 0, w, height};
}

Window::Window(const WindowOptions& options)
    : offscreen_(options.offscreen), portraitColumn_(options.portraitColumn) {
  // SDL picks its video driver while the subsystem starts, so this hint has to come before
  // SDL_InitSubSystem.
  if (offscreen_) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  // The application draws its own pointer feedback; touches must not also arrive as mouse clicks.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_SENSOR) != 0) {
    error_ = std::string("cannot start SDL video: ") + SDL_GetError();
    log::error("window: ", error_);
    return;
  }
  // Tells the destructor that there is a subsystem start to balance; SDL counts starts and quits.
  sdlStarted_ = true;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);

  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.resizable && !offscreen_) flags |= SDL_WINDOW_RESIZABLE;
  if (offscreen_) flags |= SDL_WINDOW_HIDDEN;
  SDL_Window* w = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   options.width, options.height, flags);
  if (!w) {
    error_ = std::string("cannot open a window: ") + SDL_GetError();
    log::error("window: ", error_);
    return;
  }
  // Stored before the context is made, so that the destructor still destroys the window if that
  // step fails.
  window_ = w;
  SDL_GLContext ctx = SDL_GL_CreateContext(w);
  if (!ctx) {
    error_ = std::string("cannot make an OpenGL ES 3.0 context: ") + SDL_GetError();
    log::error("window: ", error_);
    return;
  }
  context_ = ctx;
  contextAlive_ = std::make_shared<char>(0);
  SDL_GL_MakeCurrent(w, ctx);
  // The swap interval belongs to the current context, so this has to follow SDL_GL_MakeCurrent.
  if (!offscreen_ && options.vsync) {
    // Adaptive vsync first (a late frame tears instead of waiting a whole period), then plain vsync.
    vsync_ = SDL_GL_SetSwapInterval(-1) == 0 || SDL_GL_SetSwapInterval(1) == 0;
    if (!vsync_) log::info("window: no vsync (", SDL_GetError(), "), frames paced by the clock");
  }
  if (!offscreen_) {
    SDL_DisplayMode mode;
    int display = SDL_GetWindowDisplayIndex(w);
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0)
      pacer_ = FramePacer(mode.refresh_rate);
  }
  updateSize();
  log::info("window: ", width_, "x", height_, " pixels, ", SDL_GetCurrentVideoDriver(), ", ",
            glDescription());
}

// Tears down in dependency order: the context before its window, and the input backend before the
// SDL subsystems it uses. The alive token goes first, so a weak_ptr to it expires before the
// context does, provided nobody else holds a share.
Window::~Window() {
  contextAlive_.reset();
  if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  if (window_) SDL_DestroyWindow(sdlWindow(window_));
  inputBackend_.reset();
  if (sdlStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_SENSOR);
}

void Window::updateSize() {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(sdlWindow(window_), &w, &h);
  drawableWidth_ = w;
  drawableHeight_ = h;
  // Remembers the last upright shape, so that widening the window keeps the page's proportions.
  // After 600x1000 (0.6), a change to 1600x1000 gives a column 600 wide starting at x = 500.
  if (w > 0 && h > 0 && w * 4 <= h * 3) uprightAspect_ = float(w) / float(h);
  column_ = portraitColumn_ ? portraitColumnOf(w, h, uprightAspect_) : PixelRect{0, 0, w, h};
  width_ = column_.width;
  height_ = column_.height;
}

void Window::setSize(int width, int height) {
  if (!window_ || width <= 0 || height <= 0) return;
  SDL_SetWindowSize(sdlWindow(window_), width, height);
  // Measured at once, so the new size can be read without waiting for the resize event to be
  // polled.
  updateSize();
}

void Window::makeCurrent() {
  if (context_) SDL_GL_MakeCurrent(sdlWindow(window_), static_cast<SDL_GLContext>(context_));
}

bool Window::pollEvents(WindowEvents& events) { return poll(nullptr, &events); }

bool Window::pollEvents(input::InputSystem& input, WindowEvents* also) {
  if (!window_) return false;
  // The backend is bound to one input system and is rebuilt when a different one is passed. The
  // system is remembered by address, so it has to outlive its use here.
  if (!inputBackend_ || inputFor_ != &input) {
    inputBackend_ = std::make_unique<input::SdlInputBackend>(input);
    inputFor_ = &input;
    inputBackend_->openAccelerometer();
    input.setScreenSize(width_, height_);
  }
  return poll(&input, also);
}

bool Window::poll(input::InputSystem* input, WindowEvents* events) {
  if (!window_) return false;
  WindowEvents none;
  // A default WindowEvents receives the calls when the caller wants none, which spares the cases
  // below a null check.
  if (!events) events = &none;
  int winW = 1, winH = 1;
  // Mouse positions come in window points; the renderer and the input layer work in drawable pixels, from
  // the column's top-left corner.
  float sx = 1, sy = 1, cx = 0, cy = 0;
  // Again after a resize, for the events that follow it in the queue.
  auto measure = [&] {
    // With an 800 point window, a 1600 pixel drawable and a column starting at 500, the scale is 2
    // and a click at x = 400 lands at 400 * 2 - 500 = 300.
    SDL_GetWindowSize(sdlWindow(window_), &winW, &winH);
    sx = winW > 0 ? float(drawableWidth_) / float(winW) : 1.0f;
    sy = winH > 0 ? float(drawableHeight_) / float(winH) : 1.0f;
    cx = float(column_.x), cy = float(column_.y);
    if (inputBackend_) {
      inputBackend_->setPixelScale(sx);
      inputBackend_->setView(cx, cy, float(drawableWidth_), float(drawableHeight_));
    }
  };
  measure();
  bool open = true;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    // The backend sees the raw event before the callbacks below run. It exists whenever input is
    // set, because pollEvents makes it first.
    if (input) {
      inputBackend_->handle(e);
      // The drawable size is exact; the backend's own from window points may be off by rounding.
      if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        updateSize();
        input->setScreenSize(width_, height_);
        measure();
      }
    }
    switch (e.type) {
      case SDL_QUIT:
        // The loop goes on after a quit or close request, so the rest of the queue is still
        // delivered before false is returned.
        open = false;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          updateSize();
          measure();
          damaged_ = true;
          events->resized(width_, height_);
        } else if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
          open = false;
        } else if (e.window.event == SDL_WINDOWEVENT_HIDDEN || e.window.event == SDL_WINDOWEVENT_MINIMIZED) {
          visible_ = false;
        } else if (e.window.event == SDL_WINDOWEVENT_SHOWN || e.window.event == SDL_WINDOWEVENT_RESTORED ||
                   e.window.event == SDL_WINDOWEVENT_MAXIMIZED || e.window.event == SDL_WINDOWEVENT_EXPOSED) {
          visible_ = true;
          damaged_ = true;
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
        // Mouse events that SDL makes out of touches are skipped, since the finger cases report
        // those. The real mouse is pointer 0; fingers count from 1.
        if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
          events->pointerDown(0, float(e.button.x) * sx - cx, float(e.button.y) * sy - cy);
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
          events->pointerUp(0, float(e.button.x) * sx - cx, float(e.button.y) * sy - cy);
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which != SDL_TOUCH_MOUSEID)
          events->pointerMove(0, float(e.motion.x) * sx - cx, float(e.motion.y) * sy - cy);
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        // Finger positions are fractions of the window, so they are multiplied by the drawable
        // size rather than by the point scale: 0.5 of 1600 pixels, less a column start of 500, is
        // 300.
        const int id = fingerPointer(e.tfinger.fingerId, e.type == SDL_FINGERUP);
        const float x = e.tfinger.x * float(drawableWidth_) - float(column_.x);
        const float y = e.tfinger.y * float(drawableHeight_) - float(column_.y);
        if (e.type == SDL_FINGERDOWN) events->pointerDown(id, x, y);
        if (e.type == SDL_FINGERMOTION) events->pointerMove(id, x, y);
        if (e.type == SDL_FINGERUP) events->pointerUp(id, x, y);
        break;
      }
      case SDL_KEYDOWN:
        // Holding a key down reports a single press.
        if (!e.key.repeat) events->keyDown(SDL_GetKeyName(e.key.keysym.sym));
        break;
      case SDL_KEYUP:
        events->keyUp(SDL_GetKeyName(e.key.keysym.sym));
        break;
      case SDL_MOUSEWHEEL:
        events->wheel(e.wheel.preciseX, e.wheel.preciseY);
        break;
      default:
        break;
    }
  }
  return open;
}

// Maps SDL's finger ids to small pointer numbers that stay the same while the finger is down. A
// finger not seen before gets a number whatever its event is.
int Window::fingerPointer(int64_t finger, bool lifting) {
  auto it = fingers_.find(finger);
  int id = 0;
  if (it != fingers_.end()) {
    id = it->second;
  } else {
    // Takes the lowest free number from 1 up. With fingers on 1 and 2, lifting the first frees 1
    // for the next finger while the other keeps 2.
    id = 1;
    while (std::any_of(fingers_.begin(), fingers_.end(), [&](const auto& f) { return f.second == id; })) ++id;
    fingers_[finger] = id;
  }
  // Erased after the number is read, so the lift itself is still reported under the finger's own
  // number.
  if (lifting) fingers_.erase(finger);
  return id;
}

void Window::present() {
  // A hidden window is not swapped, and presents_ counts just the swaps made.
  if (!window_ || !context_ || !visible()) return;
  SDL_GL_SwapWindow(sdlWindow(window_));
  ++presents_;
}

void Window::waitForNextFrame() {
  if (offscreen_ || !window_) return;
  const double frequency = double(SDL_GetPerformanceFrequency());
  const uint64_t now = SDL_GetPerformanceCounter();
  // Work is timed from the end of the previous rest; the first call has no such mark and counts as
  // zero.
  const double busy = restEnded_ ? double(now - restEnded_) / frequency : 0.0;
  const double rest = pacer_.restAfter(busy, visible());
  if (rest > 0) {
    // Cut down to whole milliseconds: a rest of 0.0069 s sleeps 6 ms, and a visible window with
    // less than 1 ms left does not sleep.
    const int ms = int(rest * 1000.0);
    // Hidden: sleep in the event queue, so that showing the window again wakes the loop at once.
    if (!visible())
      SDL_WaitEventTimeout(nullptr, ms);
    else if (ms > 0)
      SDL_Delay(Uint32(ms));
  }
  // Read after the sleep, so that oversleeping is not counted as work in the next frame.
  restEnded_ = SDL_GetPerformanceCounter();
}

void Window::setIcon(const image::Image& icon) {
  // The product is taken in size_t, and a buffer too short for four bytes a pixel is refused,
  // because SDL would read past its end.
  if (!window_ || icon.width <= 0 || icon.height <= 0 ||
      icon.rgba.size() < size_t(icon.width) * icon.height * 4)
    return;
  // The surface borrows the icon's pixels instead of copying them, so it must be freed while the
  // icon still exists, as happens below. A row is width * 4 bytes, 128 for a 32 pixel icon.
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(icon.rgba.data()), icon.width, icon.height, 32,
                                         icon.width * 4, SDL_PIXELFORMAT_RGBA32);
  if (!surface) {
    log::warn("window: cannot make the icon (", SDL_GetError(), ")");
    return;
  }
  SDL_SetWindowIcon(sdlWindow(window_), surface);
  SDL_FreeSurface(surface);
}

// Seconds since the previous call, rests included, and 0 on the first. Each call moves the mark,
// so a second caller in the same frame would get just the remainder.
double Window::frameSeconds() {
  const uint64_t now = SDL_GetPerformanceCounter();
  const double seconds = lastTicks_ ? double(now - lastTicks_) / double(SDL_GetPerformanceFrequency()) : 0.0;
  lastTicks_ = now;
  return seconds;
}

std::string Window::glDescription() const {
  if (!context_) return "no GL context";
  auto str = [](GLenum name) {
    // glGetString returns null when no context is current, and a std::string must not be built
    // from null.
    const GLubyte* s = glGetString(name);
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("?");
  };
  return str(GL_VERSION) + " (" + str(GL_RENDERER) + ")";
}

}  // namespace sw::render
