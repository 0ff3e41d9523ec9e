/*
 * Lays dimming bands behind the lines of a set of text labels. Each frame compares the labels'
 * layouts with those the bands were last built from and rebuilds the bands when one differs. It
 * then gives every placed band its label's current halo colour and visibility, so fades and hiding
 * need no rebuild. Band nodes come from a pool that is reused between rebuilds.
 */
#include "reading/text_backdrop.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/node.h"
#include "platform/engine/scene.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"

namespace sw::reading {

void TextBackdrop::onFrame(float) {
  bool changed = laidOut_.size() != labels.size();
  for (size_t i = 0; !changed && i < labels.size(); ++i)
    changed = !labels[i] || labels[i]->layout() != laidOut_[i];
  if (changed) rebuild();
  // The halo colour is animated with the themes: the bands follow it every frame.
  for (const Placed& p : placed_) {
    Node* n = p.node.get();
    ui::Text* label = p.label < labels.size() ? labels[p.label].get() : nullptr;
    if (!n || !label) continue;
    // The two opacities multiply: a halo at 0.8 with `alpha` 0.5 gives a band at 0.4.
    if (auto* image = n->getComponent<ui::Image>())
      image->color = label->haloColor.withAlpha(label->haloColor.a * alpha);
    n->setActive(label->node().activeInHierarchy());
  }
}

void TextBackdrop::rebuild() {
  // Layouts are forgotten before the early return below, so while `bands` or `band` is unset, a
  // label with a layout still counts as changed and the build is tried again next frame.
  laidOut_.assign(labels.size(), nullptr);
  for (const Placed& p : placed_)
    if (Node* n = p.node.get()) n->setActive(false);
  placed_.clear();
  if (!bands || !band) return;
  const Mat4 toBands = bands->worldMatrix().inverse();
  size_t used = 0;
  for (size_t k = 0; k < labels.size(); ++k) {
    ui::Text* label = labels[k].get();
    if (!label) continue;
    laidOut_[k] = label->layout();
    const Mat4 toWorld = label->node().worldMatrix();
    // One band for each run of lines closer than mergeGap: a blob passing behind a paragraph is dimmed
    // evenly, never sliced into stripes between its lines.
    struct Block {
      float x0, y0, x1, y1;
    };
    std::vector<Block> blocks;
    for (const text::LineInfo& line : laidOut_[k]->lines) {
      // A skipped blank line leaves its height in the gap, which can split two paragraphs into
      // separate bands.
      if (!line.visible || line.width <= 0) continue;
      Block b{line.left - padX, line.descender - padY, line.left + line.width + padX, line.ascender + padY};
      // The gap is measured after padding: letters 20 apart with `padY` 4 leave 12, and merge if
      // `mergeGap` is at least 12.
      if (!blocks.empty() && blocks.back().y0 - b.y1 <= mergeGap) {
        Block& last = blocks.back();
        last = {std::min(last.x0, b.x0), std::min(last.y0, b.y0), std::max(last.x1, b.x1),
                std::max(last.y1, b.y1)};
      } else {
        blocks.push_back(b);
      }
    }
    for (const Block& block : blocks) {
      const Vec3 a = toBands.transformPoint(toWorld.transformPoint({block.x0, block.y0, 0}));
      const Vec3 b = toBands.transformPoint(toWorld.transformPoint({block.x1, block.y1, 0}));
      // A pool slot whose node has been destroyed is refilled in place.
      if (used == pool_.size() || !pool_[used]) {
        Node* n = scene().instantiate(*band.get(), bands.get(), true);
        n->setName("backdrop" + std::to_string(used));
        if (used == pool_.size())
          pool_.emplace_back(n);
        else
          pool_[used] = n;
      }
      Node* n = pool_[used++].get();
      if (auto* rect = n->getComponent<ui::RectTransform>()) {
        // Centred anchors and pivot let the midpoint serve as position: corners at x 10 and 50
        // give width 40, centre 30.
        rect->setAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
        rect->setPivot({0.5f, 0.5f});
        rect->setSizeDelta({std::abs(b.x - a.x), std::abs(b.y - a.y)});
      }
      n->setLocalPosition({(a.x + b.x) / 2, (a.y + b.y) / 2, 0});
      n->setActive(true);
      placed_.push_back({n, k});
    }
  }
}

void TextBackdrop::visitFields(FieldVisitor& v) {
  v.field("labels", labels);
  v.field("bands", bands);
  v.field("band", band);
  v.field("padX", padX);
  v.field("padY", padY);
  v.field("alpha", alpha);
  v.field("mergeGap", mergeGap);
}

void TextBackdrop::describe(FieldSink& out) const { out.field("bandCount", bandCount()); }

}  // namespace sw::reading
