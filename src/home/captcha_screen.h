// The parental gate: four shuffled number buttons and a French sentence of number words naming the buttons an
// adult presses, in order; the only way to a web page outside the application. The sentence names seven
// digits drawn apart from the buttons, and wrong answers in a row make the gate rest longer each time before
// it asks again, so a child pressing at random passes less than once in a hundred spells of 100 minutes.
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
  // The sentence names this many digits, never one twice in a row (a second press of the same button so soon
  // would pass for a bouncing tap): 2,916 answers, so a try at random passes once in about 3,000.
  static constexpr int kAnswerLength = 7;
  // After a wrong answer the gate asks again at once; after a second one in a row it rests a short while,
  // after a third the first long rest, each further one twice as long, up to the longest: pressing at random
  // for 100 minutes makes about a dozen tries.
  static constexpr double kSecondWrongRestSeconds = 10;
  static constexpr double kRestSeconds = 30;
  static constexpr double kLongestRestSeconds = 900;
  // A quiet spell this long after the last wrong answer starts the count of wrong answers again.
  static constexpr double kWrongMemorySeconds = 1800;
  static constexpr const char* kRestMessage =
      "<font=\"Bariol_Regular SDF\">UNE PETITE PAUSE…</font>\nUNE NOUVELLE QUESTION DANS UN INSTANT";
  // The rest after the n-th wrong answer in a row, in seconds (0: asks again at once).
  static double restAfterWrong(int32_t n);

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
  // The digits the sentence names, in order: kAnswerLength of them, none twice in a row.
  std::string drawAnswer();
  void startRest(double seconds);
  void endRest();

  // Class-level, so that leaving the home screen and coming back neither ends a rest nor forgets the wrong
  // answers counted: wrong answers since the last success (or quiet spell), and when the last one came.
  static int32_t wrongCount_;
  static double restUntil_;
  static double lastWrong_;
  RoutineHandle restDelay_;

  std::function<void()> _responseCallBack;
  std::function<void()> _responseCallBackAide;
  std::function<void()> _responseCallBackParents;
  core::PageSound sound_;
};

}  // namespace sw::home
