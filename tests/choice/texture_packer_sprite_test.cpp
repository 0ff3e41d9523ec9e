// Sprite-sheet atlases and their quad: frame tables, quad and texture coordinates, loading, readiness,
// frame lookup across atlases, release.
#include "choice/texture_packer_sprite.h"

#include <gtest/gtest.h>

#include "choice/atlas_fixture.h"
#include "core/scene_assets.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/worker_pool.h"

namespace sw::choice {
namespace {

// Builds a table entry with no texture set. quadOf works from the frame, the source rectangle, the
// sizes and the rotated flag, so the quad tests need no engine, scene or files. Leaving out the
// last argument gives an upright frame.
TexturePackerImage imageOf(TexturePackerFrame frame, TexturePackerFrame spriteSource, Vec2 sourceSize,
                           Vec2 textureSize, bool rotated = false) {
  TexturePackerImage image;
  image.frame = frame;
  image.spriteSource = spriteSource;
  image.sourceSize = sourceSize;
  image.textureSize = textureSize;
  image.rotated = rotated;
  return image;
}

// The expected edges are measured from the centre of the untrimmed source with y pointing up,
// while spriteSource counts pixels from the source's top-left corner with y pointing down. The
// table therefore also checks the flip between the two.
struct QuadCase {
  const char* what;
  TexturePackerImage image;
  float pixelsPerUnit;
  // left, bottom, right, top of the quad
  float left, bottom, right, top;
};

TEST(TexturePackerQuad, CornersKeepTheSpriteInPlaceInsideItsSource) {
  const Vec2 atlas{1024, 1024};
  // The trimmed case by hand: a 300 x 300 source has its centre at (150, 150), so left is (65 -
  // 150) / 100 = -0.85, right (65 + 199 - 150) / 100 = 1.14, top (150 - 45) / 100 = 1.05 and
  // bottom (150 - 45 - 236) / 100 = -1.31. With pixelsPerUnit zero or negative the longer side of
  // the source is the divisor, so that side spans one unit: 200 x 100 gives half extents of 0.5
  // and 0.25.
  const QuadCase cases[] = {
      {"untrimmed, centred", imageOf({{0, 0}, {200, 100}}, {{0, 0}, {200, 100}}, {200, 100}, atlas), 100, -1,
       -0.5f, 1, 0.5f},
      {"trimmed, off centre", imageOf({{0, 0}, {199, 236}}, {{65, 45}, {199, 236}}, {300, 300}, atlas), 100,
       -0.85f, -1.31f, 1.14f, 1.05f},
      {"pixelsPerUnit 0, wide source", imageOf({{0, 0}, {200, 100}}, {{0, 0}, {200, 100}}, {200, 100}, atlas),
       0, -0.5f, -0.25f, 0.5f, 0.25f},
      {"pixelsPerUnit 0, tall source", imageOf({{0, 0}, {100, 200}}, {{0, 0}, {100, 200}}, {100, 200}, atlas),
       0, -0.25f, -0.5f, 0.25f, 0.5f},
      {"negative pixelsPerUnit, square trimmed",
       imageOf({{0, 0}, {50, 50}}, {{50, 0}, {50, 50}}, {100, 100}, atlas), -3, 0, 0, 0.5f, 0.5f},
  };
  for (const QuadCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::array<Vec3, 4> v;
    std::array<Vec2, 4> uv;
    TexturePackerSprite::quadOf(c.image, c.pixelsPerUnit, v, uv);
    // Vertices 0..3: (left, bottom), (right, top), (right, bottom), (left, top), all at z 0.
    const Vec3 want[4] = {
        {c.left, c.bottom, 0}, {c.right, c.top, 0}, {c.right, c.bottom, 0}, {c.left, c.top, 0}};
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(v[i].x, want[i].x, 1e-5) << i;
      EXPECT_NEAR(v[i].y, want[i].y, 1e-5) << i;
      EXPECT_EQ(v[i].z, 0) << i;
    }
  }
}

// Texture coordinates have their origin at the bottom left while atlas pixels count from the top,
// so v is one minus the pixel row over the atlas height.
TEST(TexturePackerQuad, TextureCoordinatesOfPlainAndRotatedFrames) {
  // Atlas 400 x 200; the frame's top-left at (100, 50), "w" 100 and "h" 50.
  const TexturePackerFrame frame{{100, 50}, {100, 50}};
  const TexturePackerFrame source{{0, 0}, {100, 50}};
  std::array<Vec3, 4> v;
  std::array<Vec2, 4> uv;

  TexturePackerSprite::quadOf(imageOf(frame, source, {100, 50}, {400, 200}), 100, v, uv);
  // Left is 100 / 400 = 0.25 and top is 1 - 50 / 200 = 0.75. The far edges are 200 / 400 = 0.5 and
  // 1 - 100 / 200 = 0.5. The order of the corners is that of the vertices: bottom left, top right,
  // bottom right, top left.
  const float L = 0.25f, T = 0.75f;
  const Vec2 plain[4] = {{L, 0.5f}, {0.5f, T}, {0.5f, 0.5f}, {L, T}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(uv[i].x, plain[i].x, 1e-6) << i;
    EXPECT_NEAR(uv[i].y, plain[i].y, 1e-6) << i;
  }

  // Rotated: the region is "h" = 50 pixels wide and "w" = 100 pixels high, and the corners turn with it.
  TexturePackerSprite::quadOf(imageOf(frame, source, {100, 50}, {400, 200}, true), 100, v, uv);
  // The width in the atlas now comes from "h" and the height from "w", giving R = 0.375 and B =
  // 0.25. The picture lies turned clockwise in the atlas, so the quad's top-left vertex samples
  // the region's top-right corner and its bottom-left vertex the region's top-left. Swapping the
  // sizes without moving the corners would show the sprite on its side.
  const float R = L + 50.0f / 400, B = T - 100.0f / 200;
  const Vec2 turned[4] = {{L, T}, {R, B}, {L, B}, {R, T}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(uv[i].x, turned[i].x, 1e-6) << i;
    EXPECT_NEAR(uv[i].y, turned[i].y, 1e-6) << i;
  }
  EXPECT_NEAR((R - L) * 400, 50, 1e-3);
  EXPECT_NEAR((T - B) * 200, 100, 1e-3);
}

TEST(TexturePackerTable, ReadsFramesInDocumentOrderAndRefusesMissingKeys) {
  // The names are out of alphabetical order on purpose: "b.png" must stay first, which a table
  // sorted by key would not give. The extra keys "trimmed" and "format" have to be ignored.
  const char* good = R"({"frames":{
      "b.png":{"frame":{"x":1,"y":2,"w":3,"h":4},"rotated":true,"spriteSourceSize":{"x":5,"y":6,"w":3,"h":4},
               "sourceSize":{"w":10,"h":12}},
      "a.png":{"frame":{"x":0,"y":0,"w":1,"h":1},"rotated":false,"spriteSourceSize":{"x":0,"y":0,"w":1,"h":1},
               "sourceSize":{"w":1,"h":1}, "trimmed": false}},
    "meta":{"image":"sheet.png","size":{"w":64,"h":32},"format":"RGBA8888"}})";
  auto table = TexturePackerTexture::readTable(good, "good.json");
  ASSERT_TRUE(table);
  EXPECT_EQ(table->imageName, "sheet.png");
  ASSERT_EQ(table->frames.size(), 2u);
  EXPECT_EQ(table->frames[0].first, "b.png");
  const TexturePackerImage& b = table->frames[0].second;
  EXPECT_TRUE(b.rotated);
  EXPECT_EQ(b.frame.position.y, 2);
  EXPECT_EQ(b.spriteSource.position.x, 5);
  EXPECT_EQ(b.sourceSize.y, 12);
  // The atlas size comes from "meta" and is copied into each image, because quadOf receives one
  // image and has no table to ask.
  EXPECT_EQ(b.textureSize.x, 64);
  EXPECT_EQ(b.textureSize.y, 32);

  // In order: text that does not parse, a root that is no object, no picture name, no atlas size,
  // no frame list, a frame without "h", and a frame without "rotated". One incomplete frame
  // refuses the whole table, and each refusal has to log the name passed in.
  const char* broken[] = {
      "not json",
      R"([1, 2])",
      R"({"frames":{},"meta":{"size":{"w":1,"h":1}}})",
      R"({"frames":{},"meta":{"image":"x.png"}})",
      R"({"meta":{"image":"x.png","size":{"w":1,"h":1}}})",
      R"({"frames":{"a":{"frame":{"x":0,"y":0,"w":1},"rotated":false,"spriteSourceSize":{"x":0,"y":0,"w":1,"h":1},
          "sourceSize":{"w":1,"h":1}}},"meta":{"image":"x.png","size":{"w":1,"h":1}}})",
      R"({"frames":{"a":{"frame":{"x":0,"y":0,"w":1,"h":1},"spriteSourceSize":{"x":0,"y":0,"w":1,"h":1},
          "sourceSize":{"w":1,"h":1}}},"meta":{"image":"x.png","size":{"w":1,"h":1}}})",
  };
  for (const char* text : broken) {
    log::Capture logs;
    EXPECT_FALSE(TexturePackerTexture::readTable(text, "bad.json")) << text;
    EXPECT_TRUE(logs.contains("bad.json")) << text;
  }
}

