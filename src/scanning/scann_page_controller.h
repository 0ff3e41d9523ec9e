// The scan page (scene 1): over the live camera picture, a frame, a speech bubble and a close button; when a
// character is held in the frame at the right distance it plays the five-second loader, asks for the second
// hero when two are expected, and leaves for the character choice page.
#pragma once
#include <string>
#include <vector>

#include "core/page_sound.h"
#include "navigation/btn_script.h"
#include "platform/ar/image_tracker_system.h"
#include "platform/audio/audio_source.h"
#include "platform/engine/component.h"
#include "platform/engine/routine.h"
#include "platform/ui/blob_layer.h"
#include "platform/ui/camera.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/sprite.h"
#include "platform/ui/text.h"

namespace sw::scanning {

class ScannPageController : public Behaviour<ScannPageController> {
 public:
  SW_COMPONENT(ScannPageController)

  // Scene references.
  Watch<ui::Image> cadre;
  Watch<ui::Image> plus;
  Watch<ui::Image> transitionArtefact;
  Watch<ui::Image> transitionCircle;
  Watch<ui::Image> whiteLayer;
  Watch<ui::Image> cameraWhiteLayer;
  Watch<ui::Image> character;
  // The objects of the two blob cameras: the fill's mask and its effect; on only during the loader.
  Watch<Node> MaskMetaballCamera;
  Watch<Node> EffectMetaballCamera;
  Watch<Node> bulle;
  Watch<ui::Text> text;
  Watch<ui::Image> picto;
  Watch<navigation::btnScript> close;
  ui::SpritePtr targetSprite;
  // By target id, as are pictos and fillMasks: a character's three are decoded once it is found
  // (SceneAssets::request).
  std::vector<ui::SpritePtr> contourSprite;
  std::vector<ui::SpritePtr> pictos;
  // The silhouette of each character, which clips the fill (by target id).
  std::vector<ui::SpritePtr> fillMasks;
  // The fill's surfaces: the first in the theme colour, the others in its second colour.
  std::vector<Watch<ui::BlobLayer>> fillLayers;
  Watch<ui::Canvas> canvasParent;
  Watch<ui::Camera> mainCamera;
  std::vector<Watch<Node>> metaballs;
  std::vector<Watch<Node>> drops;
  ar::ImageTrackerSystem* tracker = nullptr;

  // Tuning.
  float transitionSpeed = 0.6f;
  static constexpr float animationLoaderTime = 2.5f;

  // Page state.
  Watch<audio::AudioSource> audioSourceMusic;
  Watch<audio::AudioSource> audioSource;
  int playersNumber = 0;
  int caracterId = 0;
  bool readyToGo = false;
  bool secondCaracter = false;
  int firstID = -1;
  float tweenID = 0;
  Watch<ui::Image> cadreImage;
  RoutineHandle startLoaderDelay;
  RoutineHandle endAnimLoaderDelay;

  // The drops' start height in the blob cameras' world (their parent's space).
  static constexpr float kDropStart = -60;

  void initSound();
  void playSound(const std::string& path, bool loop);
  void onAudioLoaded(const audio::AudioClipPtr& clip, bool loop);
  void onAudioHomeLoaded(const audio::AudioClipPtr& clip, bool loop);
  void startTracking();
  void stopTracking();
  void onTrackingFound();
  void onTrackingLost();
  void startLoader();
  void endAnimLoader();
  void resetLoaderAnimation();
  void goTo(int id);
  // The close button's click.
  void onClose();

  void visitFields(FieldVisitor& v) override;

 protected:
  void onStart() override;
  // The camera's picture and the loader are watched: the page is drawn at the full rate.
  void onFrame(float dt) override;
  void onDestroy() override;

 private:
  void setFrameSprite(const ui::SpritePtr& sprite);
  void startFill();

  core::PageSound sound_;
  core::PageSound music_{core::PageSoundOptions{.volume = 0.35f, .loopVolume = 0.35f}};
  // Pending calls of the running loader that its reset cancels with the two delays.
  RoutineHandle fillDelay_;
  RoutineHandle soundDelay_;
  bool leaving_ = false;
};

}  // namespace sw::scanning
