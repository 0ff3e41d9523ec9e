// The window's event translation: what reaches the host's listener and the input system from SDL's queue.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/input/input_system.h"
#include "render_fixture.h"

namespace sw::render {
namespace {

using testing::gl;

// Flattens each callback into one string, such as "down 1 54,48", so a whole run of events, order
// included, is compared as one list. Coordinates are cut to whole pixels.
struct Recorder : WindowEvents {
  std::vector<std::string> seen;
  void pointerDown(int id, float x, float y) override { add("down", id, x, y); }
  void pointerMove(int id, float x, float y) override { add("move", id, x, y); }
  void pointerUp(int id, float x, float y) override { add("up", id, x, y); }
  void keyDown(std::string_view name) override { seen.push_back("key " + std::string(name)); }
  void keyUp(std::string_view name) override { seen.push_back("release " + std::string(name)); }
  void add(const char* what, int id, float x, float y) {
    seen.push_back(std::string(what) + " " + std::to_string(id) + " " + std::to_string(int(x)) + "," +
                   std::to_string(int(y)));
  }
};

// SDL_Event is a union, so the member that matches the type has to be filled: motion for moves,
// button for presses and releases. The event is copied into SDL's queue, so the local may go out
// of scope.
void pushMouse(Uint32 type, int x, int y, Uint32 which = 0) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.which = which;
    e.motion.x = x;
    e.motion.y = y;
  } else {
    e.button.which = which;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
  }
  SDL_PushEvent(&e);
}

void pushKey(Uint32 type, SDL_Keycode key, bool repeat = false) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.sym = key;
  e.key.repeat = repeat;
  SDL_PushEvent(&e);
}

// Finger positions are fractions of the window, as SDL reports them, not pixels as for the mouse.
void pushFinger(Uint32 type, SDL_FingerID finger, float x, float y) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.fingerId = finger;
  e.tfinger.x = x;
  e.tfinger.y = y;
  SDL_PushEvent(&e);
}

TEST(Window, TranslatesPointersKeysAndCloseForTheHost) {
  SW_REQUIRE_GL();
  Window& window = *gl().window;
  Recorder drain;
  // Empties the queue first, so that events left by window creation or another test don't end up
  // in the expected list.
  window.pollEvents(drain);
  pushMouse(SDL_MOUSEBUTTONDOWN, 10, 20);
  pushMouse(SDL_MOUSEMOTION, 30, 40);
  pushMouse(SDL_MOUSEMOTION, 1, 1, SDL_TOUCH_MOUSEID);  // a touch seen again as a mouse: dropped
  pushMouse(SDL_MOUSEBUTTONUP, 31, 41);
  pushFinger(SDL_FINGERDOWN, 77, 0.5f, 0.25f);
  // A second finger while 77 is still down: it must get id 2, since the mouse holds 0 and finger
  // 77 holds 1.
  pushFinger(SDL_FINGERDOWN, 5, 0, 0);
  pushFinger(SDL_FINGERUP, 77, 0.5f, 0.5f);
  pushFinger(SDL_FINGERDOWN, 9, 1, 1);  // takes the id the first finger gave back
  pushKey(SDL_KEYDOWN, SDLK_F12);
  pushKey(SDL_KEYDOWN, SDLK_F12, true);  // auto-repeat: not a new press
  pushKey(SDL_KEYUP, SDLK_LEFT);
  Recorder r;
  EXPECT_TRUE(window.pollEvents(r));
  // The finger entries show the scaling to a 108 x 192 window: 0.5 * 108 = 54 and 0.25 * 192 = 48.
  // The ids are small reused numbers, not SDL's 77, 5 and 9.
  const std::vector<std::string> expected = {"down 0 10,20",   "move 0 30,40", "up 0 31,41",
                                             "down 1 54,48",   "down 2 0,0",   "up 1 54,96",
                                             "down 1 108,192", "key F12",      "release Left"};
  EXPECT_EQ(r.seen, expected);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_FALSE(window.pollEvents(r));
}

TEST(Window, FeedsTheInputSystemWithTheDrawableSize) {
  SW_REQUIRE_GL();
  Window& window = *gl().window;
  Engine engine;
  auto& input = input::InputSystem::of(engine);
  // A deliberately wrong size, so the checks below pass only if pollEvents passes on the window's
  // own.
  input.setScreenSize(1, 1);
  Recorder keys;
  pushMouse(SDL_MOUSEBUTTONDOWN, 12, 34);
  pushKey(SDL_KEYDOWN, SDLK_s);
  EXPECT_TRUE(window.pollEvents(input, &keys));
  EXPECT_EQ(input.screenWidth(), window.width());
  EXPECT_EQ(input.screenHeight(), window.height());
  EXPECT_TRUE(input.keyHeld("s"));
  // The pointer press is checked after a frame has run, while the held key is already visible
  // before it.
  engine.frame(1.0 / 60);
  EXPECT_TRUE(input.pointerPressed());
  EXPECT_FLOAT_EQ(input.pointerPosition().x, 12);
  // The host still hears its keys.
  EXPECT_EQ(keys.seen.back(), "key S");
}

}  // namespace
}  // namespace sw::render