TEST(TexturePackerTable, PicturePathReplacesTheLastJsonComponent) {
  // Just the final component is replaced, so a folder called "a.json" survives. A path with
  // another extension, or with nothing before ".json", comes back unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"textures/3/3-0.json", "textures/3/3-0.png"}, {"3-0.json", "3-0.png"},
      {"a.json/b/c-1.json", "a.json/b/3-0.png"},     {"textures/3/3-0.txt", "textures/3/3-0.txt"},
      {"textures/.json", "textures/.json"},
  };
  for (auto [json, want] : cases) EXPECT_EQ(TexturePackerTexture::imagePath(json, "3-0.png"), want) << json;
}

// A sprite on a node of a live scene, loading from a test folder.
class TexturePackerSpriteTest : public ::testing::Test {
 protected:
  // The scene's builder assigns renderer and sprite, so tests that load the scene again get fresh
  // components through the same two members. The mesh renderer and its material are in place
  // before the sprite that draws through them.
  void SetUp() override {
    engine.registerScene(0, "atlases", [this](Scene& s) {
      Node* n = s.createNode("character");
      renderer = n->addComponent<ui::MeshRenderer>();
      renderer->material = ui::Material::create(ui::defaultShader());
      sprite = n->addComponent<TexturePackerSprite>();
    });
    engine.loadScene(0);
  }
  // Loads are delivered while the engine steps, so a test has to run frames before it can see an
  // atlas arrive.
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.frame(1.0 / 60);
  }
  // Declared before the engine and so destroyed after it: the folder object outlives whatever the
  // engine still holds at the end of a test.
  testing::AssetFolder folder{"atlas"};
  Engine engine;
  TexturePackerSprite* sprite = nullptr;
  ui::MeshRenderer* renderer = nullptr;
};

