/*
 * Feeds hand-made SDL events to the backend and checks what reaches the engine's input system.
 * Pointer events are read from a recording listener after engine.frame has run, while keys, screen
 * size and acceleration are read from the input system right after the call to the backend.
 */
#include "platform/input/sdl_input_backend.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace sw::input {
namespace {

struct Recorder : PointerListener {
  std::vector<PointerEvent> events;
  void onPointerEvent(const PointerEvent& e) override { events.push_back(e); }
};

struct BackendFixture : ::testing::Test {
  Engine engine;
  InputSystem& input = InputSystem::of(engine);
  // The scale of 2 turns window units into drawable pixels: a click at (10, 20) arrives at (20,
  // 40), and a 300 by 400 window becomes a 600 by 800 screen.
  SdlInputBackend backend{input, 2.0f};
  Recorder rec;
  void SetUp() override { input.addListener(&rec); }
};

SDL_Event mouseButton(Uint32 type, int x, int y, Uint32 which = 0) {
  SDL_Event e{};
  e.type = type;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.which = which;
  e.button.x = x;
  e.button.y = y;
  return e;
}

TEST_F(BackendFixture, MouseBecomesPointerZeroInDrawablePixels) {
  backend.handle(mouseButton(SDL_MOUSEBUTTONDOWN, 10, 20));
  backend.handle(mouseButton(SDL_MOUSEBUTTONUP, 11, 21));
  engine.frame(0.016);
  ASSERT_EQ(rec.events.size(), 2u);
  EXPECT_EQ(rec.events[0].id, kMousePointer);
  EXPECT_EQ(rec.events[0].position, (Vec2{20, 40}));
  EXPECT_EQ(rec.events[1].action, PointerAction::Up);
}

TEST_F(BackendFixture, TouchIsNormalisedToTheScreenAndItsMouseEchoIgnored) {
  input.setScreenSize(500, 1000);
  SDL_Event f{};
  f.type = SDL_FINGERDOWN;
  f.tfinger.fingerId = 777;
  f.tfinger.x = 0.5f;
  f.tfinger.y = 0.25f;
  EXPECT_TRUE(backend.handle(f));
  // SDL also reports a touch as a mouse event marked SDL_TOUCH_MOUSEID. It has to be refused, or
  // one finger would count as two pointers.
  EXPECT_FALSE(backend.handle(mouseButton(SDL_MOUSEBUTTONDOWN, 1, 1, SDL_TOUCH_MOUSEID)));
  engine.frame(0.016);
  ASSERT_EQ(rec.events.size(), 1u);
  // Finger coordinates are fractions of the screen: 0.5 of 500 and 0.25 of 1000 both give 250, and
  // the scale of 2 plays no part.
  EXPECT_EQ(rec.events[0].position, (Vec2{250, 250}));
  EXPECT_GE(rec.events[0].id, 1);
}

TEST_F(BackendFixture, KeysAndWindowSize) {
  SDL_Event k{};
  k.type = SDL_KEYDOWN;
  k.key.keysym.sym = SDLK_LEFT;
  backend.handle(k);
  EXPECT_TRUE(input.keyHeld("left"));
  k.type = SDL_KEYUP;
  backend.handle(k);
  EXPECT_FALSE(input.keyHeld("left"));

  SDL_Event w{};
  w.type = SDL_WINDOWEVENT;
  w.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
  w.window.data1 = 300;
  w.window.data2 = 400;
  backend.handle(w);
  EXPECT_EQ(input.screenWidth(), 600);
  EXPECT_EQ(input.screenHeight(), 800);
}

TEST_F(BackendFixture, WithoutASensorTheAccelerometerStaysLyingFlat) {
  EXPECT_FALSE(backend.openAccelerometer());
  EXPECT_FALSE(backend.pollAccelerometer());
  SDL_Event s{};
  s.type = SDL_SENSORUPDATE;
  s.sensor.data[2] = 9.8f;
  EXPECT_FALSE(backend.handle(s));
  EXPECT_EQ(input.acceleration(), InputSystem::kLyingFlat);
}

}  // namespace
}  // namespace sw::input
