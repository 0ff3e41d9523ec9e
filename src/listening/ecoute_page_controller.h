// The listening page: the story told aloud with play, pause, the times and the progress row, a drag that
// seeks, the story marked read at its end; and the night light that takes over when the phone lies still.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "core/content_records.h"
#include "core/page_sound.h"
#include "decorations/line.h"
#include "navigation/btn_script.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/engine/component.h"
#include "platform/engine/routine.h"
#include "platform/ui/camera.h"
#include "platform/ui/graphic.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"

namespace sw::listening {

class EcoutePageController : public Behaviour<EcoutePageController> {
 public:
  SW_COMPONENT(EcoutePageController)
  void visitFields(FieldVisitor& v) override;

  // Scene-editor fields.
  Watch<navigation::btnScript> back;
  Watch<ui::Image> transitionColor;
  float transitionTime = 0.5f;
  std::vector<Watch<Node>> metaballs;
  Watch<Node> metaballsContent;
  Watch<Node> gradient;
  Watch<ui::Graphic> gradientColor0;
  Watch<ui::Graphic> gradientColor1;
  Watch<navigation::btnScript> play;
  Watch<navigation::btnScript> pause;
  Watch<ui::Text> leftTime;
  Watch<ui::Text> rightTime;
  Watch<Node> contols;
  Watch<decorations::Line> line;
  Watch<ui::Image> character;
  Watch<ui::Image> secondCharacter;
  Watch<ui::Text> title;
  Watch<ui::Image> whiteLayer;
  Watch<ui::Image> caracterHideLayer;
  Watch<ui::Camera> mainCamera;
  Watch<ui::Image> transitionArtefact;
  Watch<ui::Image> transitionCircle;

  // Last pointer position seen by ondrag, in screen pixels (written by the page).
  Vec2 mousePosition{0, 0};

  // Bound to scene input.
  // A tap on the page: brings the controls back.
  void onClick();
  // The finger drags over the progress area: seeks to the pointer's share of the screen width.
  void ondrag();
  // The finger goes down and up on that area: the story plays silently meanwhile.
  void onTouchBegin();
  void onTouchEnd();
  // An interface sound on the second source (never looping).
  void playSound(const std::string& path, bool loop);
  // Writes the read-stories list to "playerInfo.dat".
  void save();

  // "m:ss" of a time in seconds.
  static std::string fmtMSS(float time);
  // The text of the first title whose id is id0 or id1, or "".
  std::string lookingForTitle(const std::string& id0, const std::string& id1) const;

  // Seconds after play, a drag or a tap before taps and automatic switches are allowed again.
  static constexpr float kTapRearm = 3.0f;
  // Seconds without motion before the night light comes on.
  static constexpr float kStillTime = 3.0f;

  void describe(FieldSink& out) const override;

  // The source that plays the story (none before the page starts).
  const audio::AudioSource* storySource() const { return audioSource.get(); }
  // Told each time the story audio reaches its end (the sleep timer starts there).
  void onStoryEnd(std::function<void()> cb) { storyEnd_ = std::move(cb); }
  // The story audio is playing now.
  bool storyPlaying() const;

 protected:
  void onStart() override;
  void onFrame(float dt) override;
  void onDestroy() override;

 private:
  void initSound();
  void onAudioLoaded(const audio::AudioClipPtr& loaded, bool loop);
  void onAudioBackLoaded(const audio::AudioClipPtr& loaded, bool loop);
  void onJsonLoaded(const std::string& json);
  void onTransitionIn();
  void bubbleTransition(int sceneId);
  void loadCharacter(int targetId, const Watch<ui::Image>& into);
  void playbackStep();
  void onPlay();
  void onPause();
  bool hasStory() const;

  // The night light.
  void setUpNightLight();
  void nightLightStep(float dt);
  void animateMeta(Node& meta, float phase, Vec3 start, Vec3 startScale, int i, float dt);
  void deactivate();
  void deactivateAnim(Node& target);
  // Counts the night light's comings and goings: a collapse that ends after the light came back hides
  // nothing.
  int collapses_ = 0;
  void activate();
  void showControls(bool shown);
  // Taps and switches allowed again 3 s from now.
  void rearmTaps();
  // No taps nor switches until the next re-arm.
  void suspendTaps();

  // Page state.
  Watch<audio::AudioSource> audioSource;
  Watch<audio::AudioSource> audioSourceMusic;
  // The page's other sounds (button, transition), once each, on audioSourceMusic.
  core::PageSound backSound_{core::PageSoundOptions{.neverLoop = true}};
  audio::AudioClipPtr clip;
  std::string totalTime;
  float progress = 0;
  core::Titles titresClass;
  bool towCharacters = false;
  Watch<ui::Camera> effect;
  // A story clip without length was reported once.
  bool silentStoryLogged_ = false;
  std::function<void()> storyEnd_;

  // Night-light state.
  bool access = true;
  bool _isActivated = false;
  bool _accessActivate = true;
  bool _clickAccess = true;
  bool animationEnded = true;
  bool firstTime = true;
  RoutineHandle delayedCall;
  float oldAccX = 0;
  float oldAccY = 0;
  float deltaX = 0;
  float deltaY = 0;
  bool activateAcc = false;
  RoutineHandle delayedAcc;
  float sensibilityVal = 0.035f;
  float speedCoef = 0.5f;
  float angle = 15;
  float rotateSpeed = 0.5f;
  float backgroundSpeed = 0.3f;
  float posSpeed = 0.03f;
  float scale = 0;
  float posScale = 0;
  float sens = 0;
  std::vector<Vec3> pos;
  std::vector<Vec3> scaleV;
  std::vector<Vec3> tmpPos;
};

}  // namespace sw::listening
