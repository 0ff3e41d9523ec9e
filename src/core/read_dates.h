// The day each story was first finished, kept in "readDates.json" beside "playerInfo.dat" (which keeps its
// own format and only the list): what the parents' corner shows next to each story read.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/calendar.h"

namespace sw::core {

inline constexpr const char* kReadDatesFile = "readDates.json";
// The record's version; a record of another version is not this one's and is kept aside.
inline constexpr int kReadDatesVersion = 1;
// About 25,000 dates, hundreds of times the stories there are: a larger file is damaged and is not read.
inline constexpr uint64_t kMaxReadDatesBytes = 1 << 20;
// The days a first finish can have been: a date outside them is damaged and is not shown.
inline constexpr calendar::Date kFirstReadDate{2000, 1, 1};
inline constexpr calendar::Date kLastReadDate{2199, 12, 31};

struct ReadDate {
  int assetId = 0;
  calendar::Date date;
  bool operator==(const ReadDate&) const = default;
};

std::string readDatesPath();

// The stored dates in the order the stories were first finished, each story once with its first date. A
// missing file reads as none; a file that is not a dates record of this version (or is too large) is kept
// aside (as a damaged read list is) with one warning and reads as none; entries that are damaged (no story,
// a day outside kFirstReadDate..kLastReadDate) are passed over with one warning, the others kept.
std::vector<ReadDate> loadReadDates();

// The text of a dates record read as loadReadDates reads it: false, with the problem, when it is not a dates
// record of this version; damaged entries counted in `skipped` and passed over, repeats dropped.
bool parseReadDates(const std::string& text, std::vector<ReadDate>& out, std::string& problem, int& skipped);

// Counts today as the day a story finished now was first finished, unless it has a date already. Nothing is
// written here: the read list's next save (saveReadList, under the records' lock) writes the date beside the
// list, and a save that fails keeps it owed, as the list is.
void noteStoryFinished(int assetId);
// Whether a date is still owed to the record.
bool datesOwed();
// Forgets owed dates (tests, a new run).
void resetOwedDates();

// The read list's save calls this under the records' lock, after writing the list: adds the owed dates to the
// record. False, with one log line, when the record could not be written (the dates stay owed); never throws.
bool saveOwedDatesLocked();

// The parents' "forget the stories read": empties the shared list, then under the records' lock the dates,
// then "playerInfo.dat", so that at no step of it a date outlives its story in the list. False when a file
// could not be written (the list on disk is kept when the dates could not be emptied).
bool forgetStoriesRead();

// The stories of the read list, newest first: those with a date in the reverse order of their first finish,
// then those read before dates were kept, latest in the list first. Each id once; empty entries skipped.
struct ReadStory {
  int assetId = 0;
  std::optional<calendar::Date> date;
};
std::vector<ReadStory> storiesReadNewestFirst(const std::string& readList,
                                              const std::vector<ReadDate>& dates);

// "25 décembre 2026"; "1er mai 2026".
std::string frenchDate(const calendar::Date& date);

}  // namespace sw::core
