// The parental gate: four shuffled number buttons and a French sentence of number words naming the order
// in which an adult presses them; the only way to a web page outside the application.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "core/content_records.h"
#include "core/page_sound.h"
#include "home/number_button_class.h"
#include "navigation/btn_script.h"
#include "platform/engine/component.h"
#include "platform/ui/camera.h"
#include "platform/ui/text.h"

namespace sw::home {

class CaptchaScreen : public Behaviour<CaptchaScreen> {
 public:
  SW_COMPONENT(CaptchaScreen)

  // Scene references.
  Watch<Node> parentContainer;
  Watch<ui::Camera> mainCamera;
  std::vector<Watch<NumberButtonClass>> btns;
  Watch<ui::Text> text;
  Watch<navigation::btnScript> close;

  // Run-time state.
  std::string numbers;
  std::string words;
  std::string question;
  std::string response;
  std::string responseNum;
  int32_t responseId = 0;
  Watch<audio::AudioSource> audioSource;

  static constexpr const char* kSound = core::paths::kReverseButton;

  void randomize();
  static std::string getWord(char nb);
  void responseCallBack(std::function<void()> cb) { _responseCallBack = std::move(cb); }
  void responseCallBackAide(std::function<void()> cb) { _responseCallBackAide = std::move(cb); }
  // The parents' corner's success callback (registers, replaces).
  void responseCallBackParents(std::function<void()> cb) { _responseCallBackParents = std::move(cb); }
  // The press callback of the number buttons.
  void onNumber(const std::string& digit);
  void onClose();

  void initSound();
  void playSound(const std::string& path, bool loop) { sound_.playSound(path, loop); }

  void visitFields(FieldVisitor& v) override;

 protected:
  void onStart() override;

 private:
  void hideWithBulge();

  std::function<void()> _responseCallBack;
  std::function<void()> _responseCallBackAide;
  std::function<void()> _responseCallBackParents;
  core::PageSound sound_;
};

}  // namespace sw::home
