/*
 * Translates between a VTODO in a libical tree and a Reminder, in both directions. Reading takes
 * the plain fields first, then the dates, then the alarms, because an alarm's offset is worked out
 * against the start and due dates already read. Writing first reads the component back as it
 * stands and compares that with the wanted reminder field by field, so that a value that did not
 * change generally keeps its spelling and parameters in the tree. Properties that do change are
 * removed, freed and built anew. A cache of local midnights spares repeated conversions of dates
 * without a time.
 */
#include "platform/linux/calendar_store/reminder_component.h"

#include "platform/linux/calendar_store/zone_bounds.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace mirl::ical {
namespace {

// The structured-location alarm properties Apple's clients write and most CalDAV clients keep.
constexpr const char* structuredLocation = "X-APPLE-STRUCTURED-LOCATION";
// Its value is ARRIVE or DEPART; both alarmFrom and alarmComponent depend on these exact words.
constexpr const char* proximityName = "X-APPLE-PROXIMITY";

// libical getters return null for a missing value, and building a std::string from null is
// undefined.
std::string textOf(const char* value) { return value != nullptr ? value : ""; }


// Removing a property only detaches it and leaves it to the caller to free. Pointers to properties
// of this kind taken earlier dangle afterwards, so whatever is still needed from them must be
// copied first.
void removeAll(icalcomponent* v, icalproperty_kind kind) {
  for (icalproperty* p : properties(v, kind)) {
    icalcomponent_remove_property(v, p);
    icalproperty_free(p);
  }
}

// The first X- property whose name matches exactly, case included; null when there is none.
icalproperty* xProperty(icalcomponent* v, const char* name) {
  for (icalproperty* p : properties(v, ICAL_X_PROPERTY)) {
    if (textOf(icalproperty_get_x_name(p)) == name) return p;
  }
  return nullptr;
}

// The first property of the kind, read as text. A missing property and one without a value both
// give an empty string, so setText checks separately whether the property is present.
std::string text(icalcomponent* v, icalproperty_kind kind) {
  icalproperty* p = icalcomponent_get_first_property(v, kind);
  if (p == nullptr) return {};
  const icalvalue* value = icalproperty_get_value(p);
  if (value == nullptr) return {};
  switch (kind) {
    case ICAL_URL_PROPERTY: return textOf(icalproperty_get_url(p));
    default: return textOf(icalvalue_get_text(value));
  }
}

// Works for SUMMARY, DESCRIPTION and URL; with another kind the old property would be removed and
// nothing added. An empty value removes the property, and a change replaces every property of the
// kind with a single one.
void setText(icalcomponent* v, icalproperty_kind kind, const std::string& given) {
  const std::string value = storableText(given);
  const bool present = icalcomponent_get_first_property(v, kind) != nullptr;
  // The comparison uses the storable form, since that is what an earlier write left in the file;
  // comparing the raw input could rewrite an unchanged property and drop its parameters.
  if (present && text(v, kind) == value) return;
  if (!present && value.empty()) return;
  removeAll(v, kind);
  if (value.empty()) return;
  icalproperty* p = nullptr;
  switch (kind) {
    case ICAL_SUMMARY_PROPERTY: p = icalproperty_new_summary(value.c_str()); break;
    case ICAL_DESCRIPTION_PROPERTY: p = icalproperty_new_description(value.c_str()); break;
    case ICAL_URL_PROPERTY: p = icalproperty_new_url(value.c_str()); break;
    default: return;
  }
  icalcomponent_add_property(v, p);
}

// Absent when the property is missing, holds a null time or has a year of zero or less. The fields
// stay as written in the value's own zone; only `instant` is an absolute moment.
std::optional<DateComponents> componentsOf(icalcomponent* v, icalproperty_kind kind, LocalMidnights* midnights) {
  icalproperty* p = icalcomponent_get_first_property(v, kind);
  if (p == nullptr) return std::nullopt;
  const icaltimetype t = timeOf(p, v);
  if (icaltime_is_null_time(t) || t.year <= 0) return std::nullopt;
  DateComponents d;
  d.year = t.year;
  d.month = t.month;
  d.day = t.day;
  d.hasTime = t.is_date == 0;
  if (d.hasTime) {
    d.hour = t.hour;
    d.minute = t.minute;
    d.second = t.second;
    d.timeZone = icaltime_is_utc(t) ? "UTC" : zoneNameOf(t);
  }
  // The midnight cache serves only dates without a time, and only when the caller passed one;
  // everything else goes through instantOf.
  d.instant = !d.hasTime && midnights != nullptr ? midnights->of(d.year, d.month, d.day) : instantOf(t);
  return d;
}

// Builds a property that belongs to the caller until it is added to a component. For a named zone
// it also changes `calendar`, which receives the zone through addZone.
icalproperty* dateProperty(icalproperty_kind kind, const DateComponents& d, icalcomponent* calendar) {
  icaltimetype t = d.hasTime ? icaltime_null_time() : icaltime_null_date();
  t.year = d.year;
  t.month = d.month;
  t.day = d.day;
  icalproperty* p = icalproperty_new(kind);
  if (!d.hasTime) {
    icalproperty_set_value(p, timeValue(t));
    // DUE and DTSTART default to DATE-TIME, so a bare date has to declare its type.
    icalproperty_add_parameter(p, icalparameter_new_value(ICAL_VALUE_DATE));
    return p;
  }
  t.hour = d.hour;
  t.minute = d.minute;
  t.second = d.second;
  // A name that is neither UTC nor found here gets no zone and no TZID, so the time is written as
  // floating wall-clock time. respelledProperty relies on this by passing an empty name.
  icaltimezone* zone = zoneNamed(d.timeZone);
  if (d.timeZone == "UTC") {
    t.zone = icaltimezone_get_utc_timezone();
  } else if (zone != nullptr) {
    t.zone = zone;
    addZone(calendar, d.timeZone);
  }
  icalproperty_set_value(p, timeValue(t));
  if (zone != nullptr) icalproperty_add_parameter(p, icalparameter_new_tzid(d.timeZone.c_str()));
  return p;
}

// True when `p` names its zone by `zoneName` itself (not a Windows name, not floating).
bool spelledAsNamed(icalproperty* p, const std::string& zoneName) {
  icalparameter* tzid = icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER);
  return tzid != nullptr && icalparameter_get_tzid(tzid) != nullptr &&
         zoneNamed(withoutVendorPrefix(icalparameter_get_tzid(tzid))) == zoneNamed(zoneName);
}