TEST_F(TexturePackerSpriteTest, ShowsOnceEveryAtlasIsReadyAndTheFirstAtlasWinsASharedName) {
  // The shared name has a different size in each atlas, 10 x 10 in the first and 20 x 20 in the
  // second, so the size alone tells which one a lookup took.
  folder.atlas("sheets/c-0.json", "c-0.png", {{"shared.png", 0, 0, 10, 10}, {"only0.png", 20, 0, 10, 10}});
  folder.atlas("sheets/c-1.json", "c-1.png", {{"shared.png", 100, 100, 20, 20}, {"only1.png", 0, 0, 5, 5}});
  sprite->init("sheets/c-{n}.json", 2);
  EXPECT_FALSE(renderer->enabled());
  // Both atlas entries exist as soon as init returns, before their contents have loaded. Code that
  // walks textures must therefore check readiness as well.
  ASSERT_EQ(sprite->textures.size(), 2u);
  frames(1);
  EXPECT_FALSE(sprite->isReady);
  frames(3);
  ASSERT_TRUE(sprite->isReady);
  EXPECT_TRUE(renderer->enabled());

  const TexturePackerImage* shared = sprite->getImage("shared.png");
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->frame.size.x, 10);
  // Comparing with a frame that exists only in the first atlas ties the lookup to that atlas's
  // picture, and shows that frames of one atlas share one texture object.
  EXPECT_EQ(shared->texture, sprite->textures[0]->images.at("only0.png").texture);
  EXPECT_EQ(shared->texture->name, "c-0.png");
  ASSERT_NE(sprite->getImage("only1.png"), nullptr);
  EXPECT_EQ(sprite->getImage("only1.png")->texture->name, "c-1.png");
  EXPECT_EQ(sprite->getImage("none.png"), nullptr);

  // Going to a frame in another atlas has to change the material's texture as well as the quad, or
  // the new coordinates would be applied to the wrong picture.
  sprite->setImage("only1.png");
  EXPECT_EQ(renderer->material->mainTexture, sprite->getImage("only1.png")->texture);
  ASSERT_EQ(renderer->mesh->vertices.size(), 4u);
  // The two triangles share the diagonal from vertex 0 (bottom left) to vertex 1 (top right), and
  // both run clockwise with y up. Changing the vertex order in quadOf means changing these indices
  // too.
  EXPECT_EQ(renderer->mesh->triangles, (std::vector<uint32_t>{0, 1, 2, 0, 3, 1}));
  EXPECT_TRUE(renderer->mesh->valid());
}

