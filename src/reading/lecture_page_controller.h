// The reading page: loads the current story and hands it to the story layout, shows the scanned characters,
// plays the entrance effect, switches the page between its light and dark themes, and goes back to the
// character choice through the bubble transition.
#pragma once
#include <string>
#include <vector>

#include "core/page_sound.h"
#include "navigation/btn_script.h"
#include "navigation/scene_transitions.h"
#include "platform/engine/component.h"
#include "platform/ui/camera.h"
#include "platform/ui/image.h"
#include "reading/check_box.h"
#include "reading/text_controler.h"

namespace sw::reading {

class LecturePageController : public Behaviour<LecturePageController> {
 public:
  SW_COMPONENT(LecturePageController)
  void visitFields(FieldVisitor& v) override;

  // Scene references.
  Watch<TextControler> panel;
  Watch<ui::Image> _panel;
  Watch<navigation::btnScript> back;
  Watch<CheckBox> lightSetting;
  Watch<ui::Image> character;
  Watch<ui::Image> secondCharacter;
  Watch<ui::Image> whiteLayer;
  Watch<ui::Image> background;
  std::vector<Watch<ui::Image>> elements;
  // Side decorations, the top band and the sound pictures of the two themes.
  Watch<ui::Image> right;
  Watch<ui::Image> left;
  Watch<ui::Image> top;
  Watch<ui::Camera> mainCamera;
  Watch<ui::Image> transitionArtefact;
  Watch<ui::Image> transitionCircle;
  Watch<ui::Image> son;
  Watch<ui::Image> sonneg;

  // Theme colours.
  Color night = Color::white();
  Color day = Color::white();
  Color nightMarieLouise = Color::white();
  float colorTransitionTime = 1;

  // Run-time state.
  Watch<audio::AudioSource> audioSource;

  // Whether a story was read and handed to the layout.
  bool storyLoaded() const { return storyLoaded_; }

  void playSound(const std::string& path, bool loop);
  void changeColorElement(Color from, Color to, ui::Image* image, float time);
  // The switch's two actions.
  void lightTheme();
  void darkTheme();

 protected:
  void onStart() override;
  void onDestroy() override;

 private:
  void onStory(const std::string& json);
  void showCharacter(ui::Image* image, int targetId);
  navigation::TransitionObjects transitionObjects() const;

  static void logClipLength(const audio::AudioClipPtr& clip);
  // The page's sounds never loop.
  core::PageSound sound_{
      core::PageSoundOptions{.neverLoop = true, .played = &LecturePageController::logClipLength}};
  bool storyLoaded_ = false;
};

}  // namespace sw::reading