// True when a timed value moving within the zone it was read in keeps how the file spelled that
// zone: a TZID other than the zone's system name (a Windows name), or floating (read in the
// calendar's X-WR-TIMEZONE).
bool keepsSpelling(const DateComponents& current, const DateComponents& wanted, icalproperty* held) {
  // `held` is read only once both values are timed in the same named zone. For example, moving
  // 09:00 to 10:00 within one zone can keep the file's TZID, while moving to another zone cannot.
  return current.hasTime && wanted.hasTime && current.timeZone == wanted.timeZone && !wanted.timeZone.empty() &&
         wanted.timeZone != "UTC" && !spelledAsNamed(held, wanted.timeZone);
}

// `d`'s wall-clock time with the TZID of `spelling`, or floating where that has none.
icalproperty* respelledProperty(icalproperty_kind kind, const DateComponents& d, icalproperty* spelling,
                                icalcomponent* calendar) {
  // With the zone name cleared, dateProperty writes just the clock fields and adds no zone to the
  // calendar. The TZID is cloned because the original belongs to `spelling`, which setDate frees.
  DateComponents wall = d;
  wall.timeZone.clear();
  icalproperty* p = dateProperty(kind, wall, calendar);
  if (icalparameter* tzid = icalproperty_get_first_parameter(spelling, ICAL_TZID_PARAMETER)) {
    icalproperty_add_parameter(p, icalparameter_new_clone(tzid));
  }
  return p;
}

