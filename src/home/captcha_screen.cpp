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
double CaptchaScreen::restUntil_ = 0;
double CaptchaScreen::lastWrong_ = -1e9;

void CaptchaScreen::resetClassState() {
  wrongCount_ = 0;
  restUntil_ = 0;
  lastWrong_ = -1e9;
}

double CaptchaScreen::restAfterWrong(int32_t n) {
  if (n <= 1) return 0;
  if (n == 2) return kSecondWrongRestSeconds;
  return std::min(kRestSeconds * double(int64_t(1) << std::min(n - 3, 20)), kLongestRestSeconds);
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
  std::string answer(1, char('1' + engine().random().range(0, 4)));
  while (int(answer.size()) < kAnswerLength) {
    // One of the three other digits: 1 to 3 steps on from the last one, round the four.
    const int next = (answer.back() - '1' + engine().random().range(1, 4)) % 4;
    answer.push_back(char('1' + next));
  }
  return answer;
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
  for (auto& b : btns)
    if (b) b->node().setActive(true);
  randomize();
}

void CaptchaScreen::onNumber(const std::string& digit) {
  if (resting || digit.empty()) return;
  response += digit;
  ++responseId;
  if (responseId != int32_t(responseNum.size())) return;
  if (response != responseNum) {
    // After a long quiet spell the count starts again: the rests are for pressing without a pause.
    if (engine().time() - lastWrong_ > kWrongMemorySeconds) wrongCount_ = 0;
    lastWrong_ = engine().time();
    if (double seconds = restAfterWrong(++wrongCount_); seconds > 0) {
      startRest(seconds);
      return;
    }
    core::delayFor(*this, 0.1f, whileAlive(&CaptchaScreen::randomize));
    return;
  }
  wrongCount_ = 0;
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
