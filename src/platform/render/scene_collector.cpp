#include "platform/render/scene_collector.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "platform/engine/node.h"
#include "platform/text/text_layout.h"
#include "platform/ui/blob_layer.h"
#include "platform/ui/camera.h"
#include "platform/ui/canvas.h"
#include "platform/ui/clip_area.h"
#include "platform/ui/gradient_image.h"
#include "platform/ui/image.h"
#include "platform/ui/mesh_renderer.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/sprite_renderer.h"
#include "platform/ui/text.h"

namespace sw::render {
// A world-space renderer found in the scene, with what it is sorted and culled by.
struct WorldItem {
  const ui::SpriteRenderer* sprite = nullptr;
  const ui::MeshRenderer* mesh = nullptr;
  int sortingOrder = 0;
  int layer = 0;
};

struct Found {
  std::vector<ui::Camera*> cameras;
  std::vector<WorldItem> world;
  std::vector<ui::Canvas*> canvases;
};

SceneCollector::Kind SceneCollector::kindOf(const Component& c) {
  return kinds_.of(c, [](const Component& unknown) {
    if (dynamic_cast<const ui::Camera*>(&unknown)) return Kind::Camera;
    if (dynamic_cast<const ui::SpriteRenderer*>(&unknown)) return Kind::SpriteRenderer;
    if (dynamic_cast<const ui::MeshRenderer*>(&unknown)) return Kind::MeshRenderer;
    if (dynamic_cast<const ui::Canvas*>(&unknown)) return Kind::Canvas;
    if (dynamic_cast<const ui::Image*>(&unknown)) return Kind::Image;
    if (dynamic_cast<const ui::Text*>(&unknown)) return Kind::Text;
    if (dynamic_cast<const ui::BlobLayer*>(&unknown)) return Kind::BlobLayer;
    if (dynamic_cast<const ui::GradientImage*>(&unknown)) return Kind::Gradient;
    if (dynamic_cast<const ui::ScrollView*>(&unknown)) return Kind::ScrollView;
    if (dynamic_cast<const ui::ClipArea*>(&unknown)) return Kind::ClipArea;
    return Kind::Other;
  });
}

// One walk over the active part of the scene, in drawing (hierarchy) order.
namespace {

// Shrunk to nothing along x or y (a panel waiting at scale 0 for its opening): nothing below it shows.
bool flattened(const Node& node) {
  const Vec3 s = node.localScale();
  return s.x == 0 || s.y == 0;
}

}  // namespace

void SceneCollector::gather(const Node& node, bool underCanvas, Found& out) {
  if (!node.activeSelf() || node.destroyed()) return;
  // Its labels are not laid out either: a hidden panel's texts cost nothing until it opens.
  if (underCanvas && flattened(node)) return;
  bool hasCanvas = false;
  for (const auto& owned : node.components()) {
    Component* c = owned.get();
    if (c->destroyed()) continue;
    const Kind kind = kindOf(*c);
    if (kind == Kind::Canvas) hasCanvas = true;
    if (!c->enabled()) continue;
    switch (kind) {
      case Kind::Camera:
        out.cameras.push_back(static_cast<ui::Camera*>(c));
        break;
      case Kind::SpriteRenderer:
        if (auto* s = static_cast<ui::SpriteRenderer*>(c); s->sprite)
          out.world.push_back({s, nullptr, s->sortingOrder, s->layer});
        break;
      case Kind::MeshRenderer:
        // Under a canvas a mesh is one of its elements, in canvas units (see addCanvasContent).
        if (underCanvas || hasCanvas) break;
        if (auto* m = static_cast<ui::MeshRenderer*>(c); m->mesh)
          out.world.push_back({nullptr, m, m->sortingOrder, m->layer});
        break;
      case Kind::Canvas:
        if (!underCanvas) out.canvases.push_back(static_cast<ui::Canvas*>(c));
        break;
      case Kind::Text:
        // Every label is laid out before any glyph's texture coordinates are taken: a label laid out later
        // in the frame may grow the atlas under those of the labels before it.
        if (auto* t = static_cast<ui::Text*>(c); (underCanvas || hasCanvas) && !t->text().empty())
          t->layout();
        break;
      default:
        break;
    }
  }
  for (size_t i = 0; i < node.childCount(); ++i) gather(*node.child(i), underCanvas || hasCanvas, out);
}

namespace {

// Texture coordinates (v = 0 at the bottom) of a sprite's rectangle, which is given from the top-left.
void spriteUv(const ui::Sprite& s, Vec2& uvMin, Vec2& uvMax) {
  const Texture* t = s.texture.get();
  if (!t || t->width() <= 0 || t->height() <= 0 || s.width <= 0 || s.height <= 0) {
    uvMin = {0, 0};
    uvMax = {1, 1};
    return;
  }
  const float w = float(t->width()), h = float(t->height());
  uvMin = {s.x / w, 1 - (s.y + s.height) / h};
  uvMax = {(s.x + s.width) / w, 1 - s.y / h};
}

void addSprite(const ui::SpriteRenderer& r, DrawList& list) {
  const ui::Sprite& s = *r.sprite;
  const Vec2 size = s.worldSize();
  const float left = -s.pivot.x * size.x, bottom = -s.pivot.y * size.y;
  Quad q = Quad::rect(left, bottom, left + size.x, bottom + size.y, r.node().worldMatrix());
  spriteUv(s, q.uvMin, q.uvMax);
  if (r.flipX) std::swap(q.uvMin.x, q.uvMax.x);
  if (r.flipY) std::swap(q.uvMin.y, q.uvMax.y);
  q.color = r.drawnColor();
  q.texture = s.texture.get();
  if (q.color.a > 0) list.addQuad(q);
}

void addMeshRenderer(const ui::MeshRenderer& r, DrawList& list) {
  const ui::Mesh& m = *r.mesh;
  const Color color = r.material ? r.material->color : Color::white();
  const Texture* tex = r.material ? r.material->mainTexture.get() : nullptr;
  if (color.a > 0) list.addMesh(m.vertices, m.uv, m.triangles, r.node().worldMatrix(), color, tex);
}

ui::Rect rectOfNode(const Node& node) {
  if (auto* rt = node.getComponent<ui::RectTransform>()) return rt->rect();
  return {-50, -50, 100, 100};
}

bool imageQuad(const ui::Image& image, Quad& q) {
  const Color color = image.drawnColor();
  if (color.a <= 0) return false;
  if (image.fillMethod == ui::FillMethod::Radial360 && image.fillAmount() <= 0) return false;
  const ui::Rect r = rectOfNode(image.node());
  q = Quad::rect(r.x, r.y, r.x + r.width, r.y + r.height, image.node().worldMatrix());
  q.color = color;
  if (image.sprite) {
    q.texture = image.sprite->texture.get();
    spriteUv(*image.sprite, q.uvMin, q.uvMax);
  }
  if (image.fillMethod == ui::FillMethod::Radial360) {
    q.radialFill = true;
    q.fillAmount = image.fillAmount();
    q.fillOrigin = FillOrigin::Top;
    q.fillClockwise = true;
  }
  return true;
}

bool gradientQuad(const ui::GradientImage& gradient, Quad& q) {
  const Color tint = gradient.drawnColor();
  if (tint.a <= 0) return false;
  const ui::Rect r = rectOfNode(gradient.node());
  q = Quad::rect(r.x, r.y, r.x + r.width, r.y + r.height, gradient.node().worldMatrix());
  q.color = tint;
  q.cornerColors = true;
  const Vec2 local[4] = {
      {r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height}};
  // A colour linear in position is exact when interpolated over the two triangles.
  for (int i = 0; i < 4; ++i) q.colors[i] = gradient.colorAt(local[i], r) * tint;
  return true;
}

}  // namespace

SceneCollector::SceneCollector() : found_(std::make_unique<Found>()) {}
SceneCollector::~SceneCollector() = default;

void SceneCollector::addText(const ui::Text& label) {
  const Color tint = label.drawnColor();
  if (label.text().empty() || tint.a <= 0) return;
  // The label keeps its layout until its text, style, rectangle or the fonts change.
  const auto& layout = label.layout();
  if (!layout) return;
  const Mat4 world = label.node().worldMatrix();
  {
    // The lines' box, widened for the glyphs' outlines and overhangs, decides before any glyph is placed.
    const text::TextBounds& b = layout->bounds;
    const float m = 0.5f * b.height() + 2 * text::kSdfSpread;
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    for (Vec2 c : {Vec2{b.xMin - m, b.yMin - m}, Vec2{b.xMax + m, b.yMin - m}, Vec2{b.xMax + m, b.yMax + m},
                   Vec2{b.xMin - m, b.yMax + m}}) {
      const Vec3 p = world.transformPoint({c.x, c.y, 0});
      minX = std::min(minX, p.x);
      minY = std::min(minY, p.y);
      maxX = std::max(maxX, p.x);
      maxY = std::max(maxY, p.y);
    }
    if (!onScreen(minX, minY, maxX, maxY)) return;
  }
  // The distance field spans kSdfSpread texels on each side of the outline, at kRasterEmPixels per em.
  const float emToDistance = text::kSdfTexelsPerEm / (2 * text::kSdfSpread);
  const float haloDilate = std::clamp(label.halo, 0.0f, ui::Text::kMaxHalo) * emToDistance;
  const float haloSoftness =
      std::clamp(label.haloSoftness, 0.0f, std::max(0.0f, ui::Text::kMaxHaloReach - label.halo)) *
      emToDistance;
  const Color halo = label.haloColor.withAlpha(label.haloColor.a * tint.a);
  // Under a fading clip, a line of text fades as one: by the highest glyph of its line.
  const auto& laidGlyphs = layout->quads;
  auto lineOf = [&](const text::GlyphQuad& g) -> size_t {
    const size_t c = size_t(std::max(0, g.characterIndex));
    return c < layout->characters.size() ? size_t(std::max(0, layout->characters[c].lineNumber)) : 0;
  };
  lineTops_.clear();
  lineBottoms_.clear();
  if (fading())
    for (const text::GlyphQuad& g : laidGlyphs) {
      const size_t line = lineOf(g);
      if (line >= lineTops_.size()) lineTops_.resize(line + 1, -1e30f), lineBottoms_.resize(line + 1, 1e30f);
      for (Vec2 p : {g.topLeft, g.topRight, g.bottomLeft, g.bottomRight}) {
        const float y = world.transformPoint({p.x, p.y, 0}).y;
        lineTops_[line] = std::max(lineTops_[line], y);
        lineBottoms_[line] = std::min(lineBottoms_[line], y);
      }
    }
  auto glyphQuad = [&](const text::GlyphQuad& g, const Texture* atlas, bool haloPass) {
    Quad q;
    q.corners[0] = world.transformPoint({g.bottomLeft.x, g.bottomLeft.y, 0});
    q.corners[1] = world.transformPoint({g.bottomRight.x, g.bottomRight.y, 0});
    q.corners[2] = world.transformPoint({g.topRight.x, g.topRight.y, 0});
    q.corners[3] = world.transformPoint({g.topLeft.x, g.topLeft.y, 0});
    const float w = float(atlas->width()), h = float(atlas->height());
    q.uvMin = {g.texelMin.x / w, 1 - g.texelMax.y / h};
    q.uvMax = {g.texelMax.x / w, 1 - g.texelMin.y / h};
    q.color = haloPass ? halo : g.color * tint;
    q.texture = atlas;
    q.distanceField = true;
    q.dilate = haloPass ? std::min(g.dilate + haloDilate, 0.45f) : g.dilate;
    if (haloPass) q.softness = std::min(haloSoftness, 0.49f - q.dilate);
    if (!fading() || fadeNearClipEdges(q, lineTops_[lineOf(g)], lineBottoms_[lineOf(g)])) quads_.push_back(q);
  };
  // A label whose glyphs span several atlases becomes one element per atlas run; in each, the halos of the
  // run's glyphs come first, so that no halo covers a glyph of its run.
  const auto& glyphs = laidGlyphs;
  size_t k = 0;
  while (k < glyphs.size()) {
    const auto atlasOf = [&](size_t i) -> const Texture* {
      const auto& g = glyphs[i];
      if (g.atlas < 0 || size_t(g.atlas) >= layout->atlases.size()) return nullptr;
      const Texture* t = layout->atlases[size_t(g.atlas)].get();
      return t && t->width() > 0 && t->height() > 0 ? t : nullptr;
    };
    const Texture* atlas = atlasOf(k);
    size_t end = k + 1;
    while (end < glyphs.size() && atlasOf(end) == atlas) ++end;
    if (atlas) {
      const size_t first = quads_.size();
      if (haloDilate > 0)
        for (size_t i = k; i < end; ++i) glyphQuad(glyphs[i], atlas, true);
      for (size_t i = k; i < end; ++i) glyphQuad(glyphs[i], atlas, false);
      addElement(atlas, first);
    }
    k = end;
  }
}

void SceneCollector::addElement(const Texture* texture, size_t firstQuad) {
  Element e{
      texture, uint32_t(firstQuad), uint32_t(quads_.size() - firstQuad), 1e30f, 1e30f, -1e30f, -1e30f, 0, 0};
  for (size_t i = firstQuad; i < quads_.size(); ++i)
    for (const Vec3& p : quads_[i].corners) {
      e.minX = std::min(e.minX, p.x);
      e.minY = std::min(e.minY, p.y);
      e.maxX = std::max(e.maxX, p.x);
      e.maxY = std::max(e.maxY, p.y);
    }
  if (!onScreen(e.minX, e.minY, e.maxX, e.maxY)) {
    quads_.resize(firstQuad);
    return;
  }
  e.clip = clip_;
  elements_.push_back(e);
}

bool SceneCollector::fadeNearClipEdges(Quad& q) const {
  float top = q.corners[0].y, bottom = q.corners[0].y;
  for (const Vec3& p : q.corners) top = std::max(top, p.y), bottom = std::min(bottom, p.y);
  return fadeNearClipEdges(q, top, bottom);
}

bool SceneCollector::fadeNearClipEdges(Quad& q, float top, float bottom) const {
  if (!fading()) return true;
  auto smooth = [](float t) { return t * t * (3 - 2 * t); };
  float kept = 1;
  if (fadeLength_ > 0) kept *= smooth(std::clamp((fadeTop_ - top) / fadeLength_, 0.0f, 1.0f));
  if (fadeBottomLength_ > 0)
    kept *= smooth(std::clamp((bottom - fadeBottom_) / fadeBottomLength_, 0.0f, 1.0f));
  if (kept <= 0) return false;
  q.color.a *= kept;
  if (q.cornerColors)
    for (Color& c : q.colors) c.a *= kept;
  return true;
}

// On the screen and, under a scroll view, inside its viewport.
bool SceneCollector::onScreen(float minX, float minY, float maxX, float maxY) const {
  if (clip_ >= 0) {
    const ClipRect& c = clips_[size_t(clip_)];
    if (maxX < c.minX || minX > c.maxX || maxY < c.minY || minY > c.maxY) return false;
  }
  return maxX >= visibleMinX_ && minX <= visibleMaxX_ && maxY >= visibleMinY_ && minY <= visibleMaxY_;
}

void SceneCollector::pushClip(const ui::RectTransform& rt) {
  const ui::Rect r = rt.rect();
  const Mat4 world = rt.node().worldMatrix();
  ClipRect c{1e30f, 1e30f, -1e30f, -1e30f};
  for (Vec2 p : {Vec2{r.x, r.y}, Vec2{r.x + r.width, r.y}, Vec2{r.x + r.width, r.y + r.height},
                 Vec2{r.x, r.y + r.height}}) {
    const Vec3 w = world.transformPoint({p.x, p.y, 0});
    c.minX = std::min(c.minX, w.x), c.maxX = std::max(c.maxX, w.x);
    c.minY = std::min(c.minY, w.y), c.maxY = std::max(c.maxY, w.y);
  }
  if (clip_ >= 0) {
    const ClipRect& outer = clips_[size_t(clip_)];
    c = {std::max(c.minX, outer.minX), std::max(c.minY, outer.minY), std::min(c.maxX, outer.maxX),
         std::min(c.maxY, outer.maxY)};
    // Apart, they leave an empty rectangle (that no element lies within).
    c.maxX = std::max(c.maxX, c.minX);
    c.maxY = std::max(c.maxY, c.minY);
  }
  clips_.push_back(c);
  clip_ = int32_t(clips_.size() - 1);
}

void SceneCollector::addCanvasContent(const Node& node) {
  if (!node.activeSelf() || node.destroyed() || flattened(node)) return;
  const auto& components = node.components();
  // Each component's kind is looked up once; a node rarely has more than a handful.
  constexpr size_t kKept = 16;
  Kind kinds[kKept];
  const ui::BlobLayer* blob = nullptr;
  // The rectangle that clips what lies below this node: a scroll view's viewport, a clip area's own.
  const ui::RectTransform* clip = nullptr;
  float fade = 0, bottomFade = 0;
  for (size_t i = 0; i < components.size(); ++i) {
    const Component& c = *components[i];
    const Kind kind = c.destroyed() ? Kind::Other : kindOf(c);
    if (i < kKept) kinds[i] = kind;
    if (kind == Kind::Canvas && !c.enabled()) return;
    if (kind == Kind::BlobLayer && !blob) blob = static_cast<const ui::BlobLayer*>(&c);
    if (kind == Kind::ScrollView && !clip && c.enabled()) {
      const auto& view = static_cast<const ui::ScrollView&>(c);
      clip = view.clipRect();
      fade = clip ? view.topFade : 0;
      bottomFade = clip ? view.bottomFade : 0;
    }
    if (kind == Kind::ClipArea && !clip && c.enabled()) clip = node.getComponent<ui::RectTransform>();
  }
  if (blob) {
    // The layer's whole subtree is its shapes: never drawn as plain images, even with the layer off.
    if (blob->enabled()) addBlobLayer(*blob);
    return;
  }
  for (size_t i = 0; i < components.size(); ++i) {
    const Component* c = components[i].get();
    if (c->destroyed() || !c->enabled()) continue;
    const Kind kind = i < kKept ? kinds[i] : kindOf(*c);
    if (kind == Kind::Image) {
      Quad q;
      if (!imageQuad(static_cast<const ui::Image&>(*c), q) || !fadeNearClipEdges(q)) continue;
      quads_.push_back(q);
      addElement(q.texture, quads_.size() - 1);
    } else if (kind == Kind::Gradient) {
      Quad q;
      if (!gradientQuad(static_cast<const ui::GradientImage&>(*c), q) || !fadeNearClipEdges(q)) continue;
      quads_.push_back(q);
      addElement(nullptr, quads_.size() - 1);
    } else if (kind == Kind::Text) {
      addText(static_cast<const ui::Text&>(*c));
    } else if (kind == Kind::MeshRenderer) {
      addMesh(static_cast<const ui::MeshRenderer&>(*c));
    }
  }
  const int32_t outer = clip_;
  const float outerFadeTop = fadeTop_, outerFadeLength = fadeLength_;
  const float outerFadeBottom = fadeBottom_, outerFadeBottomLength = fadeBottomLength_;
  if (clip) {
    pushClip(*clip);
    if (fade > 0) fadeTop_ = clips_.back().maxY, fadeLength_ = fade;
    if (bottomFade > 0) fadeBottom_ = clips_.back().minY, fadeBottomLength_ = bottomFade;
  }
  for (size_t i = 0; i < node.childCount(); ++i) addCanvasContent(*node.child(i));
  clip_ = outer;
  fadeTop_ = outerFadeTop, fadeLength_ = outerFadeLength;
  fadeBottom_ = outerFadeBottom, fadeBottomLength_ = outerFadeBottomLength;
}

void SceneCollector::addMesh(const ui::MeshRenderer& r) {
  if (!r.mesh || r.mesh->vertices.empty()) return;
  const Color color = r.material ? r.material->color : Color::white();
  if (color.a <= 0) return;
  const Mat4 world = r.node().worldMatrix();
  Element e{r.material ? r.material->mainTexture.get() : nullptr,
            uint32_t(quads_.size()),
            0,
            1e30f,
            1e30f,
            -1e30f,
            -1e30f,
            0,
            0,
            &r,
            -1,
            clip_};
  for (const Vec3& v : r.mesh->vertices) {
    const Vec3 p = world.transformPoint(v);
    e.minX = std::min(e.minX, p.x);
    e.minY = std::min(e.minY, p.y);
    e.maxX = std::max(e.maxX, p.x);
    e.maxY = std::max(e.maxY, p.y);
  }
  if (onScreen(e.minX, e.minY, e.maxX, e.maxY)) elements_.push_back(e);
}

// The soft shapes of a blob layer: every image at or below the node, with its world placement.
void SceneCollector::addShapes(const Node& node) {
  if (!node.activeSelf() || node.destroyed()) return;
  for (const auto& owned : node.components()) {
    const Component* c = owned.get();
    if (c->destroyed() || !c->enabled() || kindOf(*c) != Kind::Image) continue;
    Quad q;
    if (imageQuad(static_cast<const ui::Image&>(*c), q)) shapes_.push_back(q);
  }
  for (size_t i = 0; i < node.childCount(); ++i) addShapes(*node.child(i));
}

void SceneCollector::addBlobLayer(const ui::BlobLayer& layer) {
  const Color tint = layer.drawnColor();
  if (tint.a <= 0) return;
  const ui::Rect r = rectOfNode(layer.node());
  Quad q = Quad::rect(r.x, r.y, r.x + r.width, r.y + r.height, layer.node().worldMatrix());
  float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
  for (const Vec3& p : q.corners) {
    minX = std::min(minX, p.x);
    minY = std::min(minY, p.y);
    maxX = std::max(maxX, p.x);
    maxY = std::max(maxY, p.y);
  }
  // The surface is drawn inside the layer's rectangle only.
  if (!onScreen(minX, minY, maxX, maxY)) return;
  const uint32_t first = uint32_t(shapes_.size());
  addShapes(layer.node());
  if (shapes_.size() == first) return;
  q.color = tint;
  if (layer.mask && layer.mask->texture) {
    q.texture = layer.mask->texture.get();
    spriteUv(*layer.mask, q.uvMin, q.uvMax);
  }
  blobs_.push_back({first, uint32_t(shapes_.size()) - first,
                    BlobStyle{layer.threshold, layer.softness, layer.outlineWidth, layer.outlineColor}});
  quads_.push_back(q);
  addElement(q.texture, quads_.size() - 1);
  elements_.back().blob = int32_t(blobs_.size() - 1);
}

// Hierarchy order is the drawing order, but an element may join an earlier batch of its texture when
// nothing of another texture drawn in between overlaps it: its depth is one more than the deepest
// earlier overlapping element of another texture (equal to it for the same texture). Drawing by depth,
// then by texture, keeps every overlap in order and draws each texture's run of a depth at once.
// Earlier elements are found through a grid over the elements' bounds, so that a long page costs about
// its number of elements, not their square.
void SceneCollector::assignDepths() {
  const size_t n = elements_.size();
  if (n == 0) return;
  float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
  for (const Element& e : elements_) {
    x0 = std::min(x0, e.minX);
    y0 = std::min(y0, e.minY);
    x1 = std::max(x1, e.maxX);
    y1 = std::max(y1, e.maxY);
  }
  // Elements reach past the screen; the cells cover only its part.
  x0 = std::max(x0, visibleMinX_);
  y0 = std::max(y0, visibleMinY_);
  x1 = std::min(x1, visibleMaxX_);
  y1 = std::min(y1, visibleMaxY_);
  // About one element a cell, the cells as square as the elements' extent allows.
  const double w = std::max(1.0f, x1 - x0), h = std::max(1.0f, y1 - y0);
  const int cols = std::clamp(int(std::sqrt(double(n) * w / h)), 1, 64);
  const int rows = std::clamp(int(std::sqrt(double(n) * h / w)), 1, 64);
  const float cellW = float(w) / float(cols), cellH = float(h) / float(rows);
  const size_t cellCount = size_t(cols) * size_t(rows);
  if (cells_.size() < cellCount) cells_.resize(cellCount);
  for (size_t c = 0; c < cellCount; ++c) cells_[c].clear();
  seen_.assign(n, 0);
  auto cell = [](float v, float origin, float size, int count) {
    return std::clamp(int((v - origin) / size), 0, count - 1);
  };
  const int side = cols;
  for (size_t i = 0; i < n; ++i) {
    Element& e = elements_[i];
    const int cx0 = cell(e.minX, x0, cellW, cols), cx1 = cell(e.maxX, x0, cellW, cols);
    const int cy0 = cell(e.minY, y0, cellH, rows), cy1 = cell(e.maxY, y0, cellH, rows);
    const uint32_t stamp = uint32_t(i + 1);
    int depth = 0;
    for (int cy = cy0; cy <= cy1; ++cy)
      for (int cx = cx0; cx <= cx1; ++cx)
        for (uint32_t j : cells_[size_t(cy) * size_t(side) + size_t(cx)]) {
          if (seen_[j] == stamp) continue;
          seen_[j] = stamp;
          const Element& o = elements_[j];
          if (o.depth + 1 <= depth) continue;
          if (o.maxX <= e.minX || o.minX >= e.maxX || o.maxY <= e.minY || o.minY >= e.maxY) continue;
          const bool joins = o.texture == e.texture && o.blob < 0 && e.blob < 0 && o.clip == e.clip;
          depth = std::max(depth, o.depth + (joins ? 0 : 1));
        }
    e.depth = depth;
    for (int cy = cy0; cy <= cy1; ++cy)
      for (int cx = cx0; cx <= cx1; ++cx)
        cells_[size_t(cy) * size_t(side) + size_t(cx)].push_back(uint32_t(i));
  }
}

void SceneCollector::emitCanvas(DrawList& list) {
  const size_t n = elements_.size();
  assignDepths();
  // Textures are ranked by their first appearance, so the result does not depend on addresses.
  rank_.clear();
  for (Element& e : elements_) e.rank = rank_.emplace(e.texture, uint32_t(rank_.size())).first->second;
  order_.resize(n);
  for (size_t i = 0; i < n; ++i) order_[i] = uint32_t(i);
  std::stable_sort(order_.begin(), order_.end(), [&](uint32_t a, uint32_t b) {
    const Element &x = elements_[a], &y = elements_[b];
    if (x.depth != y.depth) return x.depth < y.depth;
    if (x.rank != y.rank) return x.rank < y.rank;
    return x.clip < y.clip;
  });
  for (uint32_t i : order_) {
    const Element& e = elements_[i];
    list.setClip(e.clip >= 0 ? std::optional<ClipRect>(clips_[size_t(e.clip)]) : std::nullopt);
    if (e.mesh) {
      const ui::Mesh& m = *e.mesh->mesh;
      const Color color = e.mesh->material ? e.mesh->material->color : Color::white();
      list.addMesh(m.vertices, m.uv, m.triangles, e.mesh->node().worldMatrix(), color, e.texture);
    } else if (e.blob >= 0) {
      const Blob& b = blobs_[size_t(e.blob)];
      list.beginBlobShapes();
      for (uint32_t q = b.firstShape; q < b.firstShape + b.shapeCount; ++q) list.addQuad(shapes_[q]);
      list.addBlobSurface(quads_[e.firstQuad], b.style);
    } else {
      for (uint32_t q = e.firstQuad; q < e.firstQuad + e.quadCount; ++q) list.addQuad(quads_[q]);
    }
  }
  list.setClip(std::nullopt);
  quads_.clear();
  shapes_.clear();
  blobs_.clear();
  elements_.clear();
  clips_.clear();
  clip_ = -1;
}

void SceneCollector::collect(Scene& scene, DrawList& list, int width, int height) {
  Found& found = *found_;
  found.cameras.clear();
  found.world.clear();
  found.canvases.clear();
  const Node& root = scene.root();
  for (size_t i = 0; i < root.childCount(); ++i) gather(*root.child(i), false, found);

  std::stable_sort(found.cameras.begin(), found.cameras.end(),
                   [](const ui::Camera* a, const ui::Camera* b) { return a->depth < b->depth; });
  std::stable_sort(found.world.begin(), found.world.end(),
                   [](const WorldItem& a, const WorldItem& b) { return a.sortingOrder < b.sortingOrder; });
  std::stable_sort(
      found.canvases.begin(), found.canvases.end(),
      [](const ui::Canvas* a, const ui::Canvas* b) { return a->sortingOrder < b->sortingOrder; });

  auto drawnBy = [&](const ui::Canvas* canvas) -> const ui::Camera* {
    const ui::Camera* cam = canvas->camera.get();
    return cam && std::find(found.cameras.begin(), found.cameras.end(), cam) != found.cameras.end() ? cam
                                                                                                    : nullptr;
  };

  // The lens: the camera that carries the canvases, else the last camera drawn that has the effect.
  const ui::Camera* lens = nullptr;
  for (const ui::Canvas* canvas : found.canvases)
    if (const ui::Camera* cam = drawnBy(canvas); cam && cam->distortionEnabled) {
      lens = cam;
      break;
    }
  if (!lens)
    for (auto it = found.cameras.rbegin(); it != found.cameras.rend(); ++it)
      if ((*it)->distortionEnabled) {
        lens = *it;
        break;
      }
  list.distortion = lens ? lens->distortion() : 0;

  const float aspect = height > 0 ? float(width) / float(height) : 1;
  const Mat4 canvasProj = canvasProjection(width, height);
  const float halfW = kCanvasReferenceWidth / 2, halfH = halfW / aspect;
  auto addCanvas = [&](const ui::Canvas& canvas, bool overlay) {
    const Mat4 canvasWorld = canvas.node().worldMatrix();
    // The screen in world units (a little wider, for the edges' anti-aliasing); the lens only ever pulls
    // the picture inwards, so nothing outside it can show.
    visibleMinX_ = visibleMinY_ = 1e30f;
    visibleMaxX_ = visibleMaxY_ = -1e30f;
    for (Vec2 c : {Vec2{-halfW, -halfH}, Vec2{halfW, -halfH}, Vec2{halfW, halfH}, Vec2{-halfW, halfH}}) {
      const Vec3 p = canvasWorld.transformPoint({c.x, c.y, 0});
      visibleMinX_ = std::min(visibleMinX_, p.x - 4);
      visibleMinY_ = std::min(visibleMinY_, p.y - 4);
      visibleMaxX_ = std::max(visibleMaxX_, p.x + 4);
      visibleMaxY_ = std::max(visibleMaxY_, p.y + 4);
    }
    list.beginPass(canvasProj * canvasWorld.inverse(), std::nullopt, overlay);
    addCanvasContent(canvas.node());
    emitCanvas(list);
  };

  for (const ui::Camera* cam : found.cameras) {
    list.beginPass(cam->projectionMatrix(aspect) * cam->viewMatrix(),
                   cam->clear ? std::optional<Color>(cam->clearColor) : std::nullopt);
    for (const WorldItem& item : found.world) {
      if (!cam->drawsLayer(item.layer)) continue;
      if (item.sprite)
        addSprite(*item.sprite, list);
      else
        addMeshRenderer(*item.mesh, list);
    }
    for (const ui::Canvas* canvas : found.canvases)
      if (drawnBy(canvas) == cam) addCanvas(*canvas, false);
  }
  for (const ui::Canvas* canvas : found.canvases)
    if (!drawnBy(canvas)) addCanvas(*canvas, true);
}

}  // namespace sw::render
