/*
 * Keeps the day each story was first finished in a JSON record beside the read list, and joins the
 * two for display. A finish adds its date to a queue in memory; the read list's save later merges
 * that queue into the record while it holds the records' lock, and empties it once nothing is left
 * to write. Forgetting clears the queue, then the dates, then the list. For display, the list
 * decides which stories appear and the record's order decides how the dated ones are sorted.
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

// The array order carries meaning: entries go out oldest finish first, and storiesReadNewestFirst
// walks them backwards instead of comparing days. The version written here must equal
// kReadDatesVersion, or parseReadDates rejects the record on the next load.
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

// Replaces the whole record, so a caller passes every date to keep, not just the new ones.
bool writeDates(const std::vector<ReadDate>& dates, std::string* problem = nullptr) {
  return storage::writeFileAtomic(readDatesPath(), toJson(dates), problem);
}

// Dates of stories finished in this run that the record does not hold yet, in the order they were finished.
std::vector<ReadDate>& owed() {
  static std::vector<ReadDate> dates;
  return dates;
}

}  // namespace

std::string readDatesPath() { return storage::persistentDataPath() + "/" + kReadDatesFile; }

std::vector<ReadDate> loadReadDates() {
  std::string path = readDatesPath();
  storage::FileRead file = storage::readFileUpTo(path, kMaxReadDatesBytes);
  if (file.problem == storage::ReadProblem::Missing) return {};
  std::vector<ReadDate> dates;
  // Default wording for a failed read; parseReadDates overwrites it when the bytes arrive but are
  // no valid record.
  std::string problem = "cannot be read (" + file.detail + ")";
  int skipped = 0;
  if (file.problem == storage::ReadProblem::TooLarge)
    problem = "is damaged (" + file.detail + ", more than a dates record holds)";
  if (file.bytes && parseReadDates(*file.bytes, dates, problem, skipped)) {
    if (skipped > 0)
      log::warn("records: ", path, " has ", skipped, skipped == 1 ? " damaged entry" : " damaged entries",
                "; showing the other dates");
    return dates;
  }
  // Unreadable now (no permission, an I/O error): left where it is, the stories show without dates.
  const bool damaged = file.bytes || file.problem == storage::ReadProblem::TooLarge ||
                       file.problem == storage::ReadProblem::NotAFile;
  std::string aside = damagedCopyPath(path);
  if (damaged && storage::renameFile(path, aside))
    log::warn("records: ", path, " ", problem, "; kept it as ", aside, " and started without dates");
  else
    log::warn("records: ", path, " ", problem, "; showing the stories without dates");
  return {};
}

// Compares with the queue alone, without touching the disk; a date the record already holds wins
// later, in saveOwedDatesLocked.
void noteStoryFinished(int assetId) {
  auto& pending = owed();
  if (std::none_of(pending.begin(), pending.end(), [&](const ReadDate& d) { return d.assetId == assetId; }))
    pending.push_back({assetId, calendar::today()});
}

bool datesOwed() { return !owed().empty(); }
void resetOwedDates() { owed().clear(); }

bool saveOwedDatesLocked() {
  auto& pending = owed();
  if (pending.empty()) return true;
  try {
    std::vector<ReadDate> dates = loadReadDates();
    // Dates are only ever appended below, so an equal size means nothing new and the write is
    // skipped. With 3 and 7 stored and 7 and 9 owed, 9 is added and the size goes from 2 to 3.
    const size_t before = dates.size();
    for (const ReadDate& d : pending)
      if (std::none_of(dates.begin(), dates.end(), [&](const ReadDate& s) { return s.assetId == d.assetId; }))
        dates.push_back(d);
    std::string problem;
    if (dates.size() != before && !writeDates(dates, &problem)) {
      log::warn("records: cannot save the dates to ", readDatesPath(), " (", problem, "); they stay owed");
      return false;
    }
  } catch (const std::exception& e) {
    // Out of memory or the like: the list is saved all the same, the dates are tried again with it.
    log::warn("records: cannot save the dates to ", readDatesPath(), " (", e.what(), "); they stay owed");
    return false;
  }
  // Reached only after a successful write or when the record already had every owed date; clearing
  // sooner would lose dates on a failure.
  pending.clear();
  return true;
}

bool forgetStoriesRead() {
  // A date left in the queue would be written back by the next save, for a story just forgotten.
  owed().clear();
  // The dates first: a stop between the two files leaves stories without dates, never a date of a story the
  // list no longer holds (which reading it again would show).
  bool datesEmptied = false;
  bool listWritten = replaceReadList("", [&] {
    std::string problem;
    datesEmptied = writeDates({}, &problem);
    if (!datesEmptied) log::warn("records: cannot empty the dates in ", readDatesPath(), " (", problem, ")");
    return datesEmptied;
  });
  log::info("forgot the stories read");
  return listWritten && datesEmptied;
}

// With the list "3,7,9," and dates stored for 7 then 3, the result is 3, 7, then 9 without a date.
// A date whose story is not in the list is dropped.
std::vector<ReadStory> storiesReadNewestFirst(const std::string& readList,
                                              const std::vector<ReadDate>& dates) {
  std::vector<int> ids;
  size_t start = 0;
  while (start <= readList.size()) {
    size_t comma = readList.find(',', start);
    std::string entry =
        readList.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    // At most seven digits, so the largest value, 9999999, fits an int and std::stoi cannot
    // overflow.
    if (!entry.empty() && entry.size() < 8 && std::all_of(entry.begin(), entry.end(), ::isdigit)) {
      int id = std::stoi(entry);
      if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  std::vector<ReadStory> out;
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
  // Keeps the index below within the twelve names: month 12 reads months[11].
  if (date.month < 1 || date.month > 12) return calendar::isoText(date);
  std::string day = date.day == 1 ? "1er" : std::to_string(date.day);
  // The no-break space keeps the day and month on one line when the text wraps.
  return day + "\u00a0" + months[date.month - 1] + " " + std::to_string(date.year);
}

}  // namespace sw::core
