// The help panel of the home screen: opens and closes with a fish-eye pulse, takes the home screen's colours
// at each opening, and carries the download button that leads through the parental gate to the characters
// document.
#pragma once
#include <string>
#include <vector>

#include "core/page_sound.h"
#include "decorations/word_script.h"
#include "home/captcha_screen.h"
#include "navigation/btn_script.h"
#include "platform/engine/component.h"
#include "platform/ui/camera.h"
#include "platform/ui/image.h"
#include "platform/ui/modal_layer.h"

namespace sw::home {

class AIdePanelController : public Behaviour<AIdePanelController> {
 public:
  SW_COMPONENT(AIdePanelController)

  // Scene references.
  Watch<ui::Image> title;
  Watch<navigation::btnScript> close;
  Watch<navigation::btnScript> open;
  Watch<Node> parentContainer;
  std::vector<Watch<ui::Image>> elements;
  Watch<ui::Camera> mainCamera;
  Watch<Node> container;
  Watch<Node> marieLouise;
  // Dims the page behind the open panel and takes the taps outside it (none: the panel is not modal).
  Watch<ui::ModalLayer> modal;
  Watch<decorations::wordScript> loadBtn;
  Watch<CaptchaScreen> captchaScreen;
  Watch<Node> parentalAccess;
  // The characters document (the application's setting, shared with the tutorial).
  std::string pdfUrl;

  // Set by the panel.
  Vec3 initPosContent{};
  float initPosContentVal = -140;
  Watch<audio::AudioSource> audioSource;
  Watch<ui::Camera> effect;

  // Said as the tutorial says it: the document is printed.
  static constexpr const char* kLabel = "IMPRIME\nLES PERSONNAGES";

  void changeColor(Color color);
  void playSound(const std::string& path, bool loop) { sound_.playSound(path, loop); }
  void initSound();
  void openWebPage();
  void onOpen();
  void onClose();

  void visitFields(FieldVisitor& v) override;

 protected:
  void onStart() override;

 private:
  core::PageSound sound_;
};

}  // namespace sw::home
