// What one frame draws: camera passes of textured, coloured triangles, grouped into batches that share a
// texture, plus the main camera's fish-eye amount. Filled by the scene collector (or a test), drawn by
// the Renderer; it never touches GL itself.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/texture.h"

namespace sw::render {

// Where a radial fill starts, and in which sense it grows.
enum class FillOrigin : uint8_t { Bottom = 0, Right = 1, Top = 2, Left = 3 };

// Which variant of the UI shader a batch draws with (see shaders/ui.frag): the vertex modes it holds.
enum class Shading : uint8_t { Plain = 0, Text = 1, Radial = 2, Gradient = 3 };
inline constexpr int kShadings = 4;

// A textured rectangle in the coordinates of its camera pass (UI units or world units).
struct Quad {
  // Bottom-left, bottom-right, top-right, top-left.
  Vec3 corners[4];
  // Texture coordinates of the bottom-left and top-right corners; v = 0 is the bottom of the picture.
  Vec2 uvMin{0, 0};
  Vec2 uvMax{1, 1};
  // Multiplies the texture (image colour times material colour, alpha included).
  Color color;
  // None draws plain colour.
  const Texture* texture = nullptr;
  // A radial fill shows the part of the quad swept from `fillOrigin` over `fillAmount` (0..1) of a turn.
  bool radialFill = false;
  float fillAmount = 1;
  FillOrigin fillOrigin = FillOrigin::Top;
  bool fillClockwise = true;
  // The texture is a signed-distance glyph atlas (distance in alpha, 0.5 on the outline); dilate lowers
  // that threshold (faux bold).
  bool distanceField = false;
  float dilate = 0;
  // Past that outline, the coverage fades to 0 over this much of the distance (a soft halo).
  float softness = 0;
  // A colour per corner (same order as `corners`) in place of `color`: gradients, drawn dithered.
  bool cornerColors = false;
  Color colors[4];

  // An axis-aligned quad transformed by `transform` (the node's world matrix, or identity).
  static Quad rect(float left, float bottom, float right, float top,
                   const Mat4& transform = Mat4::identity());
};

// How a blob layer's field becomes a surface (see ui/blob_layer.h); lengths in units of the pass.
struct BlobStyle {
  float threshold = 0.5f;
  float softness = 0;
  float outlineWidth = 0;
  Color outlineColor{0.2f, 0.2f, 0.2f, 1};
};

// A rectangle that what is drawn inside it cannot leave (a scroll view's viewport), in the units of its
// pass, axis-aligned there; drawn as a scissor box.
struct ClipRect {
  float minX, minY, maxX, maxY;
  bool operator==(const ClipRect&) const = default;
};

// One vertex as the GPU reads it (fixed layout, see renderer.cpp).
struct DrawVertex {
  float x, y, z;
  float u, v;            // GL texture space: v = 0 is row 0 (the top) of the sw::Texture
  uint8_t rgba[4];       // linear colour 0..255
  float localX, localY;  // 0..1 across the quad, for radial fills
  float fill;            // fill amount; outline dilation for distance fields
  float mode;            // 0 plain, 1..8 radial (1 + origin + 4 if counter-clockwise), 16 distance field,
                         // 32 plain dithered (gradients)
};

class DrawList {
 public:
  struct Batch {
    const Texture* texture;
    uint32_t firstIndex;
    uint32_t indexCount;
    // The blob surface this batch draws (an index in surfaces()), or -1 for plain triangles.
    int32_t surface = -1;
    // The clip rectangle it is drawn within (an index in clips()), or -1 for none.
    int32_t clip = -1;
    // Every triangle of a batch has vertices of one shading (a blob surface's is Plain).
    Shading shading = Shading::Plain;
  };
  // A blob layer: its shapes (batches in shapeBatches()) are summed into an off-screen field with the
  // pass's view-projection, then its surface batch reads that field.
  struct Surface {
    uint32_t firstShapeBatch;
    uint32_t shapeBatchCount;
    BlobStyle style;
  };
  struct Pass {
    Mat4 viewProjection;
    std::optional<Color> clearColor;
    // Drawn after the fish-eye pass, undistorted (canvases that no camera carries).
    bool overlay;
    uint32_t firstBatch;
    uint32_t batchCount;
  };

  // Starts a camera pass; what follows is drawn with this view-projection, after the earlier passes. Overlay
  // passes come after every other pass and the fish-eye pass, whatever the order they were begun in.
  void beginPass(const Mat4& viewProjection, std::optional<Color> clearColor = std::nullopt,
                 bool overlay = false);
  void addQuad(const Quad& quad);
  // An indexed triangle mesh (mesh renderers, sprite-sheet quads); uvs use v = 0 at the bottom.
  void addMesh(std::span<const Vec3> positions, std::span<const Vec2> uvs, std::span<const uint32_t> indices,
               const Mat4& model, Color color, const Texture* texture);
  // What is added from here until addBlobSurface goes into the field of the next blob surface.
  void beginBlobShapes();
  // Ends the shapes begun above and draws their surface in `surface`'s quad (its texture is the mask,
  // none for no mask; its colour tints the surface).
  void addBlobSurface(const Quad& surface, const BlobStyle& style);
  // What is added from here on is drawn within that rectangle (none: unclipped), until the next call or
  // the next pass.
  void setClip(std::optional<ClipRect> clip);
  void clear();

  // The main camera's fish-eye distortion amount, 0..1; 0 turns the post pass off.
  float distortion = 0;
  // Colour behind everything when the first pass does not clear.
  Color background{0, 0, 0, 1};

  const std::vector<DrawVertex>& vertices() const { return vertices_; }
  const std::vector<uint32_t>& indices() const { return indices_; }
  const std::vector<Batch>& batches() const { return batches_; }
  const std::vector<Pass>& passes() const { return passes_; }
  const std::vector<Batch>& shapeBatches() const { return shapeBatches_; }
  const std::vector<Surface>& surfaces() const { return surfaces_; }
  const std::vector<ClipRect>& clips() const { return clips_; }
  bool empty() const { return indices_.empty(); }

 private:
  void ensurePass();
  void extendBatch(const Texture* texture, uint32_t count, Shading shading);
  void pushQuad(const Quad& quad);

  std::vector<DrawVertex> vertices_;
  std::vector<uint32_t> indices_;
  std::vector<Batch> batches_;
  std::vector<Pass> passes_;
  std::vector<Batch> shapeBatches_;
  std::vector<Surface> surfaces_;
  std::vector<ClipRect> clips_;
  // The clip of what is added now (an index in clips_), or -1.
  int32_t clip_ = -1;
  // Between beginBlobShapes and addBlobSurface: the first shape batch of the surface being made.
  int64_t shapesFrom_ = -1;
};

// The projection of a UI canvas: 1536 units across the screen, height from the aspect, origin at the
// centre, y up.
Mat4 canvasProjection(int screenWidth, int screenHeight);
constexpr float kCanvasReferenceWidth = 1536.0f;

}  // namespace sw::render
