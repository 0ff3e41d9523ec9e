/*
 * Compares a loaded narration with what the pack records about it and decides whether it may play.
 * wholeNarration checks the length first and swaps a clip cut short for an empty one; a clip that
 * passes then has its file's CRC-32 compared, where a difference is logged but the clip still
 * plays. A missing record skips its check.
 */
#include "core/narration_length.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "core/content_records.h"
#include "core/scene_assets.h"
#include "platform/audio/mp3_frames.h"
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
  // Written as a negation so that NaN is refused along with zero and negative lengths.
  if (!(seconds > 0)) return std::nullopt;
  return seconds;
}

std::string crc32Text(std::string_view bytes) {
  // Built once, on the first call: entry i is the CRC remainder of the byte i, which lets the loop
  // below take a whole byte per step.
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (char b : bytes) crc = table[(crc ^ uint8_t(b)) & 0xFF] ^ (crc >> 8);
  char out[9];
  // Padded with zeros to eight digits because checksums are compared as text; no bytes at all give
  // "00000000".
  std::snprintf(out, sizeof out, "%08x", unsigned(crc ^ 0xFFFFFFFFu));
  return out;
}

namespace {

// The recorded file's text from the scene's assets; none, and nothing said, when the pack has no such file (a
// pack of recorded narrations may have none at all).
std::shared_ptr<const std::string> recordedFile(Scene& scene, const char* path) {
  if (!storage::assetExists(path)) return nullptr;
  return SceneAssets::of(scene).text(path);
}

}  // namespace

audio::AudioClipPtr wholeNarration(Scene& scene, int assetId, audio::AudioClipPtr clip) {
  if (!clip || clip->frames() == 0) return clip;
  const std::string file = paths::storyAudio(assetId);
  if (auto lengths = recordedFile(scene, paths::kNarrationLengths)) {
    auto recorded = recordedNarrationLength(*lengths, assetId);
    // With 60 s recorded and a shortfall of 0.5 s, a clip of 59.4 s is refused and one of 59.6 s
    // goes on to the checksum.
    if (recorded && clip->exactLength() < *recorded - kNarrationShortfall) {
      log::warn("Sound: ", file, " lasts ", clip->exactLength(), " s of the ", *recorded,
                " s it was made with; cut short, it is treated as missing");
      return audio::AudioClip::empty(clip->name());
    }
  }
  if (auto checksums = recordedFile(scene, paths::kNarrationChecksums)) {
    const std::string recorded = recordedNarrationChecksum(*checksums, assetId);
    // The file is read again only when a checksum is recorded for it.
    auto bytes = recorded.empty() ? std::nullopt : storage::readAsset(file);
    // A broken frame header was already said when the clip was made: one line for one file.
    if (bytes && audio::mp3FrameProblem(*bytes).empty()) {
      if (std::string actual = crc32Text(*bytes); actual != recorded)
        log::warn("Sound: ", file, " is damaged: its bytes are not those it was made with (CRC-32 ", actual,
                  " instead of ", recorded, "); it plays with noise or gaps where they differ");
    }
  }
  return clip;
}

}  // namespace sw::core
