// The day each story was first finished, kept in "readDates.json" beside "playerInfo.dat" (which keeps its
// own format and only the list): what the parents' corner shows next to each story read.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/calendar.h"

namespace sw::core {

inline constexpr const char* kReadDatesFile = "readDates.json";

struct ReadDate {
  int assetId = 0;
  calendar::Date date;
  bool operator==(const ReadDate&) const = default;
};

std::string readDatesPath();

// The stored dates in the order the stories were first finished; a missing file reads as none, a damaged one
// is kept aside (as a damaged read list is) with one warning and reads as none.
std::vector<ReadDate> loadReadDates();

// Records today for a story finished now unless it already has a date; false when the record could not be
// written.
bool noteStoryFinished(int assetId);

// The parents' "forget the stories read": empties the shared list, "playerInfo.dat" and the dates, in that
// order (a story left with a date but not in the list is never shown). False when a file could not be
// written.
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
