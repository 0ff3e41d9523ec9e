#include "scenes/scan_scene.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/palette.h"
#include "navigation/back_key.h"
#include "platform/ar/image_tracker_system.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/ui/blob_layer.h"
#include "platform/ui/clip_area.h"
#include "scanning/camera_picture.h"
#include "scanning/data_set_copier.h"
#include "scanning/image_target_controller.h"
#include "scanning/init_ar_target.h"
#include "scanning/practice_wall.h"
#include "scanning/scan_focus.h"
#include "scanning/scan_guide.h"
#include "scanning/scann_page_controller.h"
#include "scenes/kit/page_builder.h"

namespace sw::scenes {

namespace {

constexpr const char* kOneCharacter =
    "PLACE TON PERSONNAGE\n<font=\"Bariol_Regular SDF\">AU CENTRE DU CADRE</font>";
constexpr float kFrameScale = 14;
// The blob cameras' world spans -60..60 over the frame.
constexpr float kWorldHalf = 60;
constexpr int kBlobsPerRow = 11;
// How high the fill rises, as a share of the frame from its bottom: the characters' chins and the lion's
// mane end above it.
constexpr float kFillLevel = 0.42f;
// The instruction bubble's box, top margin included, from the screen's top, in units at full size.
constexpr float kBubbleReach = 50 + 360;
// The frame at its widest (0.8 of the screen's width) reaches this high above the screen's centre when it
// springs back after a find (the out-elastic's highest point; its ring, inside the picture's clear border).
constexpr float kFrameHighest = 752;
constexpr float kBubbleClearance = 12;

// The bubble's size on this screen: full size where it fits above the springing frame, smaller on short
// screens (3:4), so that its tail never meets the frame's corner, whatever camera sizes the frame.
float bubbleScale(float screenHeight) {
  const float room = screenHeight / 2 - kFrameHighest - kBubbleClearance;
  return std::clamp(room / kBubbleReach, 0.6f, 1.0f);
}

std::vector<std::string> targetNames() {
  std::vector<std::string> names;
  for (int i = 0; i < scanning::InitARTarget::targetNbr; ++i) names.push_back(std::to_string(i));
  return names;
}

// The distance guidance: a hint bubble under the frame and four corner marks just outside it.
void addGuide(PageBuilder& b, RectHandle frameArea, scanning::ScannPageController* page,
              scanning::InitARTarget* coordinator, ar::ImageTrackerSystem* tracker) {
  auto* guide = b.node("ScanGuide")->addComponent<scanning::ScanGuide>();
  guide->page = page;
  guide->coordinator = coordinator;
  guide->tracker = tracker;
  auto bubble = b.rect("hintBubble", frameArea).anchor({0.5f, 0}).pivot(0.5f, 1).size(1000, 260).at(0, -30);
  b.image("hintImage", bubble, "textures/ui/scan/hint.png").stretch().raycast(false);
  auto text = b.text("hintText", bubble, "")
                  .font("Comfortaa Bold")
                  .fontSize(60)
                  .color(core::palette::kInk)
                  .align(ui::TextAlignment::Center)
                  .size(940, 150)
                  .at(0, -26);
  guide->hintBubble = bubble.node();
  guide->hintText = text.get();
  // Top-left, top-right, bottom-left, bottom-right; the picture is the top-left mark, turned for the others.
  const Vec2 places[4] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
  const float turns[4] = {0, -90, 90, 180};
  for (int i = 0; i < 4; ++i) {
    auto corner = b.image("hintCorner", frameArea, "textures/ui/scan/corner.png")
                      .anchor(places[i])
                      .pivot(0.2f, 0.8f)
                      .size(210, 210)
                      .rotation(turns[i])
                      .raycast(false);
    guide->corners.push_back(corner.get());
  }
}

// The practice wall by touch, at the bottom of the page: shown when the camera does not work (refused,
// absent, or one that does not open), the ten characters' heads to tap, each holding its character up to the
// virtual camera that stands in.
void addPracticeWall(PageBuilder& b, Node* controls, ar::ImageTrackerSystem* tracker) {
  auto* wall = b.node("PracticeWall")->addComponent<scanning::PracticeWall>();
  wall->tracker = tracker;
  auto panel = b.rect("practiceWall", controls).anchor({0.5f, 0}).pivot(0.5f, 0).size(1480, 330).at(0, 36);
  // Below the panel and beside its round ends, the camera's picture would show the wall's placards cut by
  // the panel's edge: a band the whole width of the screen, from its bottom to a little above the panel.
  b.image("practiceWallBand", panel)
      .anchors({0, 0}, {1, 0})
      .pivot(0.5f, 0)
      .size(160, 36 + 330 + 28)
      .at(0, -36)
      .color(core::palette::kInk)
      .raycast(false);
  b.image("practiceWallImage", panel, "textures/ui/home/pill.png").stretch().color("ffffffee");
  b.text("practiceWallText", panel, "Pas de caméra ? Touche ton personnage !")
      .font("Comfortaa Bold")
      .fontSize(50)
      .color(core::palette::kInk)
      .align(ui::TextAlignment::Center)
      .anchor({0.5f, 1})
      .size(1400, 90)
      .at(0, -66);
  constexpr float kPitch = 132;
  for (int i = 0; i < scanning::InitARTarget::targetNbr; ++i) {
    auto head = b.button("head", panel)
                    .bg("textures/ui/home/shape_blob.png")
                    .color("fbe7c6ff")
                    .icon("textures/ui/heads/" + std::to_string(i) + ".png")
                    .iconSize(104, 104)
                    .anchor({0.5f, 0})
                    .size(124, 124)
                    .at((float(i) - 4.5f) * kPitch, 106);
    wall->heads.push_back(head.get());
  }
  wall->panel = panel.node();
}

// The tracking coordinator and the image targets' prefab, under the tracker's camera.
scanning::InitARTarget* buildTracking(PageBuilder& b, ui::Camera* cam, ar::ImageTrackerSystem* tracker) {
  Node* arCamera = b.node("ARCamera");
  Node* targets = b.node("TargetsContainer", arCamera);
  Node* prefab = b.node("ImageTargetPrefab", arCamera);
  prefab->addComponent<scanning::ImageTargetController>();
  prefab->setActive(false);
  auto* coordinator = b.node("InitARTarget")->addComponent<scanning::InitARTarget>();
  coordinator->ImageTargetPrefab = prefab;
  coordinator->TargetsContainer = targets;
  coordinator->ImageTrackerBehaviourGO = tracker;
  coordinator->mainCamera = &cam->node();
  return coordinator;
}

// The fill's two blob layers, their worlds, and what clips them.
struct Fill {
  RectHandle mask, effect, world, dropWorld;
  ui::BlobLayer* liquid = nullptr;
  ui::BlobLayer* foam = nullptr;
};

// The fill: blobs stretching upward and drops rising, in the theme colour, clipped by the silhouette and
// kept to the body, below every character's chin: the level clips it, its layers still span the frame.
Fill buildFill(PageBuilder& b, Node* area) {
  auto level = b.rect("fillLevel", area).anchors({0, 0}, {1, kFillLevel}).size(0, 0);
  level.add<ui::ClipArea>();
  auto mask =
      b.rect("MaskMetaballCamera", level).anchors({0, 0}, {1, 1 / kFillLevel}).size(0, 0).active(false);
  auto* liquid = mask.add<ui::BlobLayer>();
  liquid->threshold = 0.45f;
  liquid->outlineWidth = 7;
  liquid->outlineColor = hex(core::palette::kInk);
  auto world = b.rect("metaballWorld", mask).size(0, 0);
  auto effect =
      b.rect("EffectMetaballCamera", level).anchors({0, 0}, {1, 1 / kFillLevel}).size(0, 0).active(false);
  auto* foam = effect.add<ui::BlobLayer>();
  foam->threshold = 0.5f;
  auto dropWorld = b.rect("dropWorld", effect).size(0, 0);
  return {mask, effect, world, dropWorld, liquid, foam};
}

// The fill's shapes: two rows of blobs at the bottom of the frame and drops scattered above them.
void addFillShapes(PageBuilder& b, Scene& scene, const Fill& fill, scanning::ScannPageController* page) {
  auto& random = scene.engine().random();
  for (int i = 0; i < 2 * kBlobsPerRow; ++i) {
    int row = i / kBlobsPerRow, k = i % kBlobsPerRow;
    float x = -kWorldHalf + (float(k) + 0.5f + 0.5f * float(row)) * (2 * kWorldHalf / kBlobsPerRow);
    auto blob = b.image("blob", fill.world, "textures/ui/blobs/blob.png")
                    .size(20, 4.2f)
                    .pivot(0.5f, 0)
                    .at(x, -kWorldHalf - 2)
                    .raycast(false);
    page->metaballs.push_back(blob.node());
  }
  for (int i = 0; i < 12; ++i) {
    float x = random.range(-kWorldHalf * 0.8f, kWorldHalf * 0.8f);
    float s = random.range(7.0f, 12.0f);
    auto drop = b.image("drop", fill.dropWorld, "textures/ui/blobs/drop.png")
                    .size(s, s * 1.2f)
                    .at(x, scanning::ScannPageController::kDropStart)
                    .raycast(false);
    page->drops.push_back(drop.node());
  }
}

// What the page shows over the picture: the frame, the "+" of the second character, the speech bubble with
// its pictogram, the close button.
struct Prompt {
  ImageHandle cadre, plus, picto;
  RectHandle bulle;
  TextHandle text;
  ButtonHandle close;
};

Prompt buildPrompt(PageBuilder& b, Node* controls) {
  auto cadre = b.image("cadre", controls, "textures/ui/cadre.png")
                   .size(90, 90)
                   .radialFill(1)
                   .raycast(false)
                   .scale(kFrameScale, kFrameScale, 1.7f);
  auto plus =
      b.image("plus", controls, "textures/ui/scan/plus.png").size(220, 220).raycast(false).active(false);

  const float k = bubbleScale(ui::Canvas::rootOf(*controls)->size().y);
  auto bulle = b.rect("bulle", controls).anchor(anchor::kTop).size(1040 * k, 360 * k).at(-90, -230 * k);
  b.image("bulleImage", bulle, "textures/ui/scan/bulle.png").stretch().raycast(false);
  auto text = b.text("text", bulle, kOneCharacter)
                  .font("Comfortaa Bold")
                  // At least 22 pixels on a phone 540 pixels wide.
                  .fontSize(63 * k)
                  .color(core::palette::kInk)
                  .align(ui::TextAlignment::Center)
                  .size(900 * k, 240 * k)
                  .at(0, 34 * k);
  // At the bubble's left end, clear of "AJOUTE L’AUTRE HÉROS" (831 units at this size, moved 50 right) once
  // it has grown to 1.4 times this size.
  auto picto = b.image("picto", bulle, "textures/ui/pictos/0.png")
                   .size(120 * k, 120 * k)
                   .at(-475 * k, 34 * k)
                   .scale(0, 0, 1)
                   .raycast(false);

  auto close = b.button("close", controls)
                   .bg("textures/ui/scan/button.png")
                   .icon("textures/ui/scan/close.png")
                   .color("ffc857ff")
                   .size(170, 170)
                   .anchor(anchor::kTopRight)
                   .at(-150, -230);
  close.iconImage().stretch(42);
  return {cadre, plus, picto, bulle, text, close};
}

}  // namespace

void addTargetCopier(Scene& scene) {
  scene.createNode("dataSetCopier")
      ->addComponent<scanning::dataSetCopier>(targetNames(), true, scanning::dataSetCopier::SDCard);
}

void buildScan(Scene& scene) {
  PageBuilder b(scene);
  b.coreObjects();
  // Copies the pictures here too when the scan page is the first page of a run.
  addTargetCopier(scene);
  auto* tracker = scene.engine().system<ar::ImageTrackerSystem>();
  if (!tracker) log::warn("scan page: no image tracker; nothing will be found");

  // The main camera sits 19 units behind the tracker's camera on its optical axis: a target held squarely
  // d target widths away is 19 + d units from it.
  ui::Camera* cam = b.mainCamera();
  cam->node().setLocalPosition({0, 0, 19});
  auto* coordinator = buildTracking(b, cam, tracker);

  auto canvas = b.canvas("Canvas").camera(cam);
  // The live picture, and the white that covers it during the loader.
  // Soft wall colour until the first camera picture arrives, and above and below a picture drawn smaller
  // than the screen (very tall screens).
  b.image("wall", canvas).stretch().color("f4efe6ff").raycast(false);
  auto backdrop = b.image("cameraBackdrop", canvas).stretch().color("f4efe6ff").raycast(false);
  auto picture = b.image("cameraPicture", canvas).stretch().color("f4efe6ff").raycast(false);
  auto cameraWhite = b.image("cameraWhiteLayer", canvas).stretch().color("ffffffff").alpha(0).raycast(false);
  auto controls = b.canvas("canvasParent", canvas);

  // The frame area: where a target at the accepted distance appears (sized by the camera picture).
  auto area = b.rect("frameArea", controls).size(1100, 1100);
  // The loader picture: its character lines up with the outline (the badge draws it at 0.84 of its size,
  // 0.08 in from the left and 0.06 down from the top).
  auto character = b.image("character", area)
                       .anchors({-0.0952f, -0.119f}, {1.0952f, 1.0714f})
                       .size(0, 0)
                       .raycast(false)
                       .active(false);

  Fill fill = buildFill(b, area);

  auto* page = b.node("ScannPageController")->addComponent<scanning::ScannPageController>();
  addFillShapes(b, scene, fill, page);

  Prompt prompt = buildPrompt(b, controls);

  auto t = b.transitionObjects(canvas, {.mainCamera = cam, .canvasParent = controls.get()});

  auto* view = picture.add<scanning::CameraPicture>();
  view->tracker = tracker;
  view->picture = picture.get();
  view->backdrop = backdrop.get();
  view->frameArea = area.node();
  view->frame = prompt.cadre.node();
  view->frameWorlds = {fill.world.node(), fill.dropWorld.node()};
  view->frameScale = kFrameScale;
  view->frameWorldUnits = 2 * kWorldHalf;
  // The loader's disc is 1.19 times the frame: at most 0.8 of the screen's width keeps it on a 9:21 screen.
  view->maxFrameShare = 0.8f;

  page->cadre = prompt.cadre.get();
  page->plus = prompt.plus.get();
  page->transitionArtefact = t.transitionArtefact;
  page->transitionCircle = t.transitionCircle;
  page->whiteLayer = t.whiteLayer;
  page->cameraWhiteLayer = cameraWhite.get();
  page->character = character.get();
  page->MaskMetaballCamera = fill.mask.node();
  page->EffectMetaballCamera = fill.effect.node();
  page->bulle = prompt.bulle.node();
  page->text = prompt.text.get();
  page->picto = prompt.picto.get();
  page->close = prompt.close.get();
  // The back key returns home as the close button does.
  b.node("BackKey")->addComponent<navigation::BackKey>()->buttons = {page->close};
  // The frame's picture: decoded on the worker pool from the page's first frame and handed over when ready.
  // Each character's own pictures (contour, picto, fill mask) are decoded only once that character is found,
  // half a second before its loader shows them.
  const auto arrival = b.setPictureArrival(core::SceneAssets::Arrival::WhenDecoded);
  Node& shown = *controls.node();
  page->targetSprite = b.spriteFor("textures/ui/cadre.png", shown);
  b.setPictureArrival(core::SceneAssets::Arrival::WhenRequested);
  for (int i = 0; i < scanning::InitARTarget::targetNbr; ++i) {
    std::string id = std::to_string(i);
    page->contourSprite.push_back(b.spriteFor("textures/ui/contours/" + id + ".png", shown));
    page->pictos.push_back(b.spriteFor("textures/ui/pictos/" + id + ".png", shown));
    page->fillMasks.push_back(b.spriteFor("textures/characters/" + id + ".png", shown));
  }
  b.setPictureArrival(arrival);
  page->fillLayers = {fill.liquid, fill.foam};
  page->canvasParent = controls.get();
  page->mainCamera = cam;
  page->tracker = tracker;
  addGuide(b, area, page, coordinator, tracker);
  addPracticeWall(b, controls.node(), tracker);

  auto* focus = b.node("ScanFocus")->addComponent<scanning::ScanFocus>();
  focus->bubble = prompt.bulle.node();
  focus->loader = fill.mask.node();
  focus->plus = prompt.plus.get();
  focus->coordinator = coordinator;
}

}  // namespace sw::scenes
