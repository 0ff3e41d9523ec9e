/*
 * Checks the read-along timings of each narration against the story text and the length of the
 * sound, and lists them as text for a person to read. checkTimings() takes each story once and
 * hands it to checkTiming(), which walks the sentence spans and passes the words of each to
 * checkWords(). Character numbers index the text as the rich text parser gives it, so the spans
 * have to be compared with parsed characters, not with the JSON string. Most faults are reported
 * and the walk goes on, which is why ranges are clamped before they index the text; a span lacking
 * its numbers ends the walk.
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
#include "platform/text/words.h"

namespace sw::content {

namespace {

const char* const kVoicePath = "sounds/histoires/voice.json";

// An unreadable file and one that isn't JSON both give nullopt; a caller that must tell a missing
// file apart asks the pack first, as checkTiming() does.
std::optional<Json> readDocument(const Pack& pack, const std::string& path) {
  auto text = pack.read(path);
  if (!text) return std::nullopt;
  Json doc = Json::parse(*text, nullptr, false);
  if (doc.is_discarded()) return std::nullopt;
  return doc;
}

// What separates the words a reader counts: spaces, no-break spaces and line feeds.
bool isSpace(char32_t c) {
  return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == 0xA0 || c == 0x202F || c == 0x2009 ||
         c == 0x2007;
}

std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

// The words of a sentence span: one span per word the reader counts (a run between spaces that holds a letter
// or a digit), in order, inside the sentence in time and characters, none starting or ending inside a word.
void checkWords(const std::string& path, const std::string& where, const Json& words, double start,
                double end, int from, int to, const std::u32string& chars, Report& report) {
  if (!words.is_array()) {
    report.add(path, where + ": \"words\" is not an array of word spans");
    return;
  }
  // The runs of the sentence's characters a reader counts as words.
  std::vector<std::pair<int, int>> runs;
  // Punctuation set off by spaces makes a run without a letter and is dropped, while punctuation
  // touching a word stays in its run. In "« Oui ! »" only "Oui" is kept.
  for (int k = from; k < to;) {
    if (isSpace(chars[size_t(k)])) {
      ++k;
      continue;
    }
    int e = k;
    bool letters = false;
    for (; e < to && !isSpace(chars[size_t(e)]); ++e)
      if (text::isWordCharacter(chars[size_t(e)])) letters = true;
    if (letters) runs.emplace_back(k, e);
    k = e;
  }
  const int count = int(chars.size());
  // A limit at k lies between characters k - 1 and k, and is inside a word when both are word
  // characters. In "le loup", 5 falls between "o" and "u" and is refused, while 3 follows the
  // space and is accepted. The two ends of the text are never inside a word, and testing them
  // first keeps the indexes in range.
  auto inWord = [&](int64_t k) {
    return k > 0 && k < count && text::isWordCharacter(chars[size_t(k - 1)]) &&
           text::isWordCharacter(chars[size_t(k)]);
  };
  // Number of accepted spans in each run, judged after the loop.
  std::vector<int> perRun(runs.size(), 0);
  double prevStart = start, prevEnd = start;
  int64_t prevTo = from;
  for (size_t i = 0; i < words.size(); ++i) {
    const Json& w = words[i];
    std::string at = where + ", word " + std::to_string(i);
    auto isNum = [&](const char* k) { return w.is_object() && w.contains(k) && w[k].is_number(); };
    if (!isNum("start") || !isNum("end") || !w["from"].is_number_integer() || !w["to"].is_number_integer()) {
      report.add(path, at + ": lacks a number start or end, or an integer from or to");
      // Without its numbers a span can't be placed in the order, so the words after it are left
      // unchecked.
      return;
    }
    double ws = w["start"].get<double>(), we = w["end"].get<double>();
    int64_t wf = w["from"].get<int64_t>(), wt = w["to"].get<int64_t>();
    // Times are written to the millisecond.
    if (ws < start - 0.0005 || we > end + 0.0005 || we < ws)
      report.add(path, at + ": the time span " + num(ws) + ".." + num(we) +
                           " s is not inside its sentence's " + num(start) + ".." + num(end) + " s");
    // Starts may not go back at all, but a word may begin up to half a millisecond before the
    // furthest end so far: after an end at 1.200 s, 1.1996 passes and 1.199 is reported.
    if (ws < prevStart || ws < prevEnd - 0.0005)
      report.add(path, at + ": starts at " + num(ws) + " s, before the word before it ends (" + num(prevEnd) +
                           " s)");
    // Has to come before the two tests below: once it has passed, 0 <= wf < wt <= the text's size,
    // which their indexes and substr() rely on.
    if (wf < prevTo || wt <= wf || wf < from || wt > to) {
      report.add(path, at + ": the characters " + std::to_string(wf) + ".." + std::to_string(wt) +
                           " are out of order, empty or outside the sentence's " + std::to_string(from) +
                           ".." + std::to_string(to));
    } else if (inWord(wf) || inWord(wt)) {
      report.add(path, at + ": the characters " + std::to_string(wf) + ".." + std::to_string(wt) +
                           " start or end inside a word (\"" + text::toUtf8(chars.substr(size_t(wf), 24)) +
                           "\")");
    } else {
      // A span may cover part of a run, for instance without its comma, but not reach into the
      // next one. Two spans in the same run both pass here and appear as a count of 2 below.
      auto run =
          std::find_if(runs.begin(), runs.end(), [&](auto r) { return wf >= r.first && wf < r.second; });
      if (run == runs.end() || wt > run->second)
        report.add(path, at + ": the characters " + std::to_string(wf) + ".." + std::to_string(wt) +
                             " are not one word (\"" +
                             text::toUtf8(chars.substr(size_t(wf), size_t(wt - wf))) + "\")");
      else
        ++perRun[size_t(run - runs.begin())];
    }
    prevStart = ws;
    // Keeping the furthest end and character, not the last ones, stops one short or misplaced span
    // from loosening the test for those after it.
    prevEnd = std::max(prevEnd, we);
    prevTo = std::max(prevTo, wt);
  }
  if (words.empty()) return;  // a sentence without word timings: read along by sentence
  // Reports only the first run whose count is wrong. A span refused above for its characters was
  // not counted, so its word can be reported here as having 0.
  for (size_t r = 0; r < runs.size(); ++r) {
    if (perRun[r] != 1) {
      std::u32string word = chars.substr(size_t(runs[r].first), size_t(runs[r].second - runs[r].first));
      report.add(path, where + ": the word \"" + text::toUtf8(word) + "\" has " + std::to_string(perRun[r]) +
                           " word spans (one is right)");
      return;
    }
  }
}

// `lengths` may be null. A story without timings is a fault only when `required`; timings that
// exist are checked either way.
void checkTiming(const Pack& pack, int assetId, bool required, const Json* lengths, Report& report) {
  const std::string path = core::paths::storyTiming(assetId);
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
  // The record is read only to learn whether the story is beyond the limits, before its text is
  // parsed.
  core::Histoire record;
  JsonRecordReader reader(recordNode(*story));
  record.readFields(reader);
  if (!core::storyBeyondLimits(record).empty()) return;  // refused, and reported, with the story
  std::u32string chars = text::parseRichText((*story)["texte"].get<std::string>(), {}).characters;
  const int count = int(chars.size());

  // Stays -1 when no length is known, which turns off the test of the spans' ends. The listed
  // length is preferred, so the sound is loaded only for a story that has none.
  double length = -1;
  const std::string key = std::to_string(assetId);
  if (lengths && lengths->contains(key) && (*lengths)[key].is_number()) {
    length = (*lengths)[key].get<double>();
  } else if (pack.exists(core::paths::storyAudio(assetId))) {
    if (audio::AudioClipPtr clip = audio::AudioClip::load(*pack.path(core::paths::storyAudio(assetId))))
      length = clip->exactLength();
  }

  // One flag for each character of the text, set by the spans and read after the loop to find
  // words no span covers.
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
    // Unlike the words in checkWords(), sentences get no tolerance: one starting before the
    // furthest end so far is reported, even by a fraction of a millisecond.
    if (start < prevEnd || end < start)
      report.add(path, where + ": the time span " + num(start) + ".." + num(end) +
                           " s is out of order (the previous one ends at " + num(prevEnd) + " s)");
    if (from < prevTo || to <= from)
      report.add(path, where + ": the characters " + std::to_string(from) + ".." + std::to_string(to) +
                           " are out of order or empty (the previous span ends at " + std::to_string(prevTo) +
                           ")");
    // A frame of the encoder's padding is allowed at the end.
    if (length >= 0 && end > length + 0.06)
      report.add(path, where + ": ends at " + num(end) + " s, after the narration's " + num(length) + " s");
    // Reported without leaving the loop, so `to` may still be past the text in what follows.
    if (to > count)
      report.add(path, where + ": reaches character " + std::to_string(to) + " of a text of " +
                           std::to_string(count));
    // A span that starts or ends inside a word indexes other characters than the page lays out.
    auto inWord = [&](int64_t k) {
      return k > 0 && k < count && text::isWordCharacter(chars[size_t(k - 1)]) &&
             text::isWordCharacter(chars[size_t(k)]);
    };
    // `from` may be negative or past the end here. It is clamped for the quotation because
    // substr() throws when it starts beyond the text; at the end itself it gives an empty string.
    if (inWord(from) || inWord(to))
      report.add(path, where + ": the characters " + std::to_string(from) + ".." + std::to_string(to) +
                           " start or end inside a word (\"" +
                           text::toUtf8(chars.substr(size_t(std::clamp<int64_t>(from, 0, count)), 24)) +
                           "\")");
    // Only the part of the span that lies in the text is marked.
    for (int64_t k = std::max<int64_t>(from, 0); k < std::min<int64_t>(to, count); ++k)
      covered[size_t(k)] = true;
    // Word timings are optional. checkWords() gets the clamped range, so the runs it cuts out
    // never reach beyond the text.
    if (s.contains("words"))
      checkWords(path, where, s["words"], start, end, int(std::clamp<int64_t>(from, 0, count)),
                 int(std::clamp<int64_t>(to, 0, count)), chars, report);
    prevEnd = std::max(prevEnd, end);
    prevTo = int(std::max<int64_t>(prevTo, to));
  }
  // Spaces and punctuation may lie outside the spans; a letter or digit may not. One report, at
  // the first such character, stands for all of them.
  for (int k = 0; k < count; ++k) {
    if (!covered[size_t(k)] && text::isWordCharacter(chars[size_t(k)])) {
      std::u32string around(chars.substr(size_t(k), 24));
      report.add(path, "character " + std::to_string(k) + " (\"" + text::toUtf8(around) +
                           "\") is in no sentence span: a sentence is never highlighted");
      break;
    }
  }
}

// The sound words the pipeline placed as sounds in a narration it made (voice.json's "soundWords") against
// the sound words of the story text (its bubbles of head -1): one fewer is a sound word the voice reads as a
// word.
void checkSoundWords(const Pack& pack, int assetId, const Json& voice, Report& report) {
  // JSON object keys are strings, hence the number as text. A story that the voice document
  // doesn't list is passed over without a report.
  const std::string key = std::to_string(assetId);
  if (!voice.contains("stories") || !voice["stories"].is_object() || !voice["stories"].contains(key)) return;
  const Json& made = voice["stories"][key];
  auto story = readDocument(pack, core::paths::story(assetId));
  if (!story || !story->is_object() || !story->contains("words") || !(*story)["words"].is_array())
    return;  // reported with the story
  int inText = 0;
  for (const Json& w : (*story)["words"])
    if (w.is_object() && w.contains("head") && w["head"].is_number_integer() &&
        w["head"].get<int64_t>() == -1)
      ++inText;
  if (!made.is_object() || !made.contains("soundWords") || !made["soundWords"].is_number_integer()) {
    report.add(kVoicePath, "story " + key + ": does not say how many sound words its narration places");
    return;
  }
  int64_t placed = made["soundWords"].get<int64_t>();
  // A difference either way is reported, but only too few gets the explanation: with 2 placed and
  // 3 in the text, one is read aloud as a word.
  if (placed != inText)
    report.add(kVoicePath, "story " + key + ": its narration places " + std::to_string(placed) +
                               " sound words as sounds, its text has " + std::to_string(inText) +
                               (placed < inText ? " (the others are read aloud as words)" : ""));
}

}  // namespace

void checkTimings(const Pack& pack, const core::Titles& titles, Report& report) {
  auto lengths = readDocument(pack, "sounds/histoires/lengths.json");
  // Points into `lengths`, which therefore has to live as long as the loop below.
  const Json* made = lengths && lengths->is_object() ? &*lengths : nullptr;
  auto voice = readDocument(pack, kVoicePath);
  std::set<int> seen;
  for (const core::Title& t : titles.titres) {
    if (!seen.insert(t.assetid).second) continue;
    // A story listed in lengths.json must have timings. Without that document none is required,
    // and the sound word counts are not checked either.
    bool required = made && made->contains(std::to_string(t.assetid));
    checkTiming(pack, t.assetid, required, made, report);
    if (required && voice && voice->is_object()) checkSoundWords(pack, t.assetid, *voice, report);
  }
}

// An empty result covers a missing document and one without a voice name alike; nothing is
// reported.
std::string narrationVoice(const Pack& pack) {
  auto doc = readDocument(pack, kVoicePath);
  if (!doc || !doc->is_object() || !doc->contains("voice") || !(*doc)["voice"].is_string()) return "";
  return (*doc)["voice"].get<std::string>();
}

// Lists the spans as they stand, without judging them, so the times can be compared with the sound
// by ear. On failure it returns an empty string and sets `error`; if both documents are unusable,
// the story is the one named.
std::string storyWords(const Pack& pack, int assetId, std::string& error) {
  const std::string path = core::paths::storyTiming(assetId);
  auto doc = readDocument(pack, path);
  auto story = readDocument(pack, core::paths::story(assetId));
  if (!story || !story->is_object() || !story->contains("texte") || !(*story)["texte"].is_string()) {
    error = core::paths::story(assetId) + ": missing or not a story";
    return "";
  }
  if (!doc || !doc->is_array()) {
    error = path + ": missing or not a JSON array of sentence spans";
    return "";
  }
  std::u32string chars = text::parseRichText((*story)["texte"].get<std::string>(), {}).characters;
  // A missing limit counts as 0. Clamping `from` first and then `to` to at least `from` keeps the
  // length from going negative, so a reversed span gives an empty piece.
  auto piece = [&](const Json& s) {
    int64_t from = s.value("from", int64_t(0)), to = s.value("to", int64_t(0));
    from = std::clamp<int64_t>(from, 0, int64_t(chars.size()));
    to = std::clamp<int64_t>(to, from, int64_t(chars.size()));
    std::string out = text::toUtf8(chars.substr(size_t(from), size_t(to - from)));
    // Keeps each span on one line of the listing. Replacing bytes is enough, since a line feed
    // byte is never part of a longer UTF-8 sequence.
    std::replace(out.begin(), out.end(), '\n', ' ');
    return out;
  };
  // A missing time is listed as -1.000, which no real time can be mistaken for.
  auto time = [](const Json& s, const char* k) {
    return s.contains(k) && s[k].is_number() ? s[k].get<double>() : -1;
  };
  std::string out = "story " + std::to_string(assetId) + ": " + core::paths::storyAudio(assetId) +
                    ", times in seconds of the narration\n";
  int words = 0;
  for (size_t i = 0; i < doc->size(); ++i) {
    const Json& s = (*doc)[i];
    if (!s.is_object()) continue;
    // Sentences are numbered from 1 here, while the reports of checkTiming() count from 0: its
    // "span 0" is "sentence 1".
    out += "sentence " + std::to_string(i + 1) + "  " + num(time(s, "start")) + " " + num(time(s, "end")) +
           "  " + piece(s) + "\n";
    if (!s.contains("words") || !s["words"].is_array()) {
      out += "  (no word timings)\n";
      continue;
    }
    for (const Json& w : s["words"]) {
      if (!w.is_object()) continue;
      out += "  " + num(time(w, "start")) + " " + num(time(w, "end")) + "  " + piece(w) + "\n";
      ++words;
    }
  }
  out += std::to_string(doc->size()) + " sentences, " + std::to_string(words) + " timed words\n";
  return out;
}

}  // namespace sw::content
