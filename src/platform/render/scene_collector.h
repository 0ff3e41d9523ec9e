// Turns a scene's UI model into a frame's draw list: cameras by depth with their world-space sprites and
// meshes, then the canvases they carry, then the canvases no camera carries (on top, outside the lens).
#pragma once
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/engine/scene.h"
#include "platform/engine/type_kind_cache.h"
#include "platform/render/draw_list.h"

namespace sw::ui {
class BlobLayer;
class MeshRenderer;
class RectTransform;
class ScrollView;
class Text;
}  // namespace sw::ui

namespace sw::render {

struct Found;

class SceneCollector {
 public:
  SceneCollector();
  ~SceneCollector();
  SceneCollector(const SceneCollector&) = delete;
  SceneCollector& operator=(const SceneCollector&) = delete;

  // Appends the scene as seen on a screen of that many pixels.
  void collect(Scene& scene, DrawList& list, int width, int height);

 private:
  // What a component is to the renderer, learned once per concrete type (dynamic casts are slow in bulk).
  enum class Kind : uint8_t {
    Other,
    Camera,
    SpriteRenderer,
    MeshRenderer,
    Canvas,
    Image,
    Text,
    BlobLayer,
    Gradient,
    ScrollView,
    ClipArea
  };
  Kind kindOf(const Component& c);
  void gather(const Node& node, bool underCanvas, Found& out);
  // One image, label, mesh or blob layer of a canvas: its quads in quads_ (a layer's surface; a mesh has
  // none), the texture they share, their bounds on the canvas.
  struct Element {
    const Texture* texture;
    uint32_t firstQuad, quadCount;
    float minX, minY, maxX, maxY;
    int depth;
    uint32_t rank;
    const ui::MeshRenderer* mesh = nullptr;
    // A blob layer (index in blobs_): never batched with anything.
    int32_t blob = -1;
    // The clip rectangle it is drawn within (index in clips_), or -1.
    int32_t clip = -1;
  };
  // A blob layer's shapes, in shapes_.
  struct Blob {
    uint32_t firstShape, shapeCount;
    BlobStyle style;
  };
  void addCanvasContent(const Node& node);
  // A scroll view's viewport (or a clip area's rectangle) clips what lies below it: the rectangle met with
  // the clip already in force.
  void pushClip(const ui::RectTransform& rect);
  // Adds the quads from firstQuad on as one element, or drops them when they are all off the screen.
  void addElement(const Texture* texture, size_t firstQuad);
  bool onScreen(float minX, float minY, float maxX, float maxY) const;
  // Lowers the quad's alpha by how near its top (or `top`) lies to the fading clip's top, and its bottom (or
  // `bottom`) to the clip's bottom; false once it is gone.
  bool fadeNearClipEdges(Quad& q) const;
  bool fadeNearClipEdges(Quad& q, float top, float bottom) const;
  bool fading() const { return fadeLength_ > 0 || fadeBottomLength_ > 0; }
  void assignDepths();
  void addText(const ui::Text& label);
  void addMesh(const ui::MeshRenderer& mesh);
  void addBlobLayer(const ui::BlobLayer& layer);
  void addShapes(const Node& node);
  void emitCanvas(DrawList& list);

  std::vector<Quad> quads_;
  std::vector<Quad> shapes_;
  std::vector<Blob> blobs_;
  std::vector<Element> elements_;
  std::vector<ClipRect> clips_;
  // The clip in force while the canvas is walked (index in clips_), or -1.
  int32_t clip_ = -1;
  // A scroll view's fade under its clip's top: the world y of the top and the length (0: none); and over its
  // clip's bottom.
  float fadeTop_ = 0, fadeLength_ = 0;
  float fadeBottom_ = 0, fadeBottomLength_ = 0;
  // The highest and lowest world y of each line of the label being collected (under a fading clip).
  std::vector<float> lineTops_, lineBottoms_;
  std::vector<uint32_t> order_;
  TypeKindCache<Kind> kinds_;
  // The screen's part of the canvas being collected, in world units.
  float visibleMinX_ = 0, visibleMinY_ = 0, visibleMaxX_ = 0, visibleMaxY_ = 0;
  // Kept from frame to frame so that collecting allocates nothing once the page has been drawn once.
  std::unique_ptr<Found> found_;
  std::vector<std::vector<uint32_t>> cells_;
  std::vector<uint32_t> seen_;
  std::unordered_map<const Texture*, uint32_t> rank_;
};

}  // namespace sw::render
