// What the calendar store holds inside a calendar: events with their repetition, people and alarms.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/local_time.h"

namespace mirl {

// One weekday of a repetition, with its place in the period (0 = every such day, 2 = the
// second, -1 = the last). Weekdays are numbered as EventKit does: 1 = Sunday ... 7 = Saturday.
struct RecurrenceDay {
  int weekday = 2;
  int week = 0;
  bool operator==(const RecurrenceDay&) const = default;
};

enum class Frequency { daily, weekly, monthly, yearly };

// A repetition rule with every part an iCalendar RRULE (and EventKit's rule) can carry.
// Events and reminders share it.
struct RecurrenceRule {
  Frequency frequency = Frequency::daily;
  int interval = 1;
  std::vector<RecurrenceDay> daysOfWeek;
  std::vector<int> daysOfMonth;
  std::vector<int> monthsOfYear;
  std::vector<int> weeksOfYear;
  std::vector<int> daysOfYear;
  std::vector<int> setPositions;
  int firstDayOfWeek = 0;        // 0 when unset, else a weekday number as above
  std::optional<Instant> until;  // the last instant an occurrence may start
  int count = 0;                 // the number of occurrences; 0 without (or with `until`)
  bool operator==(const RecurrenceRule&) const = default;
};

enum class ParticipantStatus { unknown, pending, accepted, declined, tentative, delegated, completed, inProcess };

struct Participant {
  std::string name;
  std::string url;  // "mailto:..." as stored
  ParticipantStatus status = ParticipantStatus::unknown;
  bool isCurrentUser = false;  // the address is the account owner's
};

// At a fixed instant, or an offset in seconds from the start (negative: before it).
struct Alarm {
  std::optional<Instant> absolute;
  double relativeSeconds = 0;
  bool operator==(const Alarm&) const = default;
};

enum class Availability { notSupported, busy, free, tentative, unavailable };
enum class EventStatus { none, confirmed, tentative, canceled };

// How much of a repeating series a change or removal touches.
enum class Span { thisEvent, futureEvents };

// One event as the store hands it out: a single event, or one occurrence of a series (the
// series' fields at that occurrence's dates), or a detached occurrence changed on its own.
struct Event {
  std::string itemId;      // stable, the same for every occurrence; empty for an unsaved event
  std::string eventId;     // names the series (or single event) for eventWithIdentifier
  std::string externalId;  // the iCalendar UID
  std::string calendarId;
  std::string title;
  std::string location;
  std::string notes;
  std::string url;
  std::optional<Instant> start;
  std::optional<Instant> end;
  bool allDay = false;
  std::string timeZone;  // IANA name; empty for floating and all-day events
  Availability availability = Availability::busy;
  EventStatus status = EventStatus::none;
  std::optional<Participant> organizer;
  std::vector<Participant> attendees;
  std::vector<Alarm> alarms;
  std::vector<RecurrenceRule> rules;
  bool repeatsOnDates = false;  // the series names dates of its own (RDATE), with or without rules
  std::optional<Instant> modified;
  bool detached = false;
  // When this occurrence was first scheduled to start (its RECURRENCE-ID); for a single event
  // and a series' first occurrence, the start.
  std::optional<Instant> occurrenceDate;
  // The event as the caller read it before changing it, when it is a change of a stored event:
  // what tells the store which fields the change is made of.
  std::shared_ptr<const Event> asRead;
};

}  // namespace mirl
