// Declares a page's node tree in code, one call per element, so that a scene builder reads top to bottom
// like its layout:
//
//   PageBuilder b(scene);
//   b.coreObjects();
//   ui::Camera* cam = b.mainCamera();
//   auto canvas = b.canvas("Canvas").camera(cam);
//   auto bg = b.image("background", canvas, "textures/ui/bg.png").stretch();
//   b.image("cadre", canvas, "textures/ui/cadre.png").size(600, 600).at(0, 120);
//   auto play = b.button("play1Btn", canvas).bg("textures/ui/blob.png").size(300, 300).at(-130, -960);
//   auto t = b.transitionObjects(canvas, {.mainCamera = cam, .background = bg.get()});
//
// Pictures are read synchronously through the scene's asset cache (SceneAssets), as a saved scene
// references them; they are shared within the scene and freed with it.
#pragma once
#include <string>
#include <string_view>
#include <utility>

#include "core/scene_assets.h"
#include "core/shared_object.h"
#include "core/tools.h"
#include "navigation/scene_transitions.h"
#include "platform/engine/scene.h"
#include "scenes/kit/element_handles.h"

namespace sw::scenes {

// The shared-state and services objects every scene holds.
struct CoreObjects {
  core::SharedObject* sharedObject = nullptr;
  core::Tools* tools = nullptr;
};

// The standard transition objects of a page and what they are drawn with. The blob and circle start
// hidden at scale 0; the white layer and the colour layer cover the screen, shown only where the page's
// arrival fades them out (white: character choice, reading, listening; colour: listening).
struct TransitionSetup {
  ui::Camera* mainCamera = nullptr;
  ui::Image* background = nullptr;
  ui::Canvas* canvasParent = nullptr;
  bool whiteLayerShown = false;
  bool colorLayerShown = false;
  Color colorLayer = Color::white();
  std::string artefactSprite = "textures/ui/transition/blob.png";
  std::string circleSprite = "textures/ui/transition/circle.png";
  // Side of the blob and the circle before their burst scales them.
  float burstSize = 300;
};

class PageBuilder {
 public:
  explicit PageBuilder(Scene& scene) : scene_(scene) {}

  Scene& scene() const { return scene_; }
  core::SceneAssets& assets() const { return core::SceneAssets::of(scene_); }

  // The nodes "SharedObject" and "Tools" with their components.
  CoreObjects coreObjects();
  // The page camera "Main Camera" (10 units before the canvas plane, fish-eye distortion resting).
  ui::Camera* mainCamera(std::string name = "Main Camera");

  // A node without a rectangle (world-space art, controllers), at the top when parent is none.
  Node* node(std::string name, Node* parent = nullptr);
  // A root canvas without parent (covers the screen, 1536 units wide); nested in parent otherwise, filling
  // it.
  CanvasHandle canvas(std::string name, Node* parent = nullptr);
  RectHandle rect(std::string name, Node* parent);
  // An image showing the picture at spritePath (none: a plain rectangle of its colour).
  ImageHandle image(std::string name, Node* parent, std::string_view spritePath = {});
  TextHandle text(std::string name, Node* parent, std::string text = {});
  ButtonHandle button(std::string name, Node* parent);
  // A vertical scroll view (drag to scroll) with its content "Content".
  ScrollHandle scroll(std::string name, Node* parent);
  // The dimmed layer that makes a panel modal: covering parent (the screen, on a root canvas), hidden.
  // Declare it just before its panel so that the panel draws on top of it.
  ModalHandle modalLayer(std::string name, Node* parent);
  // A blob layer; declare its shapes with .shape(name, path) (or images below it).
  BlobLayerHandle blobLayer(std::string name, Node* parent);
  GradientHandle gradient(std::string name, Node* parent);
  // A textured quad mesh showing the picture at texturePath (none: no texture yet).
  QuadHandle quad(std::string name, Node* parent, std::string_view texturePath = {});

  // The four transition images, created last below parent so that they cover the page, and the page's
  // TransitionObjects naming them (with the setup's camera, background and canvas).
  navigation::TransitionObjects transitionObjects(Node* parent, const TransitionSetup& setup);

  // A copy of a template below parent, active or not (see Scene::instantiate).
  Node* copy(const Node& original, Node* parent, bool active = true) {
    return scene_.instantiate(original, parent, active);
  }

  // The picture at path as a sprite, from the scene's cache (transparent when missing).
  ui::SpritePtr sprite(std::string_view path) const { return assets().sprite(std::string(path)); }
  // The picture at path for the image or quad on `user`: decoded once `user` is first shown and there by
  // then, or arriving when decoded after setPictureArrival(WhenDecoded) (see SceneAssets::spriteFor).
  ui::SpritePtr spriteFor(std::string_view path, Node& user) const {
    return assets().spriteFor(std::string(path), user, arrival_);
  }
  // How the pictures of the images built from now on arrive; the previous setting.
  core::SceneAssets::Arrival setPictureArrival(core::SceneAssets::Arrival arrival) {
    return std::exchange(arrival_, arrival);
  }

 private:
  Scene& scene_;
  core::SceneAssets::Arrival arrival_ = core::SceneAssets::Arrival::BeforeReveal;
};

}  // namespace sw::scenes