TEST_F(TexturePackerSpriteTest, AnUnknownNameKeepsTheFrameAndIsLoggedOnce) {
  folder.atlas("s-0.json", "s-0.png", {{"a.png", 0, 0, 10, 20}});
  sprite->init("s-{n}.json", 1);
  frames(4);
  ASSERT_TRUE(sprite->isReady);
  sprite->setImage("a.png");
  const std::vector<Vec3> before = renderer->mesh->vertices;
  // The version shows whether the mesh was touched at all: rebuilding the same four corners would
  // leave the vertices equal but raise this number.
  const uint64_t version = renderer->mesh->version;
  log::Capture logs;
  // The second call asks for the same missing name again. A clip can ask for a frame on every
  // step, so repeated misses must not fill the log.
  sprite->setImage("missing.png");
  sprite->setImage("missing.png");
  EXPECT_EQ(renderer->mesh->vertices, before);
  EXPECT_EQ(renderer->mesh->version, version);
  EXPECT_EQ(renderer->material->mainTexture, sprite->getImage("a.png")->texture);
  const std::string& text = logs.text();
  size_t first = text.find("missing.png");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(text.find("missing.png", first + 1), std::string::npos);
}

// Frames outside the atlas picture (by the picture's real size, rotated ones turned) or of no size would show
// a piece of the edge or nothing, silently: one line for the atlas, naming it and its first such frame. The
// atlas still loads.
TEST_F(TexturePackerSpriteTest, FramesOutsideThePictureOrOfNoSizeAreSaidOncePerAtlas) {
  struct Case {
    const char* what;
    std::vector<testing::AtlasFrame> frames;
    int bad;
    const char* first;
  };
  // A frame that just touches the edge is inside, as 0 + 64 = 64 shows. The rotated "a.png" is 10
  // wide and 20 high in the atlas, so it ends at row 50 + 20 = 70; read as upright it would end at
  // 60 and pass. In the last case both the negative position and the zero width count, giving 2,
  // and the first in document order is named.
  const Case cases[] = {
      {"inside", {{"a.png", 0, 0, 64, 64}, {"b.png", 10, 40, 20, 24, true}}, 0, ""},
      {"past the right edge", {{"a.png", 0, 0, 10, 10}, {"b.png", 60, 0, 10, 10}}, 1, "b.png"},
      {"rotated past the bottom",
       {{"a.png", 0, 50, 20, 10, true}, {"b.png", 0, 0, 20, 10, true}},
       1,
       "a.png"},
      {"negative and empty",
       {{"a.png", -1, 0, 4, 4}, {"b.png", 0, 0, 0, 4}, {"c.png", 0, 0, 4, 4}},
       2,
       "a.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine.loadScene(0);
    frames(1);
    // The picture is 64 x 64 while the atlas claims 256 x 256: the real picture is what the frames must fit.
    folder.atlas("u/y-0.json", "y-0.png", c.frames, 256, 256, false);
    folder.picture("u/y-0.png", 64, 64);
    log::Capture logs;
    sprite->init("u/y-{n}.json", 1);
    frames(6);
    EXPECT_TRUE(sprite->isReady);
    // Counting line ends catches a second line for the same atlas, which a search for the expected
    // text would miss.
    EXPECT_EQ(std::count(logs.text().begin(), logs.text().end(), '\n'), c.bad ? 1 : 0) << logs.text();
    if (c.bad) {
      EXPECT_TRUE(logs.contains("u/y-0.json: " + std::to_string(c.bad) +
                                " frame(s) lie outside its 64x64 picture or have no size, the first " +
                                c.first))
          << logs.text();
    }
  }
}

TEST_F(TexturePackerSpriteTest, AnAtlasWithoutItsPictureKeepsTheSpriteHidden) {
  struct Case {
    const char* what;
    const char* picture;  // bytes of the picture, or none
  };
  const Case cases[] = {{"missing picture", nullptr}, {"picture that does not decode", "not a png"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine.loadScene(0);
    frames(1);
    // The first atlas is complete, so the test can tell the readiness of one atlas from that of
    // the sprite, which needs them all.
    folder.atlas("t/x-0.json", "x-0.png", {{"a.png", 0, 0, 4, 4}});
    folder.atlas("t/x-1.json", "x-1.png", {{"b.png", 0, 0, 4, 4}}, 64, 64, false);
    // Removing a file that does not exist is no error, so this works whether or not a picture is
    // there. The second case then writes bytes that are no image in its place.
    std::filesystem::remove(folder.dir() / "t/x-1.png");
    if (c.picture) folder.write("t/x-1.png", c.picture);
    log::Capture logs;
    sprite->init("t/x-{n}.json", 2);
    frames(6);
    EXPECT_TRUE(sprite->textures[0]->isReady);
    EXPECT_FALSE(sprite->textures[1]->isReady);
    EXPECT_FALSE(sprite->isReady);
    EXPECT_FALSE(renderer->enabled());
    EXPECT_TRUE(logs.contains("t/x-1.png"));
  }
}

TEST_F(TexturePackerSpriteTest, MissingPathOrCountIsLoggedAndNothingLoads) {
  log::Capture logs;
  // One call must report both problems, so the check of the path may not return before the count
  // is checked. With no atlases at all the sprite must still not count as ready, although "every
  // atlas is ready" holds trivially for an empty list.
  sprite->init("", 0);
  EXPECT_TRUE(logs.contains("A valid JSON path must be set"));
  EXPECT_TRUE(logs.contains("A valid JSON count must be set"));
  EXPECT_TRUE(sprite->textures.empty());
  frames(5);
  EXPECT_FALSE(sprite->isReady);
  EXPECT_FALSE(renderer->enabled());
}

TEST_F(TexturePackerSpriteTest, WithoutShowOnLoadTheQuadStaysOnWhileLoading) {
  folder.atlas("s-0.json", "s-0.png", {{"a.png", 0, 0, 10, 20}});
  // The flag has to be set before init, since init is where the renderer is switched off for the
  // load.
  sprite->showOnLoad = false;
  sprite->init("s-{n}.json", 1);
  EXPECT_TRUE(renderer->enabled());
}

TEST_F(TexturePackerSpriteTest, DisposeFreesTheAtlasPictures) {
  folder.atlas("s-0.json", "s-0.png", {{"a.png", 0, 0, 10, 20}, {"b.png", 10, 0, 10, 20}});
  sprite->init("s-{n}.json", 1);
  frames(4);
  ASSERT_TRUE(sprite->isReady);
  sprite->setImage("a.png");
  // A weak pointer watches the texture without keeping it alive. It expires only when the atlas,
  // its two frames and the material have all let go, so one forgotten reference fails the test.
  std::weak_ptr<Texture> picture = sprite->getImage("a.png")->texture;
  sprite->dispose();
  EXPECT_FALSE(sprite->isReady);
  EXPECT_TRUE(sprite->textures.empty());
  EXPECT_TRUE(picture.expired());
  EXPECT_EQ(renderer->material->mainTexture, nullptr);
  EXPECT_FALSE(renderer->enabled());
  // A second dispose finds no atlases and no texture, and has to get through without touching what
  // is gone.
  sprite->dispose();
}

TEST_F(TexturePackerSpriteTest, DisposeWhileLoadingEndsTheLoad) {
  folder.atlas("s-0.json", "s-0.png", {{"a.png", 0, 0, 10, 20}});
  sprite->init("s-{n}.json", 1);
  frames(1);
  sprite->dispose();
  // Four frames are enough for a one-atlas load to finish in the tests above, so a result
  // delivered after the dispose would have shown up by now.
  frames(5);
  EXPECT_FALSE(sprite->isReady);
  EXPECT_TRUE(sprite->textures.empty());
}

}  // namespace
}  // namespace sw::choice