// Replaces the date only when its written fields differ. When no date is wanted, a property that
// is present but could not be read is removed too.
void setDate(icalcomponent* v, icalcomponent* calendar, icalproperty_kind kind,
             const std::optional<DateComponents>& wanted) {
  const auto current = componentsOf(v, kind, nullptr);
  const auto sameFields = [](const DateComponents& a, const DateComponents& b) {
    // `instant` is left out on purpose of the fields compared: it is derived from them. The zone
    // matters only for timed values.
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hasTime == b.hasTime &&
           (!a.hasTime || (a.hour == b.hour && a.minute == b.minute && a.second == b.second &&
                           a.timeZone == b.timeZone));
  };
  if (current && wanted && sameFields(*current, *wanted)) return;
  if (!current && !wanted && icalcomponent_get_first_property(v, kind) == nullptr) return;
  icalproperty* held = icalcomponent_get_first_property(v, kind);
  const bool respelled = current && wanted && keepsSpelling(*current, *wanted, held);
  icalproperty* written = nullptr;
  if (respelled) written = respelledProperty(kind, *wanted, held, calendar);
  else if (wanted) written = dateProperty(kind, *wanted, calendar);
  // This must come after the new property is built, because it frees `held`, whose TZID
  // respelledProperty reads.
  removeAll(v, kind);
  if (written != nullptr) icalcomponent_add_property(v, written);
}

std::optional<Instant> utcTime(icalcomponent* v, icalproperty_kind kind) {
  icalproperty* p = icalcomponent_get_first_property(v, kind);
  if (p == nullptr) return std::nullopt;
  const icaltimetype t = timeOf(p, v);
  if (icaltime_is_null_time(t)) return std::nullopt;
  return instantOf(t);
}

icaltimetype utcValue(Instant instant) { return timeIn(instant, TimeForm{false, nullptr, true, {}}); }

// "geo:52.52,13.40" (RFC 5870), the value of a structured location.
void readGeo(const std::string& uri, AlarmLocation& place) {
  // `place` is changed only when both numbers parse and are finite, so it never gets half a
  // position. Text after the longitude is ignored: "geo:52.52,13.40;u=10" gives 52.52 and 13.40.
  if (uri.size() < 4 || (uri.compare(0, 4, "geo:") != 0 && uri.compare(0, 4, "GEO:") != 0)) return;
  const char* rest = uri.c_str() + 4;
  char* after = nullptr;
  const double latitude = std::strtod(rest, &after);
  if (after == rest || *after != ',') return;
  const char* second = after + 1;
  const double longitude = std::strtod(second, &after);
  if (after == second || !std::isfinite(latitude) || !std::isfinite(longitude)) return;
  place.latitude = latitude;
  place.longitude = longitude;
}

// The value as written, whatever type the property was read with (a URI or text), unescaped.
std::string valueText(icalproperty* p) {
  std::string out;
  bool escaped = false;
  for (const char c : textOf(icalproperty_get_value_as_string(p))) {
    // A backslash is dropped and the character after it kept, so "geo:52.52\,13.40" becomes
    // "geo:52.52,13.40" and readGeo finds its comma. A doubled backslash yields one.
    if (!escaped && c == '\\') {
      escaped = true;
      continue;
    }
    out += c;
    escaped = false;
  }
  return out;
}

std::string parameterText(icalproperty* p, const char* name) {
  const char* value = icalproperty_get_parameter_as_string(p, name);
  return textOf(value);
}

