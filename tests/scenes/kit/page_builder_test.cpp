// Pages declared with the builder kit: the tree and fields it makes, the art it loads, templates and the
// transition objects, on the deterministic clock.
#include "scenes/kit/page_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/image/image_codec.h"
#include "platform/input/input_system.h"
#include "platform/storage/asset_source.h"
#include "platform/storage/storage.h"
#include "platform/ui/ui_event_router.h"
#include "scenes/kit/stack.h"

namespace sw::scenes {
namespace {

namespace fs = std::filesystem;

// A streaming-asset folder with one 8 x 4 picture.
struct AssetFolder {
  // The process id keeps test programs that run at the same time out of each other's folder.
  fs::path dir = fs::temp_directory_path() / ("storywall-kit-" + std::to_string(::getpid()));
  // Initialised before the constructor body changes the path, so it holds the earlier one for the
  // destructor to restore.
  std::string saved = storage::streamingAssetsPath();
  AssetFolder() {
    fs::create_directories(dir / "textures" / "ui");
    // 8 x 4 pixels of 4 bytes, all 200. Alpha is 200 too, which lets a test tell this picture from
    // an opaque or an empty one.
    std::vector<uint8_t> rgba(8 * 4 * 4, 200);
    image::writePngFile((dir / "textures" / "ui" / "cadre.png").string(), 8, 4, rgba);
    storage::setStreamingAssetsPath(dir.string());
    storage::setAssetSource(nullptr);
  }
  ~AssetFolder() {
    storage::setStreamingAssetsPath(saved);
    fs::remove_all(dir);
  }
};

struct PageBuilderTest : ::testing::Test {
  // Declared before the engine, so the folder exists before anything can load from it and is
  // removed only after the engine is destroyed.
  AssetFolder assets;
  Engine engine;
  // The input system and the router are taken from the engine, so both members must stay below it:
  // members are initialised in the order of declaration.
  input::InputSystem& input = input::InputSystem::of(engine);
  ui::UiEventRouter& router = ui::UiEventRouter::install(engine);
  // What scene 0 builds. The registered callback reads this member when the scene loads, so one
  // registration serves a different page in each test.
  std::function<void(PageBuilder&)> build = [](PageBuilder&) {};

