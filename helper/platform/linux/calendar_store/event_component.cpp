#include "platform/linux/calendar_store/event_component.h"

#include "platform/linux/calendar_store/line_baseline.h"
#include "platform/linux/calendar_store/zone_bounds.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <optional>
#include <string_view>
#include <vector>

namespace mirl::ical {
namespace {

constexpr const char* busyStatusName = "X-MICROSOFT-CDO-BUSYSTATUS";

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string addressOf(const std::string& url) {
  const std::string folded = lower(url);
  return folded.starts_with("mailto:") ? folded.substr(7) : folded;
}

std::string textOf(const char* value) { return value != nullptr ? value : ""; }

std::string propertyText(icalcomponent* v, icalproperty_kind kind) {
  icalproperty* p = icalcomponent_get_first_property(v, kind);
  if (p == nullptr) return {};
  switch (kind) {
    case ICAL_SUMMARY_PROPERTY: return textOf(icalproperty_get_summary(p));
    case ICAL_LOCATION_PROPERTY: return textOf(icalproperty_get_location(p));
    case ICAL_DESCRIPTION_PROPERTY: return textOf(icalproperty_get_description(p));
    case ICAL_URL_PROPERTY: return textOf(icalproperty_get_url(p));
    case ICAL_UID_PROPERTY: return textOf(icalproperty_get_uid(p));
    default: return {};
  }
}

icalproperty* newTextProperty(icalproperty_kind kind, const std::string& value) {
  switch (kind) {
    case ICAL_SUMMARY_PROPERTY: return icalproperty_new_summary(value.c_str());
    case ICAL_LOCATION_PROPERTY: return icalproperty_new_location(value.c_str());
    case ICAL_DESCRIPTION_PROPERTY: return icalproperty_new_description(value.c_str());
    case ICAL_URL_PROPERTY: return icalproperty_new_url(value.c_str());
    default: return nullptr;
  }
}

void removeAll(icalcomponent* v, icalproperty_kind kind) {
  while (icalproperty* p = icalcomponent_get_first_property(v, kind)) {
    icalcomponent_remove_property(v, p);
    icalproperty_free(p);
  }
}

void setText(icalcomponent* v, icalproperty_kind kind, const std::string& given) {
  const std::string value = storableText(given);
  if (propertyText(v, kind) == value && (value.empty() || icalcomponent_get_first_property(v, kind))) return;
  removeAll(v, kind);
  if (!value.empty()) icalcomponent_add_property(v, newTextProperty(kind, value));
}

ParticipantStatus statusOf(icalproperty* p) {
  icalparameter* param = icalproperty_get_first_parameter(p, ICAL_PARTSTAT_PARAMETER);
  if (param == nullptr) return ParticipantStatus::pending;
  switch (icalparameter_get_partstat(param)) {
    case ICAL_PARTSTAT_NEEDSACTION: return ParticipantStatus::pending;
    case ICAL_PARTSTAT_ACCEPTED: return ParticipantStatus::accepted;
    case ICAL_PARTSTAT_DECLINED: return ParticipantStatus::declined;
    case ICAL_PARTSTAT_TENTATIVE: return ParticipantStatus::tentative;
    case ICAL_PARTSTAT_DELEGATED: return ParticipantStatus::delegated;
    case ICAL_PARTSTAT_COMPLETED: return ParticipantStatus::completed;
    case ICAL_PARTSTAT_INPROCESS: return ParticipantStatus::inProcess;
    case ICAL_PARTSTAT_X: {
      // libical 3.0 knows the value only as "INPROCESS"; the standard "IN-PROCESS" comes as an
      // extension value.
      const char* x = icalparameter_get_xvalue(param);
      return x != nullptr && strcasecmp(x, "IN-PROCESS") == 0 ? ParticipantStatus::inProcess
                                                                : ParticipantStatus::unknown;
    }
    default: return ParticipantStatus::unknown;
  }
}

Participant participantFrom(icalproperty* p, const char* address, const std::string& owner) {
  Participant person;
  person.url = textOf(address);
  if (icalparameter* cn = icalproperty_get_first_parameter(p, ICAL_CN_PARAMETER)) {
    person.name = textOf(icalparameter_get_cn(cn));
  }
  person.status = statusOf(p);
  person.isCurrentUser = !owner.empty() && !person.url.empty() && addressOf(person.url) == addressOf(owner);
  return person;
}

Availability availabilityOf(icalcomponent* v) {
  for (icalproperty* p = icalcomponent_get_first_property(v, ICAL_X_PROPERTY); p != nullptr;
       p = icalcomponent_get_next_property(v, ICAL_X_PROPERTY)) {
    if (textOf(icalproperty_get_x_name(p)) != busyStatusName) continue;
    const std::string word = lower(textOf(icalproperty_get_x(p)));
    if (word == "free") return Availability::free;
    if (word == "tentative") return Availability::tentative;
    if (word == "oof") return Availability::unavailable;
    if (word == "busy") return Availability::busy;
  }
  icalproperty* transp = icalcomponent_get_first_property(v, ICAL_TRANSP_PROPERTY);
  if (transp != nullptr && icalproperty_get_transp(transp) == ICAL_TRANSP_TRANSPARENT) {
    return Availability::free;
  }
  return Availability::busy;
}

EventStatus eventStatusOf(icalcomponent* v) {
  if (icalcomponent_get_first_property(v, ICAL_STATUS_PROPERTY) == nullptr) return EventStatus::none;
  switch (icalcomponent_get_status(v)) {
    case ICAL_STATUS_CANCELLED: return EventStatus::canceled;
    case ICAL_STATUS_TENTATIVE: return EventStatus::tentative;
    case ICAL_STATUS_CONFIRMED: return EventStatus::confirmed;
    default: return EventStatus::none;
  }
}

// ACTION:NONE marks an alarm that is never presented; Apple's calendars write one so that no
// default alarm is added.
bool isNoAlarm(icalcomponent* alarm) {
  icalproperty* action = icalcomponent_get_first_property(alarm, ICAL_ACTION_PROPERTY);
  if (action == nullptr) return false;
  const char* text = icalproperty_get_value_as_string(action);
  return text != nullptr && std::string_view(text) == "NONE";
}

std::vector<Alarm> alarmsOf(icalcomponent* v, double length) {
  std::vector<Alarm> alarms;
  for (icalcomponent* a = icalcomponent_get_first_component(v, ICAL_VALARM_COMPONENT); a != nullptr;
       a = icalcomponent_get_next_component(v, ICAL_VALARM_COMPONENT)) {
    icalproperty* trigger = icalcomponent_get_first_property(a, ICAL_TRIGGER_PROPERTY);
    if (trigger == nullptr || isNoAlarm(a)) continue;
    const icaltriggertype value = icalproperty_get_trigger(trigger);
    Alarm alarm;
    if (!icaltime_is_null_time(value.time)) {
      alarm.absolute = instantOf(value.time);
    } else {
      alarm.relativeSeconds = icaldurationtype_as_int(value.duration);
      icalparameter* related = icalproperty_get_first_parameter(trigger, ICAL_RELATED_PARAMETER);
      if (related != nullptr && icalparameter_get_related(related) == ICAL_RELATED_END) {
        alarm.relativeSeconds += length;
      }
    }
    alarms.push_back(alarm);
  }
  return alarms;
}

// A length beyond any calendar (P1410065407W, say) cannot be held as an end: such a length, and
// a negative one, read as no length at all, as other readers read them, so that the end is never
// before the start.
constexpr std::int64_t longestDays = 3'652'425;  // ten thousand years

bool beyondAnyCalendar(const icaldurationtype& length) {
  const std::int64_t days = length.days + 7LL * length.weeks;
  const std::int64_t exact = length.hours * 3600LL + length.minutes * 60LL + length.seconds;
  return days > longestDays || exact > longestDays * 86400 - days * 86400;
}

std::int64_t lengthDays(const icaldurationtype& length) {
  return length.is_neg || beyondAnyCalendar(length) ? 0 : length.days + 7LL * length.weeks;
}

// The end of a timed event that lasts `length` from `start`: its days and weeks are days of the
// calendar (23 or 25 hours across a change of the clocks), the rest exact time.
Instant endAfter(icaltimetype start, const icaldurationtype& length) {
  if (length.is_neg || beyondAnyCalendar(length)) return instantOf(start);
  icaltime_adjust(&start, static_cast<int>(lengthDays(length)), 0, 0, 0);
  const std::int64_t exact = length.hours * 3600LL + length.minutes * 60LL + length.seconds;
  return instantOf(start) + std::chrono::seconds(exact);
}

void readDates(icalcomponent* v, Event& e) {
  icalproperty* dtstart = icalcomponent_get_first_property(v, ICAL_DTSTART_PROPERTY);
  if (dtstart == nullptr) return;
  const icaltimetype start = timeOf(dtstart, v);
  if (icaltime_is_null_time(start)) return;
  e.start = instantOf(start);
  e.allDay = start.is_date != 0;
  // A time written in UTC is pinned to UTC, as one in a named zone is to that zone; only a
  // floating time has no zone.
  e.timeZone = icaltime_is_utc(start) ? "UTC" : zoneNameOf(start);
  icalproperty* dtend = icalcomponent_get_first_property(v, ICAL_DTEND_PROPERTY);
  icalproperty* duration = icalcomponent_get_first_property(v, ICAL_DURATION_PROPERTY);
  if (e.allDay) {
    // The file's end is exclusive; the event's is the start of its last day.
    std::int64_t days = 1;
    if (dtend != nullptr) {
      const icaltimetype end = icalproperty_get_dtend(dtend);
      days = daysFromCivil(end.year, end.month, end.day) - daysFromCivil(start.year, start.month, start.day);
    } else if (duration != nullptr) {
      const icaldurationtype length = icalproperty_get_duration(duration);
      days = lengthDays(length);
    }
    e.end = addLocalDays(*e.start, static_cast<int>(std::max<std::int64_t>(days, 1) - 1));
  } else if (dtend != nullptr) {
    e.end = instantOf(timeOf(dtend, v));
  } else if (duration != nullptr) {
    e.end = endAfter(start, icalproperty_get_duration(duration));
  } else {
    e.end = e.start;
  }
}

}  // namespace

void addZone(icalcomponent* calendar, const std::string& name) {
  for (icalcomponent* z = icalcomponent_get_first_component(calendar, ICAL_VTIMEZONE_COMPONENT);
       z != nullptr; z = icalcomponent_get_next_component(calendar, ICAL_VTIMEZONE_COMPONENT)) {
    icalproperty* id = icalcomponent_get_first_property(z, ICAL_TZID_PROPERTY);
    if (id != nullptr && textOf(icalproperty_get_tzid(id)) == name) return;
  }
  // A file whose items already name the zone without defining it relies on its readers knowing
  // the name; a definition added now would change how they read those items.
  std::vector<icalcomponent*> items;
  for (icalcomponent* c = icalcomponent_get_first_component(calendar, ICAL_ANY_COMPONENT); c != nullptr;
       c = icalcomponent_get_next_component(calendar, ICAL_ANY_COMPONENT)) {
    items.push_back(c);
  }
  if (zonesNamedIn(items).count(name) > 0) return;
  icaltimezone* zone = zoneNamed(name);
  if (zone == nullptr) return;
  icalcomponent* definition = icaltimezone_get_component(zone);
  if (definition == nullptr) return;
  icalcomponent* copy = icalcomponent_new_clone(definition);
  // The zone's history before 1970 only makes the file long.
  icaltimetype since = icaltime_null_time();
  since.year = 1970;
  since.month = 1;
  since.day = 1;
  since.zone = icaltimezone_get_utc_timezone();
  icaltimezone_truncate_vtimezone(copy, since, icaltime_null_time(), 0);
  removeAll(copy, ICAL_TZID_PROPERTY);
  icalcomponent_add_property(copy, icalproperty_new_tzid(name.c_str()));
  // Zones go before the items that use them, where readers that resolve as they go expect them.
  items.clear();
  while (icalcomponent* item = icalcomponent_get_first_component(calendar, ICAL_ANY_COMPONENT)) {
    icalcomponent_remove_component(calendar, item);
    items.push_back(item);
  }
  icalcomponent_add_component(calendar, copy);
  for (icalcomponent* item : items) icalcomponent_add_component(calendar, item);
}

namespace {

icalcomponent* alarmComponent(const Alarm& alarm, const std::string& title) {
  icalcomponent* a = icalcomponent_new(ICAL_VALARM_COMPONENT);
  icalcomponent_add_property(a, icalproperty_new_action(ICAL_ACTION_DISPLAY));
  icalcomponent_add_property(a, icalproperty_new_description(title.empty() ? "Reminder" : title.c_str()));
  icalcomponent_add_property(a, alarm.absolute ? timeTrigger(timeIn(*alarm.absolute, TimeForm{false, nullptr, true, {}}))
                                               : icalproperty_new_trigger(icaltriggertype{
                                                     icaltime_null_time(), icaldurationtype_from_int(static_cast<int>(
                                                                               std::lround(alarm.relativeSeconds)))}));
  return a;
}

}  // namespace

Event eventFrom(icalcomponent* v, const ItemContext& context) {
  Event e;
  e.itemId = context.itemId;
  e.eventId = context.itemId;
  e.calendarId = context.calendarId;
  e.externalId = propertyText(v, ICAL_UID_PROPERTY);
  e.title = propertyText(v, ICAL_SUMMARY_PROPERTY);
  e.location = propertyText(v, ICAL_LOCATION_PROPERTY);
  e.notes = propertyText(v, ICAL_DESCRIPTION_PROPERTY);
  e.url = propertyText(v, ICAL_URL_PROPERTY);
  readDates(v, e);
  e.availability = availabilityOf(v);
  e.status = eventStatusOf(v);
  if (icalproperty* p = icalcomponent_get_first_property(v, ICAL_ORGANIZER_PROPERTY)) {
    e.organizer = participantFrom(p, icalproperty_get_organizer(p), context.ownerAddress);
  }
  for (icalproperty* p = icalcomponent_get_first_property(v, ICAL_ATTENDEE_PROPERTY); p != nullptr;
       p = icalcomponent_get_next_property(v, ICAL_ATTENDEE_PROPERTY)) {
    e.attendees.push_back(participantFrom(p, icalproperty_get_attendee(p), context.ownerAddress));
  }
  // An alarm related to the end counts from where the event ends: for an all-day event the end
  // of its last day, not its start, which is what `end` holds.
  const std::optional<Instant> end = e.allDay && e.end ? addLocalDays(startOfLocalDay(*e.end), 1) : e.end;
  const double length = e.start && end ? std::chrono::duration<double>(*end - *e.start).count() : 0;
  e.alarms = alarmsOf(v, length);
  for (icalproperty* p = icalcomponent_get_first_property(v, ICAL_RRULE_PROPERTY); p != nullptr;
       p = icalcomponent_get_next_property(v, ICAL_RRULE_PROPERTY)) {
    e.rules.push_back(ruleFrom(icalproperty_get_rrule(p)));
  }
  e.repeatsOnDates = namesDates(v);
  if (icalproperty* p = icalcomponent_get_first_property(v, ICAL_LASTMODIFIED_PROPERTY)) {
    e.modified = instantOf(icalproperty_get_lastmodified(p));
  }
  if (icalproperty* p = icalcomponent_get_first_property(v, ICAL_RECURRENCEID_PROPERTY)) {
    e.detached = true;
    e.occurrenceDate = instantOf(timeOf(p, v));
  } else {
    e.occurrenceDate = e.start;
  }
  return e;
}

bool namesDates(icalcomponent* v) {
  for (icalproperty* p = icalcomponent_get_first_property(v, ICAL_RDATE_PROPERTY); p != nullptr;
       p = icalcomponent_get_next_property(v, ICAL_RDATE_PROPERTY)) {
    if (!icaltime_is_null_time(timeOf(p, v))) return true;
  }
  return false;
}

TimeForm startForm(icalcomponent* v) {
  icalproperty* dtstart = icalcomponent_get_first_property(v, ICAL_DTSTART_PROPERTY);
  if (dtstart == nullptr) return TimeForm{false, nullptr, true, {}};
  TimeForm form = formOf(timeOf(dtstart, v));
  if (icalparameter* tzid = icalproperty_get_first_parameter(dtstart, ICAL_TZID_PARAMETER)) {
    form.tzid = textOf(icalparameter_get_tzid(tzid));
  } else {
    form.tzid.clear();  // floating, though read in the calendar's zone
  }
  return form;
}

icalproperty* timeProperty(icalproperty_kind kind, Instant instant, const TimeForm& given) {
  TimeForm form = given;
  if (!form.date && form.zone != nullptr &&
      instantOf(timeIn(instant, form)) != std::chrono::floor<std::chrono::seconds>(instant)) {
    // The second showing of a wall time when the clocks go back reads as the first: only UTC
    // says which of the two is meant.
    form = TimeForm{false, nullptr, true, {}};
  }
  const icaltimetype time = timeIn(instant, form);
  icalproperty* p = icalproperty_new(kind);
  icalproperty_set_value(p, timeValue(time));
  if (time.is_date) {
    icalproperty_add_parameter(p, icalparameter_new_value(ICAL_VALUE_DATE));
  } else if (!form.tzid.empty() && !form.utc) {
    // Also a zone nothing defines (read on the local clock): its name stays as the file has it.
    icalproperty_add_parameter(p, icalparameter_new_tzid(form.tzid.c_str()));
  }
  return p;
}

// True when the start was timed in `zone` but written other than by that zone's own name: under
// a Windows name, or floating in a calendar whose X-WR-TIMEZONE names the zone.
bool keepsSpelling(const TimeForm& prior, icaltimezone* zone) {
  if (prior.date || prior.utc || zone == nullptr || prior.zone != zone) return false;
  return prior.tzid.empty() || zoneNamed(withoutVendorPrefix(prior.tzid)) != zone;
}

void writeDates(icalcomponent* v, icalcomponent* calendar, const Event& e) {
  if (!e.start) return;
  const Instant end = e.end.value_or(*e.start);
  const bool hadTime = icalcomponent_get_first_property(v, ICAL_DTSTART_PROPERTY) != nullptr;
  const TimeForm prior = hadTime ? startForm(v) : TimeForm{true, nullptr, false, {}};
  const auto clearDates = [v] {
    removeAll(v, ICAL_DTSTART_PROPERTY);
    removeAll(v, ICAL_DTEND_PROPERTY);
    removeAll(v, ICAL_DURATION_PROPERTY);
  };
  if (e.allDay) {
    clearDates();
    const TimeForm form{true, nullptr, false, {}};
    icalcomponent_add_property(v, timeProperty(ICAL_DTSTART_PROPERTY, *e.start, form));
    const Instant after = addLocalDays(startOfLocalDay(std::max(end, *e.start)), 1);
    icalcomponent_add_property(v, timeProperty(ICAL_DTEND_PROPERTY, after, form));
    return;
  }
  // A timed event keeps the form it had (its zone, UTC or floating); one that was all-day or
  // new is kept in this machine's zone, so that it repeats at the same wall-clock time.
  std::string zoneName = e.timeZone;
  if (zoneName.empty()) zoneName = prior.date ? currentZoneName() : prior.zone != nullptr ? prior.tzid : "";
  TimeForm form{false, zoneNamed(zoneName), false, {}};
  if (keepsSpelling(prior, e.timeZone.empty() ? prior.zone : form.zone)) {
    // The zone the file names by another name (a Windows name), or floating times read in the
    // calendar's zone: written as the file has them.
    form = prior;
  } else if (form.zone != nullptr) {
    form.tzid = zoneName;
    addZone(calendar, zoneName);  // while the old dates still tell whether the file names it
  } else if (!prior.date && !prior.utc && !prior.tzid.empty()) {
    // A zone only the file's own VTIMEZONE defines (Outlook's "W. Europe Standard Time"):
    // written in UTC, a weekly 09:00 would move by an hour at the next change of the clocks.
    // A name nothing defines is kept too, for the readers that know it.
    form = prior;
  } else {
    form.utc = prior.date || prior.utc || prior.zone != nullptr;
  }
  clearDates();
  icalcomponent_add_property(v, timeProperty(ICAL_DTSTART_PROPERTY, *e.start, form));
  icalcomponent_add_property(v, timeProperty(ICAL_DTEND_PROPERTY, end, form));
}

void writeEvent(icalcomponent* v, icalcomponent* calendar, const Event& e, bool withRules) {
  const Event before = eventFrom(v, ItemContext{});
  setText(v, ICAL_SUMMARY_PROPERTY, e.title);
  setText(v, ICAL_LOCATION_PROPERTY, e.location);
  setText(v, ICAL_DESCRIPTION_PROPERTY, e.notes);
  setText(v, ICAL_URL_PROPERTY, e.url);
  if (before.start != e.start || before.end != e.end || before.allDay != e.allDay ||
      before.timeZone != e.timeZone) {
    writeDates(v, calendar, e);
  }
  if (withRules && (before.rules != e.rules || before.allDay != e.allDay)) {
    removeAll(v, ICAL_RRULE_PROPERTY);
    for (const RecurrenceRule& rule : e.rules) {
      icalcomponent_add_property(v, icalproperty_new_rrule(recurrenceFrom(rule, e.allDay)));
    }
  }
  if (before.alarms != e.alarms) {
    while (icalcomponent* a = icalcomponent_get_first_component(v, ICAL_VALARM_COMPONENT)) {
      icalcomponent_remove_component(v, a);
      icalcomponent_free(a);
    }
    for (const Alarm& alarm : e.alarms) icalcomponent_add_component(v, alarmComponent(alarm, e.title));
  }
}

void touch(icalcomponent* v) {
  const icaltimetype stamp = timeIn(now(), TimeForm{false, nullptr, true, {}});
  removeAll(v, ICAL_LASTMODIFIED_PROPERTY);
  removeAll(v, ICAL_DTSTAMP_PROPERTY);
  icalcomponent_add_property(v, icalproperty_new_lastmodified(stamp));
  icalcomponent_add_property(v, icalproperty_new_dtstamp(stamp));
  int sequence = 0;
  if (icalproperty* p = icalcomponent_get_first_property(v, ICAL_SEQUENCE_PROPERTY)) {
    sequence = icalproperty_get_sequence(p);
  }
  removeAll(v, ICAL_SEQUENCE_PROPERTY);
  icalcomponent_add_property(v, icalproperty_new_sequence(sequence + 1));
}

}  // namespace mirl::ical
