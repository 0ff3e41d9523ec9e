#include "core/narration_length.h"

#include "core/content_records.h"
#include "core/scene_assets.h"
#include "platform/engine/log.h"
#include "platform/json/json.h"
#include "platform/storage/asset_source.h"

namespace sw::core {

std::optional<double> recordedNarrationLength(std::string_view lengthsJson, int assetId) {
  auto doc = parseJson(lengthsJson, paths::kNarrationLengths);
  if (!doc || !doc->is_object()) return std::nullopt;
  auto it = doc->find(std::to_string(assetId));
  if (it == doc->end() || !it->is_number()) return std::nullopt;
  double seconds = it->get<double>();
  if (!(seconds > 0)) return std::nullopt;
  return seconds;
}

audio::AudioClipPtr wholeNarration(Scene& scene, int assetId, audio::AudioClipPtr clip) {
  if (!clip || clip->frames() == 0) return clip;
  // A pack of recorded narrations may have no lengths file at all: nothing to compare, nothing to say.
  if (!storage::assetExists(paths::kNarrationLengths)) return clip;
  auto text = SceneAssets::of(scene).text(paths::kNarrationLengths);
  if (!text) return clip;
  auto recorded = recordedNarrationLength(*text, assetId);
  if (!recorded || clip->exactLength() >= *recorded - kNarrationShortfall) return clip;
  log::warn("Sound: ", paths::storyAudio(assetId), " lasts ", clip->exactLength(), " s of the ", *recorded,
            " s it was made with; cut short, it is treated as missing");
  return audio::AudioClip::empty(clip->name());
}

}  // namespace sw::core
