// The calendar date of the device, for records that keep the day something happened; a deterministic run (and
// every test) fixes it so that runs stay identical.
#pragma once
#include <optional>
#include <string>

namespace sw::calendar {

struct Date {
  int year = 0;
  int month = 0;
  int day = 0;
  bool operator==(const Date&) const = default;
};

// Today in the device's local time, or the fixed date when one is set.
Date today();
// A fixed date replaces the device's clock until it is cleared with none.
void setFixedToday(std::optional<Date> date);

// "YYYY-MM-DD" with a real day of the Gregorian calendar, or none.
std::optional<Date> parseIsoDate(const std::string& text);
std::string isoText(const Date& date);

}  // namespace sw::calendar
