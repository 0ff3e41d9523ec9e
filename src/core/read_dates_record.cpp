// The reader of the dates record's text, apart from the files around it (the fuzzer takes it alone).
#include <algorithm>

#include "core/read_dates.h"
#include "platform/json/json.h"

namespace sw::core {
namespace {

bool before(const calendar::Date& a, const calendar::Date& b) {
  return a.year != b.year ? a.year < b.year : a.month != b.month ? a.month < b.month : a.day < b.day;
}

}  // namespace

bool parseReadDates(const std::string& text, std::vector<ReadDate>& out, std::string& problem, int& skipped) {
  // Without a parser callback: linear in the text, which is bounded by kMaxReadDatesBytes.
  const Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("firstFinished") ||
      !doc["firstFinished"].is_array()) {
    problem = "is not a dates record";
    return false;
  }
  if (!doc.contains("version") || !doc["version"].is_number_integer() ||
      doc["version"].get<int64_t>() != kReadDatesVersion) {
    problem = "is not a dates record of version " + std::to_string(kReadDatesVersion);
    return false;
  }
  std::vector<ReadDate> dates;
  for (const Json& e : doc["firstFinished"]) {
    std::optional<calendar::Date> date;
    int64_t id = -1;
    if (e.is_object() && e.contains("story") && e["story"].is_number_integer() && e.contains("date") &&
        e["date"].is_string()) {
      date = calendar::parseIsoDate(e["date"].get<std::string>());
      id = e["story"].get<int64_t>();
    }
    if (!date || id < 0 || id > 1000000 || before(*date, kFirstReadDate) || before(kLastReadDate, *date)) {
      ++skipped;
      continue;
    }
    bool repeat = std::any_of(dates.begin(), dates.end(), [&](const ReadDate& d) { return d.assetId == id; });
    if (!repeat) dates.push_back({int(id), *date});
  }
  out = std::move(dates);
  return true;
}

}  // namespace sw::core
