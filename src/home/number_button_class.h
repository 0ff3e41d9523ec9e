// One number button of the parental gate: shows a digit, swells when pressed and tells the gate its digit.
#pragma once
#include <functional>
#include <string>

#include "platform/engine/component.h"
#include "platform/ui/text.h"

namespace sw::home {

class NumberButtonClass : public Behaviour<NumberButtonClass> {
 public:
  SW_COMPONENT(NumberButtonClass)

  Watch<ui::Text> text;

  void setText(const std::string& str);
  void onClickCB(std::function<void(const std::string&)> callBack) { cb = std::move(callBack); }
  void onClick();
  void reset();

  void visitFields(FieldVisitor& v) override;

  // The shortest time between two digits from one button.
  static constexpr double kRepeatGuard = 0.35;

 private:
  double lastClick_ = -1e9;
  std::function<void(const std::string&)> cb;
};

}  // namespace sw::home
