/*
 * Checks an MP3 byte string for damage by following its frame headers, without decoding sound.
 * mp3FrameProblem steps over a leading tag, searches for a believable first frame, then jumps from
 * frame to frame by the length parseHeader works out. A header that cannot be parsed or differs
 * from the first frame's format ends the walk with a message. No state is kept between calls.
 */
#include "platform/audio/mp3_frames.h"

#include <cstdint>
#include <cstdio>
#include <optional>

namespace sw::audio {

namespace {

struct FrameHeader {
  int version = 0;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
  int layer = 0;    // 1..3
  int sampleRate = 0;
  bool mono = false;
  size_t length = 0;
  int samples = 0;
};

// Gives nothing for a position too near or past the end, so callers may pass the end of a frame
// unchecked.
std::optional<FrameHeader> parseHeader(std::string_view b, size_t at) {
  if (at + 4 > b.size()) return std::nullopt;
  const auto h0 = uint8_t(b[at]), h1 = uint8_t(b[at + 1]), h2 = uint8_t(b[at + 2]), h3 = uint8_t(b[at + 3]);
  if (h0 != 0xFF || (h1 & 0xE0) != 0xE0) return std::nullopt;
  FrameHeader f;
  f.version = (h1 >> 3) & 3;
  const int layerBits = (h1 >> 1) & 3;
  const int bitrateIndex = h2 >> 4, rateIndex = (h2 >> 2) & 3, padding = (h2 >> 1) & 1;
  // Reserved values, and free-format frames whose length no header gives.
  if (f.version == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
    return std::nullopt;
  f.layer = 4 - layerBits;
  static const int kBitrates[2][3][15] = {
      {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
       {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
       {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
      {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
  static const int kRates[3] = {44100, 48000, 32000};
  const bool mpeg1 = f.version == 3;
  const int bitrate = kBitrates[mpeg1 ? 0 : 1][f.layer - 1][bitrateIndex] * 1000;
  f.sampleRate = kRates[rateIndex] >> (mpeg1 ? 0 : f.version == 2 ? 1 : 2);
  f.mono = (h3 >> 6) == 3;
  if (f.layer == 1) {
    f.length = size_t((12 * bitrate / f.sampleRate + padding) * 4);
    f.samples = 384;
  } else {
    const int perFrame = f.layer == 3 && !mpeg1 ? 72 : 144;
    // The division drops the fraction: MPEG-1 layer 3 at 128 kbit/s and 44100 Hz gives 144 *
    // 128000 / 44100 = 417 bytes, 418 with padding.
    f.length = size_t(perFrame * bitrate / f.sampleRate + padding);
    f.samples = f.layer == 3 && !mpeg1 ? 576 : 1152;
  }
  return f;
}

// Bitrate is left out, as it may change from frame to frame within one stream.
bool sameStream(const FrameHeader& a, const FrameHeader& b) {
  return a.version == b.version && a.layer == b.layer && a.sampleRate == b.sampleRate && a.mono == b.mono;
}

}  // namespace

std::string mp3FrameProblem(std::string_view b) {
  size_t at = 0;
  // An ID3v2 tag before the audio: ten bytes of header, a size in 7-bit bytes, maybe a footer.
  if (b.size() >= 10 && b.substr(0, 3) == "ID3") {
    // The size leaves out the ten header bytes: size bytes 0, 0, 2, 1 mean 257, so the search for
    // audio starts at 267.
    at = 10 + (size_t(uint8_t(b[6]) & 0x7F) << 21 | size_t(uint8_t(b[7]) & 0x7F) << 14 |
               size_t(uint8_t(b[8]) & 0x7F) << 7 | size_t(uint8_t(b[9]) & 0x7F));
    if (uint8_t(b[5]) & 0x10) at += 10;
  }
  // The first frame: a header whose frame is followed by another of the same stream.
  std::optional<FrameHeader> first;
  for (; at + 4 <= b.size(); ++at) {
    auto f = parseHeader(b, at);
    if (!f) continue;
    auto next = parseHeader(b, at + f->length);
    // A chance sync pattern rarely has a matching header one frame further on. A frame that
    // reaches the end of the data has no successor and is accepted alone.
    if (at + f->length >= b.size() || (next && sameStream(*f, *next))) {
      first = f;
      break;
    }
  }
  if (!first) return {};  // no MPEG audio at all: the decoder says so itself
  int64_t samples = 0;
  while (at < b.size()) {
    // The tags that may follow the audio.
    if (b.size() - at == 128 && b.substr(at, 3) == "TAG") break;
    if (b.substr(at, 8) == "APETAGEX" || b.substr(at, 3) == "ID3") break;
    if (b.size() - at < 4) break;
    auto f = parseHeader(b, at);
    if (!f || !sameStream(*first, *f)) {
      char buf[96];
      // The time is that of the good frames before: 32 of 1152 samples at 44100 Hz give 0.84 s.
      std::snprintf(buf, sizeof buf, "a broken frame header at byte %zu, %.2f s in", at,
                    double(samples) / first->sampleRate);
      return buf;
    }
    if (at + f->length > b.size()) break;
    at += f->length;
    samples += f->samples;
  }
  return {};
}

}  // namespace sw::audio