  void SetUp() override {
    core::SharedObject::resetClassState();
    engine.registerScene(0, "page", [this](Scene& s) {
      PageBuilder b(s);
      build(b);
    });
    engine.registerScene(1, "empty", [](Scene&) {});
  }
  void TearDown() override { core::SharedObject::resetClassState(); }
  Scene& scene() { return *engine.activeScene(); }
  // The page is built inside loadScene(), which is why tests can look up nodes right after this
  // call without running a frame. The function stays stored, so loading scene 0 again would call
  // it with the same captures.
  void load(std::function<void(PageBuilder&)> f) {
    build = std::move(f);
    engine.loadScene(0);
  }
  void run(double seconds) {
    for (int i = 0; i < int(seconds * 60 + 0.5); ++i) engine.frame(1.0 / 60);
  }
};

// The stack puts each element after the one before, by its own extent, the spacing or the space it asks for,
// whatever its anchor and pivot; across the axis it aligns it or leaves it; level() lines a neighbour up.
TEST_F(PageBuilderTest, AStackLaysElementsOutByOrderSpacingAndAlignment) {
  load([](PageBuilder& b) {
    auto canvas = b.canvas("Canvas");
    auto box = b.rect("box", canvas).size(1000, 800);
    // Distances run from the box's top edge: 20 units before the first element, then 25 between
    // neighbours unless add() is given another space.
    Stack column(box, {.padding = 20, .spacing = 25});
    column.add(b.rect("top", box).anchor(anchor::kTop).size(400, 100));
    // The 60 replaces the spacing before this element and is not added to it. The next one gets 25
    // again.
    column.add(b.rect("centred", box).size(200, 50), 60);
    column.add(b.rect("pivotTop", box).pivot(0.5f, 1).size(300, 40));
    // The end is the far edge of the last element, here 295, with no spacing or padding after it.
    EXPECT_EQ(column.end(), 20 + 100 + 60 + 50 + 25 + 40);
    // Where the centre of a further element 30 long would fall: 295 + 25 + 15 = 335. Asking does
    // not move the stack on.
    EXPECT_EQ(column.nextCentre(30), column.end() + 25 + 15);
    // Several stacks may share a box. Each keeps its own position, so this one begins at the top
    // edge again.
    Stack left(box, {.padding = 0, .spacing = 0, .align = Stack::Align::Start});
    left.add(b.rect("left", box).size(200, 100));
    Stack right(box, {.padding = 0, .spacing = 0, .align = Stack::Align::End});
    right.add(b.rect("right", box).size(200, 100));
    // Keep leaves the position across the axis as declared, so x stays 150 while the stack sets y.
    Stack kept(box, {.padding = 10, .spacing = 0, .align = Stack::Align::Keep});
    auto words = kept.add(b.rect("words", box).size(600, 120).at(150, 0));
    // Gives the icon the height of the words' centre and leaves its x alone. The centres meet, not
    // the tops, since the two are 90 and 120 high.
    kept.level(b.rect("icon", box).size(90, 90).at(-400, 0), words);
    Stack row(box, {.axis = Stack::Axis::Row, .padding = 100, .spacing = 40});
    row.add(b.rect("first", box).size(300, 60));
    // Anchored to the left edge while its neighbour is anchored to the centre, so the two
    // positions checked below are measured from different points.
    row.add(b.rect("second", box).anchor(anchor::kLeft).size(200, 60));
  });
  // Reads the position relative to the element's own anchor. The box is 1000 x 800, so a centred
  // anchor lies 500 from the left edge and 400 from the top.
  auto at = [&](const char* name) {
    return scene()
        .find(std::string("Canvas/box/") + name)
        ->getComponent<ui::RectTransform>()
        ->anchoredPosition();
  };
  // Hung from the top: its centre 20 + 50 below it.
  EXPECT_EQ(at("top"), (Vec2{0, -70}));
  // Centred anchors: the centre 20 + 100 + 60 + 25 below the top, that is 400 - 205 above the box's centre.
  EXPECT_EQ(at("centred"), (Vec2{0, 195}));
  // Its pivot on its top edge: 20 + 100 + 60 + 50 + 25 below the top.
  EXPECT_EQ(at("pivotTop"), (Vec2{0, 400 - 255}));
  // Half the element's width in from the left edge, -500 + 100, and half its height down from the
  // top, 400 - 50. The next one mirrors x.
  EXPECT_EQ(at("left"), (Vec2{-400, 350}));
  EXPECT_EQ(at("right"), (Vec2{400, 350}));
  // The centre lies 10 + 60 = 70 below the top, half of the words' 120 after the padding.
  EXPECT_EQ(at("words"), (Vec2{150, 400 - 70}));
  EXPECT_EQ(at("icon"), (Vec2{-400, 400 - 70}));
  // Along a row from the left edge: centres at 100 + 150 and 100 + 300 + 40 + 100.
  EXPECT_EQ(at("first"), (Vec2{250 - 500, 0}));
  // 540 from the left edge, with no 500 taken off, because that edge is its anchor.
  EXPECT_EQ(at("second"), (Vec2{540, 0}));
}

TEST_F(PageBuilderTest, ElementsAreLaidOutAsDeclared) {
  load([](PageBuilder& b) {
    auto canvas = b.canvas("Canvas").sortingOrder(3);
    // The pivot is set after the position and must not shift it: the anchored position is still
    // (0, 120) below.
    auto frame = b.image("cadre", canvas, "textures/ui/cadre.png").size(600, 500).at(0, 120).pivot(0.5f, 0);
    b.rect("group", frame).anchor(anchor::kTopLeft).size(10, 20).scale(2).rotation(30).active(false);
    b.text("title", canvas, "Bonjour")
        .font("Comfortaa")
        .fontSize(80)
        .color("333333ff")
        .align(ui::TextAlignment::Center);
    b.image("fill", canvas).stretch(10);
  });
  Node* cadre = scene().find("Canvas/cadre");
  ASSERT_NE(cadre, nullptr);
  auto* rt = cadre->getComponent<ui::RectTransform>();
  EXPECT_EQ(rt->sizeDelta(), (Vec2{600, 500}));
  EXPECT_EQ(rt->anchoredPosition(), (Vec2{0, 120}));
  EXPECT_EQ(rt->pivot(), (Vec2{0.5f, 0}));
  EXPECT_EQ(scene().find("Canvas")->getComponent<ui::Canvas>()->sortingOrder, 3);

  // The group was declared inactive, so this lookup also relies on find() reaching inactive nodes.
  Node* group = scene().find("Canvas/cadre/group");
  EXPECT_EQ(group->getComponent<ui::RectTransform>()->anchorMin(), anchor::kTopLeft);
  // scale(2) applies to x and y only, and z stays 1.
  EXPECT_EQ(group->localScale(), (Vec3{2, 2, 1}));
  EXPECT_NEAR(group->localEulerZ(), 30, 1e-3);
  EXPECT_FALSE(group->activeSelf());

  auto* label = scene().find("Canvas/title")->getComponent<ui::Text>();
  EXPECT_EQ(label->text(), "Bonjour");
  EXPECT_EQ(label->font, "Comfortaa");
  EXPECT_EQ(label->fontSize, 80);
  EXPECT_EQ(label->alignment, ui::TextAlignment::Center);
  // 0x33 is 51, and 51 / 255 = 0.2.
  EXPECT_NEAR(label->color.r, 0.2f, 1e-3);
  // Text does not take pointer hits by default, so a label lying over a button leaves the press to
  // the button.
  EXPECT_FALSE(label->raycastTarget);

  // Stretched with an inset: the canvas less 10 units on every side.
  auto* fill = scene().find("Canvas/fill")->getComponent<ui::RectTransform>();
  Vec2 canvasSize = scene().find("Canvas")->getComponent<ui::RectTransform>()->size();
  EXPECT_NEAR(fill->size().x, canvasSize.x - 20, 1e-3);
  EXPECT_NEAR(fill->size().y, canvasSize.y - 20, 1e-3);
}

TEST_F(PageBuilderTest, PicturesLoadAtBuildTimeAndAreSharedWithinTheScene) {
  load([](PageBuilder& b) {
    auto canvas = b.canvas("Canvas");
    // The argument is the number of canvas units per pixel: 8 x 4 pixels become 80 x 40 units.
    b.image("a", canvas, "textures/ui/cadre.png").nativeSize(10);
    b.image("b", canvas, "textures/ui/cadre.png");
  });
  auto* a = scene().find("Canvas/a")->getComponent<ui::Image>();
  auto* b = scene().find("Canvas/b")->getComponent<ui::Image>();
  ASSERT_TRUE(a->sprite && a->sprite->texture);
  EXPECT_EQ(a->sprite->texture->width(), 8);
  // Byte 3 is the first pixel's alpha. The value 200 shows that the file was decoded by the time
  // the build ended.
  EXPECT_EQ(a->sprite->texture->pixels()[3], 200);
  // Both images hold the same sprite object, not two equal ones.
  EXPECT_EQ(a->sprite, b->sprite);
  EXPECT_EQ(scene().find("Canvas/a")->getComponent<ui::RectTransform>()->sizeDelta(), (Vec2{80, 40}));
}

TEST_F(PageBuilderTest, AMissingPictureIsOneLogLineAndAnEmptySprite) {
  // Starts before the load, because the failure is logged while the page is built.
  log::Capture capture;
  load([](PageBuilder& b) {
    auto canvas = b.canvas("Canvas");
    // The size is asked of a picture that does not exist, and the build must still get through it.
    b.image("a", canvas, "textures/ui/nothing.png").nativeSize();
    b.image("b", canvas, "textures/ui/nothing.png");
  });
  run(0.1);
  auto* a = scene().find("Canvas/a")->getComponent<ui::Image>();
  ASSERT_TRUE(a->sprite && a->sprite->texture);
  // Transparent, never a plain rectangle of the image's colour.
  EXPECT_EQ(a->sprite->texture->pixels()[3], 0);
  // Debug lines of the storage layer aside.
  size_t lines = 0;
  std::istringstream text(capture.text());
  // Counts lines that name the file and do not begin with "debug:"; rfind with position 0 tests
  // only the start of the line. Two images ask for the same file, so a count of 1 shows that the
  // failure is shared as well.
  for (std::string line; std::getline(text, line);)
    if (line.find("nothing.png") != std::string::npos && line.rfind("debug:", 0) != 0) ++lines;
  EXPECT_EQ(lines, 1u) << capture.text();
}

TEST_F(PageBuilderTest, ButtonsCarryTheirImagesFieldsAndWiring) {
  ui::Camera* camera = nullptr;
  int clicks = 0;
  load([&](PageBuilder& b) {
    camera = b.mainCamera();
    auto canvas = b.canvas("Canvas").camera(camera);
    auto menu = b.canvas("Menu", canvas);
    b.button("play", menu)
        .icon("textures/ui/cadre.png")
        .bg("textures/ui/cadre.png")
        .iconSize(120, 100)
        .color("ff0000")
        .size(300, 300)
        .at(0, -400);
    // The only one of the two buttons given a transition, so its camera and parent canvas are set
    // while those of "play" stay empty.
    b.button("leave", menu).bg("").transition(camera, menu.get()).size(200, 200).at(0, 400);
  });
  auto* play = scene().find("Canvas/Menu/play")->getComponent<navigation::btnScript>();
  ASSERT_NE(play, nullptr);
  ASSERT_TRUE(play->bg && play->icon);
  EXPECT_FALSE(play->circle);
  // The shape is drawn under the icon, whatever order they were declared in.
  EXPECT_EQ(play->bg->node().name(), "bg");
  EXPECT_LT(play->bg->node().siblingIndex(), play->icon->node().siblingIndex());
  EXPECT_EQ(play->color, (Color{1, 0, 0, 1}));
  // The icon keeps the size given by iconSize(), while the shape takes the button's own 300 x 300.
  EXPECT_EQ(play->icon->node().getComponent<ui::RectTransform>()->size(), (Vec2{120, 100}));
  EXPECT_EQ(play->bg->node().getComponent<ui::RectTransform>()->size(), (Vec2{300, 300}));
  EXPECT_FALSE(play->mainCamera);
  auto* leave = scene().find("Canvas/Menu/leave")->getComponent<navigation::btnScript>();
  EXPECT_EQ(leave->mainCamera.get(), camera);
  EXPECT_EQ(leave->canvasParent.get(), scene().find("Canvas/Menu")->getComponent<ui::Canvas>());

  // Press, release and click reach the button: it grows while held and its click callback runs.
  play->onClickCallBack([&] { ++clicks; });
  // A few frames let the button start and the layout settle before its place on the screen is
  // computed.
  run(0.1);
  Vec2 at = ui::screenPositionOfPath(engine, "Canvas/Menu/play").value();
  input.pointerDown(0, at.x, at.y);
  run(0.4);
  EXPECT_GT(play->node().localScale().x, 1.1f);
  // Released at the point of the press, so it counts as one click, and the button then shrinks
  // back to its normal size.
  input.pointerUp(0, at.x, at.y);
  run(0.4);
  EXPECT_EQ(clicks, 1);
  EXPECT_NEAR(play->node().localScale().x, 1.0f, 1e-3);
}

TEST_F(PageBuilderTest, TemplatesStayHiddenAndCopiesTakeTheGivenActiveFlag) {
  Node* row = nullptr;
  load([&](PageBuilder& b) {
    auto canvas = b.canvas("Canvas");
    auto list = b.rect("list", canvas).stretch();
    row = b.button("row", list).bg("textures/ui/cadre.png").size(100, 100).asTemplate();
  });
  // A builder can also be opened on a scene that is already loaded, which is how rows are copied
  // after the page is built.
  PageBuilder b(scene());
  // Without a flag the copy is active, although the template it comes from is not.
  Node* shown = b.copy(*row, row->parent());
  Node* hidden = b.copy(*row, row->parent(), false);
  EXPECT_FALSE(row->activeSelf());
  EXPECT_TRUE(shown->activeSelf());
  EXPECT_FALSE(hidden->activeSelf());
  // The copy's button drives the copy's own shape.
  auto* copyButton = shown->getComponent<navigation::btnScript>();
  // Without this remapping the copy would hold the template's hidden image, and pressing it would
  // change nothing visible.
  EXPECT_EQ(copyButton->bg.get(), shown->findChild("bg")->getComponent<ui::Image>());
  run(0.1);
  // Only active nodes are started, so the hidden copy and the template have not run their start
  // code even after these frames.
  EXPECT_TRUE(copyButton->started());
  EXPECT_FALSE(hidden->getComponent<navigation::btnScript>()->started());
  EXPECT_FALSE(row->getComponent<navigation::btnScript>()->started());
}

TEST_F(PageBuilderTest, CoreAndTransitionObjectsComeInOneCallEach) {
  navigation::TransitionObjects objects;
  load([&](PageBuilder& b) {
    // The instances are checked inside the build, so they must be set when the objects are created
    // and not on the first frame.
    CoreObjects core = b.coreObjects();
    EXPECT_EQ(core::SharedObject::Instance(), core.sharedObject);
    EXPECT_EQ(core::Tools::Instance(), core.tools);
    ui::Camera* cam = b.mainCamera();
    auto canvas = b.canvas("Canvas").camera(cam);
    auto background = b.image("background", canvas).stretch();
    auto controls = b.canvas("Controls", canvas);
    b.image("page", controls);
    objects = b.transitionObjects(canvas, {.mainCamera = cam,
                                           .background = background.get(),
                                           .canvasParent = controls.get(),
                                           .whiteLayerShown = true});
  });
  EXPECT_NE(scene().find("SharedObject"), nullptr);
  EXPECT_NE(scene().find("Tools"), nullptr);
  EXPECT_EQ(objects.mainCamera->node().name(), "Main Camera");
  EXPECT_EQ(objects.background->node().name(), "background");
  EXPECT_EQ(objects.canvasParent->node().name(), "Controls");
  // The burst shapes wait hidden and small; the white layer covers the page on top of everything.
  EXPECT_FALSE(objects.transitionArtefact->node().activeSelf());
  // The scale is 0 in x and y only; z stays 1.
  EXPECT_EQ(objects.transitionCircle->node().localScale(), (Vec3{0, 0, 1}));
  EXPECT_TRUE(objects.whiteLayer->node().activeSelf());
  EXPECT_FALSE(objects.transitionColor->node().activeSelf());
  Node* canvas = scene().find("Canvas");
  // Counted from the end: exactly one sibling comes after the white layer.
  EXPECT_EQ(canvas->child(canvas->childCount() - 2), &objects.whiteLayer->node());
  // The page's arrival clears the white layer.
  navigation::transitions::arrive(scene(), objects, navigation::transitions::Page::Listening);
  // The layer must be switched off by then, not just faded to transparent.
  run(1.2);
  EXPECT_FALSE(objects.whiteLayer->node().activeSelf());
}

TEST_F(PageBuilderTest, ScrollViewsHoldTheirContent) {
  load([](PageBuilder& b) {
    auto canvas = b.canvas("Canvas");
    // The view shows 1000 x 800, while its content takes the view's width and the given length of
    // 3000. The difference is what can be scrolled.
    auto list = b.scroll("list", canvas).size(1000, 800).contentLength(3000);
    // Items go under content(), not under the view itself, so that they move with the scrolling.
    b.image("item", list.content()).size(100, 100);
  });
  auto* view = scene().find("Canvas/list")->getComponent<ui::ScrollView>();
  ASSERT_TRUE(view && view->content);
  EXPECT_EQ(&view->content->node(), scene().find("Canvas/list/Content"));
  EXPECT_EQ(view->content->size(), (Vec2{1000, 3000}));
  EXPECT_NE(scene().find("Canvas/list/Content/item"), nullptr);
}

TEST(Hex, ReadsRgbAndRgbaAndRefusesTheRest) {
  struct Case {
    const char* text;
    Color expected;
  };
  // Six digits mean alpha 1, eight carry alpha last, and upper and lower case both count. One
  // refused text is too short and the other has the right length but digits that are not
  // hexadecimal; both give white.
  const Case cases[] = {
      {"333333ff", {0.2f, 0.2f, 0.2f, 1}}, {"FF8000", {1, 128 / 255.0f, 0, 1}}, {"ffffff00", {1, 1, 1, 0}},
      {"12345", Color::white()},           {"zz0000", Color::white()},
  };
  log::Capture capture;
  for (const Case& c : cases) {
    Color got = hex(c.text);
    EXPECT_NEAR(got.r, c.expected.r, 1e-4) << c.text;
    EXPECT_NEAR(got.g, c.expected.g, 1e-4) << c.text;
    EXPECT_NEAR(got.b, c.expected.b, 1e-4) << c.text;
    EXPECT_NEAR(got.a, c.expected.a, 1e-4) << c.text;
  }
  // The log must quote the refused text, so that a wrong colour can be traced to its declaration.
  EXPECT_TRUE(capture.contains("12345"));
  EXPECT_TRUE(capture.contains("zz0000"));
}

}  // namespace
}  // namespace sw::scenes
