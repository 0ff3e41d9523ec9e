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

// Puts made-up SDL events on SDL's process-wide queue, has a window poll them, and checks what
// comes out as text lines or as input system state. The push helpers fill in the events, and the
// recorder turns each callback into one string, so order and content are compared together.
// Because the queue is shared, two tests poll into a throwaway recorder first, so that earlier
// events cannot mix with their own. The column arithmetic is also checked by itself, without a
// window.
struct Recorder : WindowEvents {
  std::vector<std::string> seen;
  void pointerDown(int id, float x, float y) override { add("down", id, x, y); }
  void pointerMove(int id, float x, float y) override { add("move", id, x, y); }
  void pointerUp(int id, float x, float y) override { add("up", id, x, y); }
  void keyDown(std::string_view name) override { seen.push_back("key " + std::string(name)); }
  void keyUp(std::string_view name) override { seen.push_back("release " + std::string(name)); }
  // Coordinates are cut to whole pixels, so 54.9 would be recorded as 54.
  void add(const char* what, int id, float x, float y) {
    seen.push_back(std::string(what) + " " + std::to_string(id) + " " + std::to_string(int(x)) + "," +
                   std::to_string(int(y)));
  }
};

// SDL_Event is a union: motion and button events keep their coordinates in different members, so
// the type decides which one is filled.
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

// SDL gives finger positions as fractions of the window, 0 to 1, unlike the mouse's pixels.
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
  window.pollEvents(drain);
  pushMouse(SDL_MOUSEBUTTONDOWN, 10, 20);
  pushMouse(SDL_MOUSEMOTION, 30, 40);
  pushMouse(SDL_MOUSEMOTION, 1, 1, SDL_TOUCH_MOUSEID);  // a touch seen again as a mouse: dropped
  pushMouse(SDL_MOUSEBUTTONUP, 31, 41);
  pushFinger(SDL_FINGERDOWN, 77, 0.5f, 0.25f);
  pushFinger(SDL_FINGERDOWN, 5, 0, 0);
  pushFinger(SDL_FINGERUP, 77, 0.5f, 0.5f);
  pushFinger(SDL_FINGERDOWN, 9, 1, 1);  // takes the id the first finger gave back
  pushKey(SDL_KEYDOWN, SDLK_F12);
  pushKey(SDL_KEYDOWN, SDLK_F12, true);  // auto-repeat: not a new press
  pushKey(SDL_KEYUP, SDLK_LEFT);
  Recorder r;
  EXPECT_TRUE(window.pollEvents(r));
  // The mouse is pointer 0 and fingers count from 1. Fractions are scaled by the window's size,
  // here 108 x 192: (0.5, 0.25) becomes 54,48.
  const std::vector<std::string> expected = {"down 0 10,20",   "move 0 30,40", "up 0 31,41",
                                             "down 1 54,48",   "down 2 0,0",   "up 1 54,96",
                                             "down 1 108,192", "key F12",      "release Left"};
  EXPECT_EQ(r.seen, expected);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  // A quit event is reported through the return value, which was true for the ordinary events
  // above.
  EXPECT_FALSE(window.pollEvents(r));
}

TEST(Window, FeedsTheInputSystemWithTheDrawableSize) {
  SW_REQUIRE_GL();
  Window& window = *gl().window;
  Engine engine;
  auto& input = input::InputSystem::of(engine);
  // A deliberately wrong size, so the checks below pass only if polling replaces it.
  input.setScreenSize(1, 1);
  Recorder keys;
  pushMouse(SDL_MOUSEBUTTONDOWN, 12, 34);
  pushKey(SDL_KEYDOWN, SDLK_s);
  EXPECT_TRUE(window.pollEvents(input, &keys));
  EXPECT_EQ(input.screenWidth(), window.width());
  EXPECT_EQ(input.screenHeight(), window.height());
  EXPECT_TRUE(input.keyHeld("s"));
  // The key counts as held right after polling, while the press is checked once a frame has run.
  engine.frame(1.0 / 60);
  EXPECT_TRUE(input.pointerPressed());
  EXPECT_FLOAT_EQ(input.pointerPosition().x, 12);
  // The host still hears its keys.
  EXPECT_EQ(keys.seen.back(), "key S");
}

TEST(Window, PortraitColumnOfAWideDrawable) {
  struct Case {
    int width, height;
    float aspect;
    PixelRect column;
  };
  const Case cases[] = {
      {540, 960, 0.75f, {0, 0, 540, 960}},      // upright: all of it
      {768, 1024, 0.75f, {0, 0, 768, 1024}},    // 3:4 still has its own layouts
      {1024, 768, 0.75f, {224, 0, 576, 768}},   // a landscape window: a 3:4 column
      {960, 540, 0.5625f, {328, 0, 304, 540}},  // a phone turned: its upright 9:16 shape
      {960, 540, 5.0f, {277, 0, 405, 540}},     // never wider than 3:4
      {100, 10, 0.01f, {48, 0, 3, 10}},         // nor narrower than 0.3
      {0, 0, 0.75f, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // The aspect is width over height, held between 0.3 and 0.75. For 960 x 540 at 0.5625 the
    // width is 540 * 0.5625 = 303.75, rounded to 304, and x is (960 - 304) / 2 = 328. At 5.0 the
    // limit gives 405, and the left margin of 277.5 is cut to 277.
    PixelRect r = portraitColumnOf(c.width, c.height, c.aspect);
    EXPECT_EQ(r.x, c.column.x) << c.width << "x" << c.height;
    EXPECT_EQ(r.width, c.column.width) << c.width << "x" << c.height;
    EXPECT_EQ(r.height, c.column.height) << c.width << "x" << c.height;
  }
}

TEST(Window, ATurnedWindowGivesItsColumnAndPointersInIt) {
  SW_REQUIRE_GL();
  Window window({.width = 540, .height = 960, .offscreen = true, .portraitColumn = true});
  ASSERT_TRUE(window.ok());
  EXPECT_FALSE(window.columned());
  window.setSize(960, 540);
  EXPECT_TRUE(window.columned());
  // The column keeps the upright shape the window was created with, 540 / 960 = 0.5625, not the
  // 3:4 limit.
  EXPECT_EQ(window.width(), 304);
  EXPECT_EQ(window.height(), 540);
  EXPECT_EQ(window.column().x, 328);
  Engine engine;
  auto& input = input::InputSystem::of(engine);
  Recorder drain;
  window.pollEvents(drain);
  // Half of the full 960 pixel width is 480; less the column's left edge at 328, that is 152
  // inside the column.
  pushFinger(SDL_FINGERDOWN, 3, 0.5f, 0.5f);
  Recorder r;
  EXPECT_TRUE(window.pollEvents(input, &r));
  EXPECT_EQ(input.screenWidth(), 304);
  ASSERT_FALSE(r.seen.empty());
  // The middle of the window is the middle of the column.
  EXPECT_EQ(r.seen.back(), "down 1 152,270");
  // Turning back must drop the column and give the full width again.
  window.setSize(540, 960);
  EXPECT_FALSE(window.columned());
  EXPECT_EQ(window.width(), 540);
}

}  // namespace
}  // namespace sw::render
