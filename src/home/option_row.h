// A row of choices of which one is chosen (the parents' corner's sleep timer, text size and font): each
// choice a rounded chip with its label, the chosen one in the colour.
#pragma once
#include <functional>
#include <vector>

#include "platform/engine/component.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"

namespace sw::home {

class OptionRow : public Behaviour<OptionRow> {
 public:
  SW_COMPONENT(OptionRow)

  std::vector<Watch<ui::Image>> chips;
  int selected = 0;
  Color onColor{0.21f, 0.66f, 0.88f, 1};
  Color offColor{0.93f, 0.93f, 0.93f, 1};

  // Shows the choice without telling anyone (the stored value when the corner opens).
  void show(int index);
  // A tap on chip index: shows it and tells the listener.
  void choose(int index);
  void onChoose(std::function<void(int)> cb) { onChoose_ = std::move(cb); }

  void visitFields(FieldVisitor& v) override;

 private:
  std::function<void(int)> onChoose_;
};

// One chip of a row: its tap chooses its index.
class OptionChip : public Behaviour<OptionChip> {
 public:
  SW_COMPONENT(OptionChip)

  Watch<OptionRow> row;
  int index = 0;

  void onClick() {
    if (row) row->choose(index);
  }
  void visitFields(FieldVisitor& v) override {
    v.field("row", row);
    v.field("index", index);
  }
};

}  // namespace sw::home
