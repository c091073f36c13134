/*
 * Converts between the text of vCard dates and PartialDate, and formats timestamps. Reading goes
 * from dateOf, which applies the property's parameters, to parseDateValue, which picks a layout by
 * length and leaves the month and day to monthDay. Writing goes through dateText, whose output in
 * either form parseDateValue can read back for years of up to four digits.
 */
#include "platform/linux/address_book/vcard/dates.h"

#include <cstdio>
#include <ctime>

namespace mirl::vcard {

namespace {

// The decimal number of exactly `text`, all ASCII digits; absent otherwise.
std::optional<int> digits(std::string_view text) {
  // Four digits at most keeps the value within 9999, so the sum cannot overflow; signs and spaces
  // fail the digit test below.
  if (text.empty() || text.size() > 4) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// "MM-DD" or "MMDD".
std::optional<PartialDate> monthDay(std::string_view text) {
  std::string_view month, day;
  if (text.size() == 5 && text[2] == '-') {
    month = text.substr(0, 2);
    day = text.substr(3, 2);
  } else if (text.size() == 4) {
    month = text.substr(0, 2);
    day = text.substr(2, 2);
  } else {
    return std::nullopt;
  }
  auto m = digits(month), d = digits(day);
  if (!m || !d || *m < 1 || *m > 12 || *d < 1 || *d > 31) return std::nullopt;
  return PartialDate{std::nullopt, *m, *d};
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<PartialDate> parseDateValue(std::string_view text) {
  text = trimmed(text);
  // The time is cut before any length is tested, so "19900501T120000Z" counts as 8 characters.
  if (auto t = text.find_first_of("Tt"); t != std::string_view::npos) text = text.substr(0, t);
  if (text.starts_with("--")) return monthDay(text.substr(2));
  std::optional<int> year;
  std::optional<PartialDate> rest;
  // "1990-05-01" splits into "1990" and "05-01"; a mix such as "1990-0501" has 9 characters and
  // fits neither branch.
  if (text.size() == 10 && text[4] == '-') {
    year = digits(text.substr(0, 4));
    rest = monthDay(text.substr(5));
  } else if (text.size() == 8) {
    year = digits(text.substr(0, 4));
    rest = monthDay(text.substr(4));
  }
  if (!year || !rest) return std::nullopt;
  // monthDay leaves the year empty, so it is filled in here.
  rest->year = year;
  return rest;
}

std::optional<PartialDate> dateOf(const Property& property) {
  auto valueType = property.param("VALUE");
  if (valueType && sameName(*valueType, "text")) return std::nullopt;
  auto date = parseDateValue(property.value);
  auto omitted = property.param("X-APPLE-OMIT-YEAR");
  // The year is dropped only when it equals the parameter: with 1604 there, 1604-05-01 loses its
  // year but 1990-05-01 keeps it. The comparison is textual, without leading zeros.
  if (date && date->year && omitted && std::to_string(*date->year) == *omitted) date->year.reset();
  return date;
}

DateForm dateFormOf(const Card& card) { return card.isVersion4() ? DateForm::basic : DateForm::extended; }

std::string dateText(const PartialDate& date, DateForm form) {
  const bool basic = form == DateForm::basic;
  char text[32];
  // Zero padding keeps the widths the parser relies on: May 1 without a year becomes "--05-01" or
  // "--0501".
  if (date.year)
    std::snprintf(text, sizeof text, basic ? "%04d%02d%02d" : "%04d-%02d-%02d", *date.year, date.month, date.day);
  else
    std::snprintf(text, sizeof text, basic ? "--%02d%02d" : "--%02d-%02d", date.month, date.day);
  return text;
}

Property dateProperty(std::string_view name, const PartialDate& date, DateForm form) {
  return Property{.group = {}, .name = upperAscii(name), .params = {}, .value = dateText(date, form)};
}

std::string timestampText(std::chrono::system_clock::time_point when, DateForm form) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
  // The Z in both formats is a literal, so the fields must be broken down as UTC, not local time.
  // gmtime_r fills the caller's struct instead of a shared static one.
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, form == DateForm::basic ? "%Y%m%dT%H%M%SZ" : "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace mirl::vcard
