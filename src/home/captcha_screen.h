// The parental gate: four shuffled number buttons and a French sentence of number words naming the order
// in which an adult presses them; the only way to a web page outside the application. The order the words
// name is drawn apart from the buttons, so neither pressing left to right nor counting 1-2-3-4 passes, and
// wrong answers in a row make the gate rest before it asks again.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "core/content_records.h"
#include "core/page_sound.h"
#include "home/number_button_class.h"
#include "navigation/btn_script.h"
#include "platform/engine/component.h"
#include "platform/engine/routine.h"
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
  // Whether the gate is resting now: the calm message shows and presses are ignored.
  bool resting = false;

  static constexpr const char* kSound = core::paths::kReverseButton;
  static constexpr int kWrongBeforeRest = 3;
  // The first rest; each further rest without a right answer in between lasts twice as long, up to the
  // longest one, so that pressing at random passes less than once in 100 minutes.
  static constexpr double kRestSeconds = 30;
  static constexpr double kLongestRestSeconds = 120;
  // A quiet spell this long after a rest starts the doubling again from the first rest.
  static constexpr double kRestMemorySeconds = 600;
  static constexpr const char* kRestMessage =
      "<font=\"Bariol_Regular SDF\">UNE PETITE PAUSE…</font>\nUNE NOUVELLE QUESTION DANS UN INSTANT";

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

  // How long the gate still rests, in seconds of game time (0 when it asks).
  double restLeft() const;
  static int32_t wrongAnswersInARow() { return wrongCount_; }
  // Forgets the wrong answers and rests of the run (the gate keeps them across scenes).
  static void resetClassState();

 protected:
  void onStart() override;

 private:
  void hideWithBulge();
  // The order of the four digits the sentence names: any order but 1-2-3-4 and the buttons' own.
  std::string drawAnswer();
  void startRest(double seconds);
  void endRest();

  // Class-level, so that leaving the home screen and coming back neither ends a rest nor forgets the wrong
  // answers counted: wrong answers since the last rest or success, rests since the last success.
  static int32_t wrongCount_;
  static int32_t restsInARow_;
  static double restUntil_;
  static double lastRestEnd_;
  RoutineHandle restDelay_;

  std::function<void()> _responseCallBack;
  std::function<void()> _responseCallBackAide;
  std::function<void()> _responseCallBackParents;
  core::PageSound sound_;
};

}  // namespace sw::home
