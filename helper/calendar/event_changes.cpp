/*
 * Turns request params into changes to calendar events in an EventStore: creating, updating and
 * deleting them. An update or delete first resolves the event by its id and settles which
 * occurrences it covers; an update then writes the given fields into a local Event. The store is
 * written by one save or remove call near the end, so a bad param throws before anything is
 * stored. Failures the store raises are turned into invalid_args or execution_failed errors, and a
 * success returns a JSON row of the event.
 */
#include "calendar/event_changes.h"

#include <cctype>
#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <cmath>

#include "bridge/helper_error.h"
#include "bridge/local_time.h"
#include "calendar/container_lookup.h"
#include "calendar/container_rows.h"
#include "calendar/event_fetch.h"
#include "calendar/event_rows.h"
#include "calendar/recurrence.h"
#include "calendar/stored_text.h"

namespace mirl {
namespace {

constexpr std::size_t mostAlarms = 10;
// An alarm's offset is stored as whole seconds in 32 bits (about 68 years either way).
constexpr int farthestAlarmMinutes = std::numeric_limits<std::int32_t>::max() / 60;
// The length given to a timed event when the request names no end and no earlier timed length can
// be kept.
constexpr std::chrono::seconds oneHour{3600};

// A URL needs a scheme (a letter, then letters, digits, "+", "-" or "."), a colon, and no
// blanks or control characters.
bool absoluteUrl(const std::string& text) {
  const auto colon = text.find(':');
  // An empty text has no colon and leaves here, so text[0] below always exists.
  if (colon == std::string::npos || colon == 0) return false;
  // The cast matters: isalpha is undefined for negative values, which a plain char holding a
  // non-ASCII byte may have.
  if (std::isalpha(static_cast<unsigned char>(text[0])) == 0) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (std::isalnum(c) == 0 && c != '+' && c != '-' && c != '.') return false;
  }
  for (const unsigned char c : text) {
    if (c <= 0x20 || c == 0x7F) return false;
  }
  // Something must follow the colon: "mailto:" fails, "mailto:a" passes.
  return colon + 1 < text.size();
}

// An all-day event keeps its length in calendar days: counted in hours, a clock change inside
// it or at its new place would cut its last day off.
Instant sameNumberOfDaysLater(Instant newStart, Instant start, Instant end) {
  // Local days can last 23 or 25 hours, so the difference is rounded, not truncated: two days
  // holding a spring clock change are 47 hours, which must still count as 2.
  const auto days = std::chrono::round<std::chrono::days>(startOfLocalDay(end) - startOfLocalDay(start));
  return addLocalDays(startOfLocalDay(newStart), static_cast<int>(days.count()));
}

// Works out the new start and end from what the request gives and what the event had, checks them
// together, then stores them. A missing end is derived from the old length where that still makes
// sense. `changed` receives the names of the params that were passed, even when the value equals
// the old one.
void applyDates(Event& event, const Params& params, bool creating, std::vector<std::string>& changed) {
  const std::optional<bool> allDay = params.boolean("all_day");
  const bool wasAllDay = event.allDay;
  const std::optional<Instant> start = params.date("start");
  const std::optional<Instant> end = params.date("end");
  if (allDay) {
    // The stored start of an all-day event carries no time of day worth keeping, so the caller has
    // to supply one.
    if (!*allDay && wasAllDay && !creating && !start) {
      throw invalidArgs("To turn an all-day event into a timed one, also pass start (and end).");
    }
    event.allDay = *allDay;
    changed.push_back("all_day");
  }
  // An update that touches no date must leave the stored dates exactly as they are; a new event
  // goes on, as it still needs its end filled in.
  if (!creating && !start && !end && !allDay) return;
  Instant newStart = start ? *start : event.start ? *event.start : now();
  Instant newEnd;
  if (end) {
    newEnd = *end;
  } else if (creating) {
    // A new all-day event without an end covers one day, because its end is the start of its last
    // day.
    newEnd = event.allDay ? newStart : newStart + oneHour;
  } else if (wasAllDay && !event.allDay) {
    // An all-day length (whole days, its end the start of its last day) means nothing for a
    // timed event: it becomes an hour long, as a new one would.
    newEnd = newStart + oneHour;
  } else if (start && event.start && event.end && wasAllDay && event.allDay) {
    // An event from Monday to Wednesday moved to Friday has 2 days between its ends, so it now
    // ends on Sunday.
    newEnd = sameNumberOfDaysLater(newStart, *event.start, *event.end);
  } else if (start && event.start && event.end) {
    // Moving the start keeps the elapsed length: 14:00 to 15:30 moved to 16:00 ends at 17:30.
    newEnd = newStart + (*event.end - *event.start);
  } else {
    // Reached mainly when the start was not passed, as when only all_day is turned on: the stored
    // end stays.
    newEnd = event.end ? *event.end : newStart + oneHour;
  }
  if (event.allDay) {
    newStart = startOfLocalDay(newStart);
    newEnd = startOfLocalDay(newEnd);
    // Equal days are allowed here, being a one-day event, while a timed event of zero length is
    // refused below.
    if (newEnd < newStart) throw invalidArgs("end must not be before start");
  } else if (newEnd <= newStart) {
    throw invalidArgs("end must be after start");
  }
  event.start = newStart;
  event.end = newEnd;
  if (start) changed.push_back("start");
  if (end) changed.push_back("end");
}

const char* spanWord(Span s) { return s == Span::futureEvents ? "future" : "this"; }

// The event's calendar when it takes changes; invalid_args naming it otherwise.
void ensureWritable(const Event& event, const CalendarIndex& calendars, const char* verb) {
  // A calendar id not in the index counts as read-only, and the message then shows an empty
  // calendar title.
  const auto it = calendars.find(event.calendarId);
  if (it != calendars.end() && it->second.writable) return;
  const std::string title = it != calendars.end() ? it->second.title : std::string();
  throw invalidArgs("\"" + event.title + "\" is in the read-only calendar \"" + title +
                    "\" and cannot be " + verb + ".");
}

// A repetition belongs to the whole series: given for one occurrence, it would have to end the
// series there and drop the occurrences after it, which the caller never named.
void ensureRepetitionSpan(const Params& params, const Event& event, Span chosen) {
  // An event that does not repeat yet passes, so a repetition can be added to it without a span.
  if (chosen != Span::thisEvent || !isRecurring(event) || params.object("recurrence") == nullptr) return;
  throw invalidArgs("\"" + event.title +
                    "\" is a recurring event: its repetition cannot change for one occurrence; pass span "
                    "\"future\" (this and all later ones) to change it.");
}

std::string eventIdParam(const Params& params) {
  const auto id = params.string("event_id");
  if (!id) throw invalidArgs("event_id is required");
  return *id;
}

}  // namespace

