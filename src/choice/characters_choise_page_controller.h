// The character choice page: the scanned characters come alive and say their names, the title of their story
// appears, and two buttons lead to reading or listening; a back button returns home.
#pragma once
#include <string>
#include <vector>

#include "choice/texture_packer_movie_clip.h"
#include "choice/texture_packer_sprite.h"
#include "core/content_records.h"
#include "core/page_sound.h"
#include "navigation/btn_script.h"
#include "navigation/scene_transitions.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/engine/component.h"
#include "platform/ui/camera.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"

namespace sw::choice {

class CharactersChoisePageController : public Behaviour<CharactersChoisePageController> {
 public:
  SW_COMPONENT(CharactersChoisePageController)

  // Scene-editor fields.
  // The (last) scanned character, and the first one when two were scanned.
  Watch<Node> characterAnimation;
  Watch<Node> secondeCharacterAnimation;
  Watch<ui::Text> title;
  // Indexed by target id.
  std::vector<core::TexturePackerData> texturePackerData;
  Watch<ui::Image> background;
  Watch<ui::Image> whiteLayer;
  Watch<navigation::btnScript> lecture;
  Watch<navigation::btnScript> ecoute;
  Watch<ui::Text> lectureTexte;
  Watch<ui::Text> ecouteTexte;
  Watch<navigation::btnScript> back;
  Watch<ui::Image> transitionArtefact;
  Watch<ui::Image> transitionCircle;
  Watch<ui::Camera> mainCamera;
  // Base duration of the entry animations, seconds.
  float transitionSpeed = 5;

  // Page state.
  Watch<TexturePackerSprite> tpsCharacter;
  Watch<TexturePackerMovieClip> tpmCharacter;
  Watch<TexturePackerSprite> tpsSecondeCharacter;
  Watch<TexturePackerMovieClip> tpmSecondeCharacter;
  core::Titles titresClass;
  bool towCharacters = false;
  Watch<audio::AudioSource> audioSourceMusic;
  Watch<audio::AudioSource> audioSource;
  // The sprite sheets were released by the back path.
  bool disposed = false;

  void initSound();
  void playSound(const std::string& path, bool loop);
  void onAudioLoaded(const audio::AudioClipPtr& clip, bool loop);
  void onAudioHomeLoaded(const audio::AudioClipPtr& clip, bool loop);
  void onJsonLoaded(const std::string& json);
  // The text of the first title whose id is id0 or id1 (and its asset id made current), or the empty text.
  std::string lookingForTitle(const std::string& id0, const std::string& id1);
  void startAnim();
  void bubbleTransition(int sceneId);
  void goTo(int id);

  void visitFields(FieldVisitor& v) override;
  // The titles read and the animation table.
  void describe(FieldSink& out) const override;

 protected:
  void onStart() override;
  void onDestroy() override;

 private:
  // The reversed button sound of the arrival, once, on audioSourceMusic.
  core::PageSound music_{core::PageSoundOptions{.neverLoop = true}};
  // Points the animation object's clip and sprite at the character of target t and starts its atlases.
  void loadCharacter(Node* animation, int t, Watch<TexturePackerSprite>& sprite,
                     Watch<TexturePackerMovieClip>& clip);
  void releaseSheets();
  navigation::TransitionObjects transitionObjects() const;
};

}  // namespace sw::choice
