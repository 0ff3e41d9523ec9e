/*
 * Supplies the current date and converts dates to and from ISO text. today and setFixedToday share
 * one optional date under a mutex; while it is set, today returns it without reading the clock.
 */
#include "platform/engine/calendar.h"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace sw::calendar {
namespace {
std::mutex mutex;
std::optional<Date> fixed;

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysIn(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leapYear(year) ? 29 : days[month - 1];
}
}  // namespace

Date today() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (fixed) return *fixed;
  }
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

void setFixedToday(std::optional<Date> date) {
  std::lock_guard<std::mutex> lock(mutex);
  fixed = date;
}

std::optional<Date> parseIsoDate(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  // Only digits may reach std::stoi below, which would otherwise accept a sign or throw on
  // letters.
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  Date d{std::stoi(text.substr(0, 4)), std::stoi(text.substr(5, 2)), std::stoi(text.substr(8, 2))};
  // The month range is tested before daysIn, which indexes its table with month - 1. "2023-02-29"
  // fails here because daysIn gives 28.
  if (d.year < 1 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > daysIn(d.year, d.month))
    return std::nullopt;
  return d;
}

std::string isoText(const Date& date) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", date.year, date.month, date.day);
  return buf;
}

}  // namespace sw::calendar