namespace sw::choice {
namespace {

// The atlases' pictures decoded on the worker pool: headless at the very frame an inline decode gives them
// (so that runs keep their frames), in the window once decoded; the picture is the same.
TEST_F(TexturePackerSpriteTest, AtlasPicturesDecodedOffTheMainThreadArriveAsInline) {
  using Decoding = core::SceneAssets::Decoding;
  folder.atlas("sheets/c-0.json", "c-0.png", {{"a.png", 0, 0, 10, 10}}, 512, 256);
  int inlineFrame = -1;
  // Inline has to run first, because its frame count is what the deterministic mode is compared
  // with.
  for (Decoding mode : {Decoding::Inline, Decoding::BackgroundDeterministic, Decoding::Background}) {
    SCOPED_TRACE(int(mode));
    core::SceneAssets::setDecoding(mode);
    engine.loadScene(0);
    sprite->init("sheets/c-{n}.json", 1);
    int frame = 0;
    // The limit turns a load that does not finish into a failed assertion instead of a test that
    // hangs.
    while (!sprite->isReady && frame < 200) {
      frames(1);
      ++frame;
      // However slow the pool: the window keeps drawing frames meanwhile.
      if (mode == Decoding::Background && frame == 2) WorkerPool::shared().waitIdle();
    }
    ASSERT_TRUE(sprite->isReady);
    EXPECT_EQ(sprite->getImage("a.png")->texture->width(), 512);
    if (mode == Decoding::Inline) inlineFrame = frame;
    // Plain Background is left out of this comparison, as its arrival depends on how fast the pool
    // works.
    if (mode == Decoding::BackgroundDeterministic) {
      EXPECT_EQ(frame, inlineFrame);
    }
  }
  // The mode is set on the class and not on this engine, so it would carry over into later tests
  // in the same process.
  core::SceneAssets::setDecoding(Decoding::Inline);
}

}  // namespace
}  // namespace sw::choice