// `r` must already hold its start and due dates. The result has either an absolute time or an
// offset in seconds from the due date, beside any location and proximity; without a TRIGGER the
// time fields keep their defaults.
ReminderAlarm alarmFrom(icalcomponent* a, const Reminder& r) {
  ReminderAlarm alarm;
  if (icalproperty* place = xProperty(a, structuredLocation)) {
    AlarmLocation location;
    location.title = parameterText(place, "X-TITLE");
    location.radius = std::atof(parameterText(place, "X-APPLE-RADIUS").c_str());
    // A missing radius reads as 0 through atof, and unusable ones are brought to the same value,
    // for which alarmComponent writes no radius parameter.
    if (!std::isfinite(location.radius) || location.radius < 0) location.radius = 0;
    readGeo(valueText(place), location);
    alarm.location = location;
  }
  if (icalproperty* proximity = xProperty(a, proximityName)) {
    const std::string word = valueText(proximity);
    if (word == "ARRIVE") alarm.proximity = Proximity::enter;
    if (word == "DEPART") alarm.proximity = Proximity::leave;
  }
  icalproperty* trigger = icalcomponent_get_first_property(a, ICAL_TRIGGER_PROPERTY);
  if (trigger == nullptr) return alarm;
  const icaltriggertype value = icalproperty_get_trigger(trigger);
  if (!icaltime_is_null_time(value.time)) {
    // The placeholder time counts as such only beside a location; there it is dropped, so the
    // alarm reads back without an absolute time. On an alarm without a location the same time is
    // taken literally.
    const bool placeholder = alarm.location &&
                             std::strcmp(icaltime_as_ical_string(value.time), locationAlarmPlaceholder) == 0;
    if (!placeholder) alarm.absolute = instantOf(value.time);
    return alarm;
  }
  alarm.relativeSeconds = icaldurationtype_as_int(value.duration);
  // Offsets count from the due date (RELATED=END in a VTODO); one from the start is moved onto it.
  icalparameter* related = icalproperty_get_first_parameter(trigger, ICAL_RELATED_PARAMETER);
  const bool fromStart = related == nullptr || icalparameter_get_related(related) == ICAL_RELATED_START;
  // With start 09:00, due 10:00 and a trigger 15 minutes before the start, -900 plus -3600 gives
  // -4500 seconds, which is 08:45 counted from the due date. If either date is missing the offset
  // stays as it is.
  if (fromStart && r.start && r.due) {
    alarm.relativeSeconds += std::chrono::duration<double>(r.start->instant - r.due->instant).count();
  }
  return alarm;
}

// Six decimals keep a position to roughly a tenth of a metre; a missing coordinate is written as
// 0.
std::string geoText(const AlarmLocation& place) {
  char text[80];
  std::snprintf(text, sizeof text, "geo:%.6f,%.6f", place.latitude.value_or(0), place.longitude.value_or(0));
  return text;
}

// The inverse of alarmFrom; the caller owns the result until it is added. An absolute time wins
// over a location's placeholder, and either one means relativeSeconds is not written.
icalcomponent* alarmComponent(const ReminderAlarm& alarm, const std::string& title) {
  icalcomponent* a = icalcomponent_new(ICAL_VALARM_COMPONENT);
  icalcomponent_add_property(a, icalproperty_new_action(ICAL_ACTION_DISPLAY));
  icalcomponent_add_property(a, icalproperty_new_description(title.empty() ? "Reminder" : title.c_str()));
  if (alarm.absolute || alarm.location) {
    icalcomponent_add_property(a, timeTrigger(alarm.absolute ? utcValue(*alarm.absolute)
                                                             : icaltime_from_string(locationAlarmPlaceholder)));
  } else {
    icaltriggertype trigger{icaltime_null_time(),
                            icaldurationtype_from_int(static_cast<int>(std::lround(alarm.relativeSeconds)))};
    icalproperty* p = icalproperty_new_trigger(trigger);
    // Without this the offset would count from the start, the default for a trigger, and alarmFrom
    // would shift it when read back.
    icalproperty_add_parameter(p, icalparameter_new_related(ICAL_RELATED_END));
    icalcomponent_add_property(a, p);
  }
  if (alarm.proximity != Proximity::none) {
    icalproperty* x = icalproperty_new_x(alarm.proximity == Proximity::enter ? "ARRIVE" : "DEPART");
    icalproperty_set_x_name(x, proximityName);
    icalcomponent_add_property(a, x);
  }
  if (alarm.location) {
    icalproperty* x = icalproperty_new_x(geoText(*alarm.location).c_str());
    icalproperty_set_x_name(x, structuredLocation);
    icalproperty_add_parameter(x, icalparameter_new_value(ICAL_VALUE_URI));
    if (alarm.location->radius > 0) {
      icalproperty_set_parameter_from_string(x, "X-APPLE-RADIUS",
                                             std::to_string(std::lround(alarm.location->radius)).c_str());
    }
    icalproperty_set_parameter_from_string(x, "X-TITLE", alarm.location->title.c_str());
    icalcomponent_add_property(a, x);
  }
  return a;
}

