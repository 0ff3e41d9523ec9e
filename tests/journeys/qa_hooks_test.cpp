// The QA hooks of the headless host on a page built in code: a script reaches nodes through a controller's
// fields, reads its values, and checks opened addresses, sounds, animations and the scene history.
#include <gtest/gtest.h>

#include "app/qa_record.h"
#include "app/script.h"
#include "app/script_wiring.h"
#include "core/shared_object.h"
#include "navigation/btn_script.h"
#include "platform/audio/audio_source.h"
#include "platform/browser/browser.h"
#include "platform/input/input_system.h"
#include "platform/storage/storage.h"
#include "platform/tween/node_tweens.h"
#include "platform/ui/ui_event_router.h"
#include "scenes/kit/page_builder.h"

namespace sw {
namespace {

// A parental-gate-like controller: numbered buttons, a panel, a link left empty by the builder.
class Gate : public Behaviour<Gate> {
 public:
  SW_COMPONENT(Gate)
  std::vector<Watch<navigation::btnScript>> btns;
  Watch<Node> panel;
  Watch<Node> missingLink;
  Watch<navigation::btnScript> next;
  Watch<audio::AudioSource> source;
  int responseId = -1;

  void visitFields(FieldVisitor& v) override {
    v.field("btns", btns);
    v.field("panel", panel);
    v.field("missingLink", missingLink);
    v.field("next", next);
    v.field("source", source);
    v.field("responseId", responseId);
  }

  void press(int id) {
    responseId = id;
    browser::openUrl("https://example.org/" + std::to_string(id));
    if (source) source->play();
    anim::scaleTo(panel.get(), {1.1f, 1.1f, 1}, 0.5f).setId("pulse");
  }
};

void buildGate(Scene& s) {
  scenes::PageBuilder b(s);
  b.coreObjects();
  auto canvas = b.canvas("Canvas");
  auto panel = b.rect("Panel", canvas).size(1200, 1200);
  Node* ctrl = b.node("Gate");
  auto* gate = ctrl->addComponent<Gate>();
  gate->panel = panel.get() ? &panel.get()->node() : nullptr;
  for (int i = 0; i < 3; ++i) {
    auto btn = b.button("btn", panel).bg("").size(200, 200).at(-300.0f + 300.0f * float(i), 0);
    gate->btns.push_back(btn.get());
    btn.get()->onClickCallBack([gate, i] { gate->press(i); });
  }
  auto next = b.button("next", canvas).bg("").size(200, 200).at(0, -700);
  gate->next = next.get();
  next.get()->onClickCallBack([&s] { s.engine().loadScene(1); });
  auto* source = ctrl->addComponent<audio::AudioSource>();
  source->setClip(
      audio::AudioClip::fromSamples(std::vector<int16_t>(44100, 0), 44100, 1, "sounds/click.mp3"));
  source->setVolume(0.5f);
  gate->source = source;
}

TEST(QaHooksJourney, ScriptFollowsFieldsAndReadsWhatThePageDid) {
  core::SharedObject::resetClassState();
  auto text = storage::readFile(STORYWALL_SOURCE_DIR "/tests/journeys/qa_hooks.script");
  ASSERT_TRUE(text);
  std::string error;
  auto commands = app::parseScript(*text, error);
  ASSERT_TRUE(commands) << error;

  Engine engine;
  auto& input = input::InputSystem::of(engine);
  input.setScreenSize(540, 960);
  ui::UiEventRouter::install(engine);
  engine.registerScene(0, "gate", buildGate);
  engine.registerScene(1, "next", [](Scene& s) { scenes::PageBuilder(s).coreObjects(); });
  // As the headless host wires it: addresses are recorded instead of opened.
  app::QaRecord& record = app::QaRecord::of(engine);
  browser::setOpener([&record](const std::string& url) {
    record.addOpened(url);
    return true;
  });
  // The host's own wiring: script lines reach the input system as in a run of the application.
  app::ScriptActions actions = app::scriptActions(input, nullptr);
  const double step = 1.0 / 60;
  app::ScriptRunner runner(std::move(*commands), engine, actions, step);
  engine.loadScene(0);
  runner.runDue();
  for (int frame = 1; !runner.failed() && !runner.done() && frame < 600; ++frame) {
    engine.frame(double(frame) * step - engine.time());
    runner.runDue();
  }
  browser::setOpener(nullptr);
  EXPECT_EQ(runner.failure(), "");
  EXPECT_TRUE(runner.done());
  core::SharedObject::resetClassState();
}

}  // namespace
}  // namespace sw
