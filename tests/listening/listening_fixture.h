// A listening scene wired as the page expects it (controls, night-light blobs, transition objects), with a
// streaming folder of fake narrations and pictures, on the deterministic 60 Hz clock.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <variant>

#include "core/shared_object.h"
#include "core/tools.h"
#include "listening/ecoute_page_controller.h"
#include "platform/audio/audio_mixer.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/input/input_system.h"
#include "platform/storage/storage.h"
#include "platform/storage/temp_folder.h"
#include "platform/ui/canvas.h"
#include "platform/ui/pointer_events.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_event_router.h"

namespace sw::listening::testing {

// The public and snapshot fields of a component, by name.
struct Fields : FieldSink {
  std::map<std::string, std::variant<bool, double, std::string, Vec3, Color>> values;
  void field(std::string_view n, bool v) override { values[std::string(n)] = v; }
  // Integers are widened to double, so number() reads integer and floating fields alike.
  void field(std::string_view n, int64_t v) override { values[std::string(n)] = double(v); }
  void field(std::string_view n, double v) override { values[std::string(n)] = v; }
  void field(std::string_view n, std::string_view v) override { values[std::string(n)] = std::string(v); }
  void field(std::string_view n, Vec3 v) override { values[std::string(n)] = v; }
  void field(std::string_view n, Color v) override { values[std::string(n)] = v; }
  // Integer lists are dropped, so asking for one by name throws as for an unknown field.
  void field(std::string_view, const std::vector<int64_t>&) override {}
  using FieldSink::field;
  // Both getters throw on a name that was not recorded or holds another type, so a misspelt field
  // fails the test instead of reading as a default.
  bool flag(const std::string& n) const { return std::get<bool>(values.at(n)); }
  double number(const std::string& n) const { return std::get<double>(values.at(n)); }
};

// SetUp prepares folders, decoders, scenes and the default choice of story, but loads nothing. A
// test can therefore still change files or the SharedObject state, then call start() to load the
// page. Calling start() again in the same test loads the scene afresh with the new state.
struct ListeningFixture : ::testing::Test {
  static constexpr double kFrame = 1.0 / 60;
  static constexpr int kStory = 7;
  static constexpr float kStoryLength = 90;
  static constexpr int kBlobs = 10;

  // Members are destroyed in reverse order, so the engine goes before the folders its scenes read
  // from. The two references below are initialised from the engine and must stay declared after
  // it.
  test::TempFolder assets;
  test::TempFolder data;
  Engine engine;
  input::InputSystem& input = input::InputSystem::of(engine);
  ui::UiEventRouter& router = ui::UiEventRouter::install(engine);

  void SetUp() override {
    // The state is static and outlives a test, so it is cleared before the defaults at the end of
    // SetUp are set; a reset after them would wipe the choice.
    core::SharedObject::resetClassState();
    storage::setStreamingAssetsPath(assets.path());
    storage::setPersistentDataPath(data.path());
    // A pair is listed in one order only, as "5_2"; the title test asks for 2 with 5 and for 5
    // with 2 and expects the same text.
    writeAsset("json/titles.json",
               R"({"titres":[{"id":"3","text":"Le lapin","assetid":3},)"
               R"({"id":"5_2","text":"Les amis","assetid":20},{"id":"4_6","text":"Autre","assetid":30}]})");
    writeStory(kStory, kStoryLength);
    writeAsset("textures/characters/3.png", "PNG");
    writeAsset("textures/characters/5.png", "PNG");
    // A story file holds "STORY:" and its length; anything else is a short interface sound.
    core::Tools::setAudioDecoder(
        [](const std::string& bytes, const std::string& name) -> audio::AudioClipPtr {
          if (bytes.empty()) return audio::AudioClip::empty(name);
          // rfind from position 0 is a prefix test, and substr(6) skips "STORY:". At 100 mono
          // samples a second, the default story of 90 s becomes 9000 silent samples, and any other
          // sound 10.
          float seconds = bytes.rfind("STORY:", 0) == 0 ? std::stof(bytes.substr(6)) : 0.1f;
          return audio::AudioClip::fromSamples(std::vector<int16_t>(size_t(seconds * 100), 0), 100, 1, name);
        });
    // Only the exact bytes "PNG" decode, always to 8 by 8, the width the picture test looks for.
    // Other content is reported as a failed decode.
    core::Tools::setImageDecoder([](const std::string& bytes, Texture& t) {
      if (bytes != "PNG") return false;
      t.resize(8, 8);
      return true;
    });
    audio::installAudioMixer(engine, {audio::AudioOutputMode::Offline, 8000});
    engine.registerScene(2, "choice", [](Scene& s) { s.createNode("Tools")->addComponent<core::Tools>(); });
    engine.registerScene(4, "listening", [this](Scene& s) { build(s); });
    core::SharedObject::setCurrentCharacterId(3);
    core::SharedObject::setCurrentAssetId(kStory);
    core::SharedObject::setCharacterNumber(1);
  }
  // The decoders are static hooks too; clearing them keeps these fakes out of tests that run later
  // in the same process.
  void TearDown() override {
    core::Tools::setAudioDecoder(nullptr);
    core::Tools::setImageDecoder(nullptr);
    core::SharedObject::resetClassState();
  }

