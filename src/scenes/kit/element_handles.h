// The small handles PageBuilder returns, one per declared element: each sets the layout and look of its
// node in chained calls and gives back the node and its main component.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "core/palette.h"
#include "navigation/btn_script.h"
#include "platform/engine/node.h"
#include "platform/ui/blob_layer.h"
#include "platform/ui/camera.h"
#include "platform/ui/canvas.h"
#include "platform/ui/gradient_image.h"
#include "platform/ui/image.h"
#include "platform/ui/mesh_renderer.h"
#include "platform/ui/modal_layer.h"
#include "platform/ui/pointer_events.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text.h"

namespace sw::scenes {

class PageBuilder;

// Anchor points in the parent's rectangle, 0..1 from its bottom-left corner.
namespace anchor {
inline constexpr Vec2 kCenter{0.5f, 0.5f};
inline constexpr Vec2 kTop{0.5f, 1};
inline constexpr Vec2 kBottom{0.5f, 0};
inline constexpr Vec2 kLeft{0, 0.5f};
inline constexpr Vec2 kRight{1, 0.5f};
inline constexpr Vec2 kTopLeft{0, 1};
inline constexpr Vec2 kTopRight{1, 1};
inline constexpr Vec2 kBottomLeft{0, 0};
inline constexpr Vec2 kBottomRight{1, 0};
}  // namespace anchor

// "rrggbb" or "rrggbbaa" (alpha 1 when absent); a malformed text logs one line and gives white.
Color hex(std::string_view text);

// What every element's handle can do: the rectangle, the transform, the active flag, pointer wiring.
template <class Self>
class RectHandleOf {
 public:
  RectHandleOf(PageBuilder& builder, Node* node) : builder_(&builder), node_(node) {}

  Node* node() const { return node_; }
  operator Node*() const { return node_; }  // NOLINT: handles are passed as parents
  ui::RectTransform* rect() const { return &ui::rectOf(*node_); }
  PageBuilder& builder() const { return *builder_; }

  // The rectangle's size delta: its size with point anchors, what it adds to the anchors' span otherwise.
  Self& size(float width, float height) {
    return apply([&] { rect()->setSizeDelta({width, height}); });
  }
  // The pivot's position relative to the anchors' point.
  Self& at(float x, float y) {
    return apply([&] { rect()->setAnchoredPosition({x, y}); });
  }
  Self& at(Vec2 p) { return at(p.x, p.y); }
  // Anchors on one point of the parent's rectangle (see anchor::).
  Self& anchor(Vec2 point) { return anchors(point, point); }
  Self& anchors(Vec2 min, Vec2 max) {
    return apply([&] { rect()->setAnchors(min, max); });
  }
  Self& pivot(float x, float y) {
    return apply([&] { rect()->setPivot({x, y}); });
  }
  // Fills the parent's rectangle, less inset on every side.
  Self& stretch(float inset = 0) {
    return apply([&] {
      rect()->setAnchors({0, 0}, {1, 1});
      rect()->setSizeDelta({-2 * inset, -2 * inset});
      rect()->setAnchoredPosition({0, 0});
    });
  }
  // Spans the parent's width at that height, anchored at the vertical place y (0 bottom, 1 top).
  Self& stretchWidth(float height, float y = 0.5f) {
    return apply([&] {
      rect()->setAnchors({0, y}, {1, y});
      rect()->setSizeDelta({0, height});
    });
  }
  Self& scale(float s) { return scale(s, s, 1); }
  Self& scale(float x, float y, float z = 1) {
    return apply([&] { node_->setLocalScale({x, y, z}); });
  }
  // Degrees about the screen's depth axis.
  Self& rotation(float degrees) {
    return apply([&] { node_->setLocalEulerZ(degrees); });
  }
  // Depth of the node's local position (world-space art under a camera); x and y stay the rectangle's.
  Self& depth(float z) {
    return apply([&] {
      Vec3 p = node_->localPosition();
      node_->setLocalPosition({p.x, p.y, z});
    });
  }
  Self& active(bool on) {
    return apply([&] { node_->setActive(on); });
  }
  // A template: kept inactive, copied with Scene::instantiate (or PageBuilder::copy).
  Self& asTemplate() { return active(false); }

