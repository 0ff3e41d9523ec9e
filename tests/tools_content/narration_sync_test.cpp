// The read-along timings of the pack this build made against its narrations as the application decodes them:
// every sentence span starts where the voice does (the speech onset on the decoded audio's energy).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/json/json.h"

namespace {

const std::string kPack = std::string(STORYWALL_BINARY_DIR) + "/streaming";

std::optional<sw::Json> readJson(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  sw::Json doc = sw::Json::parse(ss.str(), nullptr, false);
  if (doc.is_discarded()) return std::nullopt;
  return doc;
}

// Level (dB full scale) of 10 ms windows every 2.5 ms of mono samples.
struct Levels {
  std::vector<double> db;
  double window = 0, hop = 0;
  explicit Levels(const sw::audio::AudioClip& clip) {
    const auto& s = clip.samples();
    const int ch = clip.channels(), rate = clip.sampleRate();
    const size_t w = size_t(0.010 * rate), h = size_t(0.0025 * rate);
    window = double(w) / rate;
    hop = double(h) / rate;
    const size_t frames = s.size() / size_t(ch);
    for (size_t at = 0; at + w <= frames; at += h) {
      double sum = 0;
      for (size_t k = at; k < at + w; ++k) {
        double v = s[k * size_t(ch)] / 32768.0;
        sum += v * v;
      }
      db.push_back(10 * std::log10(std::max(sum / double(w), 1e-12)));
    }
  }
  // The time of the window whose centre is nearest t.
  size_t at(double t) const {
    long k = std::lround((t - window / 2) / hop);
    return size_t(std::clamp<long>(k, 0, long(db.size()) - 1));
  }
  // Where a sound begins when window k is the first to reach it: near that window's end.
  double onsetTime(size_t k) const { return double(k) * hop + window - hop / 2; }
};

// Where the voice starts a sentence: the first window, from inside the pause before it, within 45 dB of the
// sentence's loudest window.
double speechOnset(const Levels& levels, double searchFrom, double start, double end) {
  double peak = -200;
  for (size_t k = levels.at(start); k <= levels.at(end); ++k) peak = std::max(peak, levels.db[k]);
  for (size_t k = levels.at(searchFrom); k <= levels.at(end); ++k)
    if (levels.db[k] >= peak - 45) return levels.onsetTime(k);
  return start;
}

TEST(NarrationSync, SentenceSpansStartWhereTheVoiceDoes) {
  auto lengths = readJson(kPack + "/sounds/histoires/lengths.json");
  if (!lengths || !lengths->is_object() || lengths->empty())
    GTEST_SKIP() << "no narrations made in " << kPack;
  // A few stories (every one with STORYWALL_SYNC_ALL=1, which prints each story's figures).
  bool all = std::getenv("STORYWALL_SYNC_ALL") != nullptr;
  std::vector<std::string> ids;
  for (auto it = lengths->begin(); it != lengths->end(); ++it) ids.push_back(it.key());
  if (!all) {
    std::vector<std::string> few;
    for (size_t k = 0; k < 3; ++k) few.push_back(ids[k * (ids.size() - 1) / 2]);
    ids = few;
  }
  std::vector<double> errors;
  for (const std::string& id : ids) {
    auto timing = readJson(kPack + "/sounds/histoires/" + id + ".timing.json");
    ASSERT_TRUE(timing && timing->is_array()) << "story " << id << " has no timing file";
    sw::audio::ClipLoadOptions decodeWhole;
    decodeWhole.streamLongerThan = -1;
    auto clip = sw::audio::AudioClip::load(kPack + "/sounds/histoires/" + id + ".mp3", decodeWhole);
    ASSERT_GT(clip->frames(), 0) << "story " << id;
    Levels levels(*clip);
    double prevEnd = 0;
    std::vector<double> own;
    for (const sw::Json& span : *timing) {
      double start = span["start"].get<double>(), end = span["end"].get<double>();
      if (end - start < 0.05) continue;  // a sentence with nothing to say
      // From the middle of the pause before the sentence.
      double from = prevEnd > 0 ? 0.5 * (prevEnd + start) : std::max(0.0, start - 0.2);
      double onset = speechOnset(levels, from, start, end);
      own.push_back(start - onset);
      if (std::getenv("STORYWALL_SYNC_TRACE")) std::printf("%s %.3f %.3f\n", id.c_str(), start, onset);
      prevEnd = end;
    }
    if (all) {
      std::vector<double> a;
      for (double e : own) a.push_back(std::abs(e));
      std::sort(a.begin(), a.end());
      std::printf("story %s: %zu sentences, median %.0f ms, worst %.0f ms\n", id.c_str(), a.size(),
                  1000 * a[a.size() / 2], 1000 * a.back());
    }
    errors.insert(errors.end(), own.begin(), own.end());
  }
  ASSERT_FALSE(errors.empty());
  std::vector<double> abs;
  for (double e : errors) abs.push_back(std::abs(e));
  std::sort(abs.begin(), abs.end());
  size_t within50 = size_t(std::count_if(abs.begin(), abs.end(), [](double e) { return e <= 0.050; }));
  std::printf("%zu sentence starts: median %.1f ms off, %zu within 50 ms, worst %.1f ms\n", abs.size(),
              1000 * abs[abs.size() / 2], within50, 1000 * abs.back());
  EXPECT_GE(double(within50), 0.95 * double(abs.size()));
  EXPECT_LE(abs.back(), 0.100);
}

}  // namespace
