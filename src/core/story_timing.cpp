// The story's timings as a page reads them (through the scene's assets), and the story's characters the
// spans count; apart from the timing file's reader, which needs neither.
#include <algorithm>

#include "core/narration_timing.h"
#include "core/scene_assets.h"
#include "platform/text/rich_text.h"

namespace sw::core {

std::optional<NarrationTiming> loadStoryTiming(Scene& scene, int assetId) {
  const std::string path = paths::storyTiming(assetId);
  auto text = SceneAssets::of(scene).text(path);
  if (!text) return std::nullopt;
  return NarrationTiming::parse(*text, path);
}

std::string storyCharacters(std::string_view richText, int from, int to) {
  std::u32string chars = text::parseRichText(richText, {}).characters;
  const int n = int(chars.size());
  from = std::clamp(from, 0, n);
  to = std::clamp(to, from, n);
  return text::toUtf8(std::u32string_view(chars).substr(size_t(from), size_t(to - from)));
}

}  // namespace sw::core
