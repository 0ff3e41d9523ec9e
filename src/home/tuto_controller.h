// The tutorial: swipeable slides shown over the home screen on the first launch, whose first slide links
// to the shop page and the characters document through the parental gate; closing it starts the home intro.
#pragma once
#include <string>
#include <vector>

#include "core/content_records.h"
#include "core/page_sound.h"
#include "home/captcha_screen.h"
#include "home/home_control.h"
#include "navigation/btn_script.h"
#include "platform/engine/component.h"
#include "platform/ui/camera.h"
#include "platform/ui/text.h"

namespace sw::home {

class tutoController : public Behaviour<tutoController> {
 public:
  SW_COMPONENT(tutoController)

  // Scene references.
  std::vector<Watch<Node>> slides;
  Watch<navigation::btnScript> close;
  Watch<Node> parentContainer;
  Watch<ui::Camera> mainCamera;
  Watch<HomeControl> home;
  Watch<ui::Text> textSlide0;
  Watch<CaptchaScreen> captchaScreen;
  Watch<Node> parentalAccess;

  // Settings: the characters document and the shop page.
  std::string pdfUrl;
  std::string siteUrl;

  // Run-time state.
  int32_t currentId = 0;
  Vec2 pointStart, mousePosition, pointEnd, initPos;
  std::vector<float> slidesPos;
  std::string link;
  int32_t linkIndex = -1;
  Watch<audio::AudioSource> audioSource;

  static constexpr float kSlideSpacing = 1536;
  static constexpr const char* kSound = core::paths::kReverseButton;

  void load();
  void startAnimation();
  void onClick();
  void beginDrag();
  void drag();
  void endDrag();
  void openWebPage();
  void onClose();

  void initSound();
  void playSound(const std::string& path, bool loop) { sound_.playSound(path, loop); }

  void visitFields(FieldVisitor& v) override;

 protected:
  void onStart() override;

 private:
  Vec2 pointer() const;
  core::PageSound sound_;
};

}  // namespace sw::home