// Collected into a vector first, because writeAlarms removes components while going through them,
// which would disturb libical's own iteration.
std::vector<icalcomponent*> alarmComponents(icalcomponent* v) {
  std::vector<icalcomponent*> found;
  for (icalcomponent* a = icalcomponent_get_first_component(v, ICAL_VALARM_COMPONENT); a != nullptr;
       a = icalcomponent_get_next_component(v, ICAL_VALARM_COMPONENT)) {
    found.push_back(a);
  }
  return found;
}

// Alarms the reminder still has stay as written; the others go and new ones are added.
void writeAlarms(icalcomponent* v, const Reminder& before, const Reminder& r) {
  std::vector<bool> kept(r.alarms.size(), false);
  for (icalcomponent* a : alarmComponents(v)) {
    // Kept as written only when it still means the same with the new dates (an offset written
    // from the start moves with the start, not with the due date).
    const ReminderAlarm existing = alarmFrom(a, before);
    // Take an alarm 15 minutes before a 09:00 start while the due date moves from 10:00 to 11:00:
    // it read as -4500 seconds and now reads as -8100, so it is removed and the wanted -4500 is
    // written anew from the due date.
    const bool stillSame = alarmFrom(a, r) == existing;
    bool found = false;
    for (std::size_t i = 0; i < r.alarms.size() && !found && stillSame; ++i) {
      // Each wanted alarm can claim one component only, so of two identical alarms in the file one
      // goes when the reminder has just one.
      if (!kept[i] && r.alarms[i] == existing) kept[i] = found = true;
    }
    if (!found) {
      icalcomponent_remove_component(v, a);
      icalcomponent_free(a);
    }
  }
  for (std::size_t i = 0; i < r.alarms.size(); ++i) {
    if (!kept[i]) icalcomponent_add_component(v, alarmComponent(r.alarms[i], r.title));
  }
}

// A completion date completes the reminder; completing one without a date records the moment.
void writeCompletion(icalcomponent* v, const Reminder& before, const Reminder& r) {
  const bool done = r.completed || r.completionDate.has_value();
  // Returning here also preserves a STATUS that says neither done nor open, such as IN-PROCESS,
  // when completion did not change.
  if (before.completed == done && before.completionDate == r.completionDate) return;
  // All three go together, since a leftover COMPLETED date alone would make reminderFrom report
  // the reminder as done.
  removeAll(v, ICAL_COMPLETED_PROPERTY);
  removeAll(v, ICAL_PERCENTCOMPLETE_PROPERTY);
  removeAll(v, ICAL_STATUS_PROPERTY);
  if (done) {
    // The wanted date comes first, then the one already in the file, and the current moment only
    // when neither exists.
    const Instant at = r.completionDate.value_or(before.completionDate.value_or(now()));
    icalcomponent_add_property(v, icalproperty_new_status(ICAL_STATUS_COMPLETED));
    icalcomponent_add_property(v, icalproperty_new_percentcomplete(100));
    icalcomponent_add_property(v, icalproperty_new_completed(utcValue(at)));
  } else {
    icalcomponent_add_property(v, icalproperty_new_status(ICAL_STATUS_NEEDSACTION));
  }
}

}  // namespace

