/*
 * Converts repetition rules in two directions that do not mirror each other. recurrenceRule reads
 * a request's JSON object into a rule and fills in frequency, interval, one kind of end and
 * weekdays. rruleText writes a rule as text and also covers month days, months, weeks, year days,
 * positions and the first weekday, which that reader does not set. Both use the same weekday
 * table, and icsUTC and icsDay supply the two forms of UNTIL.
 */
#include "calendar/recurrence.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "bridge/dates.h"
#include "bridge/helper_error.h"

namespace mirl {
namespace {

// In EventKit's order: SU is weekday 1, SA weekday 7.
constexpr std::array<const char*, 7> weekdayCodes{"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

const char* frequencyWord(Frequency frequency) {
  switch (frequency) {
    case Frequency::weekly: return "WEEKLY";
    case Frequency::monthly: return "MONTHLY";
    case Frequency::yearly: return "YEARLY";
    case Frequency::daily: break;
  }
  return "DAILY";
}

// Matches the lower-case words exactly, so "Weekly" is refused by recurrenceRule.
std::optional<Frequency> frequencyFrom(const std::string& word) {
  if (word == "daily") return Frequency::daily;
  if (word == "weekly") return Frequency::weekly;
  if (word == "monthly") return Frequency::monthly;
  if (word == "yearly") return Frequency::yearly;
  return std::nullopt;
}

// An integer member, or absent when the value is missing or not a whole JSON number.
std::optional<std::int64_t> wholeNumber(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_number_float()) {
    const double value = it->get<double>();
    // Accepts 2.0 but not 2.5. The bound keeps the cast defined, as a double beyond the range of
    // int64 cannot be converted.
    if (std::trunc(value) == value && std::fabs(value) < 1e15) return static_cast<std::int64_t>(value);
  }
  return std::nullopt;
}

std::optional<std::vector<std::string>> stringArray(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_array()) return std::nullopt;
  std::vector<std::string> values;
  for (const Json& element : *it) {
    if (!element.is_string()) return std::nullopt;
    values.push_back(element.get<std::string>());
  }
  return values;
}

// A missing, non-string or empty value means no end date, while text that does not parse throws.
// "2024-12-31" has ten characters, so it counts as a bare day and gives 23:59:59 local time on the
// 31st.
std::optional<Instant> untilFrom(const Json& object) {
  const auto it = object.find("until");
  if (it == object.end() || !it->is_string() || it->get<std::string>().empty()) return std::nullopt;
  const std::string text = it->get<std::string>();
  const auto parsed = parseDate(text);
  if (!parsed) throw invalidArgs("recurrence.until must be an ISO 8601 date, got " + text);
  // A bare day runs through its last second.
  if (text.size() == 10) return addLocalDays(*parsed, 1) - std::chrono::seconds(1);
  return parsed;
}

// Takes a code in any letter case: "we" becomes "WE", is found at index 3 and gives weekday 4.
// Week 0 means no ordinal, and a code with one, such as "2MO", is refused.
RecurrenceDay dayFrom(const std::string& element) {
  std::string code = element;
  std::transform(code.begin(), code.end(), code.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  for (std::size_t i = 0; i < weekdayCodes.size(); ++i) {
    if (code == weekdayCodes[i]) return RecurrenceDay{static_cast<int>(i) + 1, 0};
  }
  throw invalidArgs("recurrence.days_of_week takes MO TU WE TH FR SA SU, got " + element);
}

std::string joined(const std::vector<int>& values) {
  std::string text;
  for (const int v : values) {
    if (!text.empty()) text += ',';
    text += std::to_string(v);
  }
  return text;
}

// Weekday 2 gives "MO" with week 0 and "-1MO" with week -1. A weekday outside 1 to 7 is written as
// MO, so the table is never read out of bounds.
std::string dayText(const RecurrenceDay& day) {
  std::string text = day.week != 0 ? std::to_string(day.week) : std::string();
  const bool known = day.weekday >= 1 && day.weekday <= 7;
  return text + (known ? weekdayCodes[static_cast<std::size_t>(day.weekday - 1)] : "MO");
}

}  // namespace

std::optional<RecurrenceRule> recurrenceRule(const Json& object) {
  const auto frequencyIt = object.find("frequency");
  if (frequencyIt == object.end() || !frequencyIt->is_string()) {
    throw invalidArgs("recurrence.frequency is required (daily / weekly / monthly / yearly, or none to remove)");
  }
  const std::string word = frequencyIt->get<std::string>();
  // Decided before the other keys are read, so nothing else in the object is checked when the
  // repetition is being removed.
  if (word == "none") return std::nullopt;
  const auto frequency = frequencyFrom(word);
  if (!frequency) {
    throw invalidArgs("recurrence.frequency must be daily / weekly / monthly / yearly / none, got " + word);
  }
  RecurrenceRule rule;
  rule.frequency = *frequency;
  if (const auto interval = wholeNumber(object, "interval")) {
    if (*interval < 1 || *interval > 999) throw invalidArgs("recurrence.interval must be 1–999");
    rule.interval = static_cast<int>(*interval);
  }
  rule.until = untilFrom(object);
  // An end date wins over a count, which is then not even read. The rule so carries at most one of
  // them, as RRULE allows only one.
  if (!rule.until) {
    if (const auto count = wholeNumber(object, "count")) {
      if (*count < 1) throw invalidArgs("recurrence.count must be ≥ 1");
      // Capped before the cast so that a huge count cannot overflow int.
      rule.count = static_cast<int>(std::min<std::int64_t>(*count, 1'000'000'000));
    }
  }
  if (const auto days = stringArray(object, "days_of_week")) {
    for (const std::string& element : *days) rule.daysOfWeek.push_back(dayFrom(element));
  }
  return rule;
}

// A weekly rule with interval 2, count 10 and weekdays 2 and 4 gives
// "FREQ=WEEKLY;INTERVAL=2;COUNT=10;BYDAY=MO,WE". An interval of 1 is left out because it is
// RRULE's default.
std::string rruleText(const RecurrenceRule& rule, bool dateOnly) {
  std::string text = std::string("FREQ=") + frequencyWord(rule.frequency);
  if (rule.interval >= 2) text += ";INTERVAL=" + std::to_string(rule.interval);
  if (rule.until) {
    text += ";UNTIL=" + (dateOnly ? icsDay(*rule.until) : icsUTC(*rule.until));
  } else if (rule.count >= 1) {
    text += ";COUNT=" + std::to_string(rule.count);
  }
  if (!rule.daysOfWeek.empty()) {
    text += ";BYDAY=";
    for (std::size_t i = 0; i < rule.daysOfWeek.size(); ++i) {
      if (i > 0) text += ',';
      text += dayText(rule.daysOfWeek[i]);
    }
  }
  // The pairs point into rule rather than copying its lists; empty lists add nothing to the text.
  const std::pair<const char*, const std::vector<int>*> lists[] = {
      {"BYMONTHDAY", &rule.daysOfMonth}, {"BYMONTH", &rule.monthsOfYear},
      {"BYWEEKNO", &rule.weeksOfYear},   {"BYYEARDAY", &rule.daysOfYear},
      {"BYSETPOS", &rule.setPositions}};
  for (const auto& [name, values] : lists) {
    if (!values->empty()) text += std::string(";") + name + "=" + joined(*values);
  }
  // Monday, weekday 2, is RRULE's default week start and is left out, as is a value outside 1 to
  // 7. Weekday 1 gives ";WKST=SU".
  if (rule.firstDayOfWeek >= 1 && rule.firstDayOfWeek <= 7 && rule.firstDayOfWeek != 2) {
    text += std::string(";WKST=") + weekdayCodes[static_cast<std::size_t>(rule.firstDayOfWeek - 1)];
  }
  return text;
}

std::string icsUTC(Instant instant) {
  // Rounding down rather than towards zero keeps instants before 1970 on the right day: half a
  // second before the epoch becomes 23:59:59 on 31 December 1969. It also keeps seconds - day from
  // going negative.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(instant);
  const auto day = std::chrono::floor<std::chrono::days>(seconds);
  const std::chrono::year_month_day date(day);
  const std::chrono::hh_mm_ss time(seconds - day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02u%02uT%02d%02d%02lldZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<long long>(time.seconds().count()));
  return text;
}

std::string icsDay(Instant instant) {
  // Uses the local day because an all-day end belongs to the local calendar. For 23:59:59 on 31
  // December west of Greenwich, the UTC day would already be 1 January.
  const CivilTime day = toLocal(instant).civil;
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", day.year, day.month, day.day);
  return text;
}

}  // namespace mirl