  void writeAsset(const std::string& rel, const std::string& bytes) {
    // An existing file is replaced, which lets a test shorten a narration by writing it again. The
    // stream is a temporary, so it is closed and the bytes written before the function returns.
    std::string path = assets / rel;
    storage::makeDirectories(path.substr(0, path.rfind('/')));
    std::ofstream(path) << bytes;
  }
  void writeStory(int id, float seconds) {
    // The length is written as std::to_string gives it, 90 as "90.000000". The checksum test
    // builds the same string by itself, so a change of format here must be made there as well.
    writeAsset("sounds/histoires/" + std::to_string(id) + ".mp3", "STORY:" + std::to_string(seconds));
  }

  static Node* rect(Scene& s, const char* name, Node* parent, Vec2 size, Vec2 at = {0, 0}) {
    Node* n = s.createNode(name, parent);
    auto* r = n->addComponent<ui::RectTransform>();
    r->setSizeDelta(size);
    r->setAnchoredPosition(at);
    return n;
  }
  static ui::Image* image(Scene& s, const char* name, Node* parent, Vec2 size, Vec2 at = {0, 0}) {
    return rect(s, name, parent, size, at)->addComponent<ui::Image>();
  }
  static navigation::btnScript* button(Scene& s, const char* name, Node* parent, Vec2 at) {
    Node* n = rect(s, name, parent, {200, 200}, at);
    auto* b = n->addComponent<navigation::btnScript>();
    b->bg = image(s, "bg", n, {200, 200});
    b->icon = image(s, "icon", n, {120, 120});
    // The click is bound by hand, so a pointer tap reaches the same onClick that tests also call
    // directly.
    ui::bindingsOf(*n).bind(ui::PointerEventKind::Click, &navigation::btnScript::onClick);
    return b;
  }

