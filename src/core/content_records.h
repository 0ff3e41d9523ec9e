// The records of the content files (title list, stories with their word bubbles and sound blobs), the editor
// table that sizes the character animations, the title lookup and every asset path composed from ids.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/json_record.h"

namespace sw::core {

struct Title {
  std::string id;
  std::string text;
  int assetid = 0;
  void readFields(JsonRecordReader& r) {
    r.field("id", id);
    r.field("text", text);
    r.field("assetid", assetid);
  }
};

struct Titles {
  std::vector<Title> titres;
  void readFields(JsonRecordReader& r) { r.field("titres", titres); }
};

struct Word {
  std::string label;
  int pos = 0;
  std::string actionID;
  float localX = 0;
  float localY = 0;
  int head = -1;
  void readFields(JsonRecordReader& r) {
    r.field("label", label);
    r.field("pos", pos);
    r.field("actionID", actionID);
    r.field("localX", localX);
    r.field("localY", localY);
    r.field("head", head);
  }
};

struct Bubbles {
  int x0 = 0;
  int x1 = 0;
  int y0 = 0;
  int y1 = 0;
  float scalex = 0;
  float scaley = 0;
  int actionID = 0;
  void readFields(JsonRecordReader& r) {
    r.field("x0", x0);
    r.field("x1", x1);
    r.field("y0", y0);
    r.field("y1", y1);
    r.field("scalex", scalex);
    r.field("scaley", scaley);
    r.field("actionID", actionID);
  }
};

struct Histoire {
  std::string titre;
  std::string texte;
  std::vector<Word> words;
  std::vector<Bubbles> bubbles;
  void readFields(JsonRecordReader& r) {
    r.field("titre", titre);
    r.field("texte", texte);
    r.field("words", words);
    r.field("bubbles", bubbles);
  }
};

struct TexturePackerData {
  int animationSize = 0;
  int jsonCount = 0;
};
// The most a story can hold: word bubbles, sound blobs, bytes of text and of title (a real story holds a
// few dozen, four and a few kilobytes). A story beyond them is damaged content and is not laid out.
inline constexpr size_t kMaxStoryWords = 200;
inline constexpr size_t kMaxStoryBubbles = 100;
inline constexpr size_t kMaxStoryTextBytes = 64 * 1024;
inline constexpr size_t kMaxStoryTitleBytes = 400;
// What is beyond those bounds in a story ("12000 words, more than 200"), or empty when it is within them.
std::string storyBeyondLimits(const Histoire& story);

// The most an animation can have: frames (400 s at 24 frames a second) and atlas files. The choice page
// refuses larger counts, and the validator holds the pack to the same bounds.
inline constexpr int kMaxAnimationFrames = 10000;
inline constexpr int kMaxAtlases = 100;

// The most a title list can hold: titles (a pack has one for each character and each pair), bytes of an id
// and of the whole file. A title's text is held to the bound of a story's title.
inline constexpr size_t kMaxTitles = 1000;
inline constexpr size_t kMaxTitleIdBytes = 16;
inline constexpr size_t kMaxTitleListBytes = 1024 * 1024;
// What is beyond those bounds in a title list ("titres: 100000 titles, more than 1000"), or empty.
std::string titlesBeyondLimits(const Titles& titles);
// The first field of a title list's document that has the wrong type ("titres[3].assetid is a text, not a
// number"), or empty. A field of the wrong type is read as a missing one: it keeps its initial value.
std::string titlesWrongType(std::string_view json);

// The two lookup keys from the shared state: with two characters "current_old" and "old_current", with one
// the current character and the empty string.
struct TitleKeys {
  std::string key1;
  std::string key2;
};
TitleKeys titleKeys(bool twoCharacters, int currentCharacterId, int oldCharacterId);
// The first title whose id equals either key, or none.
const Title* findTitle(const Titles& titles, const TitleKeys& keys);

// Asset paths, relative to the streaming-asset folder.
namespace paths {
inline constexpr const char* kTitles = "json/titles.json";
inline constexpr const char* kHomeMusic = "sounds/home.mp3";
// The sleep timer's calm loop under the night light.
inline constexpr const char* kNightLightLoop = "sounds/nightlight.mp3";
inline constexpr const char* kBigButton = "sounds/ui/bigbutton.mp3";
inline constexpr const char* kMiniButton = "sounds/ui/minibutton.mp3";
inline constexpr const char* kReverseButton = "sounds/ui/reversebutton.mp3";
inline constexpr const char* kRemplissage = "sounds/ui/remplissage.mp3";
// Lines of the scan page spoken in the narration's voice: its instruction and its distance guidance.
inline constexpr const char* kVoicePlace = "sounds/voix/scan_place.mp3";
inline constexpr const char* kVoicePlaceFirst = "sounds/voix/scan_place_premier.mp3";
inline constexpr const char* kVoiceAddOther = "sounds/voix/scan_ajoute.mp3";
inline constexpr const char* kVoiceNearer = "sounds/voix/scan_approche.mp3";
inline constexpr const char* kVoiceFarther = "sounds/voix/scan_recule.mp3";
std::string story(int assetId);
std::string storyAudio(int assetId);
std::string characterSound(int characterId);
std::string effect(const std::string& actionId);
std::string effect(int actionId);
std::string characterPicture(int targetId);
std::string loaderPicture(int targetId);
// The atlas path with "{n}" in place of the atlas number, as the sprite-sheet loader takes it.
std::string atlasPattern(int targetId);
std::string atlas(int targetId, int k);
std::string atlasImage(int targetId, const std::string& imageName);
std::string frameName(int targetId, int n);
std::string frameSequence(int id, int k);
std::string targetPicture(int targetId);
}  // namespace paths

// Reads the title list's text into `titles` as the pages do. False, with the list empty and one log line
// naming `what`, when the text is not a JSON object or holds more than the bounds above (a damaged list would
// otherwise freeze a page); a field of the wrong type is said in one log line and the list is read.
bool readTitles(std::string_view json, Titles& titles, std::string_view what = paths::kTitles);

}  // namespace sw::core
