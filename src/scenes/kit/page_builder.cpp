/*
 * Turns the builder calls of a page into scene nodes: each element function creates a node, adds
 * the components it needs and sets starting values, then returns a handle pointing at that node.
 * The handles hold only the builder and the node, so their chained calls write straight into the
 * node's components, and go back to the builder when they need a picture or another child. Parents
 * have to be created before their children, since a child's node is made directly under the parent
 * passed in. Elements that would block input or show too early start with hits off, transparent or
 * inactive.
 */
#include "scenes/kit/page_builder.h"

#include <cctype>

#include "platform/engine/log.h"

namespace sw::scenes {

Color hex(std::string_view text) {
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    // The cast matters: tolower is undefined for a negative char, which a non-ASCII byte can be.
    c = char(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  if (text.size() != 6 && text.size() != 8) {
    log::error("colour \"", text, "\" is not rrggbb or rrggbbaa");
    return Color::white();
  }
  // Alpha starts at 1 and stays so for six digits, as the loop then fills only the first three
  // values. For example "ff8000" gives 1, 128/255, 0 and alpha 1.
  float v[4] = {1, 1, 1, 1};
  for (size_t i = 0; i < text.size() / 2; ++i) {
    int hi = nibble(text[2 * i]), lo = nibble(text[2 * i + 1]);
    if (hi < 0 || lo < 0) {
      log::error("colour \"", text, "\" is not hexadecimal");
      return Color::white();
    }
    v[i] = float(hi * 16 + lo) / 255.0f;
  }
  return {v[0], v[1], v[2], v[3]};
}

ImageHandle& ImageHandle::sprite(std::string_view path) {
  return apply([&] { get()->sprite = path.empty() ? nullptr : builder_->spriteFor(path, *node_); });
}

ImageHandle& ImageHandle::nativeSize(float factor) {
  return apply([&] {
    // A reference, so the sprite fetched below also replaces the one the image holds. With no
    // sprite at all the rectangle keeps its size.
    auto& s = get()->sprite;
    // A picture still on its way is needed now for its size.
    if (s && s->width <= 0) s = builder_->sprite(s->name);
    if (s) rect()->setSizeDelta({s->width * factor, s->height * factor});
  });
}

// The button's field doubles as the record of what has been made: while it holds an image, that
// image is returned with its current settings, otherwise a child is created and stored there. This
// is why icon() followed by iconSize() adjusts one image instead of adding a second.
ImageHandle ButtonHandle::part(const char* name, Watch<ui::Image> navigation::btnScript::*field) {
  navigation::btnScript* btn = get();
  if (ui::Image* made = (btn->*field).get()) return ImageHandle(*builder_, &made->node());
  ImageHandle img = builder_->image(name, node_).stretch().raycast(false);
  btn->*field = img.get();
  // Drawing order: the shape, then the ring, then the icon, whatever order they were asked in.
  int order = 0;
  // Parts not made yet are skipped without using up an index. If the icon was made first and the
  // shape second, the shape gets 0 and the icon moves to 1.
  for (auto f : {&navigation::btnScript::bg, &navigation::btnScript::circle, &navigation::btnScript::icon})
    if (ui::Image* i = (btn->*f).get()) i->node().setSiblingIndex(order++);
  return img;
}

ImageHandle ButtonHandle::bgImage() {
  ImageHandle img = part("bg", &navigation::btnScript::bg);
  // The shape takes the button's hits.
  img.raycast(true);
  return img;
}
ImageHandle ButtonHandle::iconImage() { return part("icon", &navigation::btnScript::icon); }
ImageHandle ButtonHandle::circleImage() { return part("circle", &navigation::btnScript::circle); }

RectHandle ScrollHandle::content() const { return RectHandle(*builder_, &get()->content->node()); }

ScrollHandle& ScrollHandle::contentLength(float length) {
  return apply([&] {
    // Only the scrolling axis changes. Before horizontal() the length goes into y, and
    // horizontal() then carries that y over into x, so the length may be given before or after it.
    auto* c = content().rect();
    Vec2 d = c->sizeDelta();
    c->setSizeDelta(get()->horizontal ? Vec2{length, d.y} : Vec2{d.x, length});
  });
}

CoreObjects PageBuilder::coreObjects() {
  CoreObjects o;
  o.sharedObject = scene_.createNode("SharedObject")->addComponent<core::SharedObject>();
  o.tools = scene_.createNode("Tools")->addComponent<core::Tools>();
  return o;
}

ui::Camera* PageBuilder::mainCamera(std::string name) {
  Node* n = scene_.createNode(std::move(name));
  n->setLocalPosition({0, 0, -10});
  return n->addComponent<ui::Camera>();
}

Node* PageBuilder::node(std::string name, Node* parent) { return scene_.createNode(std::move(name), parent); }

CanvasHandle PageBuilder::canvas(std::string name, Node* parent) {
  Node* n = scene_.createNode(std::move(name), parent);
  auto* rt = n->addComponent<ui::RectTransform>();
  n->addComponent<ui::Canvas>();
  // A nested canvas spans its parent with nothing added; a root canvas keeps the rectangle's own
  // defaults.
  if (parent) {
    rt->setAnchors({0, 0}, {1, 1});
    rt->setSizeDelta({0, 0});
  }
  return CanvasHandle(*this, n);
}

RectHandle PageBuilder::rect(std::string name, Node* parent) {
  Node* n = scene_.createNode(std::move(name), parent);
  n->addComponent<ui::RectTransform>();
  return RectHandle(*this, n);
}

ImageHandle PageBuilder::image(std::string name, Node* parent, std::string_view spritePath) {
  Node* n = scene_.createNode(std::move(name), parent);
  n->addComponent<ui::RectTransform>();
  n->addComponent<ui::Image>();
  ImageHandle h(*this, n);
  if (!spritePath.empty()) h.sprite(spritePath);
  return h;
}

TextHandle PageBuilder::text(std::string name, Node* parent, std::string text) {
  Node* n = scene_.createNode(std::move(name), parent);
  n->addComponent<ui::RectTransform>();
  auto* label = n->addComponent<ui::Text>();
  label->setText(std::move(text));
  // Labels do not take hits unless asked: a label on a button must not steal its press.
  label->raycastTarget = false;
  return TextHandle(*this, n);
}

// The node gets no graphic of its own: hits come through a child such as the "bg" image, and the
// bindings here pass the press, release and click to btnScript.
ButtonHandle PageBuilder::button(std::string name, Node* parent) {
  Node* n = scene_.createNode(std::move(name), parent);
  n->addComponent<ui::RectTransform>();
  n->addComponent<navigation::btnScript>();
  auto& wiring = ui::bindingsOf(*n);
  wiring.bind(ui::PointerEventKind::Down, &navigation::btnScript::onDown);
  wiring.bind(ui::PointerEventKind::Up, &navigation::btnScript::onUp);
  wiring.bind(ui::PointerEventKind::Click, &navigation::btnScript::onClick);
  return ButtonHandle(*this, n);
}

ScrollHandle PageBuilder::scroll(std::string name, Node* parent) {
  Node* n = scene_.createNode(std::move(name), parent);
  n->addComponent<ui::RectTransform>();
  // An invisible surface that takes the drags anywhere in the viewport.
  n->addComponent<ui::Image>()->color = Color{1, 1, 1, 0};
  Node* c = scene_.createNode("Content", n);
  auto* rt = c->addComponent<ui::RectTransform>();
  // Anchored along the viewport's top edge, so a zero width delta means full width, while the
  // height stays zero until contentLength() sets it. The top pivot makes the content grow
  // downwards.
  rt->setAnchors({0, 1}, {1, 1});
  rt->setPivot({0.5f, 1});
  rt->setSizeDelta({0, 0});
  rt->setAnchoredPosition({0, 0});
  n->addComponent<ui::ScrollView>()->content = rt;
  return ScrollHandle(*this, n);
}

ModalHandle PageBuilder::modalLayer(std::string name, Node* parent) {
  Node* n = scene_.createNode(std::move(name), parent);
  n->addComponent<ui::RectTransform>();
  auto* veil = n->addComponent<ui::Image>();
  // The veil begins with alpha 0. dim() keeps it transparent too and stores the wanted alpha in
  // the layer's dimAlpha.
  veil->color = hex("1d1a3300");
  n->addComponent<ui::ModalLayer>()->veil = veil;
  ModalHandle h(*this, n);
  h.stretch().active(false);
  return h;
}

BlobLayerHandle& BlobLayerHandle::mask(std::string_view path) {
  return apply([&] { get()->mask = builder_->sprite(path); });
}

// The image is parented to the layer's own node, because the layer draws the images below it.
ImageHandle BlobLayerHandle::shape(std::string name, std::string_view path) {
  return builder_->image(std::move(name), node_, path).raycast(false);
}

QuadHandle& QuadHandle::texture(std::string_view path) {
  return apply([&] { get()->material->mainTexture = builder_->spriteFor(path, *node_)->texture; });
}

// Builds a new mesh on each call, so changing one quad's vertices leaves the others alone. Corners
// run counter-clockwise in x and y from the bottom left, and the two triangles share the diagonal
// from corner 0 to corner 2. The normals point to negative z, the side where mainCamera() places
// its camera.
ui::MeshPtr unitQuad() {
  auto m = std::make_shared<ui::Mesh>();
  m->vertices = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
  m->uv = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  m->normals = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
  m->triangles = {0, 1, 2, 0, 2, 3};
  m->markChanged();
  return m;
}

BlobLayerHandle PageBuilder::blobLayer(std::string name, Node* parent) {
  Node* n = scene_.createNode(std::move(name), parent);
  n->addComponent<ui::RectTransform>();
  n->addComponent<ui::BlobLayer>();
  return BlobLayerHandle(*this, n);
}

GradientHandle PageBuilder::gradient(std::string name, Node* parent) {
  Node* n = scene_.createNode(std::move(name), parent);
  n->addComponent<ui::RectTransform>();
  // A gradient lets taps through to what lies beneath until raycast(true) is called.
  n->addComponent<ui::GradientImage>()->raycastTarget = false;
  return GradientHandle(*this, n);
}

QuadHandle PageBuilder::quad(std::string name, Node* parent, std::string_view texturePath) {
  Node* n = scene_.createNode(std::move(name), parent);
  // No RectTransform is added: the size comes from the node's scale, so quadSize(200, 100) makes
  // the unit mesh 200 by 100. The material must be set before texture(), which writes into it.
  auto* r = n->addComponent<ui::MeshRenderer>();
  r->mesh = unitQuad();
  r->material = ui::Material::create(ui::defaultShader());
  QuadHandle h(*this, n);
  if (!texturePath.empty()) h.texture(texturePath);
  return h;
}

navigation::TransitionObjects PageBuilder::transitionObjects(Node* parent, const TransitionSetup& setup) {
  navigation::TransitionObjects o;
  o.mainCamera = setup.mainCamera;
  o.background = setup.background;
  o.canvasParent = setup.canvasParent;
  // A burst is a square image that starts inactive and at zero scale in x and y, so it shows only
  // once it has been both activated and scaled up.
  auto burst = [&](const char* name, const std::string& path) {
    ImageHandle img = image(name, parent, path).size(setup.burstSize, setup.burstSize).scale(0, 0, 1);
    img.raycast(false).active(false);
    return img.get();
  };
  o.transitionArtefact = burst("transitionArtefact", setup.artefactSprite);
  o.transitionCircle = burst("transitionCircle", setup.circleSprite);
  // With no sprite, the image is a plain rectangle of its colour covering the parent. Hits are
  // off, so a layer shown from the start does not swallow the page's taps.
  auto layer = [&](const char* name, Color c, bool shown) {
    ImageHandle img = image(name, parent).stretch().color(c).raycast(false).active(shown);
    return img.get();
  };
  o.whiteLayer = layer("whiteLayer", Color::white(), setup.whiteLayerShown);
  o.transitionColor = layer("transitionColor", setup.colorLayer, setup.colorLayerShown);
  return o;
}

}  // namespace sw::scenes
