/*
 * Feeds pointer, key and sensor input to an InputSystem, steps the engine frame by frame and
 * checks what listeners and readers see. Pointer calls only queue events; engine.frame routes them
 * to the Recorder, which the fixture registers before each test and which stores each event with
 * the position readable at that moment. Tests on pointers therefore queue first, run a frame, then
 * look at the record. Tilt keys, sensor values and screen size take effect without a frame, while
 * a shake runs out on the game time that frames add.
 */
#include "platform/input/input_system.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sw::input {
namespace {

struct Recorder : PointerListener {
  std::vector<PointerEvent> events;
  std::vector<Vec2> positionsSeen;
  // Has to be set before the first event is routed, because onPointerEvent reads through it.
  InputSystem* input = nullptr;
  void onPointerEvent(const PointerEvent& e) override {
    events.push_back(e);
    positionsSeen.push_back(input->pointerPosition());
  }
};

struct InputFixture : ::testing::Test {
  Engine engine;
  // Bound to the engine's own input system, so engine must be declared before it.
  InputSystem& input = InputSystem::of(engine);
  Recorder rec;
  void SetUp() override {
    rec.input = &input;
    input.addListener(&rec);
  }
};

TEST_F(InputFixture, PointerEventsWaitForTheEventsPhaseAndKeepTheirOrder) {
  input.pointerDown(0, 10, 20);
  input.pointerMove(0, 15, 25);
  input.pointerUp(0, 16, 26);
  EXPECT_TRUE(rec.events.empty());
  EXPECT_FALSE(input.pointerPressed());
  engine.frame(1.0 / 60);
  ASSERT_EQ(rec.events.size(), 3u);
  EXPECT_EQ(rec.events[0].action, PointerAction::Down);
  EXPECT_EQ(rec.events[1].action, PointerAction::Move);
  EXPECT_EQ(rec.events[2].action, PointerAction::Up);
  // The position a listener reads is that of the event being routed.
  EXPECT_EQ(rec.positionsSeen[0], (Vec2{10, 20}));
  EXPECT_EQ(rec.positionsSeen[1], (Vec2{15, 25}));
  EXPECT_EQ(input.pointerPosition(), (Vec2{16, 26}));
  EXPECT_FALSE(input.pointerPressed());
}

TEST_F(InputFixture, TracksPointersDownAndIgnoresNonFinitePositions) {
  input.pointerDown(0, 1, 1);
  input.pointerDown(3, 2, 2);
  // The move to NaN is dropped whole, which leaves the two presses as the only events.
  input.pointerMove(0, NAN, 1);
  engine.frame(0.016);
  EXPECT_EQ(input.pointersDown(), 2u);
  EXPECT_EQ(rec.events.size(), 2u);
  input.pointerUp(3, 2, 2);
  engine.frame(0.016);
  EXPECT_EQ(input.pointersDown(), 1u);
  EXPECT_TRUE(input.pointerPressed());
}

TEST_F(InputFixture, ScreenSizeDefaultsToPortraitAndRejectsEmptySizes) {
  EXPECT_EQ(input.screenWidth(), 540);
  EXPECT_EQ(input.screenHeight(), 960);
  input.setScreenSize(1080, 1920);
  // A size with one side 0 is refused as a whole: the height of 100 is not taken either.
  input.setScreenSize(0, 100);
  EXPECT_EQ(input.screenWidth(), 1080);
  EXPECT_EQ(input.screenHeight(), 1920);
}

TEST_F(InputFixture, NoSensorReadsAsLyingFlat) {
  EXPECT_EQ(input.acceleration(), InputSystem::kLyingFlat);
  input.setAcceleration(0.1f, -0.9f, -0.2f);
  EXPECT_EQ(input.acceleration(), (Vec3{0.1f, -0.9f, -0.2f}));
}

TEST_F(InputFixture, ArrowKeysTiltOnTopOfTheBaseReading) {
  struct Case {
    const char* key;
    Vec3 expected;
  };
  // The mixed spelling shows that key names ignore case. Each key shifts one axis by 0.5 and
  // leaves z at the flat reading of -1.
  const Case cases[] = {
      {"Left", {-0.5f, 0, -1}}, {"right", {0.5f, 0, -1}}, {"UP", {0, 0.5f, -1}}, {"down", {0, -0.5f, -1}}};
  for (const auto& c : cases) {
    input.keyDown(c.key);
    EXPECT_EQ(input.acceleration(), c.expected) << c.key;
    input.keyUp(c.key);
    EXPECT_EQ(input.acceleration(), InputSystem::kLyingFlat) << c.key;
  }
}

TEST_F(InputFixture, ShakeKeySwingsForHalfASecondOfGameTime) {
  input.keyDown("s");
  float biggest = 0;
  for (int i = 0; i < 20; ++i) {  // 20 frames of 1/60 s: within the shake
    engine.frame(1.0 / 60);
    // The reading swings to both sides, so the largest size over the frames is kept instead of one
    // sample.
    biggest = std::max(biggest, std::fabs(input.acceleration().x));
  }
  EXPECT_GT(biggest, 1.0f);
  // Holding the key does not restart it; the shake ends on game time.
  for (int i = 0; i < 20; ++i) engine.frame(1.0 / 60);
  // 40 frames are about 0.67 s, past the half second, and the key is still down.
  EXPECT_EQ(input.acceleration(), InputSystem::kLyingFlat);
  input.keyUp("s");
  // A press after a release starts a new shake, which shows at once, before any frame.
  input.keyDown("s");
  EXPECT_NE(input.acceleration(), InputSystem::kLyingFlat);
}

TEST_F(InputFixture, ListenerRemovedWhileRoutingGetsNothingMore) {
  struct SelfRemoving : PointerListener {
    InputSystem* input;
    int count = 0;
    void onPointerEvent(const PointerEvent&) override {
      ++count;
      // Removes itself while the list of listeners is being walked. The second event must skip it,
      // and the recorder must still get both.
      input->removeListener(this);
    }
  } once;
  once.input = &input;
  input.addListener(&once);
  input.pointerDown(0, 0, 0);
  input.pointerUp(0, 0, 0);
  engine.frame(0.016);
  EXPECT_EQ(once.count, 1);
  EXPECT_EQ(rec.events.size(), 2u);
}

}  // namespace
}  // namespace sw::input
