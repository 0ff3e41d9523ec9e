// The already-read panel of the home screen: restores (or creates) the list of stories read when the scene
// starts, lists every title of the title list in a scrolled column and marks the ones read.
#pragma once
#include <string>
#include <vector>

#include "core/content_records.h"
#include "core/page_sound.h"
#include "home/home_control.h"
#include "home/titre_bloc.h"
#include "navigation/btn_script.h"
#include "platform/engine/component.h"
#include "platform/ui/camera.h"
#include "platform/ui/image.h"
#include "platform/ui/modal_layer.h"

namespace sw::home {

class DejaVuPanelController : public Behaviour<DejaVuPanelController> {
 public:
  SW_COMPONENT(DejaVuPanelController)

  // Scene references.
  Watch<ui::Image> title;
  Watch<navigation::btnScript> close;
  Watch<navigation::btnScript> open;
  Watch<Node> parentContainer;
  Watch<ui::Camera> mainCamera;
  Watch<TitreBloc> titreBloc;
  Watch<Node> container;
  Watch<Node> marieLouise;
  // Dims the page behind the open panel and takes the taps outside it (none: the panel is not modal).
  Watch<ui::ModalLayer> modal;
  // Said in place of the first row while no story has been read yet.
  Watch<ui::Text> emptyNote;
  // Leaves for a read story's choice page.
  Watch<HomeControl> home;

  // Set by the panel.
  core::Titles titresClass;
  std::vector<Watch<TitreBloc>> titres;
  Watch<TitreBloc> dejaLuWord;
  float initPosContent = -591;
  Watch<audio::AudioSource> audioSource;

  static constexpr float kFirstRowY = 10350;
  static constexpr float kRowStep = 400;

  void load();
  void changeColor(Color color);
  void playSound(const std::string& path, bool loop);
  void initSound();
  void onJsonLoaded(const std::string& json);
  void onAudioLoaded(const audio::AudioClipPtr& clip, bool loop);
  void onOpen();
  void onClose();
  // A touch of read row i: the story's characters become the scanned ones and its choice page opens, as
  // after a scan. Unread rows do nothing (a story is found on the wallpaper first).
  void openStory(size_t i);
  // How many rows are marked read.
  int readCount = 0;

  void visitFields(FieldVisitor& v) override;

 protected:
  void onStart() override;

 private:
  void fitContent(size_t rows);
  Watch<ui::Camera> effect_;
  bool leaving_ = false;
  static void logClipLength(const audio::AudioClipPtr& clip);
  core::PageSound sound_{core::PageSoundOptions{.played = &DejaVuPanelController::logClipLength}};
};

}  // namespace sw::home
