#include "scenes/choice_scene.h"

#include "choice/characters_choise_page_controller.h"
#include "choice/texture_packer_movie_clip.h"
#include "choice/texture_packer_sprite.h"
#include "core/palette.h"
#include "navigation/back_key.h"
#include "platform/engine/log.h"
#include "platform/json/json.h"
#include "platform/ui/mesh_renderer.h"
#include "scenes/kit/page_builder.h"

namespace sw::scenes {

namespace {

constexpr const char* kTable = "textures/texturePackerData.json";

// A sprite-sheet player: the quad (mesh and renderer), the sprite and its movie clip.
Node* characterPlayer(PageBuilder& b, const char* name, Node* parent, float scale) {
  Node* n = b.node(name, parent);
  n->setLocalScale({scale, scale, 1});
  auto* renderer = n->addComponent<ui::MeshRenderer>();
  renderer->mesh = std::make_shared<ui::Mesh>();
  renderer->material = ui::Material::create(ui::defaultShader());
  auto* sprite = n->addComponent<choice::TexturePackerSprite>();
  // 450 source pixels per unit: a 300-pixel frame is two thirds of the node's scale.
  sprite->pixelsPerUnit = 450;
  auto* clip = n->addComponent<choice::TexturePackerMovieClip>();
  clip->start = 0;
  clip->fps = 24;
  return n;
}

}  // namespace

std::vector<core::TexturePackerData> readTexturePackerData(Scene& scene) {
  std::vector<core::TexturePackerData> table;
  auto text = core::SceneAssets::of(scene).text(kTable);
  if (!text) return table;
  auto doc = parseJson(*text, kTable);
  if (!doc || !doc->is_object() || !doc->contains("texturePackerData") ||
      !(*doc)["texturePackerData"].is_array()) {
    log::error(kTable, ": no texturePackerData list");
    return table;
  }
  // A count the pack cannot hold (a damaged table) is refused: allocating for it would never end.
  auto count = [&](const Json& entry, const char* field, int most, size_t index) {
    if (!entry.contains(field) || !entry[field].is_number_integer()) return 0;
    const Json& v = entry[field];
    bool inRange = v.is_number_unsigned() ? v.get<uint64_t>() <= uint64_t(most)
                                          : v.get<int64_t>() >= 0 && v.get<int64_t>() <= most;
    if (inRange) return int(v.get<int64_t>());
    log::error(kTable, ": entry ", index, " ", field, " ", v.dump(), " is out of range 0..", most,
               "; that animation is not shown");
    return 0;
  };
  const Json& list = (*doc)["texturePackerData"];
  for (size_t i = 0; i < list.size(); ++i) {
    const Json& entry = list[i];
    core::TexturePackerData d;
    if (entry.is_object()) {
      d.animationSize = count(entry, "animationSize", core::kMaxAnimationFrames, i);
      d.jsonCount = count(entry, "jsonCount", core::kMaxAtlases, i);
      // Half an entry is no animation: a refused field refuses both.
      if (d.animationSize == 0 || d.jsonCount == 0) d = {};
    }
    table.push_back(d);
  }
  return table;
}

void buildChoice(Scene& scene) {
  PageBuilder b(scene);
  b.coreObjects();
  ui::Camera* cam = b.mainCamera();
  auto canvas = b.canvas("Canvas").camera(cam);
  // Tall enough for 9:21, cropped on wider screens.
  auto bg = b.image("background", canvas, "textures/ui/choice/background.png").size(1536, 3584);

  // The characters and their title, a little above the middle of the screen.
  auto stage = b.rect("stage", canvas).anchor({0.5f, 0.52f}).size(1536, 1200);
  b.image("podium", stage, "textures/ui/choice/podium.png").size(880, 260).at(0, 175).raycast(false);
  Node* characters = b.node("characters", stage);
  characters->setLocalScale({1.8f, 1.8f, 1});
  Node* character = characterPlayer(b, "characterAnimation", characters, 740);
  character->setLocalPosition({0, 325, 0});
  Node* second = characterPlayer(b, "secondeCharacterAnimation", characters, 600);
  auto titleArea = b.rect("titleArea", stage).size(1536, 400).at(0, -100);
  auto title = b.text("title", titleArea)
                   .font("Comfortaa Bold")
                   .fontSize(84)
                   .color(core::palette::kInk)
                   .align(ui::TextAlignment::Center)
                   // Clear of the screen's sides, which the resting lens pushes outward: longer titles wrap.
                   .size(1200, 300)
                   .at(0, -400)
                   .raycast(false);

  auto controls = b.canvas("Controls", canvas);
  auto back = b.button("back", controls)
                  .bg("textures/ui/choice/back.png")
                  .icon("textures/ui/choice/arrow.png")
                  .themeColor()
                  .size(190, 190)
                  .anchor(anchor::kTopLeft)
                  .at(150, -150);
  // The mode buttons' place: their page moves them to (-130, -990) and (130, -990) in this frame.
  auto modes = b.rect("modes", controls).anchor({0.5f, 0.12f}).size(600, 300).scale(1.9f).at(0, 2115);
  auto modeButton = [&](const char* name, const char* icon, float x) {
    return b.button(name, modes)
        .bg("textures/ui/choice/button.png")
        .icon(icon)
        .themeColor()
        .transition(cam, controls.get())
        .size(170, 170)
        .at(x, -1500);
  };
  auto lecture = modeButton("lecture", "textures/ui/choice/book.png", -130);
  auto ecoute = modeButton("ecoute", "textures/ui/choice/headphones.png", 130);
  auto label = [&](const char* name, Node* parent, const char* text) {
    return b.text(name, parent, text)
        .font("Comfortaa Bold")
        .fontSize(36)
        .color(core::palette::kInk)
        .align(ui::TextAlignment::Center)
        .size(300, 60)
        .at(0, -122)
        .raycast(false);
  };
  auto lectureTexte = label("lectureTexte", lecture, "LIRE");
  auto ecouteTexte = label("ecouteTexte", ecoute, "ÉCOUTER");

  auto t = b.transitionObjects(
      canvas,
      {.mainCamera = cam, .background = bg.get(), .canvasParent = controls.get(), .whiteLayerShown = true});

  auto* page =
      b.node("CharactersChoisePageController")->addComponent<choice::CharactersChoisePageController>();
  page->characterAnimation = character;
  page->secondeCharacterAnimation = second;
  page->title = title.get();
  page->texturePackerData = readTexturePackerData(scene);
  page->background = bg.get();
  page->whiteLayer = t.whiteLayer;
  page->lecture = lecture.get();
  page->ecoute = ecoute.get();
  page->lectureTexte = lectureTexte.get();
  page->ecouteTexte = ecouteTexte.get();
  page->back = back.get();
  // The back key goes back as the page's back button does.
  b.node("BackKey")->addComponent<navigation::BackKey>()->buttons = {page->back};
  page->transitionArtefact = t.transitionArtefact;
  page->transitionCircle = t.transitionCircle;
  page->mainCamera = cam;
  // Short enough that the title and the buttons have arrived about three seconds in.
  page->transitionSpeed = 1.2f;
}

}  // namespace sw::scenes
