#include "core/content_records.h"

namespace sw::core {

std::string storyBeyondLimits(const Histoire& story) {
  auto over = [](size_t n, size_t most, const char* what) {
    return n > most ? std::to_string(n) + " " + what + ", more than " + std::to_string(most) : std::string();
  };
  for (std::string problem : {over(story.words.size(), kMaxStoryWords, "words"),
                              over(story.bubbles.size(), kMaxStoryBubbles, "bubbles"),
                              over(story.texte.size(), kMaxStoryTextBytes, "bytes of text"),
                              over(story.titre.size(), kMaxStoryTitleBytes, "bytes of title")})
    if (!problem.empty()) return problem;
  return {};
}

TitleKeys titleKeys(bool twoCharacters, int currentCharacterId, int oldCharacterId) {
  if (twoCharacters) {
    return {std::to_string(currentCharacterId) + "_" + std::to_string(oldCharacterId),
            std::to_string(oldCharacterId) + "_" + std::to_string(currentCharacterId)};
  }
  return {std::to_string(currentCharacterId), ""};
}

const Title* findTitle(const Titles& titles, const TitleKeys& keys) {
  for (const Title& t : titles.titres)
    if (t.id == keys.key1 || t.id == keys.key2) return &t;
  return nullptr;
}

namespace paths {
std::string story(int assetId) { return "json/" + std::to_string(assetId) + ".json"; }
std::string storyAudio(int assetId) { return "sounds/histoires/" + std::to_string(assetId) + ".mp3"; }
std::string characterSound(int characterId) {
  return "sounds/characters/" + std::to_string(characterId) + ".mp3";
}
std::string effect(const std::string& actionId) { return "sounds/fx/" + actionId + ".mp3"; }
std::string effect(int actionId) { return effect(std::to_string(actionId)); }
std::string characterPicture(int targetId) {
  return "textures/characters/" + std::to_string(targetId) + ".png";
}
std::string loaderPicture(int targetId) {
  return "textures/loadercharacters/" + std::to_string(targetId) + ".png";
}
std::string atlasPattern(int targetId) {
  std::string t = std::to_string(targetId);
  return "textures/" + t + "/" + t + "-{n}.json";
}
std::string atlas(int targetId, int k) {
  std::string t = std::to_string(targetId);
  return "textures/" + t + "/" + t + "-" + std::to_string(k) + ".json";
}
std::string atlasImage(int targetId, const std::string& imageName) {
  return "textures/" + std::to_string(targetId) + "/" + imageName;
}
std::string frameName(int targetId, int n) {
  return std::to_string(targetId) + "_" + std::to_string(n) + ".png";
}
std::string frameSequence(int id, int k) {
  std::string i = std::to_string(id);
  return "textures/" + i + "/" + i + "_" + std::to_string(k) + ".png";
}
std::string targetPicture(int targetId) { return std::to_string(targetId) + ".jpg"; }
}  // namespace paths

}  // namespace sw::core
