/*
 * Turns the text of a title list into bounded records, finds a title by character ids and composes
 * asset paths. readTitles checks the byte size before it parses, and the counts and lengths once
 * the record reader has filled the list. A problem travels as a text that names the first thing
 * found, with an empty text for none. Going beyond a limit empties the list, while a wrong field
 * type is only logged.
 */
#include "core/content_records.h"

#include <cmath>
#include <limits>

#include "platform/engine/log.h"
#include "platform/json/json.h"

namespace sw::core {

std::string storyBeyondLimits(const Histoire& story) {
  auto over = [](size_t n, size_t most, const char* what) {
    return n > most ? std::to_string(n) + " " + what + ", more than " + std::to_string(most) : std::string();
  };
  // The order decides which problem is named: a story with 201 words and 101 bubbles gives "201
  // words, more than 200". Exactly 200 words still pass.
  for (std::string problem : {over(story.words.size(), kMaxStoryWords, "words"),
                              over(story.bubbles.size(), kMaxStoryBubbles, "bubbles"),
                              over(story.texte.size(), kMaxStoryTextBytes, "bytes of text"),
                              over(story.titre.size(), kMaxStoryTitleBytes, "bytes of title")})
    if (!problem.empty()) return problem;
  return {};
}

std::string titlesBeyondLimits(const Titles& titles) {
  // The count is tested before the loop, so an oversized list is refused without a walk through
  // its titles.
  if (titles.titres.size() > kMaxTitles)
    return "titres: " + std::to_string(titles.titres.size()) + " titles, more than " +
           std::to_string(kMaxTitles);
  for (size_t i = 0; i < titles.titres.size(); ++i) {
    const Title& t = titles.titres[i];
    std::string where = "titres[" + std::to_string(i) + "].";
    if (t.id.size() > kMaxTitleIdBytes)
      return where + "id: " + std::to_string(t.id.size()) + " bytes, more than " +
             std::to_string(kMaxTitleIdBytes);
    if (t.text.size() > kMaxStoryTitleBytes)
      return where + "text: " + std::to_string(t.text.size()) + " bytes, more than " +
             std::to_string(kMaxStoryTitleBytes);
  }
  return {};
}

namespace {

const char* typeName(const Json& v) {
  if (v.is_string()) return "a text";
  if (v.is_boolean()) return "a boolean";
  if (v.is_null()) return "null";
  if (v.is_array()) return "an array";
  if (v.is_object()) return "an object";
  return "a number";
}

// The record reader reads any number within the range of an int (a fraction is cut off); others keep the
// initial value.
bool fitsAnInt(const Json& v) {
  // Unsigned values are tested first because they count as integers too. Read as int64_t,
  // 18446744073709551615 would become -1 and pass the range test below.
  if (v.is_number_unsigned()) return v.get<uint64_t>() <= uint64_t(std::numeric_limits<int>::max());
  if (v.is_number_integer()) {
    int64_t x = v.get<int64_t>();
    return x >= std::numeric_limits<int>::min() && x <= std::numeric_limits<int>::max();
  }
  double d = v.get<double>();
  // The range is applied before the fraction is cut: 3.9 passes, but 2147483647.5 is refused.
  return std::isfinite(d) && d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max();
}

std::string wrongTypeIn(const Json& doc) {
  // A missing list is not a wrong type. The contains test must also come first, because [] on a
  // const document needs the key to exist.
  if (!doc.is_object() || !doc.contains("titres")) return {};
  const Json& list = doc["titres"];
  if (!list.is_array()) return std::string("titres is ") + typeName(list) + ", not an array";
  for (size_t i = 0; i < list.size(); ++i) {
    const Json& t = list[i];
    std::string where = "titres[" + std::to_string(i) + "]";
    if (!t.is_object()) return where + " is " + typeName(t) + ", not an object";
    for (const char* key : {"id", "text"})
      if (t.contains(key) && !t[key].is_string())
        return where + "." + key + " is " + typeName(t[key]) + ", not a text";
    if (t.contains("assetid")) {
      const Json& v = t["assetid"];
      if (!v.is_number()) return where + ".assetid is " + typeName(v) + ", not a number";
      if (!fitsAnInt(v)) return where + ".assetid is " + excerpt(v, 40) + ", out of range";
    }
  }
  return {};
}

}  // namespace

std::string titlesWrongType(std::string_view json) {
  // Text that does not parse gives an empty result too, so empty alone does not show that the list
  // can be read.
  auto doc = parseJson(json, paths::kTitles);
  return doc ? wrongTypeIn(*doc) : std::string();
}

bool readTitles(std::string_view json, Titles& titles, std::string_view what) {
  titles = Titles{};
  // The size is tested before parsing, so the cost of building a document is bounded; exactly
  // 1048576 bytes are still accepted.
  if (json.size() > kMaxTitleListBytes) {
    log::warn(what, ": ", json.size(), " bytes, more than the ", kMaxTitleListBytes,
              " a title list holds; the list is not read");
    return false;
  }
  auto doc = parseJson(json, what);
  if (!doc) return false;
  if (!doc->is_object()) {
    logNotAnObject(what);
    return false;
  }
  JsonRecordReader reader(recordNode(*doc));
  titles.readFields(reader);
  if (std::string problem = titlesBeyondLimits(titles); !problem.empty()) {
    log::warn(what, ": ", problem, "; the list is not read");
    // The reader has already filled the list by now, so it is emptied again to keep the promise
    // that a failure leaves no titles.
    titles = Titles{};
    return false;
  }
  // This looks at the document and not at the records, where an assetid of the wrong type and a
  // missing one are both 0.
  if (std::string problem = wrongTypeIn(*doc); !problem.empty())
    log::warn(what, ": ", problem, "; read as a missing field");
  return true;
}

// Current 3 and old 7 give "3_7" and "7_3", so the order in which the two characters were chosen
// does not matter. With one character the old id is ignored and the first key is "3".
TitleKeys titleKeys(bool twoCharacters, int currentCharacterId, int oldCharacterId) {
  if (twoCharacters) {
    return {std::to_string(currentCharacterId) + "_" + std::to_string(oldCharacterId),
            std::to_string(oldCharacterId) + "_" + std::to_string(currentCharacterId)};
  }
  return {std::to_string(currentCharacterId), ""};
}

// The order of the list decides, not that of the keys: if "7_3" stands before "3_7", it is
// returned for either order. The pointer refers into titles and is valid only while that list is
// neither changed nor destroyed.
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
// Goes through the text form, so both kinds of id lead to the same folder and ending.
std::string effect(int actionId) { return effect(std::to_string(actionId)); }
std::string characterPicture(int targetId) {
  return "textures/characters/" + std::to_string(targetId) + ".png";
}
std::string loaderPicture(int targetId) {
  return "textures/loadercharacters/" + std::to_string(targetId) + ".png";
}
// For 12 this gives "textures/12/12-{n}.json"; with 1 in place of {n} it equals atlas(12, 1), so
// the two must change together.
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
// An underscore separates the number here, where an atlas has a hyphen: 12 and 3 give
// "textures/12/12_3.png".
std::string frameSequence(int id, int k) {
  std::string i = std::to_string(id);
  return "textures/" + i + "/" + i + "_" + std::to_string(k) + ".png";
}
std::string targetPicture(int targetId) { return std::to_string(targetId) + ".jpg"; }
}  // namespace paths

}  // namespace sw::core