std::optional<std::vector<Alarm>> alarmList(const Params& params) {
  const Json* value = params.find("alarms_minutes_before");
  // Absent means "leave the alarms alone", unlike an empty array, which yields an empty list and
  // so removes them.
  if (value == nullptr) return std::nullopt;
  if (!value->is_array()) throw invalidArgs("alarms_minutes_before must be an array of minutes");
  if (value->size() > mostAlarms) throw invalidArgs("At most 10 alarms");
  std::vector<Alarm> alarms;
  for (const Json& element : *value) {
    // NaN has to be caught here, since the range comparison below is false for it and would let it
    // through.
    if (!element.is_number() || !std::isfinite(element.get<double>())) {
      throw invalidArgs("alarms_minutes_before must contain numbers");
    }
    if (std::abs(element.get<double>()) > farthestAlarmMinutes) {
      throw invalidArgs("alarms_minutes_before must contain numbers from -" + std::to_string(farthestAlarmMinutes) +
                        " to " + std::to_string(farthestAlarmMinutes));
    }
    Alarm alarm;
    // Minutes before the start become a negative offset in seconds: 15 gives -900, and -10, an
    // alarm after the start, gives 600.
    alarm.relativeSeconds = -60.0 * element.get<double>();
    alarms.push_back(alarm);
  }
  return alarms;
}

// Decides which occurrences a change or deletion covers. A recurring event without a span is
// refused rather than given a default, since either choice could touch occurrences the caller did
// not mean.
Span span(const Params& params, const Event& event) {
  if (const auto value = params.string("span")) {
    if (value == "this") return Span::thisEvent;
    if (value == "future") return Span::futureEvents;
    throw invalidArgs("span must be \"this\" or \"future\", got " + *value);
  }
  if (isRecurring(event)) {
    throw invalidArgs("\"" + event.title +
                      "\" is a recurring event: pass span \"this\" (only this occurrence) or \"future\" "
                      "(this and all later ones).");
  }
  return Span::thisEvent;
}

// Copies the passed fields into `event` and returns their names, which updateEvent puts in its
// reply. It may throw after some fields are already written, so the event must be a working copy
// that the caller drops on failure.
std::vector<std::string> applyEventFields(Event& event, const Params& params, bool creating) {
  std::vector<std::string> changed;
  if (const auto title = params.string("title")) {
    event.title = calendarText("title", *title);
    changed.push_back("title");
  }
  applyDates(event, params, creating, changed);
  // Presence decides, not content: when string() gives nothing, the stored location is replaced by
  // an empty one.
  if (params.find("location") != nullptr) {
    event.location = calendarText("location", params.string("location").value_or(""));
    changed.push_back("location");
  }
  if (const Json* notes = params.find("notes")) {
    event.notes = calendarText("notes", notes->is_string() ? notes->get<std::string>() : std::string());
    changed.push_back("notes");
  }
  if (params.find("url") != nullptr) {
    const auto url = params.string("url");
    if (url && !absoluteUrl(*url)) throw invalidArgs("url must be an absolute URL, got " + *url);
    event.url = url.value_or("");
    changed.push_back("url");
  }
  if (auto alarms = alarmList(params)) {
    event.alarms = std::move(*alarms);
    changed.push_back("alarms");
  }
  if (const Json* recurrence = params.object("recurrence")) {
    // The rule is read before the old ones are cleared, and replaces them instead of adding to
    // them. When no rule comes back, the event stops repeating.
    const auto rule = recurrenceRule(*recurrence);
    event.rules.clear();
    if (rule) event.rules.push_back(*rule);
    changed.push_back("recurrence");
  }
  return changed;
}