// Computes each day's midnight once and keeps it for the life of the object, so an instance should
// not be kept across a change of the local zone.
Instant LocalMidnights::of(int year, int month, int day) {
  const std::int64_t key = daysFromCivil(year, month, day);
  if (const auto it = known_.find(key); it != known_.end()) return it->second;
  CivilTime midnight;
  midnight.year = year;
  midnight.month = month;
  midnight.day = day;
  const Instant instant = fromLocal(midnight);
  known_.emplace(key, instant);
  return instant;
}

// `midnights` may be null; dates without a time are then converted one by one.
Reminder reminderFrom(icalcomponent* v, const ItemContext& context, LocalMidnights* midnights) {
  Reminder r;
  r.itemId = context.itemId;
  r.calendarId = context.calendarId;
  if (icalproperty* uid = icalcomponent_get_first_property(v, ICAL_UID_PROPERTY)) {
    r.externalId = textOf(icalproperty_get_uid(uid));
  }
  r.title = text(v, ICAL_SUMMARY_PROPERTY);
  r.notes = text(v, ICAL_DESCRIPTION_PROPERTY);
  r.url = text(v, ICAL_URL_PROPERTY);
  if (icalproperty* p = icalcomponent_get_first_property(v, ICAL_PRIORITY_PROPERTY)) {
    r.priority = icalproperty_get_priority(p);
  }
  r.due = componentsOf(v, ICAL_DUE_PROPERTY, midnights);
  r.start = componentsOf(v, ICAL_DTSTART_PROPERTY, midnights);
  r.completionDate = utcTime(v, ICAL_COMPLETED_PROPERTY);
  const bool statusDone = icalcomponent_get_first_property(v, ICAL_STATUS_PROPERTY) != nullptr &&
                          icalcomponent_get_status(v) == ICAL_STATUS_COMPLETED;
  // Either sign is enough: a COMPLETED date without a STATUS still counts as done.
  r.completed = statusDone || r.completionDate.has_value();
  for (icalcomponent* a : alarmComponents(v)) r.alarms.push_back(alarmFrom(a, r));
  for (icalproperty* p : properties(v, ICAL_RRULE_PROPERTY)) r.rules.push_back(ruleFrom(icalproperty_get_rrule(p)));
  r.created = utcTime(v, ICAL_CREATED_PROPERTY);
  r.modified = utcTime(v, ICAL_LASTMODIFIED_PROPERTY);
  return r;
}

// `r`'s dates need their `instant` set as well as their fields, because writeAlarms uses it to
// judge offsets from the start. UID, CREATED and LAST-MODIFIED are not touched here.
void writeReminder(icalcomponent* v, icalcomponent* calendar, const Reminder& r) {
  // Must be read before the first change to `v`: the completion, rule and alarm steps below
  // compare against the old state.
  const Reminder before = reminderFrom(v, ItemContext{});
  setText(v, ICAL_SUMMARY_PROPERTY, r.title);
  setText(v, ICAL_DESCRIPTION_PROPERTY, r.notes);
  setText(v, ICAL_URL_PROPERTY, r.url);
  if (before.priority != r.priority) {
    removeAll(v, ICAL_PRIORITY_PROPERTY);
    icalcomponent_add_property(v, icalproperty_new_priority(r.priority));
  }
  setDate(v, calendar, ICAL_DUE_PROPERTY, r.due);
  setDate(v, calendar, ICAL_DTSTART_PROPERTY, r.start);
  writeCompletion(v, before, r);
  const bool dateOnly = !r.due || !r.due->hasTime;
  const bool wasDateOnly = !before.due || !before.due->hasTime;
  // recurrenceFrom depends on whether the due date has a time, so equal rules are still rewritten
  // when a due date of a plain day gains a time such as 09:00, or loses it. A missing due date
  // counts as date only.
  if (before.rules != r.rules || (!r.rules.empty() && dateOnly != wasDateOnly)) {
    removeAll(v, ICAL_RRULE_PROPERTY);
    for (const RecurrenceRule& rule : r.rules) {
      icalcomponent_add_property(v, icalproperty_new_rrule(recurrenceFrom(rule, dateOnly)));
    }
  }
  writeAlarms(v, before, r);
}

}  // namespace mirl::ical