  // Pointer wiring: the event calls an operation without arguments of the nearest T on this node or above.
  template <class T>
  Self& on(ui::PointerEventKind kind, void (T::*operation)()) {
    return apply([&] { ui::bindingsOf(*node_).bind(kind, operation); });
  }
  Self& on(ui::PointerEventKind kind, ui::PointerBindings::Callback callback) {
    return apply([&] { ui::bindingsOf(*node_).bind(kind, std::move(callback)); });
  }
  template <class T>
  Self& onClick(void (T::*operation)()) {
    return on(ui::PointerEventKind::Click, operation);
  }

  // Adds a component to the element's node (for the controllers and widgets of the page).
  template <class C, class... Args>
  C* add(Args&&... args) const {
    return node_->addComponent<C>(std::forward<Args>(args)...);
  }

 protected:
  template <class F>
  Self& apply(F&& f) {
    f();
    return static_cast<Self&>(*this);
  }
  PageBuilder* builder_;
  Node* node_;
};

// A plain rectangle: a group, a layout box, a container of other elements.
class RectHandle : public RectHandleOf<RectHandle> {
 public:
  using RectHandleOf::RectHandleOf;
  ui::RectTransform* get() const { return rect(); }
};

// An image: a sprite from the streaming assets, tinted.
class ImageHandle : public RectHandleOf<ImageHandle> {
 public:
  using RectHandleOf::RectHandleOf;
  ui::Image* get() const { return node_->getComponent<ui::Image>(); }
  ui::Image* image() const { return get(); }

  // The picture at a streaming-asset path ("textures/ui/cadre.png"), loaded now through the scene's cache;
  // a missing picture logs one line and shows nothing. An empty path draws a plain rectangle of the colour.
  ImageHandle& sprite(std::string_view path);
  ImageHandle& sprite(ui::SpritePtr sprite) {
    return apply([&] { get()->sprite = std::move(sprite); });
  }
  ImageHandle& color(Color c) {
    return apply([&] { get()->color = c; });
  }
  ImageHandle& color(std::string_view hexText) { return color(hex(hexText)); }
  ImageHandle& alpha(float a) {
    return apply([&] { get()->setAlpha(a); });
  }
  // The element's own material colour (recolouring later animates it, see Graphic::renewMaterial).
  ImageHandle& materialColor(Color c) {
    return apply([&] { get()->renewMaterial().color = c; });
  }
  ImageHandle& raycast(bool takesHits) {
    return apply([&] { get()->raycastTarget = takesHits; });
  }
  // The rectangle takes the picture's size in pixels (one canvas unit each), times factor.
  ImageHandle& nativeSize(float factor = 1);
  // A pie of amount x 360 degrees from the top, clockwise.
  ImageHandle& radialFill(float amount) {
    return apply([&] {
      get()->fillMethod = ui::FillMethod::Radial360;
      get()->setFillAmount(amount);
    });
  }
};

// A text label.
class TextHandle : public RectHandleOf<TextHandle> {
 public:
  using RectHandleOf::RectHandleOf;
  ui::Text* get() const { return node_->getComponent<ui::Text>(); }
  ui::Text* label() const { return get(); }

  TextHandle& text(std::string s) {
    return apply([&] { get()->setText(std::move(s)); });
  }
  // A name of the font table (fonts/fonts.json), e.g. "Comfortaa" or "Comfortaa Bold".
  TextHandle& font(std::string name) {
    return apply([&] { get()->font = std::move(name); });
  }
  TextHandle& fontSize(float size) {
    return apply([&] { get()->fontSize = size; });
  }
  TextHandle& color(Color c) {
    return apply([&] { get()->color = c; });
  }
  TextHandle& color(std::string_view hexText) { return color(hex(hexText)); }
  TextHandle& align(ui::TextAlignment a) {
    return apply([&] { get()->alignment = a; });
  }
  TextHandle& richText(bool on) {
    return apply([&] { get()->richText = on; });
  }
  TextHandle& wrap(bool on) {
    return apply([&] { get()->wordWrap = on; });
  }
  TextHandle& lineSpacing(float spacing) {
    return apply([&] { get()->lineSpacing = spacing; });
  }
  TextHandle& raycast(bool takesHits) {
    return apply([&] { get()->raycastTarget = takesHits; });
  }
};

// The animated button: the button node with its btnScript and pointer wiring (press, release, click), and
// child images "bg", "icon" and "circle" made on demand, each filling the button.
class ButtonHandle : public RectHandleOf<ButtonHandle> {
 public:
  using RectHandleOf::RectHandleOf;
  navigation::btnScript* get() const { return node_->getComponent<navigation::btnScript>(); }
  navigation::btnScript* button() const { return get(); }

