/*
 * Checks the sentence spans that drive the read-along highlighting: their order in time and in the
 * text, their limits, and whether they cover the words. checkTimings reads the table of narration
 * lengths once and calls checkTiming for each distinct story, which walks the spans in file order
 * while keeping the furthest time and character reached so far. Character positions refer to the
 * text after rich text parsing, so a change to the parsing or to the story shifts what a span
 * points at.
 */
#include "content/timing_checks.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <set>
#include <vector>

#include "core/narration_timing.h"
#include "platform/audio/audio_clip.h"
#include "platform/json/json.h"
#include "platform/text/rich_text.h"

namespace sw::content {

namespace {

// An absent document and one that does not parse both give none; callers that must tell them apart
// test pack.exists first.
std::optional<Json> readDocument(const Pack& pack, const std::string& path) {
  auto text = pack.read(path);
  if (!text) return std::nullopt;
  Json doc = Json::parse(*text, nullptr, false);
  if (doc.is_discarded()) return std::nullopt;
  return doc;
}

// A letter or digit: what a reader sees as part of a word (spaces, punctuation and quotes are not).
bool isWordCharacter(char32_t c) {
  // Unlike a word of the story checks, an apostrophe or hyphen is no part of a word here, so a
  // span may begin right after the apostrophe of "l’herbe". The gap from 0x2000 to 0x2BFF leaves
  // out curly quotes, dashes and other signs.
  if (c < 128) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return (c >= 0xC0 && c < 0x2000 && c != 0xD7 && c != 0xF7) || c >= 0x2C00;
}

std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

void checkTiming(const Pack& pack, int assetId, bool required, const Json* lengths, Report& report) {
  const std::string path = core::paths::storyTiming(assetId);
  // Absent timings are a problem only for a story listed in the lengths table; otherwise the story
  // simply has none to check.
  if (!pack.exists(path)) {
    if (required) report.add(path, "missing (the read-along timings of a narration the pipeline made)");
    return;
  }
  auto doc = readDocument(pack, path);
  if (!doc || !doc->is_array()) {
    report.add(path, "is not a JSON array of sentence spans");
    return;
  }
  auto story = readDocument(pack, core::paths::story(assetId));
  if (!story || !story->is_object() || !story->contains("texte") || !(*story)["texte"].is_string())
    return;  // reported with the story
  core::Histoire record;
  JsonRecordReader reader(recordNode(*story));
  record.readFields(reader);
  if (!core::storyBeyondLimits(record).empty()) return;  // refused, and reported, with the story
  std::u32string chars = text::parseRichText((*story)["texte"].get<std::string>(), {}).characters;
  const int count = int(chars.size());

  // Stays at -1 when neither the table nor the audio gives a length, and the test against the end
  // of the narration is then skipped. The table comes first, which spares decoding the clip.
  double length = -1;
  const std::string key = std::to_string(assetId);
  if (lengths && lengths->contains(key) && (*lengths)[key].is_number()) {
    length = (*lengths)[key].get<double>();
  } else if (pack.exists(core::paths::storyAudio(assetId))) {
    if (audio::AudioClipPtr clip = audio::AudioClip::load(*pack.path(core::paths::storyAudio(assetId))))
      length = clip->exactLength();
  }

  std::vector<bool> covered(size_t(count), false);
  double prevEnd = 0;
  int prevTo = 0;
  for (size_t i = 0; i < doc->size(); ++i) {
    const Json& s = (*doc)[i];
    std::string where = "span " + std::to_string(i);
    auto isNum = [&](const char* k) { return s.is_object() && s.contains(k) && s[k].is_number(); };
    if (!isNum("start") || !isNum("end") || !s["from"].is_number_integer() || !s["to"].is_number_integer()) {
      report.add(path, where + ": lacks a number start or end, or an integer from or to");
      return;
    }
    double start = s["start"].get<double>(), end = s["end"].get<double>();
    int64_t from = s["from"].get<int64_t>(), to = s["to"].get<int64_t>();
    // A span may start exactly where the previous one ended, and may last no time at all; starting
    // at 2.4 s after an end at 2.5 s is reported.
    if (start < prevEnd || end < start)
      report.add(path, where + ": the time span " + num(start) + ".." + num(end) +
                           " s is out of order (the previous one ends at " + num(prevEnd) + " s)");
    // Gaps between spans are accepted here, since spaces and quotes may lie outside the sentences;
    // words left out are found after the loop.
    if (from < prevTo || to <= from)
      report.add(path, where + ": the characters " + std::to_string(from) + ".." + std::to_string(to) +
                           " are out of order or empty (the previous span ends at " + std::to_string(prevTo) +
                           ")");
    // A frame of the encoder's padding is allowed at the end.
    if (length >= 0 && end > length + 0.06)
      report.add(path, where + ": ends at " + num(end) + " s, after the narration's " + num(length) + " s");
    if (to > count)
      report.add(path, where + ": reaches character " + std::to_string(to) + " of a text of " +
                           std::to_string(count));
    // A span that starts or ends inside a word indexes other characters than the page lays out.
    auto inWord = [&](int64_t k) {
      // Position k lies between characters k - 1 and k. In "Le chat", 3 falls between the space
      // and the c and is fine, while 5 splits "ch" from "at". The two ends of the text are never
      // inside a word.
      return k > 0 && k < count && isWordCharacter(chars[size_t(k - 1)]) && isWordCharacter(chars[size_t(k)]);
    };
    // The start is clamped for the excerpt because substr throws when it begins past the end of
    // the text.
    if (inWord(from) || inWord(to))
      report.add(path, where + ": the characters " + std::to_string(from) + ".." + std::to_string(to) +
                           " start or end inside a word (\"" +
                           text::toUtf8(chars.substr(size_t(std::clamp<int64_t>(from, 0, count)), 24)) +
                           "\")");
    // Spans already reported as out of range still reach this loop, so the bounds keep the writes
    // within `covered`.
    for (int64_t k = std::max<int64_t>(from, 0); k < std::min<int64_t>(to, count); ++k)
      covered[size_t(k)] = true;
    // Keeps the furthest end, so a span that jumps back does not lower the bar: after one ending
    // at 50 and a stray 10..20, the next must still start at 50 or later.
    prevEnd = std::max(prevEnd, end);
    prevTo = int(std::max<int64_t>(prevTo, to));
  }
  // Needs the marks of the whole file, hence the separate loop. It stops at the first uncovered
  // letter or digit, as one skipped sentence would otherwise be reported for each of its letters.
  for (int k = 0; k < count; ++k) {
    if (!covered[size_t(k)] && isWordCharacter(chars[size_t(k)])) {
      std::u32string around(chars.substr(size_t(k), 24));
      report.add(path, "character " + std::to_string(k) + " (\"" + text::toUtf8(around) +
                           "\") is in no sentence span: a sentence is never highlighted");
      break;
    }
  }
}

}  // namespace

void checkTimings(const Pack& pack, const core::Titles& titles, Report& report) {
  auto lengths = readDocument(pack, "sounds/histoires/lengths.json");
  // The table serves twice: an entry for a story makes its timings required, and a number in it is
  // the narration's length. Null when the document is absent or not an object, so no timings are
  // required then.
  const Json* made = lengths && lengths->is_object() ? &*lengths : nullptr;
  std::set<int> seen;
  for (const core::Title& t : titles.titres) {
    if (!seen.insert(t.assetid).second) continue;
    bool required = made && made->contains(std::to_string(t.assetid));
    checkTiming(pack, t.assetid, required, made, report);
  }
}

std::string narrationVoice(const Pack& pack) {
  auto doc = readDocument(pack, "sounds/histoires/voice.json");
  // A missing, unreadable or differently shaped document gives the empty string, so a caller can't
  // tell these cases apart.
  if (!doc || !doc->is_object() || !doc->contains("voice") || !(*doc)["voice"].is_string()) return "";
  return (*doc)["voice"].get<std::string>();
}

}  // namespace sw::content
