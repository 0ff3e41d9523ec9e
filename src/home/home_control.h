// The home screen of scene 0: music, the scan-state reset, the intro of the title letters and buttons, the
// colour cycle in step with the background video, and the two play buttons that lead to the scan page.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/content_records.h"
#include "core/page_sound.h"
#include "navigation/btn_script.h"
#include "platform/audio/audio_source.h"
#include "platform/engine/component.h"
#include "platform/ui/camera.h"
#include "platform/ui/image.h"
#include "platform/ui/keyframe_player.h"
#include "platform/video/video_player.h"

namespace sw::home {

class HomeControl : public Behaviour<HomeControl> {
 public:
  SW_COMPONENT(HomeControl)
  void visitFields(FieldVisitor& v) override;

  // Scene references.
  Watch<navigation::btnScript> play1Btn, play2Btn, dejaVuBtn, helpBtn;
  Watch<ui::Image> play1, play2, dejaVu, help;
  std::vector<Watch<navigation::btnScript>> lettres;
  std::vector<Watch<ui::Image>> title;
  Watch<ui::Image> transitionArtefact;
  Watch<ui::Image> background;
  Watch<Node> characterAnimation;
  // The two title-word animators and the controllers the intro gives them.
  std::vector<Watch<ui::KeyframePlayer>> animators;
  std::vector<ui::KeyframeClipPtr> animatorControllers;
  Watch<video::VideoPlayer> video;
  Watch<Node> Quad;
  Watch<Node> loaderTransition;
  Watch<navigation::btnScript> loaderIco;
  Watch<Node> loaderOverlay;
  Watch<ui::Camera> mainCamera;
  std::vector<int32_t> colorArray;

  // Tuning values.
  float transitionSpeed = 0.6f;
  float transitionIntroSpeed = 0.6f;
  float videoTimeToPlay = 3.5f;
  float colorDelay = 2;

  // Run-time state.
  int32_t idColor = 0;
  Color currentColor = Color::white();
  float coefTimeIntro = 1;
  float delayVal = 0;
  Watch<audio::AudioSource> audioSource;
  Watch<audio::AudioSource> reverseAudioSource;

  static constexpr float kMusicVolume = 0.35f;
  // The waving character's frame sequence.
  static constexpr int kWaveSequence = 10;
  static constexpr int kWaveFrames = 60;
  static constexpr const char* kMusic = core::paths::kHomeMusic;
  static constexpr const char* kReverseSound = core::paths::kReverseButton;

  void startAnimation();
  void bubbleTransition();
  // The same way out to another scene (the already-read panel opens a story's choice page).
  void leaveTo(int sceneId);
  void upDateColor();

  void initSound();
  void playSound(const std::string& path, bool loop);
  void playReverseSound(const std::string& path);
  void onAudioLoaded(const audio::AudioClipPtr& clip, bool loop);
  void onAudioReverseLoaded(const audio::AudioClipPtr& clip);

  // Whether the intro has been started in this scene.
  bool introStarted() const { return introStarted_; }

  void describe(FieldSink& out) const override;

 protected:
  void onCreate() override;
  void onStart() override;

 private:
  // Entry i of the colour table, or white (logged) when there is none.
  Color tableColor(int32_t id, bool second) const;
  std::vector<ui::Image*> buttonShapes() const;
  void colorArtefact();

  bool introStarted_ = false;
  // Effects at volume 1, the music at kMusicVolume; the reversed button sound on a channel of its own.
  core::PageSound sound_{core::PageSoundOptions{.loopVolume = kMusicVolume}};
  core::PageSound reverseSound_;
};

}  // namespace sw::home
