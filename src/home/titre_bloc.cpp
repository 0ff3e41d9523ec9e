/*
 * Passes a row's title, read mark, mark colour and click on to its label, image and callback, each
 * skipped when it is not set.
 */
#include "home/titre_bloc.h"

#include "platform/engine/node.h"

namespace sw::home {

void TitreBloc::setTitre(const std::string& str) {
  if (titre) titre->setText(str);
}

void TitreBloc::setLu(bool val) {
  if (lu) lu->node().setActive(val);
}

void TitreBloc::onClick() {
  if (_callBack) _callBack();
}

void TitreBloc::changeColor(Color color) {
  if (lu) lu->color = color;
}

void TitreBloc::visitFields(FieldVisitor& v) {
  v.field("titre", titre);
  v.field("lu", lu);
}

}  // namespace sw::home
