// One row of the already-read panel: a story's title and the mark shown when it has been read.
#pragma once
#include <functional>
#include <string>

#include "platform/engine/component.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"

namespace sw::home {

class TitreBloc : public Behaviour<TitreBloc> {
 public:
  SW_COMPONENT(TitreBloc)

  Watch<ui::Text> titre;
  Watch<ui::Image> lu;

  void setTitre(const std::string& str);
  void setLu(bool val);
  void changeColor(Color color);
  ui::Image* getImage() const { return lu.get(); }
  ui::Text* getText() const { return titre.get(); }
  // A touch of the row (bound by the builder) runs the callback the panel gives it.
  void onClickCallBack(std::function<void()> cb) { _callBack = std::move(cb); }
  void onClick();

  void visitFields(FieldVisitor& v) override;

 private:
  std::function<void()> _callBack;
};

}  // namespace sw::home