  // The turning, breathing shape behind the button.
  ButtonHandle& bg(std::string_view path) {
    return apply([&] { bgImage().sprite(path); });
  }
  ButtonHandle& icon(std::string_view path) {
    return apply([&] { iconImage().sprite(path); });
  }
  ButtonHandle& circle(std::string_view path) {
    return apply([&] { circleImage().sprite(path); });
  }
  // The icon at the button's centre with its own size instead of filling the button.
  ButtonHandle& iconSize(float width, float height) {
    return apply([&] { iconImage().anchor(anchor::kCenter).size(width, height).at(0, 0); });
  }
  // The images, made on first use, to set them further.
  ImageHandle bgImage();
  ImageHandle iconImage();
  ImageHandle circleImage();

  // The shape's colour (btnScript.color), or the theme colours read when the button starts.
  ButtonHandle& color(Color c) {
    return apply([&] { get()->color = c; });
  }
  ButtonHandle& color(std::string_view hexText) { return color(hex(hexText)); }
  ButtonHandle& themeColor() {
    return apply([&] { get()->useThemeColor = true; });
  }
  ButtonHandle& currentColor() {
    return apply([&] { get()->useCurrentColor = true; });
  }
  // A button leaving the scene: the click bulges the camera's distortion, disables canvas, then transits.
  ButtonHandle& transition(ui::Camera* mainCamera, ui::Canvas* canvasParent = nullptr) {
    return apply([&] {
      get()->mainCamera = mainCamera;
      get()->canvasParent = canvasParent;
    });
  }
  // A title letter: the gentler breathing of text mode.
  ButtonHandle& textMode() {
    return apply([&] { get()->isText = true; });
  }
  ButtonHandle& still() {
    return apply([&] { get()->disableAnimate = true; });
  }
  ButtonHandle& rotateSpeed(float speed) {
    return apply([&] { get()->rotateSpeed = speed; });
  }

 private:
  ImageHandle part(const char* name, Watch<ui::Image> navigation::btnScript::*field);
};

// A canvas: a root canvas (sorting order, the camera whose distortion it is drawn through) or one nested in
// another, filling its parent.
class CanvasHandle : public RectHandleOf<CanvasHandle> {
 public:
  using RectHandleOf::RectHandleOf;
  ui::Canvas* get() const { return node_->getComponent<ui::Canvas>(); }
  ui::Canvas* canvas() const { return get(); }

  CanvasHandle& sortingOrder(int order) {
    return apply([&] { get()->sortingOrder = order; });
  }
  CanvasHandle& camera(ui::Camera* camera) {
    return apply([&] { get()->camera = camera; });
  }
};

// A scroll view: the viewport (taking the drags) and its content rectangle "Content".
class ScrollHandle : public RectHandleOf<ScrollHandle> {
 public:
  using RectHandleOf::RectHandleOf;
  ui::ScrollView* get() const { return node_->getComponent<ui::ScrollView>(); }
  ui::ScrollView* scroll() const { return get(); }
  // The content, a child of the viewport: by default as wide as it, anchored and pivoted at its top.
  RectHandle content() const;

  // The content's height (vertical scrolling) or width (horizontal).
  ScrollHandle& contentLength(float length);
  ScrollHandle& horizontal() {
    return apply([&] {
      get()->horizontal = true;
      get()->vertical = false;
      auto* c = content().rect();
      c->setAnchors({0, 0}, {0, 1});
      c->setPivot({0, 0.5f});
      c->setSizeDelta({c->sizeDelta().y, 0});
      c->setAnchoredPosition({0, 0});
    });
  }
  ScrollHandle& movement(ui::ScrollView::Movement m) {
    return apply([&] { get()->movementType = m; });
  }
  ScrollHandle& inertia(bool on) {
    return apply([&] { get()->inertia = on; });
  }
};

// The layer under a panel that dims the page behind it and takes every tap outside the panel (see
// ui::ModalLayer). Hidden until the panel's controller shows it.
class ModalHandle : public RectHandleOf<ModalHandle> {
 public:
  using RectHandleOf::RectHandleOf;
  ui::ModalLayer* get() const { return node_->getComponent<ui::ModalLayer>(); }