  // The page as its scene sets it: a tap area under everything, the night light, the pictures, the controls
  // with a full-width progress area at the bottom, the back button and the transition objects on top.
  void build(Scene& s) {
    Node* core = s.createNode("Core");
    core->addComponent<core::SharedObject>();
    core->addComponent<core::Tools>();
    Node* cam = s.createNode("Main Camera");
    auto* camera = cam->addComponent<ui::Camera>();
    Node* canvas = s.createNode("Canvas");
    canvas->addComponent<ui::RectTransform>();
    canvas->addComponent<ui::Canvas>()->camera = camera;
    auto* page = canvas->addComponent<EcoutePageController>();
    page->mainCamera = camera;

    Node* gradient = rect(s, "gradient", canvas, {3000, 3000});
    page->gradient = gradient;
    page->gradientColor0 = gradient->addComponent<ui::Image>();
    page->gradientColor1 = image(s, "gradientColor1", gradient, {3000, 3000});
    ui::Image* tap = image(s, "tapArea", canvas, {1536, 2730});
    // The handler belongs to the page component on the Canvas, an ancestor of this node, not to
    // the node itself.
    ui::bindingsOf(tap->node()).bind(ui::PointerEventKind::Click, &EcoutePageController::onClick);

    Node* light = s.createNode("nightLight", canvas);
    // One unit inside the night light spans 100 canvas units, hence the small blob positions
    // below.
    light->setLocalScale({100, 100, 1});
    Node* content = s.createNode("metaballsContent", light);
    page->metaballsContent = content;
    for (int i = 0; i < kBlobs; ++i) {
      Node* blob = s.createNode("blob" + std::to_string(i), content);
      // Three columns centred on 0, with rows going up from -1: blob 4 lands on (0, 0), and blob 9
      // starts a fourth row at (-1, 2).
      blob->setLocalPosition({float(i % 3) - 1, float(i / 3) - 1, 0});
      blob->setLocalScale({2, 2, 1});
      page->metaballs.push_back(blob);
    }

    page->character = image(s, "character", canvas, {400, 400});
    page->secondCharacter = image(s, "secondCharacter", canvas, {400, 400});
    // Both pictures start hidden at the centre, so a test that finds one shown or moved aside
    // knows the page did it.
    page->character->node().setActive(false);
    page->secondCharacter->node().setActive(false);
    page->caracterHideLayer = image(s, "caracterHideLayer", canvas, {600, 600});
    page->caracterHideLayer->node().setActive(false);
    page->title = rect(s, "title", canvas, {1200, 200}, {0, 700})->addComponent<ui::Text>();

    // Tests look nodes up by this exact spelling; renaming it makes their find() calls miss.
    Node* controls = rect(s, "contols", canvas, {1536, 600}, {0, -1000});
    page->contols = controls;
    ui::Image* area = image(s, "progressArea", controls, {1536, 200}, {0, -200});
    auto& b = ui::bindingsOf(area->node());
    // The drag test relies on all three: the press mutes the story, the drag seeks, and the
    // release brings the volume back.
    b.bind(ui::PointerEventKind::Down, &EcoutePageController::onTouchBegin);
    b.bind(ui::PointerEventKind::Up, &EcoutePageController::onTouchEnd);
    b.bind(ui::PointerEventKind::Drag, &EcoutePageController::ondrag);
    Node* point = &image(s, "Point", controls, {2.5f, 2.5f})->node();
    point->setActive(false);
    Node* row = rect(s, "line", controls, {1536, 50});
    auto* line = row->addComponent<decorations::Line>();
    line->Point = point;
    line->container = row;
    page->line = line;
    page->leftTime = rect(s, "leftTime", controls, {300, 100}, {-500, 0})->addComponent<ui::Text>();
    page->rightTime = rect(s, "rightTime", controls, {300, 100}, {500, 0})->addComponent<ui::Text>();
    page->play = button(s, "play", controls, {0, 150});
    // Pause lies exactly over play, and the tests expect only one of them to be shown at a time.
    page->pause = button(s, "pause", controls, {0, 150});
    page->back = button(s, "back", canvas, {-600, 1100});
    page->back->mainCamera = camera;

    page->transitionArtefact = image(s, "transitionArtefact", canvas, {300, 300});
    page->transitionCircle = image(s, "transitionCircle", canvas, {300, 300});
    page->transitionArtefact->node().setActive(false);
    page->transitionCircle->node().setActive(false);
    // These two layers start active and were created last. They take the touches during the
    // arrival, so a test using the pointer first runs about 1.1 s.
    page->whiteLayer = image(s, "whiteLayer", canvas, {1536, 2730});
    page->transitionColor = image(s, "transitionColor", canvas, {1536, 2730});
  }

  void start() {
    engine.loadScene(4);
    frames(2);
  }
  Scene& scene() { return *engine.activeScene(); }
  Node* find(const char* path) { return scene().find(path); }
  EcoutePageController& page() { return *find("Canvas")->getComponent<EcoutePageController>(); }
  // Returns a copy of the values at this moment; call it again after running frames.
  Fields fields() {
    Fields f;
    page().describe(f);
    return f;
  }
  // build() adds no AudioSource to the Canvas, so this can be used only after start().
  audio::AudioSource& story() { return *find("Canvas")->getComponent<audio::AudioSource>(); }
  std::string text(const char* path) { return find(path)->getComponent<ui::Text>()->text(); }
  // Counts hidden parents too: a button under hidden controls is not shown, even if it is active
  // itself.
  bool shown(const char* path) { return find(path)->activeInHierarchy(); }

  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.frame(kFrame);
  }
  // Adding 0.5 rounds to the nearest frame, so 0.45 s is 27 frames even if the division falls just
  // below 27.
  void run(double seconds) { frames(int(seconds / kFrame + 0.5)); }
  // Reads a fresh accelerometer value in the next frame.
  void accel(float x, float y, float z = -1) { input.setAcceleration(x, y, z); }
  // Dereferences the result unchecked, so the node must exist and have a screen position.
  Vec2 screenOf(const char* path) { return *ui::screenPositionOf(*find(path)); }
};

}  // namespace sw::listening::testing
