// The parents' corner of the home screen, behind the parental gate: the stories read with their heads and the
// day each was first finished, "forget the stories read" with a confirmation, and the parents' choices
// (music, effects, sleep timer, text size, reading font), each kept at once.
#pragma once
#include <string>
#include <vector>

#include "core/content_records.h"
#include "core/page_sound.h"
#include "core/parent_settings.h"
#include "home/captcha_screen.h"
#include "home/deja_vu_panel_controller.h"
#include "home/option_row.h"
#include "home/sound_switch.h"
#include "navigation/btn_script.h"
#include "platform/engine/component.h"
#include "platform/ui/camera.h"
#include "platform/ui/image.h"
#include "platform/ui/modal_layer.h"
#include "platform/ui/text.h"

namespace sw::home {

// One story of the corner's list: the heads of its characters, its title and its date.
class StoryReadRow : public Behaviour<StoryReadRow> {
 public:
  SW_COMPONENT(StoryReadRow)

  std::vector<Watch<ui::Image>> heads;
  Watch<ui::Text> titre;
  Watch<ui::Text> date;

  void visitFields(FieldVisitor& v) override {
    v.field("heads", heads);
    v.field("titre", titre);
    v.field("date", date);
  }
};

class ParentsCorner : public Behaviour<ParentsCorner> {
 public:
  SW_COMPONENT(ParentsCorner)

  // Scene references.
  Watch<navigation::btnScript> open;
  Watch<navigation::btnScript> close;
  Watch<Node> parentContainer;
  Watch<ui::Camera> mainCamera;
  Watch<Node> marieLouise;
  // Dims the page behind the open corner and takes the taps outside it (none: the corner is not modal).
  Watch<ui::ModalLayer> modal;
  Watch<CaptchaScreen> captchaScreen;
  Watch<Node> parentalAccess;
  // The scrolled column, the row template and where the rows start in it (local y, canvas units).
  Watch<Node> container;
  Watch<StoryReadRow> storyRow;
  float firstRowY = -1500;
  float rowStep = 250;
  Watch<ui::Text> noStories;
  Watch<navigation::btnScript> forgetBtn;
  Watch<Node> confirmPanel;
  Watch<navigation::btnScript> confirmYes;
  Watch<navigation::btnScript> confirmNo;
  Watch<OptionRow> sleepTimer;
  Watch<OptionRow> textSize;
  Watch<OptionRow> font;
  // Every sound switch of the home screen (the corner's and the settings pop-up's), shown again on a change.
  std::vector<Watch<SoundSwitch>> switches;
  Watch<DejaVuPanelController> dejaVu;

  // Set by the corner.
  std::vector<Watch<StoryReadRow>> rows;
  core::Titles titresClass;
  bool awaitingGate = false;

  // The open button: a fresh question of the gate; the corner opens when it is answered.
  void onOpen();
  void onGateAnswered();
  void onClose();
  void onForget();
  void onForgetConfirmed();
  void onForgetCancelled();

  void visitFields(FieldVisitor& v) override;
  void describe(FieldSink& out) const override;

 protected:
  void onStart() override;
  void onFrame(float dt) override;

 private:
  void showStories();
  void showChoices();
  void store();
  void playSound(const std::string& path) { sound_.playSound(path, false); }

  core::ParentSettings settings_;
  core::PageSound sound_;
  Watch<ui::Camera> effect_;
};

}  // namespace sw::home