// Picks the calendar for a new event: the one named in the request, else the store's default if it
// takes changes, else the first writable one in the order of containers().
Calendar writableEventCalendar(EventStore& store, const Params& params) {
  if (const auto value = params.string("calendar")) {
    return resolveContainer(store, EntityType::event, *value, true);
  }
  if (auto fallback = store.defaultCalendar(EntityType::event); fallback && fallback->writable) {
    return std::move(*fallback);
  }
  std::vector<Calendar> writable = containers(store, EntityType::event, true, std::nullopt);
  if (writable.empty()) throw HelperError(code::executionFailed, "This Mac's Calendar has no writable calendar.");
  return std::move(writable.front());
}

Json createEvent(EventStore& store, const Params& params) {
  if (!params.string("title")) throw invalidArgs("title is required");
  // Checked for its exception alone; without it applyDates would quietly start the event at the
  // current time.
  params.requireDate("start");
  Event event;
  event.calendarId = writableEventCalendar(store, params).id;
  applyEventFields(event, params, true);
  Event saved;
  try {
    saved = store.saveEvent(event, Span::thisEvent);
  } catch (const StoreLimit& limit) {
    throw invalidArgs(limit.what());
  } catch (const StoreRefusal& refusal) {
    throw HelperError(code::executionFailed, std::string("Calendar did not save the event: ") + refusal.what());
  }
  return eventRow(saved, eventCalendarIndex(store), true);
}

Json updateEvent(EventStore& store, const Params& params) {
  Event event = resolveEvent(store, eventIdParam(params));
  // The copy is taken before any field changes, so saveEvent receives the event as it was read
  // along with the new values.
  event.asRead = std::make_shared<const Event>(event);
  const CalendarIndex calendars = eventCalendarIndex(store);
  ensureWritable(event, calendars, "changed");
  const Span chosen = span(params, event);
  // Must run before applyEventFields, which may replace the rules of the event being judged.
  ensureRepetitionSpan(params, event, chosen);
  std::vector<std::string> changed = applyEventFields(event, params, false);
  if (const auto value = params.string("calendar")) {
    event.calendarId = resolveContainer(store, EntityType::event, *value, true).id;
    changed.push_back("calendar");
  }
  // A span on its own is not a change, so it ends here too.
  if (changed.empty()) {
    throw invalidArgs(
        "Nothing to change: pass at least one field (title, start, end, all_day, calendar, location, notes, "
        "url, alarms_minutes_before, recurrence).");
  }
  Event saved;
  try {
    saved = store.saveEvent(event, chosen);
  } catch (const ItemGone& gone) {
    resolveEvent(store, eventIdParam(params));  // deleted since it was read: the answer for an item not there
    // Reached when the event can be found again after all: the failed save is then reported as
    // such.
    throw HelperError(code::executionFailed, std::string("Calendar did not save the change: ") + gone.what());
  } catch (const StoreLimit& limit) {
    throw invalidArgs(limit.what());
  } catch (const StoreRefusal& refusal) {
    throw HelperError(code::executionFailed, std::string("Calendar did not save the change: ") + refusal.what());
  }
  Json row = eventRow(saved, calendars, true);
  row["changed"] = changed;
  return row;
}

Json deleteEvent(EventStore& store, const Params& params) {
  const Event event = resolveEvent(store, eventIdParam(params));
  const Span chosen = span(params, event);
  const CalendarIndex calendars = eventCalendarIndex(store);
  // Built before the removal, because both the confirmation request and the final reply show the
  // event.
  Json row = eventRow(event, calendars, false);
  // Without confirmed set to true nothing is removed: the error carries the row so that the caller
  // can show what would go, then ask again with confirmed.
  if (!params.boolean("confirmed").value_or(false)) {
    throw HelperError(code::needsConfirmation, "要删除日程「" + event.title + "」吗？", Json{{"event", row}});
  }
  ensureWritable(event, calendars, "deleted");
  try {
    store.removeEvent(event, chosen);
  } catch (const ItemGone& gone) {
    resolveEvent(store, eventIdParam(params));
    throw HelperError(code::executionFailed, std::string("Calendar did not delete the event: ") + gone.what());
  } catch (const StoreRefusal& refusal) {
    throw HelperError(code::executionFailed, std::string("Calendar did not delete the event: ") + refusal.what());
  }
  return Json{{"deleted", true}, {"span", spanWord(chosen)}, {"event", std::move(row)}};
}

}  // namespace mirl
