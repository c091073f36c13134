/*
 * Turns events into JSON rows by two routes that share one list of fields. putSummary decides
 * which fields a row has and hands them in ascending key order to a callback: eventRow stores them
 * in a Json object, while appendSummaryRow writes them straight to a string. The detail fields
 * exist only on the eventRow route, where addDetail puts them in after the summary ones. A change
 * to a summary field therefore belongs in putSummary, and its key must stay in order.
 */
#include "calendar/event_rows.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <type_traits>

#include "bridge/dates.h"
#include "bridge/handler_result.h"
#include "calendar/characters.h"
#include "calendar/recurrence.h"

namespace mirl {
namespace {

constexpr std::size_t summaryNotes = 300;
constexpr std::size_t detailNotes = 2000;
// Caps the attendees array only: an event with 35 attendees has 20 rows and an attendee_count of
// 35.
constexpr std::size_t listedAttendees = 20;

std::optional<std::string> dateValue(const std::optional<Instant>& instant, bool allDay) {
  if (!instant) return std::nullopt;
  return allDay ? *isoDay(instant) : localDateTimeText(*instant);
}

// Null for any other value makes putSummary leave the key out.
const char* availabilityWord(Availability availability) {
  switch (availability) {
    case Availability::free: return "free";
    case Availability::tentative: return "tentative";
    case Availability::unavailable: return "unavailable";
    default: return nullptr;
  }
}

// Returns a pointer into event.attendees, so it lasts only as long as that vector stays unchanged.
// The first match wins, as in declinedByMe, so my_status and the declined filter look at the same
// attendee.
const Participant* currentUser(const Event& event) {
  for (const Participant& p : event.attendees) {
    if (p.isCurrentUser) return &p;
  }
  return nullptr;
}

Json attendeeRow(const Participant& p) {
  Json row{{"name", participantName(p)}, {"status", participantStatusWord(p.status)}};
  if (const auto email = participantEmail(p)) row["email"] = *email;
  if (p.isCurrentUser) row["is_me"] = true;
  return row;
}

Json alarmRow(const Alarm& alarm) {
  if (alarm.absolute) return Json{{"at", localDateTimeText(*alarm.absolute)}};
  // Dividing by -60 makes an offset before the start positive: -900 seconds gives 15, and 600
  // seconds after the start gives -10. Halves round away from zero, so -90 seconds gives 2.
  return Json{{"minutes_before", static_cast<std::int64_t>(std::round(alarm.relativeSeconds / -60.0))}};
}

// eventIdOf, with the local text of the start when the caller has it already.
std::string occurrenceId(const Event& event, const std::optional<std::string>* localStart) {
  // Without a start there is nothing to tell occurrences apart by, so the item id stands alone.
  if (!isRecurring(event) || !event.start) return event.itemId;
  return event.itemId + "@" + (localStart && *localStart ? **localStart : localDateTimeText(*event.start));
}

// The fields of the summary row, each given to `put(key, value)` in the order of the keys, which
// is the order a serialised row has them in. A value is text (absent: null), a flag or a count.
template <typename Put>
void putSummary(const Event& event, const CalendarIndex& calendars, std::size_t notesLimit, Put&& put) {
  const auto calendar = calendars.find(event.calendarId);
  const bool known = calendar != calendars.end();
  put("all_day", event.allDay);
  if (!event.attendees.empty()) put("attendee_count", event.attendees.size());
  if (const char* word = availabilityWord(event.availability)) put("availability", word);
  // Both calendar keys are written even when the calendar is not in the index, then as empty text.
  put("calendar", known ? std::string_view(calendar->second.title) : std::string_view());
  put("calendar_id", known ? std::string_view(calendar->second.id) : std::string_view());
  const std::optional<std::string> start = dateValue(event.start, event.allDay);
  put("end", dateValue(event.end, event.allDay));
  // An all-day start was written above as a day only, so it is not passed on and occurrenceId
  // writes the full local date and time itself. Otherwise the row's id would differ from the one
  // eventIdOf gives.
  put("event_id", occurrenceId(event, event.allDay ? nullptr : &start));
  if (!event.location.empty()) put("location", event.location);
  if (const Participant* me = currentUser(event)) put("my_status", participantStatusWord(me->status));
  if (!event.notes.empty()) {
    bool cut = false;
    put("notes", firstCharacters(event.notes, notesLimit, cut));
    if (cut) put("notes_truncated", true);
  }
  if (event.organizer) put("organizer", participantName(*event.organizer));
  put("recurring", isRecurring(event));
  put("start", start);
  if (event.status == EventStatus::canceled) put("status", "canceled");
  put("title", event.title);
  if (!event.url.empty()) put("url", event.url);
}

// Must agree with appendValue on what each kind of value becomes, since both serve the same
// fields; an absent optional is null in either.
template <typename Value>
Json jsonValue(const Value& value) {
  if constexpr (std::is_same_v<Value, std::optional<std::string>>) {
    return value ? Json(*value) : Json(nullptr);
  } else if constexpr (std::is_same_v<Value, std::string_view>) {
    return Json(std::string(value));
  } else {
    return Json(value);
  }
}

template <typename Value>
void appendValue(std::string& out, const Value& value) {
  // bool is tested before the integers because it is itself an integral type, and the next branch
  // would write true as 1.
  if constexpr (std::is_same_v<Value, bool>) {
    out += value ? "true" : "false";
  } else if constexpr (std::is_integral_v<Value>) {
    out += std::to_string(value);
  } else if constexpr (std::is_same_v<Value, std::optional<std::string>>) {
    if (value) {
      appendJsonString(out, *value);
    } else {
      out += "null";
    }
  } else {
    // Strings, string views, C strings and literals all end up here; a literal arrives as a char
    // array, which converts to a string view like the others.
    appendJsonString(out, std::string_view(value));
  }
}

void addDetail(Json& row, const Event& event) {
  if (!event.attendees.empty()) {
    Json attendees = Json::array();
    for (std::size_t i = 0; i < event.attendees.size() && i < listedAttendees; ++i) {
      attendees.push_back(attendeeRow(event.attendees[i]));
    }
    row["attendees"] = std::move(attendees);
  }
  // Writes the first rule only. For an all-day event the flag makes UNTIL a day instead of a UTC
  // time.
  if (!event.rules.empty()) row["recurrence"] = rruleText(event.rules.front(), event.allDay);
  if (event.detached) row["detached"] = true;
  if (!event.alarms.empty()) {
    Json alarms = Json::array();
    for (const Alarm& alarm : event.alarms) alarms.push_back(alarmRow(alarm));
    row["alarms"] = std::move(alarms);
  }
  if (!event.timeZone.empty()) row["time_zone"] = event.timeZone;
  if (!event.externalId.empty()) row["external_id"] = event.externalId;
  if (event.modified) row["modified"] = localDateTimeText(*event.modified);
}

}  // namespace

// Any one of the three signs is enough, so a detached occurrence that carries no rules still gets
// an id with its start time.
bool isRecurring(const Event& event) { return !event.rules.empty() || event.repeatsOnDates || event.detached; }

std::string eventIdOf(const Event& event) { return occurrenceId(event, nullptr); }

CalendarIndex eventCalendarIndex(EventStore& store) {
  CalendarIndex index;
  for (Calendar& c : store.calendars(EntityType::event)) {
    // Copied first, so that the key does not depend on a calendar the same call moves from. If an
    // id came twice, emplace would keep the first calendar.
    const std::string id = c.id;
    index.emplace(id, std::move(c));
  }
  return index;
}

Json eventRow(const Event& event, const CalendarIndex& calendars, bool detail) {
  Json row = Json::object();
  putSummary(event, calendars, detail ? detailNotes : summaryNotes,
             [&row](const char* key, const auto& value) { row[key] = jsonValue(value); });
  if (detail) addDetail(row, event);
  return row;
}

void appendSummaryRow(std::string& out, const Event& event, const CalendarIndex& calendars) {
  out += '{';
  // Keeping the bare pointer works because putSummary passes string literals as keys, which
  // outlive the call. They also need no escaping when written below.
  const char* last = nullptr;
  putSummary(event, calendars, summaryNotes, [&](const char* key, const auto& value) {
    if (last) {
      // Comparing each key with the one before it is enough to prove the whole row ascending and
      // free of duplicates, because an equal key throws too. A throw leaves the unfinished row in
      // out.
      if (std::strcmp(last, key) >= 0) throw std::logic_error(std::string("summary row key out of order: ") + key);
      out += ',';
    }
    last = key;
    out += '"';
    out += key;
    out += "\":";
    appendValue(out, value);
  });
  out += '}';
}

// Only the scheme is compared without regard to case; the rest comes back untouched. A bare
// "mailto:" gives a present but empty address.
std::optional<std::string> participantEmail(const Participant& participant) {
  const std::string& url = participant.url;
  if (url.size() < 7) return std::nullopt;
  std::string scheme = url.substr(0, 7);
  // The cast to unsigned char matters because tolower is undefined for negative char values, which
  // bytes of non-ASCII text can be.
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "mailto:") return std::nullopt;
  return url.substr(7);
}

std::string participantName(const Participant& participant) {
  if (!participant.name.empty()) return participant.name;
  if (const auto email = participantEmail(participant)) return *email;
  return participant.url;
}

const char* participantStatusWord(ParticipantStatus status) {
  switch (status) {
    case ParticipantStatus::pending: return "pending";
    case ParticipantStatus::accepted: return "accepted";
    case ParticipantStatus::declined: return "declined";
    case ParticipantStatus::tentative: return "tentative";
    case ParticipantStatus::delegated: return "delegated";
    case ParticipantStatus::completed: return "completed";
    case ParticipantStatus::inProcess: return "in_process";
    // Leaves for the return below, which also covers a value outside the enum.
    case ParticipantStatus::unknown: break;
  }
  return "unknown";
}

}  // namespace mirl
