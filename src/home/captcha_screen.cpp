#include "home/captcha_screen.h"

#include "core/tools.h"
#include "navigation/scene_transitions.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/reference_check.h"

namespace sw::home {

void CaptchaScreen::onStart() {
  checkReferences(*this)
      .require("parentContainer", parentContainer)
      .require("btns", btns, 4)
      .require("text", text);
  initSound();
  randomize();
  Watch<CaptchaScreen> self(this);
  if (close)
    close->onClickCallBack([self] {
      if (self) self->onClose();
    });
}

void CaptchaScreen::initSound() { audioSource = sound_.initSound(node()); }

std::string CaptchaScreen::getWord(char nb) {
  switch (nb) {
    case '1':
      return "UN";
    case '2':
      return "DEUX";
    case '3':
      return "TROIS";
    case '4':
      return "QUATRE";
    default:
      return "";
  }
}

void CaptchaScreen::randomize() {
  numbers = "1234";
  words.clear();
  question.clear();
  response.clear();
  responseNum.clear();
  responseId = 0;
  Watch<CaptchaScreen> self(this);
  for (auto& b : btns) {
    // The last remaining digit is never drawn while others remain.
    int j = numbers.size() > 1 ? engine().random().range(0, int(numbers.size()) - 1) : 0;
    char digit = numbers[size_t(j)];
    words.push_back(digit);
    if (b) {
      b->setText(std::string(1, digit));
      b->reset();
      b->onClickCB([self](const std::string& d) {
        if (self) self->onNumber(d);
      });
    }
    numbers.erase(size_t(j), 1);
  }
  auto sentence = [&](std::initializer_list<char> digits) {
    for (char d : digits) {
      if (!question.empty()) question += ", ";
      question += getWord(d);
      responseNum.push_back(d);
    }
  };
  if (words.size() == 4 && words[0] == '1')
    sentence({words[3], words[1], words[2], words[0]});
  else
    sentence({'1', '2', '3', '4'});
  if (text) text->setText("<font=\"Bariol_Regular SDF\">APPUYEZ SUR LES BOUTONS :</font>\n" + question);
}

void CaptchaScreen::onNumber(const std::string& digit) {
  response += digit;
  ++responseId;
  if (responseId != int32_t(words.size())) return;
  Watch<CaptchaScreen> self(this);
  core::Tools* tools = core::Tools::Instance();
  if (response != responseNum) {
    auto again = [self] {
      if (self) self->randomize();
    };
    if (tools)
      tools->delay(0.1f, again);
    else
      scene().delay(0.1, again, &node());
    return;
  }
  hideWithBulge();
  if (_responseCallBack) _responseCallBack();
  if (_responseCallBackAide) _responseCallBackAide();
  if (_responseCallBackParents) _responseCallBackParents();
  auto next = [self] {
    if (self) self->randomize();
  };
  if (tools)
    tools->delay(1, next);
  else
    scene().delay(1, next, &node());
}

void CaptchaScreen::hideWithBulge() {
  playSound(kSound, false);
  Watch<Node> container = parentContainer;
  navigation::transitions::panelBulge(mainCamera.get(), [container] {
    if (container) container->setActive(false);
  });
}

void CaptchaScreen::onClose() { hideWithBulge(); }

void CaptchaScreen::visitFields(FieldVisitor& v) {
  v.field("parentContainer", parentContainer);
  v.field("mainCamera", mainCamera);
  v.field("btns", btns);
  v.field("text", text);
  v.field("close", close);
  v.field("numbers", numbers);
  v.field("words", words);
  v.field("question", question);
  v.field("response", response);
  v.field("responseNum", responseNum);
  v.field("responseId", responseId);
  v.field("audioSource", audioSource);
}

}  // namespace sw::home
