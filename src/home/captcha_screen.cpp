#include "home/captcha_screen.h"

#include <algorithm>

#include "core/tools.h"
#include "navigation/scene_transitions.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/reference_check.h"

namespace sw::home {

int32_t CaptchaScreen::wrongCount_ = 0;
int32_t CaptchaScreen::restsInARow_ = 0;
double CaptchaScreen::restUntil_ = 0;
double CaptchaScreen::lastRestEnd_ = -1e9;

void CaptchaScreen::resetClassState() {
  wrongCount_ = 0;
  restsInARow_ = 0;
  restUntil_ = 0;
  lastRestEnd_ = -1e9;
}

double CaptchaScreen::restLeft() const {
  double left = restUntil_ - engine().time();
  // A clock that started again (a new engine) cannot owe more than the longest rest.
  return std::clamp(left, 0.0, kLongestRestSeconds);
}

void CaptchaScreen::onStart() {
  checkReferences(*this)
      .require("parentContainer", parentContainer)
      .require("btns", btns, 4)
      .require("text", text);
  initSound();
  randomize();
  // A rest that began before the home screen was left goes on for the time it still has.
  if (double left = restLeft(); left > 0) startRest(left);
  if (close) close->onClickCallBack(whileAlive(&CaptchaScreen::onClose));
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
  for (auto& b : btns) {
    // Any remaining digit may come next, so every one of the 24 orders can show.
    int j = engine().random().range(0, int(numbers.size()));
    char digit = numbers.empty() ? ' ' : numbers[size_t(j)];
    words.push_back(digit);
    if (b) {
      b->setText(resting ? std::string() : std::string(1, digit));
      b->reset();
      b->onClickCB(whileAlive(&CaptchaScreen::onNumber));
    }
    if (!numbers.empty()) numbers.erase(size_t(j), 1);
  }
  responseNum = drawAnswer();
  for (char d : responseNum) {
    if (!question.empty()) question += ", ";
    question += getWord(d);
  }
  if (!text) return;
  text->setText(resting ? std::string(kRestMessage)
                        : "<font=\"Bariol_Regular SDF\">APPUYEZ SUR LES BOUTONS :</font>\n" + question);
}

std::string CaptchaScreen::drawAnswer() {
  // Without four buttons there is no order to keep apart from; the sentence still names four digits.
  for (;;) {
    std::string pool = "1234", answer;
    while (!pool.empty()) {
      int j = engine().random().range(0, int(pool.size()));
      answer.push_back(pool[size_t(j)]);
      pool.erase(size_t(j), 1);
    }
    if (answer != "1234" && answer != words) return answer;
  }
}

void CaptchaScreen::startRest(double seconds) {
  resting = true;
  restUntil_ = engine().time() + seconds;
  response.clear();
  responseId = 0;
  // Only the calm message shows: no button invites a press meanwhile.
  for (auto& b : btns) {
    if (!b) continue;
    b->setText("");
    b->node().setLocalScale({1, 1, 1});
    b->node().setActive(false);
  }
  if (text) text->setText(kRestMessage);
  auto done = whileAlive(&CaptchaScreen::endRest);
  restDelay_.cancel();
  // Owned by the gate, so that the rest's end never outlives the home screen.
  restDelay_ = callLater(seconds, done);
}

void CaptchaScreen::endRest() {
  if (!resting) return;
  resting = false;
  wrongCount_ = 0;
  lastRestEnd_ = engine().time();
  for (auto& b : btns)
    if (b) b->node().setActive(true);
  randomize();
}

void CaptchaScreen::onNumber(const std::string& digit) {
  if (resting || digit.empty()) return;
  response += digit;
  ++responseId;
  if (responseId != int32_t(words.size())) return;
  if (response != responseNum) {
    if (++wrongCount_ >= kWrongBeforeRest) {
      // After a long quiet spell the rests start again from the shortest.
      if (engine().time() - lastRestEnd_ > kRestMemorySeconds) restsInARow_ = 0;
      double seconds = std::min(kRestSeconds * double(1 << std::min(restsInARow_, 8)), kLongestRestSeconds);
      ++restsInARow_;
      startRest(seconds);
      return;
    }
    core::delayFor(*this, 0.1f, whileAlive(&CaptchaScreen::randomize));
    return;
  }
  wrongCount_ = 0;
  restsInARow_ = 0;
  hideWithBulge();
  if (_responseCallBack) _responseCallBack();
  if (_responseCallBackAide) _responseCallBackAide();
  if (_responseCallBackParents) _responseCallBackParents();
  core::delayFor(*this, 1, whileAlive(&CaptchaScreen::randomize));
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
  v.field("resting", resting);
  v.field("wrongInARow", wrongCount_);
}

}  // namespace sw::home
