#include "calendar/event_rows.h"

#include <cctype>
#include <cmath>

#include "bridge/dates.h"
#include "calendar/characters.h"
#include "calendar/recurrence.h"

namespace mirl {
namespace {

constexpr std::size_t summaryNotes = 300;
constexpr std::size_t detailNotes = 2000;
constexpr std::size_t listedAttendees = 20;

Json dateValue(const std::optional<Instant>& instant, bool allDay) {
  if (!instant) return nullptr;
  return allDay ? Json(*isoDay(instant)) : Json(localDateTimeText(*instant));
}

const char* availabilityWord(Availability availability) {
  switch (availability) {
    case Availability::free: return "free";
    case Availability::tentative: return "tentative";
    case Availability::unavailable: return "unavailable";
    default: return nullptr;
  }
}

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
  return Json{{"minutes_before", static_cast<std::int64_t>(std::round(alarm.relativeSeconds / -60.0))}};
}

void addDetail(Json& row, const Event& event) {
  if (!event.attendees.empty()) {
    Json attendees = Json::array();
    for (std::size_t i = 0; i < event.attendees.size() && i < listedAttendees; ++i) {
      attendees.push_back(attendeeRow(event.attendees[i]));
    }
    row["attendees"] = std::move(attendees);
  }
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

bool isRecurring(const Event& event) { return !event.rules.empty() || event.repeatsOnDates || event.detached; }

std::string eventIdOf(const Event& event) {
  if (!isRecurring(event) || !event.start) return event.itemId;
  return event.itemId + "@" + localDateTimeText(*event.start);
}

CalendarIndex eventCalendarIndex(EventStore& store) {
  CalendarIndex index;
  for (Calendar& c : store.calendars(EntityType::event)) {
    const std::string id = c.id;
    index.emplace(id, std::move(c));
  }
  return index;
}

Json eventRow(const Event& event, const CalendarIndex& calendars, bool detail) {
  const auto calendar = calendars.find(event.calendarId);
  const bool known = calendar != calendars.end();
  Json row{{"event_id", eventIdOf(event)},
           {"title", event.title},
           {"start", dateValue(event.start, event.allDay)},
           {"end", dateValue(event.end, event.allDay)},
           {"all_day", event.allDay},
           {"calendar", known ? calendar->second.title : std::string()},
           {"calendar_id", known ? calendar->second.id : std::string()},
           {"recurring", isRecurring(event)}};
  if (!event.location.empty()) row["location"] = event.location;
  if (!event.notes.empty()) {
    bool cut = false;
    row["notes"] = firstCharacters(event.notes, detail ? detailNotes : summaryNotes, cut);
    if (cut) row["notes_truncated"] = true;
  }
  if (!event.url.empty()) row["url"] = event.url;
  if (const char* word = availabilityWord(event.availability)) row["availability"] = word;
  if (event.status == EventStatus::canceled) row["status"] = "canceled";
  if (event.organizer) row["organizer"] = participantName(*event.organizer);
  if (!event.attendees.empty()) row["attendee_count"] = event.attendees.size();
  if (const Participant* me = currentUser(event)) row["my_status"] = participantStatusWord(me->status);
  if (detail) addDetail(row, event);
  return row;
}

std::optional<std::string> participantEmail(const Participant& participant) {
  const std::string& url = participant.url;
  if (url.size() < 7) return std::nullopt;
  std::string scheme = url.substr(0, 7);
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
    case ParticipantStatus::unknown: break;
  }
  return "unknown";
}

}  // namespace mirl