  // The dim's colour; its alpha is the veil's alpha while the panel is open.
  ModalHandle& dim(Color c) {
    return apply([&] {
      get()->dimAlpha = c.a;
      if (get()->veil) get()->veil->color = Color{c.r, c.g, c.b, 0};
    });
  }
  ModalHandle& dim(std::string_view hexText) { return dim(hex(hexText)); }
  ModalHandle& fadeTime(float seconds) {
    return apply([&] { get()->fadeTime = seconds; });
  }
};

// A blob layer: the images declared below it are its soft shapes, drawn as one liquid surface.
class BlobLayerHandle : public RectHandleOf<BlobLayerHandle> {
 public:
  using RectHandleOf::RectHandleOf;
  ui::BlobLayer* get() const { return node_->getComponent<ui::BlobLayer>(); }

  BlobLayerHandle& color(Color c) {
    return apply([&] { get()->color = c; });
  }
  BlobLayerHandle& color(std::string_view hexText) { return color(hex(hexText)); }
  // Summed shape alpha where the surface begins.
  BlobLayerHandle& threshold(float t) {
    return apply([&] { get()->threshold = t; });
  }
  // Edge ramp in canvas units (0: one-pixel anti-aliasing).
  BlobLayerHandle& softness(float s) {
    return apply([&] { get()->softness = s; });
  }
  // A dark rim inside the edge, in canvas units.
  BlobLayerHandle& outline(float width, Color c = hex(core::palette::kInk)) {
    return apply([&] {
      get()->outlineWidth = width;
      get()->outlineColor = c;
    });
  }
  // Clips the surface to the alpha of the picture at path, stretched over the rectangle.
  BlobLayerHandle& mask(std::string_view path);
  // A soft shape of the layer: an image of the picture at path that takes no hits.
  ImageHandle shape(std::string name, std::string_view path);
};

// A two-colour gradient filling its rectangle.
class GradientHandle : public RectHandleOf<GradientHandle> {
 public:
  using RectHandleOf::RectHandleOf;
  ui::GradientImage* get() const { return node_->getComponent<ui::GradientImage>(); }

  GradientHandle& colors(Color from, Color to) {
    return apply([&] {
      get()->from = from;
      get()->to = to;
    });
  }
  // Degrees, counter-clockwise; 0 runs from the bottom to the top.
  GradientHandle& angle(float degrees) {
    return apply([&] { get()->angle = degrees; });
  }
  GradientHandle& raycast(bool takesHits) {
    return apply([&] { get()->raycastTarget = takesHits; });
  }
};

// A textured quad mesh (1 x 1 unit, centred, scaled by the node) with its own material, for sprite sheets
// and frame sequences whose texture is swapped as they play. Under a canvas it draws in canvas units.
class QuadHandle : public RectHandleOf<QuadHandle> {
 public:
  using RectHandleOf::RectHandleOf;
  ui::MeshRenderer* get() const { return node_->getComponent<ui::MeshRenderer>(); }

  // The quad's size: its node's scale in x and y.
  QuadHandle& quadSize(float width, float height) { return scale(width, height, 1); }
  // The material's main texture: the picture at path from the scene's cache.
  QuadHandle& texture(std::string_view path);
  QuadHandle& texture(TexturePtr t) {
    return apply([&] { get()->material->mainTexture = std::move(t); });
  }
  QuadHandle& color(Color c) {
    return apply([&] { get()->material->color = c; });
  }
  QuadHandle& sortingOrder(int order) {
    return apply([&] { get()->sortingOrder = order; });
  }
};

// A quad of 1 x 1 unit centred on its node, texture coordinates 0..1 with v up.
ui::MeshPtr unitQuad();

}  // namespace sw::scenes
