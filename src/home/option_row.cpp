/*
 * Paints the selected chip in onColor and the others in offColor; choose adds a call to the
 * listener, which show leaves out.
 */
#include "home/option_row.h"

#include "platform/ui/ui_tweens.h"

namespace sw::home {

void OptionRow::show(int index) {
  // An out-of-range value falls back to the first chip here, whereas choose ignores it.
  if (index < 0 || index >= int(chips.size())) index = 0;
  selected = index;
  for (size_t i = 0; i < chips.size(); ++i) {
    ui::Image* chip = chips[i].get();
    if (!chip) continue;
    chip->renewMaterial();
    ui::materialColorTo(chip, int(i) == selected ? onColor : offColor, 0);
  }
}

void OptionRow::choose(int index) {
  if (index < 0 || index >= int(chips.size())) return;
  show(index);
  if (onChoose_) onChoose_(index);
}

void OptionRow::visitFields(FieldVisitor& v) {
  v.field("chips", chips);
  v.field("selected", selected);
  v.field("onColor", onColor);
  v.field("offColor", offColor);
}

}  // namespace sw::home
