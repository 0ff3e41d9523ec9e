/*
 * Keeps the date of a story's first finish and combines those dates with the read list for
 * display. The record is a JSON array whose order carries meaning: new stories are appended, and
 * the newest-first listing walks it backwards instead of comparing dates. Noting a story loads the
 * whole record, adds to it in memory and replaces the file. A story absent from the read list is
 * left out of the listing even when it has a date.
 */
#include "core/read_dates.h"

#include <algorithm>

#include "core/persisted_records.h"
#include "core/saved_data.h"
#include "core/shared_object.h"
#include "platform/engine/log.h"
#include "platform/json/json.h"
#include "platform/storage/storage.h"

namespace sw::core {
namespace {

std::string toJson(const std::vector<ReadDate>& dates) {
  Json doc = Json::object();
  doc["version"] = 1;
  Json list = Json::array();
  for (const ReadDate& d : dates) {
    Json e = Json::object();
    e["story"] = d.assetId;
    e["date"] = calendar::isoText(d.date);
    list.push_back(e);
  }
  doc["firstFinished"] = list;
  return doc.dump(1) + "\n";
}

bool fromJson(const std::string& text, std::vector<ReadDate>& out, std::string& problem) {
  Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("firstFinished") ||
      !doc["firstFinished"].is_array()) {
    problem = "is not a dates record";
    return false;
  }
  std::vector<ReadDate> dates;
  for (const Json& e : doc["firstFinished"]) {
    if (!e.is_object() || !e.contains("story") || !e["story"].is_number_integer() || !e.contains("date") ||
        !e["date"].is_string()) {
      problem = "has an entry without a story and a date";
      return false;
    }
    auto date = calendar::parseIsoDate(e["date"].get<std::string>());
    int64_t id = e["story"].get<int64_t>();
    // The bounds are checked on the 64-bit value before it is narrowed to int; one bad entry
    // refuses the whole record.
    if (!date || id < 0 || id > 1000000) {
      problem = "has an entry with a wrong story or date";
      return false;
    }
    dates.push_back({int(id), *date});
  }
  out = std::move(dates);
  return true;
}

bool writeDates(const std::vector<ReadDate>& dates) {
  if (storage::writeFileAtomic(readDatesPath(), toJson(dates))) return true;
  log::error("records: cannot write ", readDatesPath());
  return false;
}

}  // namespace

std::string readDatesPath() { return storage::persistentDataPath() + "/" + kReadDatesFile; }

std::vector<ReadDate> loadReadDates() {
  std::string path = readDatesPath();
  if (!storage::exists(path)) return {};
  std::optional<std::string> text = storage::readFile(path);
  std::vector<ReadDate> dates;
  std::string problem = "cannot be read";
  if (text && fromJson(*text, dates, problem)) return dates;
  std::string aside = damagedCopyPath(path);
  // Only a file that was read and found damaged is moved; one that could not be read stays in
  // place. After a move the next load finds the path free, so the warning is not repeated.
  if (text && storage::renameFile(path, aside))
    log::warn("records: ", path, " ", problem, "; kept it as ", aside, " and started without dates");
  else
    log::warn("records: ", path, " ", problem, "; showing the stories without dates");
  return {};
}

bool noteStoryFinished(int assetId) {
  std::vector<ReadDate> dates = loadReadDates();
  // A story finished again keeps its first date, and nothing is written.
  for (const ReadDate& d : dates)
    if (d.assetId == assetId) return true;
  dates.push_back({assetId, calendar::today()});
  return writeDates(dates);
}

bool forgetStoriesRead() {
  // Under the records' lock, so that another copy's save cannot slip between the read and the write.
  bool listWritten = replaceReadList("");
  // Runs whether or not the list was written; joining the two calls with && would skip it after a
  // failure.
  bool datesWritten = writeDates({});
  log::info("forgot the stories read");
  return listWritten && datesWritten;
}

std::vector<ReadStory> storiesReadNewestFirst(const std::string& readList,
                                              const std::vector<ReadDate>& dates) {
  std::vector<int> ids;
  size_t start = 0;
  while (start <= readList.size()) {
    size_t comma = readList.find(',', start);
    std::string entry =
        readList.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    // Seven digits at most keeps the value, up to 9999999, within int, so std::stoi cannot throw.
    // Repeats are compared as numbers: "7" and "07" are one story.
    if (!entry.empty() && entry.size() < 8 && std::all_of(entry.begin(), entry.end(), ::isdigit)) {
      int id = std::stoi(entry);
      if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  std::vector<ReadStory> out;
  // With the list "3,7,12," and dates stored for 7 then 3, this loop gives 3, 7 and the next one
  // adds 12 without a date. Should the record hold a story twice, its later entry wins.
  for (auto it = dates.rbegin(); it != dates.rend(); ++it) {
    bool listed = std::find(ids.begin(), ids.end(), it->assetId) != ids.end();
    bool shown =
        std::any_of(out.begin(), out.end(), [&](const ReadStory& s) { return s.assetId == it->assetId; });
    if (listed && !shown) out.push_back({it->assetId, it->date});
  }
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
    bool shown = std::any_of(out.begin(), out.end(), [&](const ReadStory& s) { return s.assetId == *it; });
    if (!shown) out.push_back({*it, std::nullopt});
  }
  return out;
}

std::string frenchDate(const calendar::Date& date) {
  static const char* months[] = {"janvier", "février", "mars",      "avril",   "mai",      "juin",
                                 "juillet", "août",    "septembre", "octobre", "novembre", "décembre"};
  // A month outside 1 to 12 would index past the table, so such a date falls back to ISO text.
  if (date.month < 1 || date.month > 12) return calendar::isoText(date);
  std::string day = date.day == 1 ? "1er" : std::to_string(date.day);
  return day + "\u00a0" + months[date.month - 1] + " " + std::to_string(date.year);
}

}  // namespace sw::core
