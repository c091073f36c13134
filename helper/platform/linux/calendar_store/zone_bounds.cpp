#include "platform/linux/calendar_store/zone_bounds.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

namespace mirl::ical {
namespace {

// libical expands no zone past this year.
constexpr long lastExpandedYear = 2582;
// Changes of the clocks a zone may expand to: real zones have a few hundred (one or two a year),
// and this many take a few megabytes.
constexpr long mostChanges = 100'000;

template <std::size_t N>
long valuesIn(const short (&values)[N]) {
  std::size_t n = 0;
  while (n < N && values[n] != ICAL_RECURRENCE_ARRAY_MAX) ++n;
  return static_cast<long>(n);
}

// An upper bound of the days a yearly rule gives in one year; -1 when it gives several times a
// day.
long daysAYear(const icalrecurrencetype& rule) {
  if (valuesIn(rule.by_second) > 1 || valuesIn(rule.by_minute) > 1 || valuesIn(rule.by_hour) > 1) return -1;
  const long weekdays = valuesIn(rule.by_day);
  long days = 0;
  if (valuesIn(rule.by_year_day) > 0) {
    days = valuesIn(rule.by_year_day);
  } else if (valuesIn(rule.by_week_no) > 0) {
    days = valuesIn(rule.by_week_no) * 7;
  } else {
    const long months = valuesIn(rule.by_month);
    const long monthDays = valuesIn(rule.by_month_day);
    if (months == 0 && monthDays == 0 && weekdays > 0) {
      days = 53 * weekdays;  // those weekdays all year
    } else {
      const long perMonth = monthDays > 0 ? monthDays : weekdays > 0 ? 5 * weekdays : 1;
      days = std::max(months, 1L) * perMonth;
    }
  }
  if (const long positions = valuesIn(rule.by_set_pos); positions > 0) days = std::min(days, positions);
  return days;
}

// The changes one RRULE of a STANDARD or DAYLIGHT part starting in `startYear` expands to, at
// most; -1 when unbounded.
long changesOf(const icalrecurrencetype& rule, int startYear) {
  if (rule.freq != ICAL_YEARLY_RECURRENCE) return -1;
  const long days = daysAYear(rule);
  if (days < 0) return -1;
  long lastYear = lastExpandedYear;
  if (!icaltime_is_null_time(rule.until)) lastYear = std::min<long>(lastYear, rule.until.year);
  const long years = std::max(0L, lastYear - std::max(startYear, 0) + 1);
  long changes = days * ((years + std::max<long>(rule.interval, 1) - 1) / std::max<long>(rule.interval, 1));
  if (rule.count > 0) changes = std::min<long>(changes, rule.count);
  return changes;
}

long changesOfPart(icalcomponent* part) {
  icalproperty* dtstart = icalcomponent_get_first_property(part, ICAL_DTSTART_PROPERTY);
  const int startYear = dtstart != nullptr ? icalproperty_get_dtstart(dtstart).year : 0;
  long changes = 1;
  for (icalproperty* p = icalcomponent_get_first_property(part, ICAL_ANY_PROPERTY); p != nullptr;
       p = icalcomponent_get_next_property(part, ICAL_ANY_PROPERTY)) {
    const icalproperty_kind kind = icalproperty_isa(p);
    if (kind == ICAL_RDATE_PROPERTY) ++changes;
    if (kind != ICAL_RRULE_PROPERTY) continue;
    const long more = changesOf(icalproperty_get_rrule(p), startYear);
    if (more < 0) return -1;
    changes += more;
    if (changes > mostChanges) return -1;
  }
  return changes;
}

}  // namespace

bool plainZoneName(std::string_view name) {
  if (name.empty() || name.size() > 128) return false;
  std::size_t partStart = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '/') {
      const std::string_view part = name.substr(partStart, i - partStart);
      if (part.empty() || part == "." || part == "..") return false;
      partStart = i + 1;
      continue;
    }
    const auto c = static_cast<unsigned char>(name[i]);
    if (std::isalnum(c) == 0 && c != '_' && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

std::string withoutVendorPrefix(std::string_view tzid) {
  if (!tzid.starts_with('/')) return std::string(tzid);
  const auto vendorEnd = tzid.find('/', 1);
  std::string_view name = vendorEnd == std::string_view::npos ? tzid.substr(1) : tzid.substr(vendorEnd + 1);
  if (name.starts_with("Tzfile/")) name.remove_prefix(7);
  return std::string(name);
}

bool expansionBounded(icalcomponent* vtimezone) {
  long changes = 0;
  // An iterator of its own: the caller may be walking the calendar's components.
  for (icalcompiter it = icalcomponent_begin_component(vtimezone, ICAL_ANY_COMPONENT);
       icalcompiter_deref(&it) != nullptr; icalcompiter_next(&it)) {
    icalcomponent* part = icalcompiter_deref(&it);
    const icalcomponent_kind kind = icalcomponent_isa(part);
    if (kind != ICAL_XSTANDARD_COMPONENT && kind != ICAL_XDAYLIGHT_COMPONENT) continue;
    const long more = changesOfPart(part);
    if (more < 0) return false;
    changes += more;
    if (changes > mostChanges) return false;
  }
  return true;
}

}  // namespace mirl::ical
