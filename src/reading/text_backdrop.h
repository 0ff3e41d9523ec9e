// Soft bands of the sheet's colour under the reading page's texts, one for each run of close lines: the blobs
// and the wave line pass under the words, their dark rims never show between the letters, and a blob passing
// behind a paragraph is not sliced into stripes.
#pragma once
#include <memory>
#include <vector>

#include "platform/engine/component.h"
#include "platform/text/text_layout.h"
#include "platform/ui/text.h"

namespace sw::reading {

class TextBackdrop : public Behaviour<TextBackdrop> {
 public:
  SW_COMPONENT(TextBackdrop)
  void visitFields(FieldVisitor& v) override;
  void describe(FieldSink& out) const override;

  // Scene references: the labels whose lines get a band, the parent of the bands (drawn under the labels,
  // moving with them) and the template of one band (a soft band in white, tinted with each label's halo
  // colour, so that it follows the sheet by day and by night).
  std::vector<Watch<ui::Text>> labels;
  Watch<Node> bands;
  Watch<Node> band;

  // Room around a line's letters, in the labels' units.
  float padX = 36;
  float padY = 10;
  // How much of what passes under a line the bands hide: a blob still shows through, its rim only faintly.
  float alpha = 0.75f;
  // Lines whose bands lie closer than this (the labels' units) share one band.
  float mergeGap = 48;

  int bandCount() const { return int(placed_.size()); }

 protected:
  void onFrame(float dt) override;

 private:
  struct Placed {
    Watch<Node> node;
    size_t label = 0;
  };
  void rebuild();

  std::vector<std::shared_ptr<const text::TextLayout>> laidOut_;
  std::vector<Placed> placed_;
  std::vector<Watch<Node>> pool_;
};

}  // namespace sw::reading
